#include "client/products/product_list_form.h"

#include <memory>

#include "client/shell/list_page.h"
#include "client/shell/main_form.h"
#include "client/shell/query_text.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/products.h"

TProductListForm* productListForm = nullptr;

namespace {

std::unique_ptr<TProductListForm> sharedList;

// "所有" and the names of a code list whose rows are an int32 oid, the code and the name.
void fillCodeList(WWWconnection& connection, const char* table, TComboBox& combo, dbArray<int>& oids)
{
    combo.clearItems();
    oids.clear();
    combo.addItem("所有");
    connection.appendString(table);
    if (!connection.sendCommand(listCommand) || !connection.receiveMessage())
        return;
    int32_t rows = connection.readInt4();
    for (int32_t row = 0; row < rows; ++row) {
        int32_t oid = connection.readInt4();
        connection.readString();
        std::string name = connection.readString();
        if (connection.readFailed())
            break;
        oids.append(oid);
        combo.addItem(name);
    }
    combo.setItemIndex(0);
}

}  // namespace

TProductListForm::TProductListForm(TForm* owner)
    : TForm(owner), searchPanel(*this), categoryLabel(searchPanel), category(searchPanel), typeLabel(searchPanel),
      type(searchPanel), idLabel(searchPanel), id(searchPanel), barcodeLabel(searchPanel), barcode(searchPanel),
      nameLabel(searchPanel), name(searchPanel), sortLabel(searchPanel), sortBy(searchPanel), canSale(searchPanel),
      branchPanel(static_cast<TWinControl&>(searchPanel)), branchLabel(branchPanel), branchList(branchPanel), searchButton(searchPanel),
      previousButton(searchPanel), nextButton(searchPanel), totalRecord(searchPanel), displayRecord(searchPanel),
      actionButton(searchPanel), actionPanel(*this), closeButton(actionPanel), grid(*this), ActionList1(*this),
      closeAction(ActionList1), prevAction(ActionList1), nextAction(ActionList1)
{
    setCaption("貨品列表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);
    setKeyPreview(true);

    searchPanel.setAlign(alTop);
    searchPanel.setHeight(110);
    const struct {
        TLabel& label;
        const char* caption;
        TWinControl& field;
        int left, top, width;
    } fields[] = {
        {categoryLabel, "類別:", category, 10, 10, 160},  {typeLabel, "類型:", type, 250, 10, 160},
        {idLabel, "貨品編號:", id, 490, 10, 140},         {barcodeLabel, "條碼:", barcode, 10, 45, 160},
        {nameLabel, "名稱:", name, 250, 45, 160},         {sortLabel, "排序:", sortBy, 490, 45, 140},
    };
    for (const auto& f : fields) {
        f.label.setBounds(f.left, f.top + 3, 80, 22);
        f.label.setCaption(f.caption);
        f.field.setBounds(f.left + 80, f.top, f.width, 26);
    }
    category.setStyle(csDropDownList);
    type.setStyle(csDropDownList);
    sortBy.setStyle(csDropDownList);
    for (const char* entry : {"編號", "條碼", "名稱"})
        sortBy.addItem(entry);
    sortBy.setItemIndex(0);
    for (TEdit* field : {&id, &barcode, &name}) {
        field->setCharCase(ecUpperCase);
        field->OnKeyPress = [this, field](char& key) { searchKeyPress(*field, key); };
    }
    canSale.setBounds(720, 45, 90, 26);
    canSale.setCaption("可銷售");
    canSale.setChecked(true);
    canSale.OnClick = [this] { searchButtonClick(); };
    branchPanel.setBounds(720, 5, 260, 34);
    branchPanel.setVisible(false);
    branchLabel.setBounds(4, 6, 50, 22);
    branchLabel.setCaption("分店:");
    branchList.setBounds(56, 3, 190, 26);
    branchList.setStyle(csDropDownList);
    searchButton.setBounds(820, 42, 80, 30);
    searchButton.setCaption("尋找");
    searchButton.OnClick = [this] { searchButtonClick(); };
    totalRecord.setBounds(10, 82, 160, 22);
    displayRecord.setBounds(180, 82, 200, 22);
    prevAction.setCaption("前頁");
    prevAction.OnExecute = [this] { prevActionExecute(); };
    prevAction.setEnabled(false);
    nextAction.setCaption("後頁");
    nextAction.OnExecute = [this] { nextActionExecute(); };
    nextAction.setEnabled(false);
    previousButton.setBounds(400, 78, 80, 28);
    previousButton.setAction(&prevAction);
    previousButton.setCaption("上頁");
    nextButton.setBounds(490, 78, 80, 28);
    nextButton.setAction(&nextAction);
    nextButton.setCaption("下頁");
    actionButton.setBounds(600, 78, 110, 28);
    actionButton.setCaption("多項選擇");
    actionButton.setVisible(false);
    actionButton.OnClick = [this] { actionButtonClick(); };

    actionPanel.setAlign(alBottom);
    actionPanel.setHeight(50);
    closeAction.setCaption("關閉 Esc");
    closeAction.setShortCut(shortCut(vkEscape));
    closeAction.OnExecute = [this] { closeActionExecute(); };
    closeButton.setBounds(10, 8, 110, 34);
    closeButton.setAction(&closeAction);

    grid.setAlign(alClient);
    grid.setColCount(6);
    grid.setRowCount(1);
    grid.setDefaultRowHeight(21);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goColSizing);
    const struct {
        const char* header;
        int width;
    } columns[] = {{"ID", 1}, {"編號", 120}, {"條碼", 100}, {"名稱", 300}, {"售價", 100}, {"VIP價", 100}};
    for (int col = 0; col < 6; ++col) {
        grid.setCell(col, 0, columns[col].header);
        grid.setColWidth(col, columns[col].width);
    }
    grid.OnDblClick = [this] { gridDblClick(); };
    OnShow = [this] { FormShow(); };
}

void TProductListForm::loadCategories()
{
    fillCodeList(*connection, "ProductCategory", category, categoryOids);
}

std::string TProductListForm::condition() const
{
    std::string c;
    if (category.itemIndex() > 0)
        joinCondition(c, "category.name='" + queryText(category.text()) + "'");
    if (type.itemIndex() > 0)
        joinCondition(c, "type.name='" + queryText(type.text()) + "'");
    std::string text = std::string(trimmedText(name.text()));
    if (!text.empty())
        joinCondition(c, "name like '%" + queryText(text) + "%'");
    text = std::string(trimmedText(id.text()));
    if (!text.empty())
        c = "id like '%" + queryText(text) + "%'";
    text = std::string(trimmedText(barcode.text()));
    if (!text.empty())
        c = systemOption.barcodeInsert ? "barcode like '%" + queryText(text) + "%'"
                                       : "barcode='" + queryText(text) + "'";
    if (canSale.checked())
        joinCondition(c, "canSale=true");
    static const char* const orders[] = {" order by id", " order by barcode", " order by name"};
    int sort = sortBy.itemIndex();
    return c + orders[sort >= 0 && sort < 3 ? sort : 0];
}

int32_t TProductListForm::listBranch() const
{
    if (!branchPanel.visible())
        return priceBranch;
    int index = branchList.itemIndex();
    return index > 0 && size_t(index) <= branchIds.length() ? -*branchIds.at(index - 1) : 0;
}

void TProductListForm::loadList()
{
    connection->appendString("Product");
    connection->appendInt4(listBranch());
    connection->appendString(condition().c_str());
    connection->appendInt4(offset);
    if (!connection->sendCommand(listCommand)) {
        showMessageBox("無法連線, 請從新連線.", this);
        return;
    }
    TListPage page = readListPage(*connection, connection->receiveMessage(), grid, offset, pageSize, totalRecord,
                                  displayRecord);
    nextAction.setEnabled(page.more);
    prevAction.setEnabled(page.received && offset != 0);
}

void TProductListForm::searchButtonClick()
{
    offset = 0;
    loadList();
}

void TProductListForm::searchKeyPress(TEdit& field, char& key)
{
    if (key != '\r')
        return;
    key = 0;
    offset = 0;
    category.setItemIndex(0);
    loadList();
    field.selectAll();
}

void TProductListForm::categoryChange()
{
    type.clearItems();
    typeOids.clear();
    type.addItem("所有");
    int index = category.itemIndex();
    if (index > 0 && size_t(index) <= categoryOids.length()) {
        connection->appendString("ProductType");
        connection->appendInt4(*categoryOids.at(index - 1));
        if (connection->sendCommand(listCommand) && connection->receiveMessage()) {
            int32_t rows = connection->readInt4();
            for (int32_t row = 0; row < rows; ++row) {
                std::string typeName = connection->readString();
                int32_t oid = connection->readInt4();
                if (connection->readFailed())
                    break;
                type.addItem(typeName);
                typeOids.append(oid);
            }
        }
    }
    type.setItemIndex(0);
    if (widget()->isVisible())
        loadList();
}

void TProductListForm::prevActionExecute()
{
    offset = offset > pageSize ? offset - pageSize : 0;
    loadList();
}

void TProductListForm::nextActionExecute()
{
    if (!nextAction.enabled())
        return;
    offset += pageSize;
    loadList();
}

void TProductListForm::gridDblClick()
{
    if (!actionPanel.visible() && grid.row() > 0)
        setModalResult(mrOk);
}

void TProductListForm::actionButtonClick()
{
    if (actionButton.caption() == "快速加入") {
        std::string code(trimmedText(barcode.text()));
        if (!code.empty() && quickProductEntry())
            quickProductEntry()(*this, code, [this](const Product& record, const std::string& price) {
                insertQuickProduct(record, price);
            });
        return;
    }
    if (grid.rowCount() > 1 && grid.row() > 0)
        setModalResult(mrOk);
}

void TProductListForm::insertQuickProduct(const Product& entered, const std::string& price)
{
    Product record = entered;
    if (categoryOids.length() > 0)
        record.category = dbReference<ProductCategory>(oid_t(*categoryOids.at(0)));
    float salePrice = float(textToFloat(price));
    int32_t stockBranch = listBranch() < 0 ? -listBranch() : listBranch();
    connection->appendString("Product");
    record.pack(*connection);
    connection->appendInt4(int32_t(branchIds.length()));
    for (size_t i = 0; i < branchIds.length(); ++i) {
        BranchInfo line{};
        line.branch = dbReference<Branch>(oid_t(*branchIds.at(i)));
        line.quantity = *branchIds.at(i) == stockBranch ? record.quantity : 0;
        line.bound = 0;
        line.price = salePrice;
        // Members pay the same until the product is priced for them.
        line.vip = salePrice;
        line.pack(*connection);
    }
    connection->appendInt4(0);  // no price breaks
    connection->appendInt4(0);  // no photo
    connection->sendCommand(insertCommand);
    connection->receiveMessage();
    int32_t oid = connection->readInt4();
    if (oid < -1 || connection->readFailed()) {
        showMessageBox("無法加入.", this);
        return;
    }
    std::string priceText = formatNumber(salePrice);
    grid.setRowCount(2);
    grid.setFixedRows(1);
    const std::string cells[] = {std::to_string(oid), record.id, record.barcode, record.name, priceText, priceText};
    for (int col = 0; col < 6; ++col)
        grid.setCell(col, 1, cells[col]);
    grid.setRow(1);
    setModalResult(mrOk);
}

TQuickProductEntry& quickProductEntry()
{
    static TQuickProductEntry entry;
    return entry;
}

void TProductListForm::closeActionExecute() { setModalResult(mrCancel); }

void TProductListForm::FormShow()
{
    grid.setFocus();
    if (!actionPanel.visible()) {
        canSale.setChecked(true);
        canSale.setVisible(false);
    } else {
        canSale.setVisible(true);
    }
}

TProductListForm& sharedProductList(TForm& owner, WWWconnection& connection)
{
    if (!sharedList) {
        sharedList = std::make_unique<TProductListForm>(&owner);
        sharedList->connection = &connection;
        sharedList->branchList.addItem("所有");
        addBranchNames(sharedList->branchList);
        sharedList->branchList.setItemIndex(0);
        sharedList->loadCategories();
        productListForm = sharedList.get();
    }
    return *sharedList;
}

void freeProductList()
{
    productListForm = nullptr;
    sharedList.reset();
}
