// The product dialog's prices by quantity: quantity, price and VIP price, in ascending quantity, added,
// changed and deleted one by one or imported from a sheet.
#include <algorithm>
#include "client/shell/list_cell.h"
#include <string>
#include <vector>

#include "client/products/product_form.h"
#include "client/products/product_numbers.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/print_preview_form.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/products.h"

// Row 0 holds the titles, so the prices are rows 1 to rowCount() - 1 throughout these methods, and
// an empty list is a row count of 1. The methods that fill the grid make the title row fixed once
// a price row follows it.
void TProductForm::setUpPriceGrid()
{
    priceGrid.setColCount(3);
    priceGrid.setRowCount(1);
    priceGrid.setFixedCols(0);
    priceGrid.setDefaultRowHeight(28);
    priceGrid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    setGridColumns(priceGrid, {{"數量", 50}, {"售價", 80}, {"VIP價", 80}});
    stretchWidestColumn(priceGrid);
    priceGrid.OnDblClick = [this] { updateButtonClick(); };
    placeButtonGrid({.left = 660, .top = 246, .columns = 1, .columnStep = 0, .rowStep = 38, .width = 120, .height = 32},
                    {{insertButton, "加入"}, {updateButton, "更改"}, {deleteButton, "刪除"}, {ImportButton, "匯入"}});
    setHandlers(*this, {
        {insertButton.OnClick, &TProductForm::insertButtonClick},
        {updateButton.OnClick, &TProductForm::updateButtonClick},
        {deleteButton.OnClick, &TProductForm::deleteButtonClick},
        {ImportButton.OnClick, &TProductForm::ImportButtonClick},
    });
}

// Takes a count and then that many prices, the same layout that appendPrices writes. A reply that
// breaks off gives false and leaves the rows read so far in the grid.
bool TProductForm::readPrices(WWWconnection& reply)
{
    int32_t prices = reply.readInt4();
    if (reply.readFailed())
        return false;
    priceGrid.setRowCount(1);
    for (int32_t line = 0; line < prices; ++line) {
        ProductPrice price;
        if (!price.unpack(reply))
            return false;
        int row = priceGrid.rowCount();
        priceGrid.setRowCount(row + 1);
        priceGrid.setCell(0, row, storedText(price.quantity));
        priceGrid.setCell(1, row, storedText(price.price));
        priceGrid.setCell(2, row, storedText(price.vip));
    }
    if (priceGrid.rowCount() > 1)
        priceGrid.setFixedRows(1);
    return true;
}

// checkPrices has to pass first: textToReal4 throws on a cell that is not a number, and by then
// the count and perhaps some prices are already in the request.
void TProductForm::appendPrices(WWWconnection& request)
{
    int prices = priceGrid.rowCount() - 1;
    request.appendInt4(prices);
    for (int row = 1; row <= prices; ++row) {
        ProductPrice price;
        price.quantity = textToReal4(priceGrid.cell(0, row));
        price.price = textToReal4(priceGrid.cell(1, row));
        price.vip = textToReal4(priceGrid.cell(2, row));
        price.pack(request);
    }
}

bool TProductForm::checkPrices()
{
    for (int row = 1; row < priceGrid.rowCount(); ++row) {
        for (int col = 0; col < 3; ++col) {
            if (!isReal4(priceGrid.cell(col, row))) {
                showBadCell(priceGrid, col, row);
                return false;
            }
        }
    }
    return true;
}

void TProductForm::insertButtonClick()
{
    std::string quantityText, priceText, vipText;
    if (!askInput("請輸入數量: ", quantityText, this) || !askInput("請輸入售價: ", priceText, this) ||
        !askInput("請輸入VIP價: ", vipText, this))
        return;
    // All three texts are converted before the grid is touched, so one that is not a number throws
    // with the rows still as they were.
    float newQuantity = textToReal4(quantityText);
    float newPrice = textToReal4(priceText);
    float newVip = textToReal4(vipText);
    // The new row goes before the first larger quantity, or at the end if there is none. With 10,
    // 50 and 100 in rows 1 to 3, a new 20 gets row 2; a second 50 gets row 3, after the one
    // already there.
    int at = priceGrid.rowCount();
    for (int row = 1; row < priceGrid.rowCount(); ++row) {
        if (isReal4(priceGrid.cell(0, row)) && textToReal4(priceGrid.cell(0, row)) > newQuantity) {
            at = row;
            break;
        }
    }
    priceGrid.setRowCount(priceGrid.rowCount() + 1);
    // Copied from the bottom up, so that each row is moved before the one above overwrites it.
    for (int row = priceGrid.rowCount() - 1; row > at; --row)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, row, priceGrid.cell(col, row - 1));
    priceGrid.setCell(0, at, formatNumber(newQuantity));
    priceGrid.setCell(1, at, formatNumber(newPrice));
    priceGrid.setCell(2, at, formatNumber(newVip));
    priceGrid.setFixedRows(1);
}

// The quantity cannot be changed here, which keeps the rows in order without a new sort. The two
// prices are asked separately: cancelling the first leaves it as it is and still asks for the VIP
// price.
void TProductForm::updateButtonClick()
{
    int row = priceGrid.row();
    if (row < 1 || row >= priceGrid.rowCount())
        return;
    std::string value = priceGrid.cell(1, row);
    if (askInput("請輸入售價: ", value, this))
        priceGrid.setCell(1, row, formatNumber(textToReal4(value)));
    value = priceGrid.cell(2, row);
    if (askInput("請輸VIP售價: ", value, this))
        priceGrid.setCell(2, row, formatNumber(textToReal4(value)));
}

void TProductForm::deleteButtonClick()
{
    int row = priceGrid.row();
    if (row < 1 || row >= priceGrid.rowCount())
        return;
    if (!askYesNo("刪除數量 '" + priceGrid.cell(0, row) + "' 的設定嗎?", this))
        return;
    // The rows below move up one, from the top down, which leaves the last row twice; the shorter
    // row count then drops the second copy. When the last row itself is deleted, only the row
    // count changes.
    for (int below = row; below + 1 < priceGrid.rowCount(); ++below)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, below, priceGrid.cell(col, below + 1));
    priceGrid.setRowCount(priceGrid.rowCount() - 1);
}

void TProductForm::ImportButtonClick()
{
    TPrintPreviewForm sheet(this);
    sheet.importExcelSheet(3);
    // Row 1 of the sheet is its heading.
    int rows = std::max(sheet.eGrid.rowCount(), 1);
    // The imported rows replace the whole list. Cells are copied as they stand, numbers or not,
    // and it is checkPrices that refuses the bad ones later.
    priceGrid.setRowCount(rows);
    for (int row = 1; row < rows; ++row)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, row, sheet.eGrid.cell(col, row));
    priceGrid.setFixedRows(rows > 1 ? 1 : 0);
    sortPrices();
}

void TProductForm::sortPrices()
{
    struct Row {
        bool number;
        float quantity;
        std::string cells[3];
    };
    std::vector<Row> rows;
    for (int row = 1; row < priceGrid.rowCount(); ++row) {
        Row line{isReal4(priceGrid.cell(0, row)), 0, {}};
        if (line.number)
            line.quantity = textToReal4(priceGrid.cell(0, row));
        for (int col = 0; col < 3; ++col)
            line.cells[col] = priceGrid.cell(col, row);
        rows.push_back(std::move(line));
    }
    // Quantities that are not numbers stay after the others, for the save to point out.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Quantities 5, abc, 2 come out as 2, 5, abc. Two rows without a number count as equal, so
        // the stable sort keeps them in their order, and their quantity of 0 is not compared.
        if (a.number != b.number)
            return a.number;
        return a.number && a.quantity < b.quantity;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, int(i) + 1, rows[i].cells[col]);
}
