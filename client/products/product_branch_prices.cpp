// The product dialog's branch lines: one row per branch with its month's sales, stock, minimum stock, sale
// price and VIP price.
#include <string>

#include "client/products/product_form.h"
#include "client/products/product_numbers.h"
#include "client/shell/grid_columns.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

// Branch grid columns.
enum { branchOidColumn, branchNameColumn, monthSaleColumn, stockColumn, boundColumn, priceColumn, vipColumn };

}  // namespace

// The 7 columns and their titles follow the order of the enum above; the reading, checking and
// sending below go by those numbers, so all of them change together.
void TProductForm::setUpBranchGrid()
{
    grid.setColCount(7);
    grid.setRowCount(1);
    grid.setDefaultRowHeight(21);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing);
    setGridColumns(grid, {{"ID", 1},
                          {"名稱", 120},
                          {"今月銷售", 0},
                          {"庫存量", 0},
                          {"最低存量", 0},
                          {"銷售價格", 80},
                          {"VIP價格", 80}});
    grid.OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
        gridMouseDown(button, shift, x, y);
    };
    gridHint.setWordWrap(true);
}

// Fills the grid for a product that has no branch figures yet, one row for each branch. False
// means that the request failed; a reply that breaks off keeps the rows already complete and still
// answers true.
bool TProductForm::loadBranches()
{
    connection->appendString("Branch");
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return false;
    int32_t rows = connection->readInt4();
    grid.setRowCount(1);
    for (int32_t i = 0; i < rows; ++i) {
        int32_t oid = connection->readInt4();
        // Fields that are not shown must still be read, or the next read would take the wrong
        // value.
        connection->readString();  // the branch's code
        std::string branchName = connection->readString();
        connection->readString();  // its cash
        if (connection->readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(branchOidColumn, row, std::to_string(oid));
        grid.setCell(branchNameColumn, row, branchName);
        // Zeros let a row the user leaves alone pass checkBranchLines and convert in
        // appendBranchLines.
        for (int col = monthSaleColumn; col <= vipColumn; ++col)
            grid.setCell(col, row, "0");
    }
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        // Here the oid and the name are fixed, so the opening sales and stock can be typed in.
        // readBranchLines fixes 4 columns, which locks the sales and stock of a stored product as
        // well.
        grid.setFixedCols(2);
    }
    return true;
}

// Reads the branch part of a product's reply, which comes right after the record; loadProduct
// keeps that order. When a line cannot be read it answers false and leaves the rows read so far in
// the grid.
bool TProductForm::readBranchLines(WWWconnection& reply)
{
    int32_t lines = reply.readInt4();
    if (reply.readFailed())
        return false;
    grid.setRowCount(1);
    for (int32_t line = 0; line < lines; ++line) {
        std::string branchName = reply.readString();
        BranchInfo info;
        if (!info.unpack(reply) || reply.readFailed())
            return false;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        const std::string cells[] = {std::to_string(info.branch.getOid()), branchName,
                                     std::to_string(info.monthSale),       std::to_string(info.quantity),
                                     std::to_string(info.bound),           storedText(info.price),
                                     storedText(info.vip)};
        for (int col = 0; col < 7; ++col)
            grid.setCell(col, row, cells[col]);
    }
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setFixedCols(4);
    }
    return true;
}

// Converts the cells back into lines. checkBranchLines must have passed first: textToInt throws on
// a text that is no number, and the casts to int16_t would turn 40000 into -25536.
void TProductForm::appendBranchLines(WWWconnection& request, bool update)
{
    int lines = grid.rowCount() - 1;
    // The count goes out with a new product only; an update sends the lines without it. A grid of
    // 4 rows has 3 lines, as row 0 holds the titles.
    if (!update)
        request.appendInt4(lines);
    for (int row = 1; row <= lines; ++row) {
        BranchInfo line;
        line.branch = dbReference<Branch>(oid_t(textToInt(grid.cell(branchOidColumn, row))));
        line.monthSale = int16_t(textToInt(grid.cell(monthSaleColumn, row)));
        line.quantity = int16_t(textToInt(grid.cell(stockColumn, row)));
        line.bound = int16_t(textToInt(grid.cell(boundColumn, row)));
        line.price = textToReal4(grid.cell(priceColumn, row));
        line.vip = textToReal4(grid.cell(vipColumn, row));
        line.pack(request);
    }
}

// Stops at the first bad cell, going row by row, and leaves the message and the focus to
// showBadCell.
bool TProductForm::checkBranchLines()
{
    for (int row = 1; row < grid.rowCount(); ++row) {
        for (int col = monthSaleColumn; col <= vipColumn; ++col) {
            const std::string cell = grid.cell(col, row);
            // Columns 2 to 4 are whole numbers that must fit int16_t; columns 5 and 6 are prices
            // that must fit a float.
            if (!(col <= boundColumn ? isInt16(cell) : isReal4(cell))) {
                showBadCell(grid, col, row);
                return false;
            }
        }
    }
    return true;
}

// Without any branch row the answer is an empty text, which is not the same as a price of "0".
std::string TProductForm::firstBranchPrice() const
{
    return grid.rowCount() > 1 ? grid.cell(priceColumn, 1) : std::string();
}

void TProductForm::gridMouseDown(TMouseButton, TShiftState, int x, int y)
{
    int col, row;
    grid.mouseToCell(x, y, col, row);
    // Only the titles of minimum stock, sale price and VIP price react, columns 4 to 6. A click on
    // a line itself goes no further.
    if (row != 0 || col < boundColumn || col > vipColumn)
        return;
    std::string value;
    if (!askInput("請輸入所有分行的" + grid.cell(col, 0) + ":", value, this))
        return;
    for (int line = 1; line < grid.rowCount(); ++line)
        grid.setCell(col, line, value);
}
