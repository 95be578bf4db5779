/*
 * Edits one discount scheme: a product category with either a sales amount or a sales quantity as
 * the condition, and a grid of the products offered when it is met. recordToForm and loadItems
 * fill the form for an existing scheme; recordToForm has to run before showing, since FormShow
 * chooses the category by the oid it leaves. Products enter by bar code or through the product
 * list, and a row with an empty column 0 counts as free. saveActionExecute checks the figures and
 * cuts off the unused rows, and formToRecord and appendItems rely on that.
 */
#include "client/customers/discount_form.h"

#include <algorithm>
#include <limits>
#include <string>

#include "client/products/document_lines.h"
#include "client/products/product_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

constexpr int columnCount = 6;
constexpr int designRows = 10;
constexpr TColor lightGrey = 0xF0F0F0;

// A quantity as the lines and the condition hold it.
bool fitsInt16(int value)
{
    // The value arrives as a full int, so the test comes before any narrowing cast: 32767 passes
    // and 32768 does not.
    return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
}

// The quantity of a line's text ("2.5" is 2).
int lineQuantity(const TStringGrid& grid, int row) { return textToInt(grid.cell(3, row)); }

}  // namespace

TDiscountForm::TDiscountForm(TForm* owner)
    : TForm(owner), employeeLabel(*this), employee(*this), nameLabel(*this), name(*this), stop(*this),
      categoryLabel(*this), category(*this), amountLabel(*this), amount(*this), quantityLabel(*this),
      quantity(*this), barcodeLabel(*this), barcode(*this), stockLeft(*this), offerLabel(*this), grid(*this),
      removeLine(PopupMenu1), addItemButton(*this), saveButton(*this), cancelButton(*this), ActionList1(*this),
      insertItemAction(ActionList1), saveAction(ActionList1), cancelAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("優惠單");
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    // What is on the form: the fields by their labels, then the other controls.
    placeFields({.labelWidth = 82, .gap = 3}, {
        {employeeLabel, "負責員工:", employee, 10, 10, 150, psReadOnly | psNoTabStop},
        {nameLabel, "優惠名稱:", name, 270, 10, 250},
        {categoryLabel, "貨品類別:", category, 10, 45, 150},
        {amountLabel, "銷售金額:", amount, 270, 45, 100},
        {quantityLabel, "銷售數量:", quantity, 480, 45, 80},
        {barcodeLabel, "貨品條碼:", barcode, 10, 115, 200},
    });
    placeControls({
        {stop, 640, 10, 80, 26, "停用"},
        {offerLabel, 10, 83, 400, 22, "符合以下條件, 可購買以下優惠一件::"},
        {stockLeft, 330, 118, 300, 22, "貨品庫存量:"},
        {grid, 10, 150, 772, 370},
        {addItemButton, 10, 530, 100, 34},
        {saveButton, 560, 530, 105, 34},
        {cancelButton, 675, 530, 105, 34},
    });
    for (TEdit* upper : {&name, &amount, &quantity, &barcode})
        upper->setCharCase(ecUpperCase);
    amount.setText("0");
    quantity.setText("0");
    category.setStyle(csDropDownList);
    barcode.OnKeyPress = [this](char& key) { barcodeKeyPress(key); };

    grid.setFontHeight(13);
    grid.setRowCount(designRows);
    grid.setFixedRows(1);
    // These columns are used by number throughout: 0 the product's oid, 3 the quantity, 4 the
    // price, 5 the amount worked out from those two.
    setUpLineGrid(*this, {{"ID", 1}, {"貨品編號", 80}, {"貨品名稱", 400}, {"數量", 50}, {"單價", 80}, {"金額", 80}});

    setActions(*this, {
        {insertItemAction, "Ctrl+A", shortCut('A', ssCtrl), &TDiscountForm::insertItemActionExecute},
        {saveAction, "儲存 F2", shortCut(vkF2), &TDiscountForm::saveActionExecute},
        {cancelAction, "取消 Esc", shortCut(vkEscape), &TDiscountForm::cancelActionExecute},
        {helpAction, "說明 F1", shortCut(vkF1), &TDiscountForm::helpActionExecute},
    });
    addItemButton.setAction(&insertItemAction);
    saveButton.setAction(&saveAction);
    saveButton.setHint("Save");
    cancelButton.setAction(&cancelAction);
    OnShow = [this] { FormShow(); };
}

TProductListForm& TDiscountForm::products()
{
    return productListFor(*this, *connection);
}

void TDiscountForm::FormShow()
{
    grid.setCol(1);
    grid.setRow(1);
    grid.setEditorMode(false);
    highlightRow = 1;
    setActiveControl(&barcode);
    // Every category of the product list but its first item "所有"; item k + 1 there is item k here.
    TProductListForm& list = products();
    category.clearItems();
    // Stays 0 when no oid matches, so the first category is proposed then. With oids 7 and 9 and
    // categoryOid 9, list item 2 matches and entry 1 is chosen.
    int chosen = 0;
    for (int item = 1; item < list.category.itemCount(); ++item) {
        category.addItem(list.category.item(item));
        if (size_t(item - 1) < list.categoryOids.length() && *list.categoryOids.at(size_t(item - 1)) == categoryOid)
            chosen = item - 1;
    }
    category.setItemIndex(category.itemCount() > 0 ? chosen : -1);
}

void TDiscountForm::formToRecord(Discount& record)
{
    // The name's copy lives in the form's pool, which the next call resets, so a filled record
    // must be used before another one is made.
    textPool.reset();
    record.name = textPool.copyString(name.text().c_str());
    record.version = version;
    record.stop = stop.checked();
    int item = category.itemIndex();
    const dbArray<int>& oids = products().categoryOids;
    record.category =
        dbReference<ProductCategory>(oid_t(item >= 0 && size_t(item) < oids.length() ? *oids.at(size_t(item)) : 0));
    // Conversion errors are not caught here: the figures must have passed numbersAccepted first,
    // which also keeps the quantity within int16_t.
    record.quantity = int16_t(textToInt(quantity.text()));
    record.amount = textToReal4(amount.text());
}

void TDiscountForm::recordToForm(const Discount& record)
{
    name.setText(record.name);
    stop.setChecked(record.stop);
    amount.setText(formatAmount(record.amount, true));
    quantity.setText(std::to_string(record.quantity));
    // The category box is filled only in FormShow, so the oid is kept until then; version is kept
    // to go back unchanged with the record in formToRecord.
    categoryOid = int32_t(record.category.getOid());
    version = record.version;
    int32_t editor = int32_t(record.employee.getOid());
    if (editor == 0)
        return;
    Employee last;
    if (requestRecord(*connection, "Employee", editor) == statusDone && last.unpack(*connection))
        employee.setText(last.name);
}

void TDiscountForm::loadItems(int32_t schemeOid)
{
    connection->appendString("DiscountItem");
    connection->appendInt4(schemeOid);
    connection->sendCommand(listCommand);
    connection->receiveMessage();
    grid.setRowCount(1);
    for (;;) {
        std::string oid = connection->readString();
        // An empty oid ends the list, as no count is read ahead of it. A failed read ends it too,
        // so a broken reply cannot keep the loop running.
        if (oid.empty() || connection->readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(0, row, oid);
        for (int col = 1; col <= 4; ++col)
            grid.setCell(col, row, connection->readString());
        double lineAmount = 0;
        try {
            lineAmount = textToFloat(grid.cell(3, row)) * textToFloat(grid.cell(4, row));
        } catch (const EConvertError&) {
        }
        grid.setCell(5, row, formatAmount(lineAmount, true));
    }
    // Works the amounts out again with whole quantities: a quantity of 2.5 at 10 came to 25 above
    // and comes to 20 here.
    if (grid.rowCount() > 1)
        updateLineAmounts();
}

// Recomputes column 5 of the filled lines, so 3 at 12.5 gives 37.5. Stops with a message at the
// first quantity below 1 or text that is no number; the lines above it already have new amounts,
// those below keep the old.
bool TDiscountForm::updateLineAmounts()
{
    try {
        for (int row = 1; row < grid.rowCount(); ++row) {
            if (grid.cell(0, row).empty())
                continue;
            int q = lineQuantity(grid, row);
            if (q < 1) {
                showMessageBox("第 " + std::to_string(row) + " 行的數量不能少於0.", this);
                return false;
            }
            grid.setCell(5, row, formatAmount(q * textToFloat(grid.cell(4, row)), true));
        }
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), this);
        return false;
    }
    return true;
}

// lines is one past the last line to check: with 3, rows 1 and 2 are tested. The amounts and
// prices are converted only for the error that bad text raises; their values are not used.
bool TDiscountForm::numbersAccepted(int lines)
{
    try {
        if (!fitsInt16(textToInt(quantity.text()))) {
            showMessageBox("銷售數量不能大於32767.", this);
            quantity.setFocus();
            return false;
        }
        textToReal4(amount.text());
        for (int row = 1; row < lines; ++row) {
            if (!fitsInt16(lineQuantity(grid, row))) {
                showMessageBox("第 " + std::to_string(row) + " 行的數量不能大於32767.", this);
                return false;
            }
            textToReal4(grid.cell(4, row));
        }
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), this);
        return false;
    }
    return true;
}

// The count goes first, then one item for each row under the heading. Empty rows are not skipped,
// so the grid must already be cut to its filled lines.
void TDiscountForm::appendItems(WWWconnection& con) const
{
    con.appendInt4(grid.rowCount() - 1);
    for (int row = 1; row < grid.rowCount(); ++row) {
        DiscountItem item{};
        item.product = dbReference<Product>(oid_t(textToInt(grid.cell(0, row))));
        item.price = textToReal4(grid.cell(4, row));
        item.quantity = int16_t(lineQuantity(grid, row));
        item.pack(con);
    }
}

void TDiscountForm::saveActionExecute()
{
    if (grid.rowCount() <= 1) {
        showMessageBox("請先輸入貨品.", this);
        return;
    }
    if (trimmedText(name.text()).empty()) {
        showMessageBox("請先輸入名稱.", this);
        name.setFocus();
        return;
    }
    // Ends as the index of the first empty row, which is also the row count to keep: with rows 1
    // and 2 filled and row 3 empty, lines is 3, the heading and two products.
    int lines = 1;
    while (lines < grid.rowCount() && !grid.cell(0, lines).empty())
        ++lines;
    if (lines == 1) {
        showMessageBox("請先輸入貨品.", this);
        return;
    }
    // The scheme's condition names a category: without one there is nothing to store.
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        return;
    }
    int q = 0;
    double a = 0;
    try {
        q = textToInt(quantity.text());
        a = textToFloat(amount.text());
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), this);
        return;
    }
    // Exactly one of the two figures must be set: quantity 3 with amount 0 passes, 0 with 0 is
    // refused here, and 3 with 100 by the next test.
    if (q == 0 && sameAmount(a, 0)) {
        showMessageBox("金額和數量不能等於零.", this);
        return;
    }
    if (q != 0 && !sameAmount(a, 0)) {
        showMessageBox("金額和數量其中一個必須等於零.", this);
        return;
    }
    // Nothing is dropped while a number is refused; then the lines after the first empty one go.
    if (!numbersAccepted(lines))
        return;
    grid.setRowCount(lines);
    grid.setEditorMode(false);
    if (updateLineAmounts())
        setModalResult(mrOk);
}

void TDiscountForm::cancelActionExecute() { setModalResult(mrCancel); }

void TDiscountForm::barcodeKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    std::string code(trimmedText(barcode.text()));
    barcode.setText(code);
    if (code.empty()) {
        saveButton.setFocus();
        return;
    }
    connection->appendString("BS");
    connection->appendInt4(0);
    connection->appendString(code.c_str());
    connection->appendInt1(0);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    ProductLookup lookup;
    // The status comes ahead of the product, so it must be read first, and || keeps unpack from
    // running after a refusal.
    if (connection->readInt4() == statusRefused || !lookup.unpack(*connection)) {
        showMessageBox("找不到條碼.", this);
        barcode.setText("");
        return;
    }
    std::string oid = std::to_string(lookup.oid);
    int line = 0;
    // Looks for a line with the same product at the same price. At another price the product gets
    // a line of its own, since a line has room for one price only; a price that is no number
    // counts as different.
    for (int row = 1; row < grid.rowCount() && line == 0; ++row) {
        if (grid.cell(0, row) != oid)
            continue;
        try {
            if (sameAmount(textToFloat(grid.cell(4, row)), lookup.price))
                line = row;
        } catch (const EConvertError&) {
        }
    }
    if (line != 0) {
        int q = lineQuantity(grid, line) + 1;
        grid.setCell(3, line, formatAmount(q, true));
        grid.setCell(5, line, formatAmount(q * double(lookup.price), true));
    } else {
        line = freeLine();
        grid.setCell(0, line, oid);
        grid.setCell(1, line, lookup.id);
        grid.setCell(2, line, lookup.name);
        grid.setCell(3, line, "1");
        grid.setCell(4, line, formatAmount(lookup.price, true));
        grid.setCell(5, line, formatAmount(lookup.price, true));
    }
    stockLeft.setCaption("貨品庫存量: " + formatAmount(lookup.quantity, true));
    // A line scanned (or picked from the list) is the clerk's work as much as one typed: Esc asks first.
    setTypedChanges(true);
    updateLineAmounts();
    highlightRow = line;
    grid.repaint();
    barcode.setText("");
}

// Uses up the first gap before adding a row, because saving stops at the first empty one. An added
// row is scrolled to the bottom of the view: row 20 with 12 visible rows puts row 9 on top.
int TDiscountForm::freeLine()
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(0, row).empty())
            return row;
    int row = grid.rowCount();
    grid.setRowCount(row + 1);
    grid.setTopRow(std::max(grid.fixedRows(), row - grid.visibleRowCount() + 1));
    return row;
}

void TDiscountForm::gridKeyDown(int& key, TShiftState)
{
    if (key != vkReturn)
        return;
    key = 0;
    gridEnter(grid.col(), grid.row());
}

// Enter in the product column looks the code up, in the price column moves to the next line,
// adding one after the last, and elsewhere moves one column right, as from quantity to price. When
// no product is taken the cursor stays in column 1.
void TDiscountForm::gridEnter(int col, int row)
{
    if (row < 1)
        return;
    int nextCol = col + 1;
    int nextRow = row;
    bool listShown = false;
    if (col == 1) {
        nextCol = col;
        TProductListForm& list = products();
        std::string code = grid.cell(1, row);
        list.id.setText(code);
        // A typed code is a new search and starts at its first row; without one the list keeps its
        // page.
        if (!code.empty())
            list.offset = 0;
        list.loadList();
        int taken = 0;
        if (list.grid.rowCount() == 2) {
            taken = 1;
        } else {
            listShown = true;
            if (list.showModal() == mrOk)
                taken = list.grid.selection().top;
        }
        // taken is 0 when the list was cancelled or only its heading was selected, and a row past
        // the list's end is refused too.
        if (taken >= 1 && taken < list.grid.rowCount()) {
            takeListedProduct(row, taken);
            nextCol = 3;
        }
    } else if (col == 4) {
        nextCol = 1;
        nextRow = row + 1;
        if (nextRow >= grid.rowCount()) {
            grid.setRowCount(nextRow + 1);
            grid.setTopRow(std::max(grid.fixedRows(), nextRow - grid.visibleRowCount() + 1));
        }
    }
    updateLineAmounts();
    grid.setCol(nextCol);
    grid.setRow(nextRow);
    highlightRow = nextRow;
    grid.setEditorMode(true);
    grid.setFocus();
    if (listShown)
        grid.setEditorSelStart(int(grid.cell(nextCol, nextRow).size()));
    grid.repaint();
}

// The name is in column 3 of the list, whose column 2 is passed over. The quantity starts again at
// 1 even when the line held another product before.
void TDiscountForm::takeListedProduct(int row, int listRow)
{
    const TStringGrid& list = products().grid;
    grid.setCell(0, row, list.cell(0, listRow));
    grid.setCell(1, row, list.cell(1, listRow));
    grid.setCell(2, row, list.cell(3, listRow));
    grid.setCell(3, row, "1");
    // The list writes its prices with two decimals; the lines hold theirs in the amount format.
    grid.setCell(4, row, formatAmount(textToFloat(list.cell(4, listRow)), true));
    setTypedChanges(true);
    showStock(textToInt(list.cell(0, listRow)));
}

void TDiscountForm::showStock(int32_t productOid)
{
    // The product list carries no stock: it comes with the product's purchasing figures.
    if (requestRecord(*connection, "ProductPurchase", productOid) != statusDone)
        return;
    std::string stock = connection->readString();
    if (!connection->readFailed())
        stockLeft.setCaption("貨品庫存量: " + stock);
}

void TDiscountForm::gridSelectCell(int col, int row, bool& canSelect)
{
    // The name comes from the product and the amount is worked out, so neither cell can be
    // entered; the highlight stays where it was.
    if (col == 2 || col == 5) {
        canSelect = false;
        return;
    }
    highlightRow = row;
    grid.repaint();
}

void TDiscountForm::gridMouseDown(TMouseButton, TShiftState, int x, int y)
{
    int col, row;
    grid.mouseToCell(x, y, col, row);
    if (row >= 0)
        highlightRow = row;
    grid.repaint();
}

// The order of the colour tests matters: the heading keeps its colour even when row 0 is
// highlighted, and the highlight covers the grey of columns 2 and 5. Columns from 3 on are set
// against the right edge, so their figures line up.
void TDiscountForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    canvas.font.color = clBlack;
    if (row == 0)
        canvas.brush.color = grid.fixedColor();
    else if (row == highlightRow)
        canvas.brush.color = clYellow;
    else if (col == 2 || col == 5)
        canvas.brush.color = lightGrey;
    else
        canvas.brush.color = clWhite;
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    double y = rect.top + (rect.height() - canvas.textHeight(text)) / 2;
    if (col >= 3)
        canvas.textOut(rect.right - 5 - canvas.textWidth(text), y, text);
    else
        canvas.textOut(rect.left + 1, y, text);
}

void TDiscountForm::removeLineClick()
{
    if (highlightRow < 1 || highlightRow >= grid.rowCount() || grid.cell(0, highlightRow).empty())
        return;
    if (!askYesNo("刪除貨品 '" + grid.cell(2, highlightRow) + "' 嗎?", this, false))
        return;
    int last = grid.rowCount() - 1;
    // Moves the rows below up by one and blanks the last: removing row 2 of 4 copies 3 to 2 and 4
    // to 3 and empties 4. The row count stays, and no gap is left where the line was.
    for (int row = highlightRow; row < last; ++row)
        for (int col = 0; col < columnCount; ++col)
            grid.setCell(col, row, grid.cell(col, row + 1));
    for (int col = 0; col < columnCount; ++col)
        grid.setCell(col, last, "");
    setTypedChanges(true);
    updateLineAmounts();
}

void TDiscountForm::insertItemActionExecute()
{
    // In the amount and quantity of the condition Ctrl+A selects the figure, to be typed over.
    for (TEdit* figure : {&amount, &quantity})
        if (activeControl() == figure) {
            figure->selectAll();
            return;
        }
    int row = freeLine();
    grid.setCol(1);
    grid.setRow(row);
    // Works as if Enter were pressed in the free row: a code already typed there is searched for,
    // and with an empty cell the products are listed.
    gridEnter(1, row);
}

void TDiscountForm::helpActionExecute() { openHelpPage("discount.htm"); }
