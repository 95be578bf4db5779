// The line grid by keyboard and mouse: which cells can be entered, what Enter does in each column, a line
// added with Ctrl+A or removed from the grid's menu, a line of quantity "0" weighed, and the code lists
// behind the attribute columns opened from their headers.
#include "client/orders/so_form.h"

#include <memory>

#include "client/codes/palette_list_form.h"
#include "client/orders/si_form.h"
#include "client/orders/weight_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/products.h"

namespace {

// A number from its text; false when the text is not one.
bool number(const std::string& text, double& value)
{
    // The conversion reports bad text by throwing; here that becomes a false result, so callers
    // can test several texts in one condition. On failure value is not to be read.
    try {
        value = textToFloat(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// The discount of a charge against the regular amount of a line, or false when there is none to show.
bool lineDiscount(double regular, double charge, std::string& text)
{
    // Written as a negated test so that zero, negative amounts and NaN all stop here and the
    // division below gets a positive divisor.
    if (!(regular > 0))
        return false;
    // A regular amount of 200 and a charge of 150 give (200 - 150) / 200 * 100 = "25%". A charge
    // above the regular amount gives a negative percentage.
    text = formatNumber((regular - charge) / regular * 100, 0) + "%";
    return true;
}

// The line's discount worked out again from its charge and regular amount, where they give one.
void discountAgain(OrderLine& line)
{
    double regular, charge;
    std::string text;
    // The order of the tests matters: both numbers are filled in before lineDiscount reads them.
    // If one of them fails, the line keeps the discount it had.
    if (number(line.regular, regular) && number(line.charge, charge) && lineDiscount(regular, charge, text))
        line.discount = text;
}

}  // namespace

// Copies the product list's selected row into an order line. The caller must have checked that
// productListForm exists. Discount and regular amount are not touched here; gridEnter fetches them
// afterwards with fillLineDiscount.
void TSOForm::takeListedProduct(int row)
{
    TStringGrid& list = productListForm->grid;
    // Row 0 holds the headings, so a list without a selected product row falls back on its first
    // product.
    int listRow = list.row() > 0 ? list.row() : 1;
    lines.change(row, [&](OrderLine& line) {
        line.product = list.cell(0, listRow);
        line.code = list.cell(1, listRow);
        line.name = list.cell(3, listRow);
        line.quantity = "1";
        line.charge = list.cell(4, listRow);
    });
}

// Asks the server for the product by barcode, with the same request as scanBarcode, but takes only
// the discount and the regular price from the reply. The line's charge stays as the caller set it.
void TSOForm::fillLineDiscount(int row, const std::string& barcodeText)
{
    connection->appendString("BS");
    connection->appendInt4(branchOid());
    connection->appendString(barcodeText.c_str());
    connection->appendInt1(vipFlag ? 1 : 0);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    ProductLookup lookup;
    // The product is unpacked only when exactly one was found; otherwise the line stays unchanged.
    if (connection->readInt4() != 1 || !lookup.unpack(*connection))
        return;
    lines.change(row, [&](OrderLine& line) {
        // lineDiscount leaves the text alone when there is no regular price, so the "0" has to be
        // there first.
        line.discount = "0";
        lineDiscount(lookup.branchPrice, lookup.price, line.discount);
        line.regular = floatText(lookup.branchPrice);
    });
}

// Prices a line for its quantity. It works on a copy that is written back once at the end, so each
// early return leaves the grid's line as it was.
void TSOForm::priceLine(int row)
{
    OrderLine line = lines.line(row);
    double quantity;
    // A quantity that is not a number is left to the order check.
    if (!line.isLine() || !number(line.quantity, quantity))
        return;
    // Besides returning the charge, this call sets lastRegularPrice, which is read below; another
    // price request in between would replace it.
    std::string charge = priceByQuantity(line.productOid(), float(quantity));
    if (charge.empty())
        return;
    line.charge = charge;
    line.regular = formatNumber(lastRegularPrice);
    discountAgain(line);
    lines.setLine(row, line);
}

void TSOForm::gridSelectCell(int col, int row, bool& canSelect)
{
    if (row == 0) {
        canSelect = false;
        return;
    }
    canSelect = saveButton.visible() && col != orderColumn::name && col != orderColumn::discount && col != orderColumn::status;
    // The row becomes current even when the cell itself may not be entered, so removing a line
    // works from a click on its name too.
    currentRow = row;
    currentCol = col;
    grid.repaint();
}

void TSOForm::gridKeyDown(int& key, TShiftState)
{
    if (key != vkReturn)
        return;
    key = 0;
    gridEnter(grid.col(), grid.row());
}

// Confirms a cell: does the work of its column, then moves the editor on. Code leads to quantity,
// quantity to charge, charge or regular amount to the code of the next row, and the remaining
// columns to brand. The keypad's Enter, Ctrl+A and confirmQuantity come through here as well.
void TSOForm::gridEnter(int col, int row)
{
    if (row < 1)
        return;
    int nextCol = col;
    int nextRow = row;
    if (col == orderColumn::code) {
        std::string code(trimmedText(lines.line(row).code));
        TProductListForm* list = productListForm;
        if (list != nullptr) {
            list->id.setText(code);
            if (!code.empty())
                list->offset = 0;
            list->priceBranch = branchOid();
            // Conditions left from an earlier search would narrow this one, so only the code
            // remains.
            list->barcode.setText("");
            list->name.setText("");
            list->loadList();
        }
        // Two rows are the headings and a single product: the code is unambiguous and no dialog is
        // needed. An empty code goes to the dialog even if the list holds one product.
        if (list != nullptr && list->grid.rowCount() == 2 && !code.empty()) {
            takeListedProduct(row);
            fillLineDiscount(row, list->grid.cell(2, 1));
        } else {
            TSIForm dialog(this);
            dialog.connection = connection;
            dialog.branchOid = branchOid();
            dialog.customerRef = customerRef;
            dialog.customer.setText(customer.text());
            if (dialog.showModal() == mrOk) {
                lines.change(row, [&](OrderLine& line) {
                    line.product = std::to_string(dialog.productRef.getOid());
                    line.code = dialog.id.text();
                    line.name = dialog.name.text();
                    line.quantity = dialog.quantity.text();
                    line.charge = dialog.price.text();
                });
                stockLeft.setCaption("貨品庫存量: " + dialog.stock.text());
                fillLineDiscount(row, dialog.barcode.text());
            }
        }
        nextCol = orderColumn::quantity;
    } else if (col == orderColumn::charge || col == orderColumn::regular) {
        lines.change(row, discountAgain);
        nextCol = orderColumn::code;
        // On the last row a new line is appended: with 6 rows, row 5 gives 5 + 1 < 6 false, and
        // the editor goes to the appended row.
        nextRow = row + 1 < grid.rowCount() ? row + 1 : appendLine();
    } else if (col == orderColumn::quantity) {
        nextCol = orderColumn::charge;
        // The line is priced before recompute below, so the totals already include the new charge.
        priceLine(row);
    } else {
        nextCol = orderColumn::brand;
    }
    recompute();
    editCell(nextCol, nextRow);
    grid.repaint();
    // The next keypad key replaces the text of the cell just entered instead of being added to it.
    keypadTyping = false;
}

void TSOForm::editCell(int col, int row)
{
    // The focus first: the editor it moves into the grid from gives up its selection.
    grid.setFocus();
    grid.setEditorMode(true);
    grid.setCol(col);
    grid.setRow(row);
    currentRow = row;
    currentCol = col;
}

void TSOForm::insertItemActionExecute()
{
    // The hot key follows the button: where the button is hidden, no line can be added.
    if (!addItemButton.visible())
        return;
    int row = freeLine();
    grid.setCol(orderColumn::code);
    grid.setRow(row);
    gridEnter(orderColumn::code, row);
}

void TSOForm::removeLineClick()
{
    if (!saveButton.visible() || !lines.isLine(currentRow))
        return;
    if (!askYesNo("刪除貨品 '" + lines.line(currentRow).name + "' 嗎?", this, false))
        return;
    // The line goes first, then the totals, because applyReceiveRule works from the new total.
    lines.removeLine(currentRow);
    recompute();
    // The payments follow the new total; the cash drawer stays shut.
    applyReceiveRule(true, false);
}

void TSOForm::gridMouseDown(TMouseButton, TShiftState, int x, int y)
{
    int col, row;
    grid.mouseToCell(x, y, col, row);
    if (col < 0 || row < 0)
        return;
    currentRow = row;
    currentCol = col;
    grid.repaint();
    // A touched line is the keypad's target: its "刪除" removes the line.
    if (row > 0) {
        keypadTarget = nullptr;
        keypadTyping = false;
        return;
    }
    // Only the headings from brand to remark have a code list behind them; this check also means
    // that the default below stands for remark.
    if (col < orderColumn::brand || col > orderColumn::remark)
        return;
    std::unique_ptr<TPaletteListForm> list;
    switch (col) {
    case orderColumn::brand: list = std::make_unique<TProductBrandListForm>(this); break;
    case orderColumn::colour: list = std::make_unique<TProductColorListForm>(this); break;
    case orderColumn::instruction: list = std::make_unique<TProductInstructionListForm>(this); break;
    case orderColumn::part: list = std::make_unique<TProductPartListForm>(this); break;
    default: list = std::make_unique<TProductRemarkListForm>(this); break;
    }
    list->connection = connection;
    list->showModal();
}

// Asks for a line's weight and stores it as the quantity. Returns false, with the line unchanged,
// when the dialog is cancelled or the weight is not a number.
bool TSOForm::weighLine(int row)
{
    const OrderLine line = lines.line(row);
    TWeightForm weighing(this);
    weighing.name.setCaption(line.code);
    weighing.price.setText(line.charge);
    if (weighing.showModal() != mrOk)
        return false;
    double weight;
    try {
        weight = textToFloat(weighing.weight.text());
    } catch (const EConvertError&) {
        return false;
    }
    // The weight is kept to one decimal: 2.34 becomes "2.3".
    lines.change(row, [&](OrderLine& weighed) { weighed.quantity = formatNumber(weight, 1); });
    return true;
}

void TSOForm::gridClick()
{
    int col = grid.col();
    int row = grid.row();
    currentRow = row;
    currentCol = col;
    if (col >= orderColumn::brand) {
        showAttributePalette(col);
        return;
    }
    const OrderLine line = lines.line(row);
    // The text itself is compared, so only a quantity of exactly "0" asks for weighing; "0.00"
    // does not.
    if (line.quantity != "0" || !line.isLine())
        return;
    if (!weighLine(row))
        return;
    double quantity;
    // The quantity is read from the grid again, because the copy above still holds the "0" from
    // before the weighing.
    if (number(lines.line(row).quantity, quantity)) {
        std::string charge = priceByQuantity(line.productOid(), float(quantity));
        if (!charge.empty())
            lines.change(row, [&](OrderLine& weighed) { weighed.charge = charge; });
    }
    computeTotal();
}
