/*
 * Provides the common dialog of the documents made out to a supplier, goods-in and purchase order,
 * with kind supplying the columns, the lines table and the differences in behaviour. Lines come in
 * by barcode, by Enter in a product code cell or by adding a new product, and live as text in the
 * grid cells. computeTotal derives amounts, unit costs and totals from quantity, price and rate,
 * and runs again after each change. Saving checks the whole and closes with mrOk, leaving the
 * sending to the list that opened the dialog. The connection must be set before anything is looked
 * up.
 */
#include "client/products/supplier_document_form.h"

#include <cstdio>

#include "client/documents/supplier_list_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_page.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

// Rows of a new form's grid, the title row included.
constexpr int designRows = 20;
// Branch lines a product reply may carry before the rest is not believed.
constexpr int32_t mostBranchLines = 10000;

// A number of a reply's text, 0 when it is none.
double replyNumber(const std::string& text)
{
    // Cells and fields may be empty or half typed, so this reading never throws; code that must
    // report a bad number converts it itself.
    try {
        return textToFloat(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

}  // namespace

TSupplierDocumentForm::TSupplierDocumentForm(TForm* owner, const TKind& documentKind)
    : TForm(owner), supplierLabel(*this), supplier(*this), searchButton(*this), remarkLabel(*this), remark(*this),
      ratioLabel(*this), ratio(*this), employeeLabel(*this), employee(*this), idLabel(*this), id(*this),
      transDateLabel(*this), transDate(*this), barcodeLabel(*this), barcode(*this), addItemButton(*this),
      insertProductButton(*this), productButton(*this), grid(*this), stockLeft(*this), totalQuantityLabel(*this),
      totalQuantity(*this), totalAmountLabel(*this), totalAmount(*this), totalCostLabel(*this), totalCost(*this),
      removeLine(PopupMenu1), barcodeButton(*this), printButton(*this), saveButton(*this), cancelButton(*this),
      ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1), helpAction(ActionList1),
      printAction(ActionList1), insertItemAction(ActionList1), lines(grid, documentKind.layout), kind(documentKind)
{
    // The question before closing is tied to editing(), so a document that is only shown closes
    // without it.
    askBeforeClosing(*this, [this] { return editing(); });
    setCaption(kind.caption);
    setPosition(poScreenCenter);
    setFontName("細明體");
    setFontHeight(16);

    supplier.setReadOnly(true);
    supplier.setColor(clBtnFace);
    employee.setReadOnly(true);
    employee.setColor(clBtnFace);
    employee.setTabStop(false);
    for (TEdit* upper : {&remark, &ratio, &id, &barcode})
        upper->setCharCase(ecUpperCase);
    // With a rate of 1 the unit cost equals the price until another rate is entered.
    ratio.setText("1");
    id.setEnabled(false);
    transDate.setKind(dtkDate);
    transDate.setDateTime(nowDateTime());
    transDate.setEnabled(false);
    barcode.setTabOrder(0);
    barcode.OnKeyPress = [this](char& key) { barcodeKeyPress(key); };

    searchButton.setCaption("選擇");
    searchButton.OnClick = [this] { searchButtonClick(); };
    addItemButton.setAction(&insertItemAction);
    insertProductButton.setCaption("加入貨品");
    insertProductButton.OnClick = [this] { insertProductButtonClick(); };
    productButton.setCaption("貨品管理");
    productButton.OnClick = [this] { productButtonClick(); };

    stockLeft.setCaption("貨品庫存量:");
    stockLeft.setFontColor(clGray);
    totalQuantityLabel.setCaption("總數:");
    totalAmountLabel.setCaption("總額:");
    totalCostLabel.setCaption("總成本:");
    for (TLabel* total : {&totalQuantityLabel, &totalAmountLabel, &totalCostLabel, &totalQuantity, &totalAmount,
                          &totalCost}) {
        total->setFontBold(true);
        total->setFontHeight(19);
    }
    for (TLabel* total : {&totalQuantity, &totalAmount, &totalCost}) {
        total->setCaption("0");
        total->setAlignment(taRightJustify);
        total->setColor(clInfoBk);
    }

    grid.setRowCount(designRows);
    grid.setFixedRows(1);
    setUpLineGrid(*this, kind.columns);
    grid.OnDblClick = [this] { gridDblClick(); };

    setActions(*this, {
        {saveAction, "儲存 F2", shortCut(vkF2), &TSupplierDocumentForm::saveActionExecute},
        {cancelAction, "取消 Esc", shortCut(vkEscape), &TSupplierDocumentForm::cancelActionExecute},
        {helpAction, "說明 F1", shortCut(vkF1), &TSupplierDocumentForm::helpActionExecute},
        {printAction, "列印 F10", shortCut(vkF10), &TSupplierDocumentForm::printActionExecute},
        {insertItemAction, "Ctrl+A", shortCut('A', ssCtrl), &TSupplierDocumentForm::insertItemActionExecute},
    });
    saveButton.setAction(&saveAction);
    saveButton.setHint("Save");
    cancelButton.setAction(&cancelAction);
    printButton.setAction(&printAction);
    barcodeButton.setCaption("列印條碼");
    barcodeButton.OnClick = [this] { barcodeButtonClick(); };
    OnShow = [this] { FormShow(); };
}

TProductListForm& TSupplierDocumentForm::products()
{
    // Dereferences the connection, so the opener must have set it before any button that reaches
    // the product list is used.
    return productListFor(*this, *connection);
}

void TSupplierDocumentForm::FormShow()
{
    bool edit = editing();
    for (TControl* control : std::initializer_list<TControl*>{&searchButton, &addItemButton, &insertProductButton,
                                                             &productButton, &barcodeLabel, &barcode})
        control->setVisible(edit);
    remark.setEnabled(edit);
    // The rate is only switched off here, not on, so a rate already locked by lockRatio stays
    // locked when the form is shown.
    if (!edit)
        ratio.setEnabled(false);
    printButton.setVisible(!edit);
    showMode(edit);
    // Sets or clears the one editing flag and leaves the grid's other options alone.
    if (edit)
        grid.setOptions(grid.options() | goEditing);
    else
        grid.setOptions(grid.options() & ~goEditing);
    if (grid.rowCount() > 1) {
        grid.setCol(productIdColumn);
        grid.setRow(1);
    }
    currentRow = 1;
    if (edit) {
        // The cell editor is closed and the barcode field made active, so the first scan lands
        // there and not in a cell.
        grid.setEditorMode(false);
        setActiveControl(&barcode);
    }
}

void TSupplierDocumentForm::setSupplier(int32_t supplierOid)
{
    // The reference is kept even when the name cannot be fetched; saving tests the reference, not
    // the text.
    supplierRef = dbReference<Supplier>(oid_t(supplierOid));
    Supplier record;
    if (requestRecord(*connection, "Supplier", supplierOid) == statusDone && record.unpack(*connection))
        supplier.setText(record.name);
}

void TSupplierDocumentForm::showHeader(const char* remarkText, const dbDateTime& date, double rate,
                                       int32_t supplierOid, int32_t employeeOid)
{
    remark.setText(remarkText);
    transDate.setDateTime(toTDateTime(date));
    char rateText[32];
    // Fifteen significant digits show a stored 7.8 as 7.8, without the tail of its binary form,
    // and fit easily in the buffer.
    std::snprintf(rateText, sizeof rateText, "%.15g", rate);
    ratio.setText(rateText);
    setSupplier(supplierOid);
    // Oid 0 means no employee is given, and the field keeps its text.
    if (employeeOid == 0)
        return;
    Employee author;
    if (requestRecord(*connection, "Employee", employeeOid) == statusDone && author.unpack(*connection))
        employee.setText(author.name);
}

void TSupplierDocumentForm::searchButtonClick()
{
    TSupplierListForm suppliers(this);
    suppliers.connection = connection;
    suppliers.actionPanel.setVisible(false);
    suppliers.loadList();
    if (suppliers.showModal() != mrOk)
        return;
    int row = suppliers.grid.row();
    // The title row, or a list without suppliers, changes nothing.
    if (row < 1 || row >= suppliers.grid.rowCount())
        return;
    setSupplier(int32_t(replyNumber(suppliers.grid.cell(0, row))));
    // What the lists and the scanner bring is the clerk's work as much as what he types: Esc asks first.
    setTypedChanges(true);
    supplierChosen();
    barcode.setFocus();
}

// Gives 0 when the rate is no number, which would make each cost 0; the ways of adding a line
// therefore ask ratioAccepted first.
double TSupplierDocumentForm::exchangeRate() const { return replyNumber(ratio.text()); }

bool TSupplierDocumentForm::ratioAccepted()
{
    try {
        textToFloat(ratio.text());
        return true;
    } catch (const EConvertError&) {
        showMessageBox("匯率錯誤.", this);
        ratio.setFocus();
        return false;
    }
}

// Called once a line is in. The unit costs in the grid are products of price and rate, so the rate
// may not change under them.
void TSupplierDocumentForm::lockRatio()
{
    grid.setFixedRows(1);
    ratio.setEnabled(false);
}

void TSupplierDocumentForm::showStock(int stock, int onOrder)
{
    std::string text = "貨品庫存量: " + formatAmount(stock, true);
    // The quantity on order is shown for a purchase order only; for goods-in the parameter is
    // ignored.
    if (!kind.goodsIn)
        text += " 採購量: " + std::to_string(onOrder);
    stockLeft.setCaption(text);
}

void TSupplierDocumentForm::barcodeKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    std::string code(trimmedText(barcode.text()));
    barcode.setText(code);
    // Enter in the empty field ends the scanning and moves on to the save button, so a second
    // Enter after the last barcode leads to saving.
    if (code.empty()) {
        saveButton.setFocus();
        return;
    }
    if (!ratioAccepted())
        return;
    // The request is the tag, the branch and the code in this order, and the reply is a status
    // followed by the product. The status has to be read first, as unpack continues from there.
    connection->appendString("BP");
    connection->appendInt4(branchOid);
    connection->appendString(code.c_str());
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    ProductLookup lookup;
    if (connection->readInt4() != statusDone || !lookup.unpack(*connection)) {
        showMessageBox("找不到條碼.", this);
        barcode.setText("");
        return;
    }
    const std::string oid = std::to_string(lookup.oid);
    const std::string productId = lookup.id;
    const std::string name = lookup.name;
    const double price = lookup.price;
    int line = 0;
    bool newLine = false;
    // A scan adds to an existing line only if product and price both match, and the first match
    // ends the search. If the price of a line was changed by hand from 10 to 12, the next scan at
    // 10 opens a new line.
    for (int row = 1; row < grid.rowCount() && line == 0; ++row) {
        if (grid.cell(oidColumn, row) == oid && sameAmount(replyNumber(grid.cell(priceColumn, row)), price))
            line = row;
    }
    if (line != 0) {
        // A line of 3 at 2.50 becomes 4 with an amount of 10.
        int quantity = int(replyNumber(grid.cell(quantityColumn, line))) + 1;
        grid.setCell(quantityColumn, line, formatAmount(quantity, true));
        grid.setCell(amountColumn, line, formatAmount(quantity * price));
    } else {
        line = lines.freeRow();
        newLine = true;
        grid.setCell(oidColumn, line, oid);
        grid.setCell(productIdColumn, line, productId);
        grid.setCell(nameColumn, line, name);
        grid.setCell(summaryColumn, line, "");
        // A purchase order starts at the product's minimum order quantity; goods-in, or a product
        // without a minimum, starts at 1.
        grid.setCell(quantityColumn, line,
                     kind.goodsIn || lookup.miniOrder == 0 ? std::string("1") : std::to_string(lookup.miniOrder));
        grid.setCell(priceColumn, line, formatAmount(price));
        // This is the amount of one piece. With a minimum of 12 at 5 it reads 5 until computeTotal
        // below makes it 60.
        grid.setCell(amountColumn, line, formatAmount(price));
        grid.setCell(unitCostColumn, line, formatAmount(exchangeRate() * price, true));
        lockRatio();
    }
    // Figures for the employee's branch sent along with the lookup; goods-in keeps them, and so
    // does an order whose product request fails.
    int stock = lookup.quantity;
    int onOrder = lookup.purchase;
    // The summary of a new line and, for an order, the stock over all branches come with the product.
    Product product;
    if (requestRecord(*connection, "Product", lookup.oid) == statusDone && product.unpack(*connection)) {
        if (newLine)
            grid.setCell(summaryColumn, line, product.description1);
        if (!kind.goodsIn)
            stock = product.quantity;
    }
    showStock(stock, onOrder);
    setTypedChanges(true);
    computeTotal();
    currentRow = line;
    grid.repaint();
    barcode.setText("");
}

// Fills a line in two steps: a complete line of quantity 1 and price 0 first, then the product's
// own figures. If the product cannot be fetched, the line still has a number in each cell that is
// calculated with. The amount is again that of one piece until gridEnter calls computeTotal.
void TSupplierDocumentForm::fillPickedLine(int row, const std::string& oid, const std::string& productId,
                                           const std::string& name)
{
    grid.setCell(oidColumn, row, oid);
    grid.setCell(productIdColumn, row, productId);
    grid.setCell(nameColumn, row, name);
    grid.setCell(summaryColumn, row, "");
    grid.setCell(quantityColumn, row, "1");
    grid.setCell(priceColumn, row, formatAmount(0));
    grid.setCell(amountColumn, row, formatAmount(0));
    grid.setCell(unitCostColumn, row, formatAmount(0, true));
    // The price, quantity and stock figures are the product's own, as a scanned barcode gives them.
    Product product;
    if (requestRecord(*connection, "Product", int32_t(replyNumber(oid))) != statusDone ||
        !product.unpack(*connection))
        return;
    grid.setCell(summaryColumn, row, product.description1);
    const double price = product.purchaseCost;
    // Only a minimum above 0 replaces the quantity of 1 written above.
    if (!kind.goodsIn && product.miniOrder > 0)
        grid.setCell(quantityColumn, row, std::to_string(product.miniOrder));
    grid.setCell(priceColumn, row, formatAmount(price));
    grid.setCell(amountColumn, row, formatAmount(price));
    grid.setCell(unitCostColumn, row, formatAmount(exchangeRate() * price, true));
    int stock = product.quantity;
    int onOrder = product.purchase;
    if (kind.goodsIn) {
        // Stays 0 when the reply has no line for this branch.
        stock = 0;
        int32_t count = connection->readInt4();
        // The count comes from the reply and is not relied on alone: the fixed limit and a failed
        // read also end the loop, so a wrong count cannot keep it running.
        for (int32_t i = 0; i < count && i < mostBranchLines && !connection->readFailed(); ++i) {
            // The text is not needed, but it stands before each branch record and must be read for
            // unpack to start at the right place.
            connection->readString();
            BranchInfo stockLine;
            if (!stockLine.unpack(*connection))
                break;
            if (int32_t(stockLine.branch.getOid()) == branchOid)
                stock = stockLine.quantity;
        }
    }
    showStock(stock, onOrder);
}

// Fills the asked row, and further rows if several products are chosen. On return endRow is the
// last row filled, or -1 when nothing was taken, which is how gridEnter decides where the cursor
// goes.
void TSupplierDocumentForm::pickProducts(int row, int& endRow)
{
    endRow = -1;
    TProductListForm& list = products();
    list.actionButton.setVisible(true);
    list.actionPanel.setVisible(false);
    std::string code(trimmedText(grid.cell(productIdColumn, row)));
    bool chosen = false;
    if (!code.empty()) {
        // A code already in the cell is tried first, with the other filters emptied and the first
        // page asked for. With an empty cell the list opens without a new search.
        list.id.setText(code);
        list.barcode.setText("");
        list.name.setText("");
        list.offset = 0;
        list.loadList();
        // Title and one hit: the row is selected as a user would do it, so the collecting code
        // below serves both cases. The old selection is cleared first, or its rows would be taken
        // too.
        if (list.grid.rowCount() == 2) {
            list.grid.clearRowSelect();
            list.grid.setRow(1);
            list.grid.setRowSelected(1, true);
            chosen = true;
        }
    }
    if (!chosen)
        chosen = list.showModal() == mrOk;
    // Undone before the early return, as the list is shared and must not keep the button after a
    // cancelled choice.
    list.actionButton.setVisible(false);
    if (!chosen)
        return;
    std::vector<int> picked;
    for (int i = 0; i < list.grid.selectedRowCount(); ++i) {
        int listRow = list.grid.selectedRow(i);
        if (listRow > 0 && listRow < list.grid.rowCount())
            picked.push_back(listRow);
    }
    // With no row marked, the row the cursor stands on counts as the choice.
    if (picked.empty() && list.grid.row() > 0 && list.grid.row() < list.grid.rowCount())
        picked.push_back(list.grid.row());
    int target = row;
    // The first product overwrites the asked row and each further one goes to the row that
    // rowAfter gives for the last target. Three products picked from row 5 thus start at row 5 and
    // need two further rows.
    for (size_t i = 0; i < picked.size(); ++i) {
        if (i > 0)
            target = lines.rowAfter(target);
        fillPickedLine(target, list.grid.cell(0, picked[i]), list.grid.cell(1, picked[i]),
                       list.grid.cell(3, picked[i]));
        endRow = target;
    }
    if (endRow > 0) {
        lockRatio();
        setTypedChanges(true);
    }
}

void TSupplierDocumentForm::gridKeyDown(int& key, TShiftState)
{
    if (key != vkReturn)
        return;
    key = 0;
    gridEnter(grid.col(), grid.row());
}

// Moves through a line as Enter is pressed: the code cell picks products, the price cell ends the
// line, other cells pass to the right. The result is false only when the rate is refused; the
// focus is then on the rate, and the caller must not move it.
bool TSupplierDocumentForm::gridEnter(int col, int row)
{
    if (!editing() || row < 1 || row >= grid.rowCount())
        return true;
    int nextCol = col + 1;
    int nextRow = row;
    if (col == productIdColumn) {
        // A rate that is no number takes no line in; the focus stays on it.
        if (!ratioAccepted())
            return false;
        int endRow = -1;
        pickProducts(row, endRow);
        nextCol = productIdColumn;
        // After a pick the cursor goes to the summary of the last line filled; with nothing picked
        // it stays in the code cell.
        if (endRow > 0) {
            nextCol = summaryColumn;
            nextRow = endRow;
        }
    } else if (col == priceColumn) {
        nextCol = productIdColumn;
        nextRow = row + 1;
        // With 20 rows the last is 19, so Enter in its price cell asks for row 20, which has to be
        // appended before the cursor can go there.
        if (nextRow >= grid.rowCount())
            lines.appendRow();
        else
            lines.scrollTo(nextRow);
    }
    // In the last column the cursor stays where it is.
    if (nextCol >= grid.colCount())
        nextCol = col;
    computeTotal();
    // The editor comes to the new cell with its whole text chosen, so that typing replaces it.
    grid.setEditorMode(true);
    grid.setFocus();
    grid.setCol(nextCol);
    grid.setRow(nextRow);
    currentRow = nextRow;
    grid.repaint();
    return true;
}

// Recalculates each line and then the totals; false means a quantity or price could not be read.
// Quantity 3 at 2.50 with a rate of 8 gives an amount of 7.50 and a unit cost of 20, and adds 60
// to the total cost.
bool TSupplierDocumentForm::computeTotal()
{
    double amounts = 0;
    double rate = exchangeRate();
    std::optional<int32_t> quantities = lines.totalQuantity(this, [&](int row, int16_t quantity) {
        double price = 0;
        try {
            // Read strictly, unlike replyNumber: a mistyped price has to be reported, not counted
            // as 0.
            price = textToReal4(grid.cell(priceColumn, row));
        } catch (const EConvertError& error) {
            showMessageBox(error.what(), this);
            return false;
        }
        grid.setCell(amountColumn, row, formatAmount(quantity * price));
        grid.setCell(unitCostColumn, row, formatAmount(rate * price));
        amounts += quantity * price;
        showLineFigures(row);
        return true;
    });
    // The three totals are written only after all lines were read, so on an error they keep their
    // last values together.
    if (!quantities)
        return false;
    totalQuantity.setCaption(formatAmount(*quantities, true));
    totalAmount.setCaption(formatAmount(amounts));
    totalCost.setCaption(formatAmount(rate * amounts));
    return true;
}

void TSupplierDocumentForm::saveActionExecute()
{
    if (!editing())
        return;
    // One row is the title row alone.
    if (grid.rowCount() <= 1) {
        showMessageBox("請先輸入貨品.", this);
        return;
    }
    if (supplierRef.getOid() == 0) {
        showMessageBox("未選擇供應商.", this);
        searchButton.setFocus();
        return;
    }
    if (!headerAccepted() || !ratioAccepted())
        return;
    // The list sends every row after the titles.
    if (lines.readyToSave(this, [this](int) { return computeTotal(); }))
        setModalResult(mrOk);
}

void TSupplierDocumentForm::cancelActionExecute() { setModalResult(mrCancel); }

// Expects the header to be shown already: the unit costs use the rate in the ratio field, and the
// supplier's name is fetched from the reference.
void TSupplierDocumentForm::loadItems(int32_t documentOid)
{
    connection->appendString(kind.linesTable);
    connection->appendInt4(documentOid);
    bool received = requestListPage(*connection);
    double rate = exchangeRate();
    lines.readLines(*connection, received, oidColumn, productIdColumn, 5, [this, rate](int row) {
        double price = replyNumber(grid.cell(priceColumn, row));
        grid.setCell(amountColumn, row, formatAmount(replyNumber(grid.cell(quantityColumn, row)) * price));
        grid.setCell(unitCostColumn, row, formatAmount(price * rate));
    });
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        computeTotal();
    }
    // Comes after the lines have been read, because this request uses the same connection.
    if (supplierRef.getOid() != 0)
        setSupplier(int32_t(supplierRef.getOid()));
}

// Goods-in follows the grid's own cursor, a purchase order the row last marked as current, which
// may be the title row.
int TSupplierDocumentForm::productRow() const { return kind.goodsIn ? grid.row() : currentRow; }

void TSupplierDocumentForm::removeLineClick()
{
    // editing() is tested first, so a stored document does not even ask the question.
    if (!editing() || !lines.removeAsked(currentRow, nameColumn, this))
        return;
    computeTotal();
    grid.repaint();
}

// A click outside the cells gives row -1 and leaves the current row as it was; a click on a title
// goes to titleClicked instead.
void TSupplierDocumentForm::gridMouseDown(TMouseButton, TShiftState, int x, int y)
{
    int col = -1, row = -1;
    grid.mouseToCell(x, y, col, row);
    if (row == 0) {
        titleClicked(col);
    } else if (row > 0) {
        currentRow = row;
    }
    grid.repaint();
}

// Row 0 is the title row, so no line is current after such a click. The column is not used here.
void TSupplierDocumentForm::titleClicked(int) { currentRow = 0; }

void TSupplierDocumentForm::gridSelectCell(int col, int row, bool& canSelect)
{
    // A refused cell leaves currentRow alone, so the highlighted line and the chosen cell stay
    // together.
    canSelect = lines.canChoose(col, editing());
    if (!canSelect)
        return;
    currentRow = row;
    grid.repaint();
}

void TSupplierDocumentForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    lines.drawCell(canvas, col, row, rect, currentRow);
}

void TSupplierDocumentForm::gridDblClick()
{
    int row = productRow();
    // An empty row or the title row has no product to open.
    if (!lines.isLine(row))
        return;
    // A stored document is shown to any employee: its products' report is for one who may enter a new one
    // (goods-in insert right 0, purchase insert right 8), as from a new document's lines.
    bool reportAllowed = editing() || hasRight(loginEmployee.insertPermission, kind.goodsIn ? 0 : 8);
    products().editProduct(int32_t(replyNumber(grid.cell(oidColumn, row))), -1, reportAllowed);
}

void TSupplierDocumentForm::insertItemActionExecute()
{
    // FormShow hides this button for a stored document, which also turns off Ctrl+A.
    if (!addItemButton.visible())
        return;
    int row = lines.freeRow();
    grid.setCol(productIdColumn);
    grid.setRow(row);
    bool entered = gridEnter(productIdColumn, row);
    // gridEnter leaves the cell editor open; it is closed again because the next input is expected
    // in the barcode field. After a refused rate the focus stays on the rate.
    grid.setEditorMode(false);
    if (entered)
        barcode.setFocus();
}

void TSupplierDocumentForm::insertProductButtonClick()
{
    TProductListForm& list = products();
    // The shared list normally serves for picking with its panel hidden. The panel is shown just
    // for this action and hidden again on both ways out.
    list.actionPanel.setVisible(true);
    if (!list.insertAction.enabled()) {
        list.actionPanel.setVisible(false);
        showMessageBox("員工沒有權限加入貨品.", this);
        return;
    }
    // The list leaves the new product's barcode in its field; a product not added leaves it empty.
    list.barcode.setText("");
    list.insertActionExecute();
    list.actionPanel.setVisible(false);
    // The new product is entered as if its barcode had been scanned. When none was added the code
    // is empty, and the call below just moves to the save button.
    barcode.setText(list.barcode.text());
    list.barcode.setText("");
    // A variable is needed because the handler takes the key by reference and sets it to 0.
    char enter = '\r';
    barcodeKeyPress(enter);
}

void TSupplierDocumentForm::productButtonClick()
{
    TProductListForm& list = products();
    list.actionPanel.setVisible(true);
    list.showModal();
    // Hidden again so that the next pick from the shared list does not offer its actions.
    list.actionPanel.setVisible(false);
}

void TSupplierDocumentForm::printActionExecute()
{
    // The button is visible for a stored document only, so F10 does nothing while one is being
    // entered.
    if (!printButton.visible())
        return;
    if (lines.lineCount() == 0) {
        showMessageBox("請先輸入貨品.", this);
        return;
    }
    TPrintPreviewForm preview(this);
    // A purchase order is printed across the page; goods-in keeps the preview's usual orientation.
    if (!kind.goodsIn)
        preview.GmPreview1.setOrientation(poLandscape);
    preview.lastTextColumn = summaryColumn;
    preview.banding = true;
    preview.setTitles(companyName, caption(), "");
    preview.drawControls(*this, 30, 120, false);
    preview.showModal();
}

void TSupplierDocumentForm::helpActionExecute() { openHelpPage(kind.helpPage); }
