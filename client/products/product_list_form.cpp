/*
 * Lists products page by page in a grid and adds, copies, changes and deletes them on the server.
 * Searches and page steps set the offset and go through loadList(), which sends the branch, the
 * filter text and the offset and refills the grid from the reply. With the action panel visible
 * the form maintains products; with it hidden it is a picker that closes with mrOk and leaves the
 * chosen row selected. Edits pass through a TProductForm, which turns its controls into the record
 * and the lines after it. One instance is shared through sharedProductList(), which must set the
 * connection before the first load, since every request runs over it.
 */
#include "client/products/product_list_form.h"

#include <memory>
#include <vector>

#include "client/products/product_form.h"
#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_cell.h"
#include "client/shell/list_page.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/query_text.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/office.h"
#include "tables/products.h"

// The shared list for code that only needs to look at it; null before sharedProductList() makes
// the form and after freeProductList(). It owns nothing, sharedList does.
TProductListForm* productListForm = nullptr;

namespace {

// Owns the one list form. Its filter, offset and grid therefore outlast each showing, which is why
// loadList() first drops a category filter that another modal run left.
std::unique_ptr<TProductListForm> sharedList;

// Grid columns.
enum { oidColumn, idColumn, barcodeColumn, nameColumn, priceColumn, vipColumn, columnCount };

// The touch layout's memory for the program run: the usual widths of columns 1 to 5, once saved.
struct TTouchWidths {
    // Set at the first touch layout, so that the enlarged widths are not later taken for the usual
    // ones.
    bool saved = false;
    // Indexed by grid column; entry 0 stays unused because the oid column keeps its width in both
    // layouts.
    int widths[columnCount] = {};
};
// Kept outside the form, so a list made anew after freeProductList() still finds the usual widths.
TTouchWidths touchWidths;

// The grid's usual row height and font (the size of the other lists'), and those of the touch layout.
constexpr int rowHeight = 21;
constexpr int gridFontHeight = 14;
constexpr int touchRowHeight = 50;
constexpr int touchFontHeight = 21;

// Rows of data in a grid whose row 0 is its header.
int dataRows(const TStringGrid& grid) { return grid.rowCount() - 1; }

// The data rows selected, from the top.
std::vector<int> selectedDataRows(const TStringGrid& grid)
{
    // Works on a copy of the row numbers, so callers can go through them while they send requests,
    // as long as the grid is not refilled in between.
    std::vector<int> rows;
    for (int i = 0; i < grid.selectedRowCount(); ++i) {
        int row = grid.selectedRow(i);
        // Row 0 is the header and may be part of a selection; without this test an empty list
        // could yield a row to delete or to pick.
        if (row > 0 && row < grid.rowCount())
            rows.push_back(row);
    }
    return rows;
}

}  // namespace

// The members are built parent before child, as each control takes its panel in its constructor.
// Nothing here may send a request: the connection is set only after construction.
TProductListForm::TProductListForm(TForm* owner)
    : TForm(owner), searchPanel(*this), categoryLabel(searchPanel), category(searchPanel), typeLabel(searchPanel),
      type(searchPanel), idLabel(searchPanel), id(searchPanel), barcodeLabel(searchPanel), barcode(searchPanel),
      nameLabel(searchPanel), name(searchPanel), sortLabel(searchPanel), sortBy(searchPanel), canSale(searchPanel),
      branchPanel(static_cast<TWinControl&>(searchPanel)), branchLabel(branchPanel), branchList(branchPanel),
      searchButton(searchPanel), previousButton(searchPanel), nextButton(searchPanel), totalRecord(searchPanel),
      displayRecord(searchPanel), actionButton(searchPanel), actionPanel(*this), insertButton(actionPanel),
      updateButton(actionPanel), deleteButton(actionPanel), copyButton(actionPanel), ImportButton(actionPanel),
      importNameButton(actionPanel), exportButton(actionPanel), printButton(actionPanel), closeButton(actionPanel),
      grid(*this), ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1),
      deleteAction(ActionList1), closeAction(ActionList1), helpAction(ActionList1), prevAction(ActionList1),
      nextAction(ActionList1), resetColWidthAction(ActionList1)
{
    setCaption("貨品列表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);
    // The form gets the keys before the grid does, so FormKeyDown() can turn Page Up and Page Down
    // into page steps of the list.
    setKeyPreview(true);

    searchPanel.setAlign(alTop);
    searchPanel.setHeight(110);
    placeFields({.labelWidth = 80}, {
        {categoryLabel, "類別:", category, 10, 10, 160},
        {typeLabel, "類型:", type, 250, 10, 160},
        {idLabel, "貨品編號:", id, 490, 10, 140},
        {barcodeLabel, "條碼:", barcode, 10, 45, 160},
        {nameLabel, "名稱:", name, 250, 45, 160},
        {sortLabel, "排序:", sortBy, 490, 45, 140},
    });
    category.setStyle(csDropDownList);
    // Only the type list is rebuilt while the form is not on screen; the products are loaded as
    // well once it is visible.
    category.OnChange = [this] { categoryChange(); };
    type.setStyle(csDropDownList);
    type.OnChange = [this] {
        keepFilterForThisRun();
        searchButtonClick();
    };
    sortBy.setStyle(csDropDownList);
    for (const char* entry : {"編號", "條碼", "名稱"})
        sortBy.addItem(entry);
    sortBy.setItemIndex(0);
    sortBy.OnChange = [this] { searchButtonClick(); };
    // One handler serves the three fields; it captures the field by value, as the loop variable is
    // gone when a key is pressed.
    for (TEdit* field : {&id, &barcode, &name}) {
        field->setCharCase(ecUpperCase);
        field->OnKeyPress = [this, field](char& key) { searchKeyPress(*field, key); };
    }
    // The branch panel and the action button start hidden. While the panel is hidden listBranch()
    // answers priceBranch and the branch box is not read.
    placeControls({
        {canSale, 720, 45, 90, 26, "可銷售"},
        {branchPanel, 720, 5, 260, 34, nullptr, psHidden},
        {branchLabel, 4, 6, 50, 22, "分店:"},
        {branchList, 56, 3, 190, 26},
        {searchButton, 820, 42, 80, 30, "尋找"},
        {totalRecord, 10, 82, 160, 22},
        {displayRecord, 180, 82, 200, 22},
        {actionButton, 600, 78, 110, 28, "多項選擇", psHidden},
    });
    canSale.setChecked(true);
    branchList.setStyle(csDropDownList);
    // There is no page to step to until loadList() has read a reply and sets both actions from it.
    prevAction.setEnabled(false);
    nextAction.setEnabled(false);
    setActions(*this, {
        {prevAction, "前頁", 0, &TProductListForm::prevActionExecute, &previousButton},
        {nextAction, "後頁", 0, &TProductListForm::nextActionExecute, &nextButton},
    });
    // The page buttons show captions of their own.
    placeControls({
        {previousButton, 400, 78, 80, 28, "上頁"},
        {nextButton, 490, 78, 80, 28, "下頁"},
    });
    // Connected after the starting values above, so that setting those cannot start a search while
    // there is no connection yet.
    setHandlers(*this, {
        {canSale.OnClick, &TProductListForm::searchButtonClick},
        {branchList.OnChange, &TProductListForm::searchButtonClick},
        {searchButton.OnClick, &TProductListForm::searchButtonClick},
        {actionButton.OnClick, &TProductListForm::actionButtonClick},
    });

    actionPanel.setAlign(alBottom);
    actionPanel.setHeight(50);
    placeButtonGrid({.left = 10, .top = 8, .columns = 9, .columnStep = 108, .rowStep = 42, .width = 102, .height = 34},
                    {{insertButton},
                     {updateButton},
                     {deleteButton},
                     {copyButton, "複製加入"},
                     {ImportButton, "匯入"},
                     {importNameButton, "匯入名稱"},
                     {exportButton, "匯出"},
                     {printButton, "列印"},
                     {closeButton}});
    // The change that F3 and a double-click make has its button, as in the other lists.
    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TProductListForm::insertActionExecute, &insertButton},
        {updateAction, "更改 F3", vkF3, &TProductListForm::updateActionExecute, &updateButton},
        {deleteAction, "刪除", 0, &TProductListForm::deleteActionExecute, &deleteButton},
        {closeAction, "關閉 Esc", vkEscape, &TProductListForm::closeActionExecute, &closeButton},
        {helpAction, "", vkF1, &TProductListForm::helpActionExecute},
        {resetColWidthAction, "", shortCut('R', ssCtrl), &TProductListForm::resetColWidthActionExecute},
    });
    setHandlers(*this, {
        {copyButton.OnClick, &TProductListForm::copyButtonClick},
        {ImportButton.OnClick, &TProductListForm::ImportButtonClick},
        {importNameButton.OnClick, &TProductListForm::importNameButtonClick},
        {exportButton.OnClick, &TProductListForm::exportButtonClick},
        {printButton.OnClick, &TProductListForm::printButtonClick},
    });

    grid.setAlign(alClient);
    grid.setColCount(columnCount);
    grid.setRowCount(1);
    grid.setDefaultRowHeight(rowHeight);
    grid.setFontName("新細明體");
    grid.setFontHeight(gridFontHeight);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goMultiRowSelect |
                    goColSizing);
    // The ID column is one pixel wide but needed: changing, copying and deleting read the
    // product's oid from its cells.
    setGridColumns(grid, {{"ID", 1}, {"編號", 120}, {"條碼", 100}, {"名稱", 300}, {"售價", 100}, {"VIP價", 100}});
    // The name takes what a wider window adds; the prices stand at the right like every amount.
    grid.setStretchCol(nameColumn);
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState) {
        drawListCell(grid, canvas, col, row, rect, priceColumn);
    };
    grid.OnDblClick = [this] { gridDblClick(); };
    grid.OnClick = [this] { gridClick(); };
    grid.OnKeyDown = [this](int& key, TShiftState shift) { gridKeyDown(key, shift); };
    // Comes after setGridColumns(), whose widths are the defaults; the other way round they would
    // overwrite the user's own.
    readColumnWidths(grid, productListGridType);

    OpenDialog1.filter = "Excel File|*.xlsx;*.xls";
    OpenDialog1.defaultExt = "xlsx";
    SaveDialog2.filter = "Excel File|*.xlsx";
    SaveDialog2.defaultExt = "xlsx";
    OnShow = [this] { FormShow(); };
    OnKeyDown = [this](int& key, TShiftState shift) { FormKeyDown(key, shift); };
}

// The widths are stored here, while the grid member still exists.
TProductListForm::~TProductListForm() { keepColumnWidths(grid, productListGridType); }

// Fills the category box with "所有" first and the server's categories after it, so item i belongs
// to categoryOids entry i - 1. When the request fails only "所有" remains. The type box is reset
// too, as its entries depend on the category.
void TProductListForm::loadCategories()
{
    category.clearItems();
    categoryOids.clear();
    category.addItem("所有");
    connection->appendString("ProductCategory");
    if (connection->sendCommand(listCommand) && connection->receiveMessage()) {
        int32_t rows = connection->readInt4();
        for (int32_t row = 0; row < rows; ++row) {
            int32_t oid = connection->readInt4();
            // Read though not used: the fields come in a fixed order and skipping one would shift
            // the rest.
            connection->readString();  // the category's code
            std::string categoryName = connection->readString();
            // Tested before anything is appended, so a reply that breaks off adds no half category
            // and the names and oids stay in step.
            if (connection->readFailed())
                break;
            categoryOids.append(oid);
            category.addItem(categoryName);
        }
    }
    category.setItemIndex(0);
    type.clearItems();
    typeOids.clear();
    type.addItem("所有");
    type.setItemIndex(0);
}

// As with the categories, "所有" takes item 0, so listBranch() finds the oid of item i at branchIds
// entry i - 1.
void TProductListForm::loadBranches()
{
    branchList.clearItems();
    branchList.addItem("所有");
    addBranchNames(branchList);
    branchList.setItemIndex(0);
}

// Builds the server's filter and order. Category, type and name are joined, but an id replaces all
// of them and a barcode replaces the id too; the sale flag is joined last. With a category, name
// "TEA" and id "12" entered, only the id and the sale flag count.
std::string TProductListForm::condition() const
{
    std::string c;
    // Item 0 is "所有" and -1 is no choice; neither filters.
    if (category.itemIndex() > 0)
        joinCondition(c, "category.name='" + queryText(category.text()) + "'");
    if (type.itemIndex() > 0)
        joinCondition(c, "type.name='" + queryText(type.text()) + "'");
    std::string text = std::string(trimmedText(name.text()));
    if (!text.empty())
        joinCondition(c, likeText("name", text));
    text = std::string(trimmedText(id.text()));
    if (!text.empty())
        c = likeText("id", text);
    text = std::string(trimmedText(barcode.text()));
    // With barcodeInsert set part of a barcode is enough; otherwise the whole code must match.
    if (!text.empty())
        c = systemOption.barcodeInsert ? likeText("barcode", text)
                                       : "barcode='" + queryText(text) + "'";
    if (canSale.checked())
        joinCondition(c, "canSale=true");
    static const char* const orders[] = {" order by id", " order by barcode", " order by name"};
    int sort = sortBy.itemIndex();
    // The order follows the filter in the same text, even when the filter is empty. A sort index
    // outside 0 to 2 falls back to the order by id.
    return c + orders[sort >= 0 && sort < 3 ? sort : 0];
}

// The sign tells two meanings apart. A branch chosen in the box goes out negative, priceBranch
// goes out as it was set, and 0 is no particular branch. With branchIds 5 and 9, item 2 gives -9.
// showChangedRow() relies on the sign when the branch has no line.
int32_t TProductListForm::listBranch() const
{
    if (!branchPanel.visible())
        return priceBranch;
    int index = branchList.itemIndex();
    return index > 0 && size_t(index) <= branchIds.length() ? -*branchIds.at(index - 1) : 0;
}

// The shared form may be opened by one dialog after another. A category or type chosen under a
// different modal run is reset here, so a new opener does not get a list narrowed by a choice it
// never made.
void TProductListForm::forgetFilterOfAnotherRun()
{
    if (filterRun == innermostModalRun() || (category.itemIndex() <= 0 && type.itemIndex() <= 0))
        return;
    // Types belong to a category, so the type box is emptied together with the category choice and
    // its oids are cleared with it.
    category.setItemIndex(0);
    type.clearItems();
    typeOids.clear();
    type.addItem("所有");
    type.setItemIndex(0);
    keepFilterForThisRun();
}

// Sends the list request and shows the page that comes back. The filter must be checked first, as
// condition() reads the boxes. The fields go out in a fixed order: name, branch, condition,
// offset.
void TProductListForm::loadList()
{
    forgetFilterOfAnotherRun();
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
    // Without a reply both page actions end up off unless the page says more follows; the first
    // page has nothing before it.
    prevAction.setEnabled(page.received && offset != 0);
    touchLayout();
    // A search that finds exactly one product opens it at once. editProduct() raises quickShowHeld
    // while its dialog is open, or stepping to a page with one row would open a second dialog over
    // the first. As a picker nothing opens, since updateActionExecute() returns when the action
    // panel is hidden.
    if (systemOption.quickShow && dataRows(grid) == 1 && quickShowHeld == 0)
        updateActionExecute();
}

// Applies to the picker alone, and only with sameBarcode set. Up to four rows are shown large,
// with just name and price, to be picked with one press; a longer list gets the usual sizes back.
// It must run after each load because the row count decides.
void TProductListForm::touchLayout()
{
    if (actionPanel.visible() || !systemOption.sameBarcode)
        return;
    // The first call comes before any enlargement, so these are still the usual widths.
    if (!touchWidths.saved) {
        for (int col = idColumn; col < columnCount; ++col)
            touchWidths.widths[col] = grid.colWidth(col);
        touchWidths.saved = true;
    }
    if (dataRows(grid) <= 4) {
        const int widths[columnCount] = {0, 0, 0, 400, 150, 0};
        for (int col = idColumn; col < columnCount; ++col)
            grid.setColWidth(col, widths[col]);
        grid.setDefaultRowHeight(touchRowHeight);
        grid.setFontHeight(touchFontHeight);
    } else {
        for (int col = idColumn; col < columnCount; ++col)
            grid.setColWidth(col, touchWidths.widths[col]);
        grid.setDefaultRowHeight(rowHeight);
        grid.setFontHeight(gridFontHeight);
    }
}

void TProductListForm::searchButtonClick()
{
    offset = 0;
    loadList();
}

// Enter in a search field searches from the first page, and the text is then selected so that the
// next code typed or scanned replaces it.
void TProductListForm::searchKeyPress(TEdit& field, char& key)
{
    if (key != '\r')
        return;
    // The key is used up here, so the edit field does not handle Enter as well.
    key = 0;
    offset = 0;
    // A text search is not held to the chosen category. This matters for the name; an id or
    // barcode already drops the category in condition().
    category.setItemIndex(0);
    loadList();
    field.selectAll();
}

// Rebuilds the type box for the chosen category. Here too item 0 is "所有", so type item i belongs
// to typeOids entry i - 1.
void TProductListForm::categoryChange()
{
    // Marks the filter as chosen in the current modal run; otherwise forgetFilterOfAnotherRun()
    // could reset it at the load below.
    keepFilterForThisRun();
    type.clearItems();
    typeOids.clear();
    type.addItem("所有");
    int index = category.itemIndex();
    if (index > 0 && size_t(index) <= categoryOids.length())
        addProductTypes(*connection, *categoryOids.at(index - 1), type, typeOids);
    type.setItemIndex(0);
    // Another category lists its products from the first.
    if (widget()->isVisible()) {
        offset = 0;
        loadList();
    }
}

void TProductListForm::prevActionExecute()
{
    // Stops at 0 rather than going negative: with a page size of 50, offset 30 gives 0 and offset
    // 100 gives 50.
    offset = offset > pageSize ? offset - pageSize : 0;
    loadList();
}

void TProductListForm::nextActionExecute()
{
    // FormKeyDown() and editProduct() call this directly, past the disabled button, so the end of
    // the list has to be checked here.
    if (!nextAction.enabled())
        return;
    offset += pageSize;
    loadList();
}

void TProductListForm::FormKeyDown(int& key, TShiftState)
{
    // Clearing the key keeps the grid from also scrolling by a page of its own.
    if (key == vkPrior) {
        key = 0;
        prevActionExecute();
    } else if (key == vkNext) {
        key = 0;
        nextActionExecute();
    }
}

// One gesture with two uses: with the action panel it opens the product, without it the row is
// picked and the form closes. The header row picks nothing.
void TProductListForm::gridDblClick()
{
    if (actionPanel.visible())
        updateActionExecute();
    else if (grid.selection().top > 0 && dataRows(grid) > 0)
        setModalResult(mrOk);
}

void TProductListForm::gridKeyDown(int& key, TShiftState)
{
    if (key != vkReturn)
        return;
    key = 0;
    gridDblClick();
}

// In the touch layout a single press picks. The conditions mirror those of touchLayout(),
// including the limit of four rows, so a press in a longer list only selects; change both
// together.
void TProductListForm::gridClick()
{
    if (actionPanel.visible() || !systemOption.sameBarcode || dataRows(grid) > 4)
        return;
    if (grid.row() > 0 && dataRows(grid) > 0) {
        barcode.setText("");
        setModalResult(mrOk);
    }
}

void TProductListForm::actionButtonClick()
{
    // The caption also decides what the button does: "快速加入" adds a product for the barcode typed,
    // any other caption accepts the rows selected.
    if (actionButton.caption() == "快速加入") {
        std::string code(trimmedText(barcode.text()));
        // The entry function is optional and may be empty; calling it then would throw. It gets
        // insertQuickProduct() as a callback and so decides whether and when the product is
        // stored.
        if (!code.empty() && quickProductEntry())
            quickProductEntry()(*this, code, [this](const Product& record, const std::string& price) {
                insertQuickProduct(record, price);
            });
        return;
    }
    if (!selectedDataRows(grid).empty())
        setModalResult(mrOk);
}

// Stores a product of few details in the first category, with one price at every branch, then
// makes it the grid's only row and closes with mrOk, so the opener finds it like a product picked
// from the list.
void TProductListForm::insertQuickProduct(const Product& entered, const std::string& price)
{
    Product record = entered;
    if (categoryOids.length() > 0)
        record.category = dbReference<ProductCategory>(oid_t(*categoryOids.at(0)));
    float salePrice = float(textToFloat(price));
    // Only the size of the value matters here, as listBranch() gives a chosen branch negative:
    // both -9 and 9 mean branch 9.
    int32_t stockBranch = listBranch() < 0 ? -listBranch() : listBranch();
    connection->appendString("Product");
    record.pack(*connection);
    // The count must match the lines that follow, since the server is told the length in advance;
    // the two zeros after the loop are the counts of the lists left out.
    connection->appendInt4(int32_t(branchIds.length()));
    for (size_t i = 0; i < branchIds.length(); ++i) {
        BranchInfo line{};
        line.branch = dbReference<Branch>(oid_t(*branchIds.at(i)));
        // The stock entered goes to the list's branch and the others start at 0. With branches 5
        // and 9, list branch 9 and quantity 12, the lines hold 0 and 12.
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
    // Values from -1 up count as stored, the same test as in insertLoop(). After a failure the
    // grid is untouched and the form stays open.
    if (oid < -1 || connection->readFailed()) {
        showMessageBox("無法加入.", this);
        return;
    }
    std::string priceText = formatNumber(salePrice);
    // The row is created before its cells are written and before it is made the current one.
    grid.setRowCount(2);
    grid.setFixedRows(1);
    const std::string cells[] = {std::to_string(oid), record.id, record.barcode, record.name, priceText, priceText};
    for (int col = 0; col < columnCount; ++col)
        grid.setCell(col, 1, cells[col]);
    grid.setRow(1);
    setModalResult(mrOk);
}

TQuickProductEntry& quickProductEntry()
{
    // Made at the first call, so code that sets it during start-up does not depend on the order in
    // which source files are initialised.
    static TQuickProductEntry entry;
    return entry;
}

// Gives the dialog its connection and the list's categories without "所有", since a product needs a
// real one. Dialog item i is thus list item i + 1: list choice 3 becomes dialog choice 2. The oids
// are appended in the same order.
void TProductListForm::prepareDialog(TProductForm& dialog, bool chooseListCategory)
{
    // Must come first: choosing a category below makes the dialog ask the server for its types.
    dialog.connection = connection;
    for (int item = 1; item < category.itemCount(); ++item) {
        dialog.category.addItem(category.item(item));
        if (size_t(item) <= categoryOids.length())
            dialog.categoryOids.append(*categoryOids.at(item - 1));
    }
    if (chooseListCategory && category.itemIndex() > 0) {
        dialog.category.setItemIndex(category.itemIndex() - 1);
        dialog.categoryChange();
    } else {
        dialog.category.setItemIndex(-1);
    }
}

// Shows one product, and its neighbours as the user steps through the list, in a single dialog.
// Each round reads the record afresh. Only mrOk sends the changes; stepping on drops them. A row
// of -1 means the product was not opened from a grid row: it then has no neighbours and no row is
// rewritten.
void TProductListForm::editProduct(int32_t oid, int row, bool reportAllowed)
{
    TProductForm dialog(this);
    prepareDialog(dialog, false);
    // Without the right to change, the product can still be viewed but not saved.
    dialog.saveAction.setEnabled(updateAction.enabled());
    // Can only take the report away: a button that the dialog disabled itself stays disabled.
    dialog.reportButton.setEnabled(dialog.reportButton.enabled() && reportAllowed);
    // A page walked to while the dialog is open does not open a product of its own.
    ++quickShowHeld;
    for (;;) {
        Product record;
        if (requestRecord(*connection, "Product", oid) != statusDone || !dialog.loadProduct(record, true)) {
            showMessageBox("不能更改.", this);
            break;
        }
        dialog.productOid = oid;
        // The first row has a previous product only if there is an earlier page, the last row a
        // next one only if there is a later page.
        dialog.prevAction.setVisible(row != -1 && (previousButton.enabled() || row > 1));
        dialog.nextAction.setVisible(row != -1 && (nextButton.enabled() || row < grid.rowCount() - 1));
        dialog.selectCategoryAndType(record);
        int result = dialog.showModal();
        if (result == mrOk) {
            connection->appendString("Product");
            connection->appendInt4(oid);
            // The record points at texts held by the dialog, so it is packed right after it is
            // filled. finishRecord() has to follow, because formToRecord() leaves a list index in
            // the category.
            dialog.formToRecord(record);
            dialog.finishRecord(record);
            record.pack(*connection);
            dialog.appendLines(*connection, true);
            connection->sendCommand(updateCommand);
            connection->receiveMessage();
            int32_t status = connection->readInt4();
            if (status == statusOtherVersion)
                showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
            else if (status != statusDone)
                showMessageBox("不能更改.", this);
            else if (row != -1)
                showChangedRow(dialog, row);
            break;
        }
        // Results 6 and 7 step to the product above and below. At the top row 6 loads the page
        // before and goes on at its last row; at the bottom row 7 loads the page after and goes on
        // at row 1.
        if (result == 6) {
            if (row == 1) {
                prevActionExecute();
                row = grid.rowCount() - 1;
            } else {
                row -= 1;
            }
        } else if (result == 7) {
            if (row == grid.rowCount() - 1) {
                nextActionExecute();
                row = 1;
            } else {
                row += 1;
            }
        } else {
            break;
        }
        // A page that came back empty has only its header: the last row is then 0 and row 1 does
        // not exist, so the walk ends.
        if (row < 1 || row >= grid.rowCount())
            break;
        grid.clearRowSelect();
        grid.setRow(row);
        // Read after the page change, as the same row number now stands for another product.
        oid = textToInt(grid.cell(oidColumn, row));
    }
    // Every way out of the loop is a break, so the count raised above is lowered again here; a
    // return inside the loop would leave quick opening off.
    --quickShowHeld;
}

// Writes the saved values into the list row instead of loading the page again, which keeps the
// page and the selection as they are.
void TProductListForm::showChangedRow(const TProductForm& dialog, int row)
{
    if (row < 1 || row >= grid.rowCount())
        return;
    grid.setCell(idColumn, row, dialog.id.text());
    grid.setCell(barcodeColumn, row, dialog.barcode.text());
    grid.setCell(nameColumn, row, dialog.name.text());
    const TStringGrid& lines = dialog.grid;
    if (lines.rowCount() < 2)
        return;
    // The prices of the line that the list shows, as the server picks it for the list's branch: that
    // branch's line, the first line for none (or for a branch given by its oid without a line of its own).
    int32_t branch = listBranch();
    int line = branch == 0 ? 1 : -1;
    for (int candidate = 1; branch != 0 && candidate < lines.rowCount(); ++candidate)
        if (textToInt(lines.cell(0, candidate)) == (branch < 0 ? -branch : branch))
            line = candidate;
    if (line < 0 && branch > 0)
        line = 1;
    grid.setCell(priceColumn, row, line < 0 ? "0" : formatNumber(textToReal4(lines.cell(5, line))));
    grid.setCell(vipColumn, row, line < 0 ? "0" : formatNumber(textToReal4(lines.cell(6, line))));
}

// Shows the dialog until the product is stored or the user cancels. After a refusal it comes back
// with everything still filled in. True means stored.
bool TProductListForm::insertLoop(TProductForm& dialog, Product& record, bool copy)
{
    for (;;) {
        if (dialog.showModal() != mrOk)
            return false;
        dialog.formToRecord(record);
        dialog.finishRecord(record);
        // The product's own stock is the sum of its branch lines: 3, 0 and 4 give 7.
        int stock = 0;
        for (int row = 1; row < dialog.grid.rowCount(); ++row)
            stock += textToInt(dialog.grid.cell(3, row));
        record.quantity = int16_t(stock);
        // A new product has no purchases to average yet, so its average cost starts as its
        // purchase cost.
        record.averageCost = record.purchaseCost;
        if (copy)
            record.lowestSupplier = dbReference<Supplier>();
        connection->appendString("Product");
        record.pack(*connection);
        dialog.appendLines(*connection, false);
        connection->sendCommand(insertCommand);
        connection->receiveMessage();
        int32_t status = connection->readInt4();
        // A reply that broke off must not count as success, hence the second test beside the
        // status.
        if (status >= -1 && !connection->readFailed()) {
            // The purchasing forms read a product added from them in the barcode field.
            if (copy || !widget()->isVisible())
                barcode.setText(dialog.barcode.text());
            if (widget()->isVisible())
                loadList();
            return true;
        }
        showMessageBox("無法加入.", this);
    }
}

// Adds a product, starting from the category the list is filtered by. The action panel test also
// keeps F2 from working while the form is a picker.
void TProductListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    // "所有" is always there, so one item means that no category exists and the product could not be
    // given one.
    if (category.itemCount() <= 1) {
        showMessageBox("請先按 [進階管理] 鈕設定貨品類別.", this);
        return;
    }
    TProductForm dialog(this);
    prepareDialog(dialog, true);
    // The server sends no branch lines for a product that does not exist yet, so the dialog makes
    // a row of zeros per branch.
    dialog.loadBranches();
    Product record;
    record.oid = 0;
    record.quantity = 0;
    record.averageCost = 0;
    record.poEmployee = dbReference<Employee>(oid_t(loginEmployee.oid));
    insertLoop(dialog, record, false);
}

void TProductListForm::updateActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = grid.selection().top;
    if (row < 1 || dataRows(grid) < 1) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    editProduct(textToInt(grid.cell(oidColumn, row)), row);
}

// Loads the selected product into a dialog whose productOid stays 0, so that saving it adds a new
// product and leaves the original alone. The photo is not taken over.
void TProductListForm::copyButtonClick()
{
    if (!actionPanel.visible() || !insertAction.enabled())
        return;
    if (category.itemCount() <= 1) {
        showMessageBox("請先按 [進階管理] 鈕設定貨品類別.", this);
        return;
    }
    int row = grid.selection().top;
    if (row < 1 || dataRows(grid) < 1) {
        showMessageBox("必須先選擇複製貨品.", this);
        return;
    }
    TProductForm dialog(this);
    prepareDialog(dialog, true);
    Product record;
    if (requestRecord(*connection, "Product", textToInt(grid.cell(oidColumn, row))) != statusDone ||
        !dialog.loadProduct(record, false)) {
        showMessageBox("不能更改.", this);
        return;
    }
    // The copy starts with no stock and no sales.
    for (int line = 1; line < dialog.grid.rowCount(); ++line) {
        dialog.grid.setCell(2, line, "0");
        dialog.grid.setCell(3, line, "0");
    }
    // The totals are cleared along with the branch lines; otherwise the copy would carry the stock
    // figures of the original.
    for (TEdit* figure : {&dialog.quantity, &dialog.averageCost, &dialog.totalCost})
        figure->setText("0");
    dialog.noStock.setEnabled(true);
    dialog.selectCategoryAndType(record);
    dialog.lowestSupplier.setText("");
    insertLoop(dialog, record, true);
}

// Deletes the product of one grid row on the server and leaves the grid alone, so the row numbers
// a caller holds stay right. The barcode is read first, for the message after a refusal.
bool TProductListForm::deleteRow(int row)
{
    std::string code = grid.cell(barcodeColumn, row);
    connection->appendString("Product");
    connection->appendInt4(textToInt(grid.cell(oidColumn, row)));
    connection->sendCommand(deleteCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        return true;
    showMessageBox("無法刪除編號 '" + code + "'", this);
    return false;
}

void TProductListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    std::vector<int> rows = selectedDataRows(grid);
    if (rows.empty() || dataRows(grid) < 1) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    if (rows.size() == 1) {
        if (askYesNo("刪除資料編號 '" + grid.cell(barcodeColumn, rows[0]) + "' 嗎?", this) && deleteRow(rows[0]))
            loadList();
        return;
    }
    if (!askYesNo("刪除 " + std::to_string(rows.size()) + " 個資料嗎?", this))
        return;
    // A refused product shows its message and the rest are still tried. The list is loaded once at
    // the end; loading in between would move the remaining rows.
    for (int row : rows)
        deleteRow(row);
    loadList();
}

// Prints the page shown, not the whole list.
void TProductListForm::printButtonClick()
{
    TPrintPreviewForm preview(this);
    preview.GmPreview1.setOrientation(printOrientation(grid));
    std::string pages = "頁: 1/1";
    if (pageSize > 0) {
        std::string shown = totalRecord.caption();
        int total = 0;
        try {
            // Reads the number after the colon of the caption. If it is no number the total stays
            // 0 and the page count becomes 1.
            total = textToInt(shown.substr(shown.find(':') + 1));
        } catch (const EConvertError&) {
        }
        // The last page is counted from total - 1 so that full pages do not add an empty one: at
        // 50 a page, 100 products make 2 pages and 101 make 3. Offset 50 is page 2.
        pages = "頁: " + std::to_string(offset / pageSize + 1) + "/" + std::to_string((total - 1) / pageSize + 1);
    }
    preview.setTitles(caption(), "類別: " + category.text(), pages);
    preview.addGrid(50, 130, grid, -1);
    preview.showModal();
}

void TProductListForm::closeActionExecute() { setModalResult(mrCancel); }

void TProductListForm::helpActionExecute() { openHelpPage("product.htm"); }

void TProductListForm::resetColWidthActionExecute()
{
    if (!askYesNo("還原每列的闊度嗎?", this))
        return;
    // Covers columns 0 to 4; the VIP price is handled apart, as it depends on the employee's right
    // to see costs.
    const int widths[] = {1, 100, 90, 210, 50};
    for (int col = 0; col < 5; ++col)
        grid.setColWidth(col, widths[col]);
    if (loginEmployee.productCost)
        grid.setColWidth(vipColumn, 50);
    FormShow();
}

// Runs at each showing because the shared form changes between list and picker. A picker offers
// only products that can be sold, so the box is ticked and hidden; condition() still reads it.
void TProductListForm::FormShow()
{
    grid.setFocus();
    if (!actionPanel.visible()) {
        canSale.setChecked(true);
        canSale.setVisible(false);
    } else {
        canSale.setVisible(true);
    }
    // Copying and importing add products, importing names changes them.
    copyButton.setEnabled(insertAction.enabled());
    ImportButton.setEnabled(insertAction.enabled());
    importNameButton.setEnabled(updateAction.enabled());
}

// Makes the list at the first call; later calls return the same form and ignore both arguments.
// The connection is set before loadCategories(), which sends a request over it.
TProductListForm& sharedProductList(TForm& owner, WWWconnection& connection)
{
    if (!sharedList) {
        sharedList = std::make_unique<TProductListForm>(&owner);
        sharedList->connection = &connection;
        sharedList->loadBranches();
        sharedList->loadCategories();
        productListForm = sharedList.get();
    }
    return *sharedList;
}

// The main form is preferred as owner because the list outlives the dialog that first asks for it;
// the caller serves only when there is no main form.
TProductListForm& productListFor(TForm& caller, WWWconnection& connection)
{
    return sharedProductList(MainForm != nullptr ? static_cast<TForm&>(*MainForm) : caller, connection);
}

// For callers that need the prices of a given branch. The list is loaded again only when the
// branch differs from the last one, so repeated calls with the same branch keep the grid and the
// page. The branch counts only while the branch panel is hidden.
TProductListForm& productListAt(TForm& caller, WWWconnection& connection, int32_t branchOid)
{
    TProductListForm& products = productListFor(caller, connection);
    if (products.priceBranch != branchOid) {
        products.priceBranch = branchOid;
        products.loadList();
    }
    return products;
}

// The plain pointer is cleared first, so nothing reached while the form is being destroyed finds
// it there. The form's destructor stores the column widths, and a later sharedProductList() makes
// a new list.
void freeProductList()
{
    productListForm = nullptr;
    sharedList.reset();
}
