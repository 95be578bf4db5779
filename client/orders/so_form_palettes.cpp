// The touch palettes of the order form: product categories, their types and products, and the garment
// attributes of a line (brand, colour, washing instruction, accessory, remark), one palette grid serving
// every step; the pick-up date on a large calendar.
#include "client/orders/so_form.h"

#include <algorithm>
#include <cmath>

#include "client/customers/discount_form.h"
#include "client/customers/discount_list_form.h"
#include "client/orders/order_list_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/number_text.h"
#include "tables/office.h"

namespace {

constexpr int productColumns = 6;
constexpr int typeColumns = 7;
constexpr int pageRows = 9;  // rows of the product palette on the screen

bool beginsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// The row of the list's combo, from its second item on, whose text is the given one; -1 when none.
int comboIndex(const TComboBox& combo, const std::string& text)
{
    // Item 0 is passed over, so a text that stands only there counts as not found, and every index
    // returned is at least 1.
    for (int i = 1; i < combo.itemCount(); ++i)
        if (combo.item(i) == text)
            return i;
    return -1;
}

// Cells of a palette from the start, a row at a time, the last row padded with empty cells.
class PaletteFill {
  public:
    // Writing starts at the given column of the palette's last row, so the palette is reset first
    // and the column is the one after its command cells.
    PaletteFill(TStringGrid& palette, int col) : palette(palette), col(col) {}
    void add(const std::string& text)
    {
        // A new row is opened only when another cell needs it, so a row that is exactly full is
        // not followed by an empty one. With six columns and a start at 1, five entries fill the
        // first row and the sixth opens the next.
        if (col == palette.colCount()) {
            palette.setRowCount(palette.rowCount() + 1);
            col = 0;
        }
        palette.setCell(col++, palette.rowCount() - 1, text);
    }
    void pad()
    {
        while (col < palette.colCount())
            palette.setCell(col++, palette.rowCount() - 1, "");
    }

  private:
    TStringGrid& palette;
    int col;
};

// A palette of one row holding the command cells; the rest of the row empty.
void resetPalette(TStringGrid& palette, std::initializer_list<const char*> commands)
{
    palette.setRowCount(1);
    // The palette may have been scrolled down by its last use; the command cells have to be in
    // view again.
    palette.setTopRow(0);
    int col = 0;
    for (const char* command : commands)
        palette.setCell(col++, 0, command);
    while (col < palette.colCount())
        palette.setCell(col++, 0, "");
}

}  // namespace

bool TSOForm::weighingCategory() const
{
    return beginsWith(category.cell(category.col(), category.row()), "磅洗");
}

// Runs the product list's search with the conditions set in it and goes through its pages until a
// name matches. The list stays on the page of the match, so the row returned is good only until
// the next search or page change. Returns -1 when the last page has no match; productListForm must
// exist.
int TSOForm::findListedProduct(const std::function<bool(const std::string& name)>& matches)
{
    TProductListForm& list = *productListForm;
    list.searchButtonClick();
    for (;;) {
        for (int row = 1; row < list.grid.rowCount(); ++row)
            if (matches(list.grid.cell(3, row)))
                return row;
        if (!list.nextAction.enabled())
            return -1;
        list.nextActionExecute();
    }
}

// Prices the current line by its quantity and leaves the editor on that quantity, ready to be
// typed over.
void TSOForm::confirmQuantity()
{
    product.setVisible(false);
    type.setVisible(false);
    // gridEnter moves the current cell on, so the row is kept to come back to.
    const int line = currentRow;
    gridEnter(orderColumn::quantity, line);
    editCell(orderColumn::quantity, line);
}

// Opens the types of a product category. A touched category beginning with "磅洗" first tries to
// enter its product directly, and falls back on the types when none is found.
void TSOForm::categoryClick(int col, int row, bool byTouch)
{
    std::string text = category.cell(col, row);
    if (col < 0 || row < 0 || text.empty() || productListForm == nullptr)
        return;
    TProductListForm& list = *productListForm;
    int index = comboIndex(list.category, text);
    if (index < 0)
        return;
    list.category.setItemIndex(index);
    list.categoryChange();
    bool typesShown = true;
    if (beginsWith(text, "磅洗") && byTouch) {
        showBranchTakeDate(true);
        list.id.setText("");
        list.barcode.setText("");
        list.name.setText("");
        // The product wanted is the first one whose name begins with the category's own text.
        int found = findListedProduct([&text](const std::string& name) { return name.rfind(text, 0) == 0; });
        if (found > 0) {
            // The product is entered through its barcode, so it takes the same path as a scan,
            // weighing and scheme price included.
            barcode.setText(list.grid.cell(2, found));
            enterBarcode();
            editCell(orderColumn::quantity, currentRow);
            // editCell has just set the column to quantity; currentCol is put back to brand while
            // the editor itself stays on the quantity.
            currentCol = orderColumn::brand;
            grid.repaint();
            if (lastNeedScale || weighingCategory())
                confirmQuantity();
            keypadTarget = nullptr;
            return;
        }
    } else {
        showBranchTakeDate(false);
    }
    resetPalette(type, {"關閉"});
    // Column 0 of the first row holds "關閉", so the types start at column 1.
    PaletteFill fill(type, 1);
    for (int i = 1; i < list.type.itemCount(); ++i)
        fill.add(list.type.item(i));
    fill.pad();
    // Item 0 is not a type, so two items mean a single type: its products are opened at once,
    // without a choice.
    if (list.type.itemCount() == 2) {
        type.setCol(1);
        type.setRow(0);
        // The type is clicked on the clerk's behalf; false keeps the focus from moving to the
        // order number.
        typeClick(1, 0, false);
        // typeClick has already hidden the type palette and shown the products; showing it again
        // would put back the choice just made.
        typesShown = false;
    }
    if (typesShown)
        type.setVisible(true);
}

// Sets the pick-up date from the branch's days, with a count of its own for goods by weight. If
// the branch cannot be read, the date stays as it is.
void TSOForm::showBranchTakeDate(bool byWeight)
{
    // The branch as the chain keeps it now: its days may have been set since the employee logged in.
    Branch stored;
    if (connection == nullptr || requestRecord(*connection, "Branch", branchOid()) != statusDone ||
        !stored.unpack(*connection))
        return;
    // Dates count in days here, so a branch value of 3 moves the pick-up date three days on from
    // now.
    takeDate.setDateTime(nowDateTime() + (byWeight ? stored.weightDay : stored.day));
}

// Fills the product palette with the products of a type, through all the pages of the product
// list.
void TSOForm::typeClick(int col, int row, bool byTouch)
{
    std::string text = type.cell(col, row);
    if (col < 0 || row < 0 || text.empty())
        return;
    if (text == "關閉") {
        type.setVisible(false);
        return;
    }
    TProductListForm* list = productListForm;
    int index = list != nullptr ? comboIndex(list->type, text) : -1;
    if (index > 0) {
        list->type.setItemIndex(index);
        // With the other conditions emptied, the search depends on the category and the type
        // alone.
        list->id.setText("");
        list->barcode.setText("");
        list->name.setText("");
        resetPalette(product, {"關閉"});
        PaletteFill fill(product, 1);
        list->searchButtonClick();
        for (;;) {
            for (int r = 1; r < list->grid.rowCount(); ++r) {
                // A price that is not a number is shown as 0 instead of stopping the filling.
                double price = 0;
                try {
                    price = textToFloat(list->grid.cell(4, r));
                } catch (const EConvertError&) {
                }
                // "@@" separates name and price in a cell: "Shirt" at 25 becomes "Shirt@@25".
                // categoryDrawCell draws the two parts apart, and productClick cuts the price off
                // to find the product.
                fill.add(list->grid.cell(3, r) + "@@" + formatNumber(price, 0));
            }
            if (!list->nextAction.enabled())
                break;
            list->nextActionExecute();
        }
        fill.pad();
    }
    // productClick takes a column from brand on as the choice of an attribute; 0 makes the next
    // touch pick a product.
    currentCol = 0;
    // Leaves the chosen discount scheme, so products from this palette are entered at their
    // ordinary price.
    discountForm.reset();
    if (byTouch && soId.visible())
        soId.setFocus();
    type.setVisible(false);
    product.setVisible(true);
}

// Opens the products of an offered discount scheme in the product palette. While discountForm
// exists, scanned and picked products are matched against its lines.
void TSOForm::discountClick()
{
    int selected = discount.row();
    int found = schemeRow(selected >= 0 ? discount.cell(0, selected) : "");
    if (found != 0) {
        TStringGrid& schemes = discountList->grid;
        schemes.clearRowSelect();
        schemes.setRowSelected(found, true);
        int32_t schemeOid = textToInt(schemes.cell(0, found));
        discountForm.reset();
        discountForm = std::make_unique<TDiscountForm>(this);
        discountForm->connection = connection;
        discountForm->loadItems(schemeOid);
        // The set holds row numbers of the scheme before; kept, they would block the same rows of
        // the new one.
        schemeLinesEntered.clear();
        // The palette opens over the amounts: it closes as a type's products do.
        resetPalette(product, {"關閉"});
        PaletteFill fill(product, 1);
        for (int row = 1; row < discountForm->grid.rowCount(); ++row)
            fill.add(discountForm->grid.cell(2, row));
        fill.pad();
        // The scheme's products are picked as products, and the scheme is offered no more.
        currentCol = 0;
        product.setVisible(true);
        settledSchemes.insert(schemeOid);
        refreshOffers();
    }
    if (soId.visible())
        soId.setFocus();
}

// Fills the product palette with the entries of an attribute column's code list, paged for the
// screen, behind the two command cells.
void TSOForm::showAttributePalette(int col)
{
    // Indexed by the distance from the brand column, so the order must follow that of the grid's
    // columns.
    static const char* const tables[] = {"ProductBrand", "ProductColor", "ProductInstruction", "ProductPart",
                                         "ProductRemark"};
    resetPalette(product, {"關閉", "完成"});
    if (col < orderColumn::brand || col > orderColumn::remark)
        return;
    connection->appendString(tables[col - orderColumn::brand]);
    if (connection->sendCommand(listCommand) && connection->receiveMessage()) {
        int32_t count = connection->readInt4();
        // The first row already holds "關閉" and "完成", so the entries start at column 2.
        int c = 2;
        int r = 0;
        for (int32_t entry = 0; entry < count; ++entry) {
            // This number and the text after it are not used, but must be read to reach the
            // entry's name.
            connection->readInt4();
            connection->readString();
            std::string entryName = connection->readString();
            // A reply that ends early keeps the entries read so far; the row is still padded
            // below.
            if (connection->readFailed())
                break;
            if (c == productColumns) {
                product.setRowCount(++r + 1);
                c = 0;
                // Every ninth row ends with "下頁" and the next begins with "上頁".
                if (product.rowCount() % pageRows == 1) {
                    // For example, opening row 9 makes 10 rows, and 10 % 9 is 1: the entry in the
                    // last cell of row 8 moves to column 1 of row 9, and "下頁" takes its old place.
                    // Filling goes on at column 2, so no entry is lost.
                    product.setCell(0, r, "上頁");
                    product.setCell(1, r, product.cell(productColumns - 1, r - 1));
                    product.setCell(productColumns - 1, r - 1, "下頁");
                    c = 2;
                }
            }
            product.setCell(c++, r, entryName);
        }
        while (c < productColumns)
            product.setCell(c++, r, "");
    }
    product.setVisible(true);
}

// Handles a touch on the product palette, whose meaning depends on what it shows: command cells
// first, then an attribute if the current column is brand or later, otherwise a product to enter.
void TSOForm::productClick(int col, int row)
{
    if (soId.visible())
        soId.setFocus();
    if (col < 0 || row < 0)
        return;
    std::string text = product.cell(col, row);
    if (text == "關閉") {
        product.setVisible(false);
        return;
    }
    if (text == "下頁" || text == "上頁") {
        // Moves by one screen of nine rows, from row 0 to 9 and back; going up stops at the first
        // row.
        int top = product.topRow() + (text == "下頁" ? pageRows : -pageRows);
        product.setTopRow(top > 0 ? top : 0);
        return;
    }
    if (currentCol >= orderColumn::brand && currentRow > 0) {
        // "完成" is recognised by its place in the first row, not by its text.
        bool done = col == 1 && row == 0;
        if (!done && text.empty())
            return;
        if (!done) {
            // A brand replaces the one before; the other attributes add up, a blank between them.
            lines.change(currentRow, [&](OrderLine& line) {
                std::string& attribute = line.text(currentCol);
                attribute = currentCol == orderColumn::brand || attribute.empty() ? text : attribute + " " + text;
            });
            recompute();
            // A line has one brand, so choosing it moves straight on; the other attributes keep
            // the palette open for more until "完成" is touched.
            if (currentCol != orderColumn::brand)
                return;
        }
        // Remark is the last attribute, so finishing it closes the palette.
        if (currentCol >= orderColumn::remark) {
            product.setVisible(false);
            return;
        }
        // Goes on to the next attribute of the same line and shows its entries.
        ++currentCol;
        grid.setCol(currentCol);
        grid.setRow(currentRow);
        showAttributePalette(currentCol);
        return;
    }
    std::string productBarcode;
    // The open scheme is asked first; only a product it does not offer is looked for in the
    // product list.
    bool offered = schemeProductBarcode(text, productBarcode);
    if (!offered) {
        if (text.empty() || productListForm == nullptr)
            return;
        // The name without its price: "Shirt@@25" gives "Shirt". Without "@@" the whole text is
        // taken.
        std::string wanted = text.substr(0, text.find("@@"));
        int found = findListedProduct([&wanted](const std::string& name) { return name == wanted; });
        if (found < 0)
            return;
        // The list still shows the page of the match, so the row found can be read directly.
        productBarcode = productListForm->grid.cell(2, found);
    }
    barcode.setText(productBarcode);
    enterBarcode();
    // enterBarcode has made the product's line current; the row is kept for the moves below.
    int line = currentRow;
    grid.setCol(orderColumn::brand);
    grid.setRow(line);
    showAttributePalette(orderColumn::brand);
    grid.setCol(orderColumn::quantity);
    grid.setRow(line);
    // The grid stands on the quantity while the current column is brand: keypad keys change the
    // quantity, and a touch on the palette sets the brand. It is assigned after the grid has been
    // moved, so that the move cannot change it.
    currentCol = orderColumn::brand;
    keypadTarget = nullptr;
    // A scheme's product keeps the scheme's quantity and price.
    if (!offered && (lastNeedScale || weighingCategory() || lines.line(line).code.find('#') != std::string::npos))
        confirmQuantity();
}

void TSOForm::categoryDrawCell(TStringGrid& palette, TCanvas& canvas, int col, int row, const TRect& rect,
                               TGridDrawState state)
{
    canvas.font.color = clBlack;
    if (state & gdSelected) {
        canvas.brush.color = clHighlight;
        canvas.font.color = clWhite;
    } else {
        canvas.brush.color = palette.color();
    }
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = palette.cell(col, row);
    size_t split = text.find("@@");
    if (split == std::string::npos) {
        // Centred in height: in a cell 40 high, a text of 16 starts 12 below the top.
        canvas.textOut(rect.left + 1, rect.top + (rect.bottom - rect.top - canvas.textHeight(text)) / 2, text);
        return;
    }
    std::string before = text.substr(0, split);
    std::string price = text.substr(split + 2);
    canvas.textOut(rect.left + 1, rect.top + 1, before);
    canvas.font.color = clRed;
    canvas.font.setBold(true);
    // Under the name, but inside the cell when the font is too tall for both.
    double below = std::min(rect.top + canvas.textHeight(before) + 5, rect.bottom - canvas.textHeight(price));
    // The price is set against the right edge, however wide it is.
    canvas.textOut(rect.right - canvas.textWidth(price), below, price);
}

// A click that changes the month only turns the page: the new month is remembered and the calendar
// stays open. A day within the month shown becomes the pick-up date and closes it.
void TSOForm::calendarClick()
{
    int year, month, day, hour, minute, second;
    decodeDateTime(calendar.date(), year, month, day, hour, minute, second);
    if (month != calendarMonth) {
        calendarMonth = month;
        return;
    }
    takeDate.setDateTime(calendar.date());
    calendar.setVisible(false);
}

// Shows the customer's orders of the last year in a list filtered by status, and returns what the
// list reports as outstanding once it is closed.
float TSOForm::showCustomerOrders(int statusItem, bool lockBranch)
{
    TSOListForm list(this);
    list.actionPanel.setVisible(false);
    list.connection = connection;
    for (int i = 0; i < branch.itemCount(); ++i)
        list.branch.addItem(branch.item(i));
    // The list's combo has one more item in front of the branches, so the same branch stands one
    // place further down.
    list.branch.setItemIndex(branch.itemIndex() + 1);
    list.branch.setEnabled(!lockBranch);
    list.customerId.setText(customerId.text());
    // 31536000 seconds are 365 days of 86400 seconds.
    list.fromDate.setDateTime(toTDateTime(dbDateTime(time_t(dbDateTime::currentDate().getStamp() - 31536000))));
    list.status.setItemIndex(statusItem);
    list.showModal();
    return list.lastOutstanding;
}

void TSOForm::takeButtonClick()
{
    if (takeCount.text() == "0")
        return;
    // From "洗衣完成" on: the orders ready for the customer.
    if (showCustomerOrders(4, true) > 0)
        status.setItemIndex(7);
    // The list may have changed the orders, so what is shown of the customer is brought up to date
    // after it closes.
    showCustomerTake();
}

void TSOForm::noCountButtonClick()
{
    if (noCount.text() == "0")
        return;
    // Up to "工場退回": the orders still in the works.
    showCustomerOrders(3, true);
    // Loads the customer again after the list closes, so the form shows the state its orders were
    // left in.
    loadCustomer(customerRef);
}
