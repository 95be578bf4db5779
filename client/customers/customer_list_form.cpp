/*
 * Searches the customers on the server and shows them a page at a time in the grid. condition()
 * turns the search fields into text, loadList() sends it with offset, and paging, adding and
 * deleting change the offset or the data and then call loadList() again. A visible action panel
 * allows adding, changing and deleting; with the panel hidden, a chosen row closes the form with
 * mrOk. Column 0 of the grid carries each customer's oid, which changing and deleting send back.
 * The connection must be set before the form is shown.
 */
#include "client/customers/customer_list_form.h"

#include <array>
#include <memory>
#include <vector>

#include "client/customers/address_list_form.h"
#include "client/customers/customer_card.h"
#include "client/customers/customer_form.h"
#include "client/printing/rewrite_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_cell.h"
#include "client/shell/list_page.h"
#include "client/shell/query_text.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"

TCustomerListForm::TCustomerListForm(TForm* owner)
    : TForm(owner), searchPanel(*this), categoryLabel(searchPanel), category(searchPanel), idLabel(searchPanel),
      id(searchPanel), nameLabel(searchPanel), name(searchPanel), addressLabel(searchPanel), address1(searchPanel),
      address2(searchPanel), address3(searchPanel), address4(searchPanel), searchButton(searchPanel),
      addButton(searchPanel), totalRecord(searchPanel), displayRecord(searchPanel), previousButton(searchPanel),
      nextButton(searchPanel), closeButton(searchPanel), actionPanel(*this), insertButton(actionPanel),
      updateButton(actionPanel), deleteButton(actionPanel), ImportButton(actionPanel), grid(*this),
      ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1), deleteAction(ActionList1),
      closeAction(ActionList1), helpAction(ActionList1)
{
    setCaption("客戶列表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);

    searchPanel.setAlign(alTop);
    searchPanel.setHeight(120);
    actionPanel.setAlign(alBottom);
    actionPanel.setHeight(50);
    // What is on the form: the search above, the actions below.
    placeControls({
        {categoryLabel, 10, 13, 60, 22, "類別:"},
        {category, 70, 10, 150, 26},
        {idLabel, 240, 13, 140, 22, "客戶電話或咭號:"},
        {id, 380, 10, 150, 26},
        {nameLabel, 550, 13, 90, 22, "客戶名稱:"},
        {name, 640, 10, 160, 26},
        {addressLabel, 10, 48, 60, 22, "地址:"},
        {address1, 70, 45, 150, 26},
        {address2, 230, 45, 150, 26},
        {address3, 390, 45, 150, 26},
        {address4, 550, 45, 150, 26},
        {addButton, 710, 43, 80, 30, "地址表"},
        {searchButton, 820, 8, 80, 30, "尋找"},
        {totalRecord, 10, 88, 160, 22},
        {displayRecord, 180, 88, 200, 22},
        {previousButton, 400, 84, 80, 28, "前頁", psDisabled},
        {nextButton, 490, 84, 80, 28, "後頁", psDisabled},
        {closeButton, 820, 80, 110, 32},
        {insertButton, 10, 8, 110, 34},
        {updateButton, 130, 8, 110, 34},
        {deleteButton, 250, 8, 110, 34},
        {ImportButton, 370, 8, 110, 34, "匯入"},
    });
    category.setStyle(csDropDownList);
    category.OnChange = [this] { searchButtonClick(); };
    id.setCharCase(ecUpperCase);
    for (TEdit* field : {&id, &name})
        field->OnKeyPress = [this](char& key) { searchKeyPress(key); };
    addButton.OnClick = [this] { addButtonClick(); };
    searchButton.OnClick = [this] { searchButtonClick(); };
    previousButton.OnClick = [this] { previousButtonClick(); };
    nextButton.OnClick = [this] { nextButtonClick(); };
    ImportButton.OnClick = [this] { ImportButtonClick(); };

    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TCustomerListForm::insertActionExecute},
        {updateAction, "更改 F3", vkF3, &TCustomerListForm::updateActionExecute},
        {deleteAction, "刪除 F4", vkF4, &TCustomerListForm::deleteActionExecute},
        {closeAction, "關閉 Esc", vkEscape, &TCustomerListForm::closeActionExecute},
        {helpAction, "", vkF1, &TCustomerListForm::helpActionExecute},
    });
    insertButton.setAction(&insertAction);
    updateButton.setAction(&updateAction);
    deleteButton.setAction(&deleteAction);
    closeButton.setAction(&closeAction);

    grid.setAlign(alClient);
    // The list opens on its rows: the arrow keys move through them and turn no search choice.
    setActiveControl(&grid);
    grid.setColCount(6);
    grid.setRowCount(1);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goMultiRowSelect |
                    goColSizing);
    const bool smallScreen = screenWidth() == 800 && screenHeight() == 600;
    // Column 0 has a width of 1 because it holds the oid for the code, not for the reader.
    // updateActionExecute writes columns 1 to 5 by number, so their order here must match the one
    // there.
    setGridColumns(grid, {{"ID", 1},
                          {"類別", 100},
                          {"編號", 100},
                          {"名稱", smallScreen ? 200 : 400},
                          {"聯絡人", 100},
                          {"地址", smallScreen ? 80 : 200}});
    stretchWidestColumn(grid);
    grid.OnDblClick = [this] { gridDblClick(); };

    OpenDialog1.filter = "Excel File|*.xlsx;*.xls";
    OpenDialog1.defaultExt = "xlsx";
    OnShow = [this] { FormShow(); };
}

// Refills the category box and categoryOids together, as item i + 1 and oid i must stay a pair,
// then loads the rows. If the category request fails, only "所有" is offered and the rows are still
// asked for.
void TCustomerListForm::FormShow()
{
    // Importing adds customers: it goes with the add right.
    ImportButton.setEnabled(insertAction.enabled());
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
            // Tested before either list grows, so a reply cut short leaves no oid without its
            // name.
            if (connection->readFailed())
                break;
            categoryOids.append(oid);
            category.addItem(categoryName);
        }
    }
    // The handler is taken out while the first item is chosen, so that choice cannot start a
    // search of its own beside the one below.
    auto change = std::move(category.OnChange);
    category.setItemIndex(0);
    category.OnChange = std::move(change);
    loadList();
}

// Each filled field adds one condition; a blank one, or one with spaces alone, adds none, so an
// untouched form on "所有" gives an empty text. What is typed in the id box may match the start of
// either the id or the card number, so those two tests are bracketed to stay one condition beside
// the others.
std::string TCustomerListForm::condition() const
{
    std::string c;
    if (category.itemIndex() > 0)
        c = "category.name='" + queryText(category.text()) + "'";
    std::string text = std::string(trimmedText(id.text()));
    if (!text.empty())
        joinCondition(c, "(" + likeText("id", text, TMatch::atStart) + " or " +
                             likeText("cardNo", text, TMatch::atStart) + ")");
    text = std::string(trimmedText(name.text()));
    if (!text.empty())
        joinCondition(c, likeText("name", text));
    const char* fields[] = {"address1", "address2", "address3", "address4"};
    const TEdit* lines[] = {&address1, &address2, &address3, &address4};
    for (int i = 0; i < 4; ++i) {
        text = std::string(trimmedText(lines[i]->text()));
        if (!text.empty())
            joinCondition(c, likeText(fields[i], text));
    }
    return c;
}

// Shows the page that starts at offset under the current search. Table name, condition and offset
// are queued in this order, and requestListPage runs as an argument, so it has finished before
// readListPage begins its work on the grid.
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
    // Two rows are the heading and one customer: for the picker a single hit is the choice, and
    // Enter closes the form with it.
    if (!actionPanel.visible() && grid.rowCount() == 2)
        setModalResult(mrOk);
}

void TCustomerListForm::previousButtonClick()
{
    // Never goes below the first row: with pageSize 20, offset 50 becomes 30 and offset 15 becomes
    // 0.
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
    if (actionPanel.visible())
        updateActionExecute();
    else if (grid.row() > 0)
        setModalResult(mrOk);
}

void TCustomerListForm::fillCategories(TComboBox& categories) const
{
    // Starts at 1 to leave out "所有", which is a search choice and no category, so dialog entry i
    // matches categoryOids entry i.
    for (int i = 1; i < category.itemCount(); ++i)
        categories.addItem(category.item(i));
}

int32_t TCustomerListForm::categoryOid(int entry) const
{
    // The sign is tested before the cast, since -1, the index when nothing is chosen, would turn
    // into a huge size_t. With three oids, entry 2 gives the last one and entry 3 gives 0.
    return entry >= 0 && size_t(entry) < categoryOids.length() ? *categoryOids.at(size_t(entry)) : 0;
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
    fillCategories(dialog.category);
    // The dialog has no "所有", so its entries sit one lower: item 3 chosen in the list is entry 2
    // there, and "所有" proposes the first category.
    dialog.category.setItemIndex(category.itemIndex() > 0 ? category.itemIndex() - 1 : 0);
    dialog.connection = connection;
    dialog.id.setText(presetId);
    newCustomerOid = 0;
    // The dialog outlives each round, so after a refusal it opens again with what was typed. A
    // fresh record is filled each time, and the employee and the time are stamped just before
    // sending.
    while (dialog.showModal() == mrOk) {
        Customer record;
        dialog.formToRecord(record);
        record.category = dbReference<CustomerCategory>(oid_t(categoryOid(dialog.category.itemIndex())));
        record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
        record.lastUpdate = dbDateTime::current();
        connection->appendString("Customer");
        record.pack(*connection);
        connection->sendCommand(insertCommand);
        connection->receiveMessage();
        int32_t status = connection->readInt4();
        if (status >= -1) {
            newCustomerOid = status;
            // The card number the customer now has.
            std::string number = connection->readString();
            if (!connection->readFailed() && !number.empty())
                offerCardWrite(number);
            // Cleared only after a customer is stored, so a cancelled dialog leaves the proposed
            // id for the next try.
            presetId.clear();
            // The insert can also run while the list is not on screen; then there are no rows to
            // refresh.
            if (widget()->isVisible())
                loadList();
            return;
        }
        showMessageBox("無法加入.", this);
    }
}

void TCustomerListForm::offerCardWrite(const std::string& number)
{
    int port = 0;
    int printer = 0;
    if (!cardWriterSetting(port, printer) || port <= 0)
        return;
    if (!askYesNo("寫入咭號: " + number + " 嗎?", this, false))
        return;
    // A writer the caller lends stays open with the card in it; one opened here ejects it and goes.
    std::unique_ptr<TRewriteForm> own;
    // A lent writer is used through a plain pointer and is not freed here; own is filled only when
    // none was lent, which is why the last step tests it.
    TRewriteForm* writer = cardWriter;
    if (writer == nullptr) {
        own = std::make_unique<TRewriteForm>(this);
        writer = own.get();
        openCardWriter(*writer, port, printer);
    }
    writer->writeEdit.setText(number);
    writer->ciButtonClick();
    writer->writeButtonClick();
    if (own)
        own->coButtonClick();
}

void TCustomerListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    // Works on the top row when several are selected; row 0 is the heading, so it counts as no
    // choice.
    int row = grid.selection().top;
    if (row <= 0) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    int32_t oid = textToInt(grid.cell(0, row));
    if (requestRecord(*connection, "Customer", oid) != statusDone) {
        showMessageBox("不能更改.", this);
        return;
    }
    Customer stored;
    if (!stored.unpack(*connection)) {
        showMessageBox("不能更改.", this);
        return;
    }
    TCustomerForm dialog(this);
    dialog.connection = connection;
    dialog.customerOid = oid;
    fillCategories(dialog.category);
    int32_t storedCategory = int32_t(stored.category.getOid());
    dialog.recordToForm(stored);
    // Cleared first, so a category missing from the list leaves nothing chosen instead of some
    // other entry; categoryOid(-1) then gives 0.
    dialog.category.setItemIndex(-1);
    for (size_t i = 0; i < categoryOids.length(); ++i)
        if (*categoryOids.at(i) == storedCategory)
            dialog.category.setItemIndex(int(i));
    while (dialog.showModal() == mrOk) {
        Customer record;
        dialog.formToRecord(record);
        record.category = dbReference<CustomerCategory>(oid_t(categoryOid(dialog.category.itemIndex())));
        record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
        record.lastUpdate = dbDateTime::current();
        connection->appendString("Customer");
        connection->appendInt4(oid);
        record.pack(*connection);
        connection->sendCommand(updateCommand);
        connection->receiveMessage();
        int32_t status = connection->readInt4();
        // Ends the edit instead of reopening the dialog: the record on the server is no longer the
        // one loaded above, so the user has to start again from the new one.
        if (status == statusOtherVersion) {
            showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
            return;
        }
        if (status == statusDone) {
            // Only this row is rewritten, so the page and position stay; the row also stays when
            // its new values no longer fit the search.
            grid.setCell(1, row, dialog.category.text());
            grid.setCell(2, row, dialog.id.text());
            grid.setCell(3, row, dialog.name.text());
            grid.setCell(4, row, dialog.person.text());
            grid.setCell(5, row,
                         dialog.address1.text() + dialog.address2.text() + dialog.address3.text() +
                             dialog.address4.text());
            return;
        }
        showMessageBox("不能更改.", this);
    }
}

bool TCustomerListForm::deleteRow(int row)
{
    connection->appendString("Customer");
    connection->appendInt4(textToInt(grid.cell(0, row)));
    connection->sendCommand(deleteCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        return true;
    showMessageBox("無法刪除 '" + grid.cell(3, row), this);
    return false;
}

void TCustomerListForm::deleteActionExecute()
{
    if (!actionPanel.visible() || !deleteAction.enabled())
        return;
    std::vector<int> rows;
    // Row 0 is the heading and is left out even when selected.
    for (int i = 0; i < grid.selectedRowCount(); ++i)
        if (grid.selectedRow(i) > 0)
            rows.push_back(grid.selectedRow(i));
    if (rows.empty()) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    if (rows.size() < 2) {
        if (askYesNo("刪除客戶 '" + grid.cell(3, rows[0]) + "' 嗎?", this) && deleteRow(rows[0]))
            loadList();
        return;
    }
    if (!askYesNo("刪除 " + std::to_string(rows.size()) + " 個客戶嗎?", this))
        return;
    // One refusal does not stop the rest. The list is loaded only after the loop, because the row
    // numbers collected above hold for the rows now in the grid.
    for (int row : rows)
        deleteRow(row);
    loadList();
}

void TCustomerListForm::closeActionExecute() { setModalResult(mrCancel); }

void TCustomerListForm::helpActionExecute() { openHelpPage("customer.htm"); }

void TCustomerListForm::addButtonClick()
{
    std::array<std::string, 5> picked;
    if (pickAddress(*this, *connection, {address1.text(), address2.text(), address3.text(), address4.text()},
                    picked)) {
        address1.setText(picked[0]);
        address2.setText(picked[1]);
        address3.setText(picked[2]);
        // The picker gives five parts for four fields, so the last two share the fourth: parts "D"
        // and "E" become "DE".
        address4.setText(picked[3] + picked[4]);
    }
    loadList();
}
