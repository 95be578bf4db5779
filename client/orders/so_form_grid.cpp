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

// A cell's number; false when its text is not one.
bool cellNumber(const TStringGrid& grid, int col, int row, double& value)
{
    try {
        value = textToFloat(grid.cell(col, row));
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// The discount of a charge against the regular amount of a line, or false when there is none to show.
bool lineDiscount(double regular, double charge, std::string& text)
{
    if (!(regular > 0))
        return false;
    text = formatNumber((regular - charge) / regular * 100, 0) + "%";
    return true;
}

}  // namespace

void TSOForm::takeListedProduct(int row)
{
    TStringGrid& list = productListForm->grid;
    int listRow = list.row() > 0 ? list.row() : 1;
    grid.setCell(0, row, list.cell(0, listRow));
    grid.setCell(1, row, list.cell(1, listRow));
    grid.setCell(2, row, list.cell(3, listRow));
    grid.setCell(3, row, "1");
    grid.setCell(4, row, list.cell(4, listRow));
}

void TSOForm::fillLineDiscount(int row, const std::string& barcodeText)
{
    connection->appendString("BS");
    connection->appendInt4(branchOid());
    connection->appendString(barcodeText.c_str());
    connection->appendInt1(vipFlag ? 1 : 0);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    ProductLookup lookup;
    if (connection->readInt4() != 1 || !lookup.unpack(*connection))
        return;
    std::string text = "0";
    lineDiscount(lookup.branchPrice, lookup.price, text);
    grid.setCell(5, row, text);
    grid.setCell(6, row, floatText(lookup.branchPrice));
}

void TSOForm::priceLine(int row)
{
    double quantity;
    // A quantity that is not a number is left to the order check.
    if (grid.cell(0, row).empty() || !cellNumber(grid, 3, row, quantity))
        return;
    std::string charge = priceByQuantity(textToInt(grid.cell(0, row)), float(quantity));
    if (charge.empty())
        return;
    grid.setCell(4, row, charge);
    grid.setCell(6, row, formatNumber(lastRegularPrice));
    double regular, fee;
    std::string text;
    if (cellNumber(grid, 6, row, regular) && cellNumber(grid, 4, row, fee) && lineDiscount(regular, fee, text))
        grid.setCell(5, row, text);
}

void TSOForm::gridSelectCell(int col, int row, bool& canSelect)
{
    if (row == 0) {
        canSelect = false;
        return;
    }
    canSelect = saveButton.visible() && col != 2 && col != 5 && col != 12;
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

void TSOForm::gridEnter(int col, int row)
{
    if (row < 1)
        return;
    int nextCol = col;
    int nextRow = row;
    if (col == 1) {
        std::string code(trimmedText(grid.cell(1, row)));
        TProductListForm* list = productListForm;
        if (list != nullptr) {
            list->id.setText(code);
            if (!code.empty())
                list->offset = 0;
            list->priceBranch = branchOid();
            list->barcode.setText("");
            list->name.setText("");
            list->loadList();
        }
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
                grid.setCell(0, row, std::to_string(dialog.productRef.getOid()));
                grid.setCell(1, row, dialog.id.text());
                grid.setCell(2, row, dialog.name.text());
                grid.setCell(3, row, dialog.quantity.text());
                grid.setCell(4, row, dialog.price.text());
                stockLeft.setCaption("貨品庫存量: " + dialog.stock.text());
                fillLineDiscount(row, dialog.barcode.text());
            }
        }
        nextCol = 3;
    } else if (col == 4 || col == 6) {
        double regular, fee;
        std::string text;
        if (cellNumber(grid, 6, row, regular) && cellNumber(grid, 4, row, fee) && lineDiscount(regular, fee, text))
            grid.setCell(5, row, text);
        nextCol = 1;
        nextRow = row + 1 < grid.rowCount() ? row + 1 : appendLine();
    } else if (col == 3) {
        nextCol = 4;
        priceLine(row);
    } else {
        nextCol = 7;
    }
    recompute();
    grid.setCol(nextCol);
    grid.setRow(nextRow);
    currentRow = nextRow;
    currentCol = nextCol;
    grid.setEditorMode(true);
    grid.setFocus();
    grid.repaint();
    keypadTyping = false;
}

void TSOForm::insertItemActionExecute()
{
    if (!addItemButton.visible())
        return;
    int row = freeLine();
    grid.setCol(1);
    grid.setRow(row);
    gridEnter(1, row);
}

void TSOForm::removeLineClick()
{
    if (currentRow <= 0 || currentRow >= grid.rowCount() || !saveButton.visible() || grid.cell(0, currentRow).empty())
        return;
    if (!askYesNo("刪除貨品 '" + grid.cell(2, currentRow) + "' 嗎?", this, false))
        return;
    int last = grid.rowCount() - 1;
    for (int row = currentRow; row < last; ++row)
        for (int col = 0; col < grid.colCount(); ++col)
            grid.setCell(col, row, grid.cell(col, row + 1));
    for (int col = 0; col < grid.colCount(); ++col)
        grid.setCell(col, last, "");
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
    if (row != 0 || col < 7 || col > 11)
        return;
    std::unique_ptr<TPaletteListForm> list;
    switch (col) {
    case 7: list = std::make_unique<TProductBrandListForm>(this); break;
    case 8: list = std::make_unique<TProductColorListForm>(this); break;
    case 9: list = std::make_unique<TProductInstructionListForm>(this); break;
    case 10: list = std::make_unique<TProductPartListForm>(this); break;
    default: list = std::make_unique<TProductRemarkListForm>(this); break;
    }
    list->connection = connection;
    list->showModal();
}

bool TSOForm::weighLine(int row)
{
    TWeightForm weighing(this);
    weighing.name.setCaption(grid.cell(1, row));
    weighing.price.setText(grid.cell(4, row));
    if (weighing.showModal() != mrOk)
        return false;
    double weight;
    try {
        weight = textToFloat(weighing.weight.text());
    } catch (const EConvertError&) {
        return false;
    }
    grid.setCell(3, row, formatNumber(weight, 1));
    return true;
}

void TSOForm::gridClick()
{
    int col = grid.col();
    int row = grid.row();
    currentRow = row;
    currentCol = col;
    if (col >= 7) {
        showAttributePalette(col);
        return;
    }
    if (grid.cell(3, row) != "0" || grid.cell(0, row).empty())
        return;
    if (!weighLine(row))
        return;
    double quantity;
    if (cellNumber(grid, 3, row, quantity)) {
        std::string charge = priceByQuantity(textToInt(grid.cell(0, row)), float(quantity));
        if (!charge.empty())
            grid.setCell(4, row, charge);
    }
    computeTotal();
}
