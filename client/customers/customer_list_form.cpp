#include "client/customers/customer_list_form.h"

#include "client/customers/customer_form.h"
#include "client/shell/list_page.h"
#include "client/shell/query_text.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"

TCustomerListForm::TCustomerListForm(TForm* owner)
    : TForm(owner), searchPanel(*this), categoryLabel(searchPanel), category(searchPanel), idLabel(searchPanel),
      id(searchPanel), nameLabel(searchPanel), name(searchPanel), addressLabel(searchPanel), address1(searchPanel),
      address2(searchPanel), address3(searchPanel), address4(searchPanel), searchButton(searchPanel),
      totalRecord(searchPanel), displayRecord(searchPanel), previousButton(searchPanel), nextButton(searchPanel),
      closeButton(searchPanel), actionPanel(*this), insertButton(actionPanel), grid(*this), ActionList1(*this),
      insertAction(ActionList1), closeAction(ActionList1)
{
    setCaption("客戶列表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);

    searchPanel.setAlign(alTop);
    searchPanel.setHeight(120);
    categoryLabel.setBounds(10, 13, 60, 22);
    categoryLabel.setCaption("類別:");
    category.setBounds(70, 10, 150, 26);
    category.setStyle(csDropDownList);
    category.OnChange = [this] { searchButtonClick(); };
    idLabel.setBounds(240, 13, 140, 22);
    idLabel.setCaption("客戶電話或咭號:");
    id.setBounds(380, 10, 150, 26);
    id.setCharCase(ecUpperCase);
    nameLabel.setBounds(550, 13, 90, 22);
    nameLabel.setCaption("客戶名稱:");
    name.setBounds(640, 10, 160, 26);
    for (TEdit* field : {&id, &name})
        field->OnKeyPress = [this](char& key) { searchKeyPress(key); };
    addressLabel.setBounds(10, 48, 60, 22);
    addressLabel.setCaption("地址:");
    int left = 70;
    for (TEdit* line : {&address1, &address2, &address3, &address4}) {
        line->setBounds(left, 45, 150, 26);
        left += 160;
    }
    searchButton.setBounds(820, 8, 80, 30);
    searchButton.setCaption("尋找");
    searchButton.OnClick = [this] { searchButtonClick(); };
    totalRecord.setBounds(10, 88, 160, 22);
    displayRecord.setBounds(180, 88, 200, 22);
    previousButton.setBounds(400, 84, 80, 28);
    previousButton.setCaption("前頁");
    previousButton.setEnabled(false);
    previousButton.OnClick = [this] { previousButtonClick(); };
    nextButton.setBounds(490, 84, 80, 28);
    nextButton.setCaption("後頁");
    nextButton.setEnabled(false);
    nextButton.OnClick = [this] { nextButtonClick(); };
    closeAction.setCaption("關閉 Esc");
    closeAction.setShortCut(shortCut(vkEscape));
    closeAction.OnExecute = [this] { closeActionExecute(); };
    closeButton.setBounds(820, 80, 110, 32);
    closeButton.setAction(&closeAction);

    actionPanel.setAlign(alBottom);
    actionPanel.setHeight(50);
    insertAction.setCaption("加入 F2");
    insertAction.setShortCut(shortCut(vkF2));
    insertAction.OnExecute = [this] { insertActionExecute(); };
    insertButton.setBounds(10, 8, 110, 34);
    insertButton.setAction(&insertAction);

    grid.setAlign(alClient);
    grid.setColCount(6);
    grid.setRowCount(1);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goColSizing);
    const struct {
        const char* header;
        int width;
    } columns[] = {{"ID", 1}, {"類別", 100}, {"編號", 100}, {"名稱", 400}, {"聯絡人", 100}, {"地址", 200}};
    for (int col = 0; col < 6; ++col) {
        grid.setCell(col, 0, columns[col].header);
        grid.setColWidth(col, columns[col].width);
    }
    grid.OnDblClick = [this] { gridDblClick(); };
    OnShow = [this] { FormShow(); };
}

void TCustomerListForm::FormShow()
{
    category.clearItems();
    categoryOids.clear();
    category.addItem("所有");
    connection->appendString("CustomerCategory");
    if (connection->sendCommand(listCommand) && connection->receiveMessage()) {
        int32_t rows = connection->readInt4();
        for (int32_t row = 0; row < rows; ++row) {
            int32_t oid = connection->readInt4();
            connection->readString();
            std::string categoryName = connection->readString();
            if (connection->readFailed())
                break;
            categoryOids.append(oid);
            category.addItem(categoryName);
        }
    }
    auto change = std::move(category.OnChange);
    category.setItemIndex(0);
    category.OnChange = std::move(change);
    loadList();
}

std::string TCustomerListForm::condition() const
{
    std::string c;
    if (category.itemIndex() > 0)
        c = "category.name='" + queryText(category.text()) + "'";
    std::string text = std::string(trimmedText(id.text()));
    if (!text.empty()) {
        std::string t = queryText(text);
        joinCondition(c, "(id like '" + t + "%' or cardNo like '" + t + "%')");
    }
    text = std::string(trimmedText(name.text()));
    if (!text.empty())
        joinCondition(c, "name like '%" + queryText(text) + "%'");
    const char* fields[] = {"address1", "address2", "address3", "address4"};
    const TEdit* lines[] = {&address1, &address2, &address3, &address4};
    for (int i = 0; i < 4; ++i) {
        text = std::string(trimmedText(lines[i]->text()));
        if (!text.empty())
            joinCondition(c, std::string(fields[i]) + " like '%" + queryText(text) + "%'");
    }
    return c;
}

void TCustomerListForm::loadList()
{
    connection->appendString("Customer");
    connection->appendString(condition().c_str());
    connection->appendInt4(offset);
    TListPage page = readListPage(*connection, requestListPage(*connection), grid, offset, pageSize, totalRecord,
                                  displayRecord);
    nextButton.setEnabled(page.more);
    previousButton.setEnabled(page.received && offset != 0);
}

void TCustomerListForm::searchButtonClick()
{
    offset = 0;
    loadList();
}

void TCustomerListForm::searchKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    offset = 0;
    loadList();
    if (!actionPanel.visible() && grid.rowCount() == 2)
        setModalResult(mrOk);
}

void TCustomerListForm::previousButtonClick()
{
    offset = offset > pageSize ? offset - pageSize : 0;
    loadList();
}

void TCustomerListForm::nextButtonClick()
{
    offset += pageSize;
    loadList();
}

void TCustomerListForm::gridDblClick()
{
    if (!actionPanel.visible() && grid.row() > 0)
        setModalResult(mrOk);
}

void TCustomerListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    if (category.itemCount() <= 1) {
        showMessageBox("請先按 [進階管理] 鈕設定客戶類別.", this);
        return;
    }
    TCustomerForm dialog(this);
    for (int i = 1; i < category.itemCount(); ++i)
        dialog.category.addItem(category.item(i));
    dialog.category.setItemIndex(category.itemIndex() > 0 ? category.itemIndex() - 1 : 0);
    dialog.connection = connection;
    dialog.id.setText(presetId);
    newCustomerOid = 0;
    while (dialog.showModal() == mrOk) {
        Customer record;
        dialog.formToRecord(record);
        int index = dialog.category.itemIndex();
        record.category = dbReference<CustomerCategory>(
            oid_t(index >= 0 && size_t(index) < categoryOids.length() ? *categoryOids.at(index) : 0));
        connection->appendString("Customer");
        record.pack(*connection);
        connection->sendCommand(insertCommand);
        connection->receiveMessage();
        int32_t status = connection->readInt4();
        if (status >= -1) {
            newCustomerOid = status;
            connection->readString();  // the card number the customer now has
            presetId.clear();
            if (widget()->isVisible())
                loadList();
            return;
        }
        showMessageBox("無法加入.", this);
    }
}

void TCustomerListForm::closeActionExecute() { setModalResult(mrCancel); }
