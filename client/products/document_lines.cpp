/*
 * Keeps the lines of a document in a string grid whose row 0 is the header. A row counts as a line
 * when its column 0 is not empty, and nearly everything here rests on that test, so empty rows may
 * stand between lines while the user edits. Before saving, readyToSave closes those gaps, lets the
 * caller check the totals and only then cuts the spare rows off.
 */
#include "client/products/document_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

namespace {

constexpr TColor lightGrey = 0xF0F0F0;

}  // namespace

TDocumentLines::TDocumentLines(TStringGrid& grid, TDocumentLineLayout layout) : grid(grid), layout(std::move(layout))
{
}

// `end` is one past the last line, so 1 means that only the header is left. If `total` refuses,
// the empty rows stay at the bottom for further typing.
bool TDocumentLines::readyToSave(TForm* owner, const std::function<bool(int end)>& total)
{
    grid.setEditorMode(false);
    int end = closeUpLines();
    if (end == 1) {
        showMessageBox("請先輸入貨品.", owner);
        return false;
    }
    if (!total(end))
        return false;
    grid.setRowCount(end);
    return true;
}

// Each line arrives as its key followed by `count` texts; an empty key ends the list.
void TDocumentLines::readLines(WWWconnection& connection, bool received, int keyColumn, int firstColumn, int count,
                               const std::function<void(int row)>& filled)
{
    grid.setRowCount(1);
    while (received) {
        std::string key = connection.readString();
        if (key.empty() || connection.readFailed())
            break;
        // All texts are read before a row is added, so a reply that breaks off leaves no
        // half-filled line.
        std::vector<std::string> texts(static_cast<size_t>(count));
        for (std::string& text : texts)
            text = connection.readString();
        if (connection.readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(keyColumn, row, key);
        for (int i = 0; i < count; ++i)
            grid.setCell(firstColumn + i, row, texts[size_t(i)]);
        if (filled)
            filled(row);
    }
}

// Any row number may be asked for; the header and rows outside the grid are no lines.
bool TDocumentLines::isLine(int row) const
{
    return row >= 1 && row < grid.rowCount() && !grid.cell(0, row).empty();
}

int TDocumentLines::lineCount() const
{
    int lines = 0;
    for (int row = 1; row < grid.rowCount(); ++row)
        if (isLine(row))
            ++lines;
    return lines;
}

// Gives the row count when there is no gap, which freeRow takes as the sign to append.
int TDocumentLines::firstFreeRow() const
{
    int row = 1;
    while (row < grid.rowCount() && isLine(row))
        ++row;
    return row;
}

int TDocumentLines::freeRow()
{
    int row = firstFreeRow();
    if (row >= grid.rowCount())
        return appendRow();
    scrollTo(row);
    return row;
}

int TDocumentLines::appendRow()
{
    int row = grid.rowCount();
    grid.setRowCount(row + 1);
    // Makes the new row start empty, whatever the grid may keep of rows cut off earlier.
    clearRow(row);
    if (grid.fixedRows() < 1)
        grid.setFixedRows(1);
    scrollTo(row);
    return row;
}

// Uses the next row if it is empty and otherwise makes room by moving the lines below down.
int TDocumentLines::rowAfter(int row)
{
    int next = row + 1;
    if (next >= grid.rowCount())
        return appendRow();
    if (isLine(next)) {
        int last = grid.rowCount();
        grid.setRowCount(last + 1);
        // From the bottom up, so that no row is overwritten before it is copied. With lines in
        // rows 1 to 3 and row = 1, 3 goes to 4, 2 goes to 3, and row 2 is cleared.
        for (int r = last; r > next; --r)
            copyRow(r - 1, r);
        clearRow(next);
    }
    scrollTo(next);
    return next;
}

// With lines in rows 1 and 3, row 3 moves to row 2 and the result is 3: the header and two lines.
int TDocumentLines::closeUpLines()
{
    int to = 1;
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (!isLine(row))
            continue;
        if (row != to) {
            copyRow(row, to);
            clearRow(row);
        }
        ++to;
    }
    return to;
}

// The row count stays the same; the last row becomes empty.
void TDocumentLines::removeLine(int row)
{
    int last = grid.rowCount() - 1;
    if (row < 1 || row > last)
        return;
    for (int r = row; r < last; ++r)
        copyRow(r + 1, r);
    clearRow(last);
}

void TDocumentLines::scrollTo(int row)
{
    if (row < grid.fixedRows() || row >= grid.rowCount())
        return;
    // Scrolls no further than needed: with top row 1 and 10 rows visible, row 15 makes 15 - 10 + 1
    // = 6 the top row.
    if (row < grid.topRow())
        grid.setTopRow(row);
    else if (row >= grid.topRow() + grid.visibleRowCount())
        grid.setTopRow(std::max(grid.fixedRows(), row - grid.visibleRowCount() + 1));
}

std::optional<int16_t> TDocumentLines::checkedQuantity(int row, TForm* owner)
{
    // Whole units, the fraction cut off.
    double quantity = 0;
    try {
        quantity = std::trunc(textToFloat(grid.cell(layout.quantityColumn, row)));
    } catch (const EConvertError&) {
        // Not a number at all: said as such, not as a quantity too small.
        showMessageBox("第 " + std::to_string(row) + " 行的數量錯誤.", owner);
        return std::nullopt;
    }
    // Tested after the cut, so 0.5 becomes 0 and is refused, while 2.9 passes as 2. Written this
    // way round, the test refuses a NaN too.
    if (!(quantity > 0)) {
        showMessageBox("第 " + std::to_string(row) + " 行的數量不能少於0.", owner);
        return std::nullopt;
    }
    // Has to come before the cast, which is undefined for a value outside the range of int16_t.
    if (quantity > std::numeric_limits<int16_t>::max()) {
        showMessageBox("第 " + std::to_string(row) + " 行的數量錯誤.", owner);
        return std::nullopt;
    }
    grid.setCell(layout.quantityColumn, row, formatAmount(quantity, true));
    return int16_t(quantity);
}

// Stops at the first line that fails, after its message. No lines at all give 0, not nullopt.
std::optional<int32_t> TDocumentLines::totalQuantity(TForm* owner,
                                                     const std::function<bool(int row, int16_t quantity)>& eachLine)
{
    int32_t total = 0;
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (!isLine(row))
            continue;
        std::optional<int16_t> quantity = checkedQuantity(row, owner);
        if (!quantity || (eachLine && !eachLine(row, *quantity)))
            return std::nullopt;
        total += *quantity;
    }
    return total;
}

bool TDocumentLines::removeAsked(int row, int nameColumn, TForm* owner)
{
    if (!isLine(row) || !askYesNo("刪除貨品 '" + grid.cell(nameColumn, row) + "' 嗎?", owner, false))
        return false;
    removeLine(row);
    // The document now differs from what was stored or shown: Esc asks before it is dropped.
    if (owner != nullptr)
        owner->setTypedChanges(true);
    return true;
}

bool TDocumentLines::canChoose(int col, bool editing) const { return editing && layout.choosable.count(col) != 0; }

void TDocumentLines::drawCell(TCanvas& canvas, int col, int row, const TRect& rect, int highlightedRow) const
{
    canvas.font.color = clBlack;
    // The first match wins: the highlighted row is yellow even in shaded columns.
    if (row == 0)
        canvas.brush.color = grid.fixedColor();
    else if (row == highlightedRow)
        canvas.brush.color = clYellow;
    else if (layout.shaded.count(col) != 0)
        canvas.brush.color = lightGrey;
    else
        canvas.brush.color = clWhite;
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    double y = rect.top + (rect.height() - canvas.textHeight(text)) / 2;
    if (layout.leftAligned.count(col) != 0)
        canvas.textOut(rect.left + 1, y, text);
    else
        canvas.textOut(rect.right - 5 - canvas.textWidth(text), y, text);
}

void TDocumentLines::copyRow(int from, int to)
{
    for (int col = 0; col < grid.colCount(); ++col)
        grid.setCell(col, to, grid.cell(col, from));
}

void TDocumentLines::clearRow(int row)
{
    for (int col = 0; col < grid.colCount(); ++col)
        grid.setCell(col, row, "");
}
