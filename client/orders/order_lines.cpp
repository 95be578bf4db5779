/*
 * Moves order lines between the grid's text cells, OrderLine values and the server's reply, and
 * checks and sums them on the way. Columns are reached through one table of member pointers, which
 * ties each column number to its field. Row 0 is never treated as a line; lines start at row 1.
 * Figures stay text until they are needed, and a bad one is reported as a LineFault with its row
 * and column instead of an exception.
 */
#include "client/orders/order_lines.h"

#include "engine/net/connection.h"
#include "helpers/number_text.h"

namespace {

// The field each column shows.
constexpr std::string OrderLine::* const columnFields[orderColumn::count] = {
    &OrderLine::product, &OrderLine::code,   &OrderLine::name,        &OrderLine::quantity, &OrderLine::charge,
    &OrderLine::discount, &OrderLine::regular, &OrderLine::brand,     &OrderLine::colour,   &OrderLine::instruction,
    &OrderLine::part,     &OrderLine::remark,  &OrderLine::status,
};

// Row 3 with "數量不能少於0." reads "第 3 行的數量不能少於0."; row and col also travel along so the caller can
// find the cell.
LineFault rowFault(int row, int col, const char* what)
{
    return {"第 " + std::to_string(row) + " 行的" + what, row, col};
}

}  // namespace

bool OrderLine::blank() const
{
    for (std::string OrderLine::* field : columnFields)
        if (!(this->*field).empty())
            return false;
    return true;
}

int32_t OrderLine::productOid() const { return textToInt(product); }

const std::string& OrderLine::text(int col) const { return this->*columnFields[col]; }

std::string& OrderLine::text(int col) { return this->*columnFields[col]; }

std::optional<LineFigures> OrderLine::figures() const
{
    // Tested first, so the three conversions below do not throw.
    if (wrongFigure() >= 0)
        return std::nullopt;
    return LineFigures{textToFloat(quantity), textToFloat(charge), textToFloat(regular)};
}

// Returns the first column that fails to parse, in the order quantity, charge, regular, or -1 when
// all three do. The discount is not looked at.
int OrderLine::wrongFigure() const
{
    for (int col : {orderColumn::quantity, orderColumn::charge, orderColumn::regular})
        try {
            textToFloat(text(col));
        } catch (const EConvertError&) {
            return col;
        }
    return -1;
}

std::optional<LineSums> addUpLines(const std::vector<OrderLine>& rows, LineFault& fault)
{
    LineSums sums;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].isLine())
            continue;
        // Skipped rows still count, so the number matches the grid when the vector comes from
        // rows(): a fault in rows[2] is reported as row 3 even if rows[1] is blank.
        const int row = int(i) + 1;
        std::optional<LineFigures> figures = rows[i].figures();
        if (!figures) {
            fault = rowFault(row, rows[i].wrongFigure(), "資料錯誤.");
            return std::nullopt;
        }
        // Written as a negation so that a NaN is refused as well; 0 passes.
        if (!(figures->quantity >= 0)) {
            fault = rowFault(row, orderColumn::quantity, "數量不能少於0.");
            return std::nullopt;
        }
        sums.quantity += figures->quantity;
        // Charges are kept singly, in line order, while quantity and regular are added up.
        sums.charges.push_back(figures->charge);
        sums.regular += figures->regular;
    }
    return sums;
}

OrderLine TOrderLines::line(int row) const
{
    OrderLine line;
    for (int col = 0; col < orderColumn::count; ++col)
        line.text(col) = grid.cell(col, row);
    return line;
}

std::vector<OrderLine> TOrderLines::rows() const
{
    std::vector<OrderLine> all;
    for (int row = 1; row < grid.rowCount(); ++row)
        all.push_back(line(row));
    return all;
}

void TOrderLines::setLine(int row, const OrderLine& line)
{
    for (int col = 0; col < orderColumn::count; ++col)
        if (grid.cell(col, row) != line.text(col))
            grid.setCell(col, row, line.text(col));
}

bool TOrderLines::isLine(int row) const { return row >= 1 && row < grid.rowCount() && !grid.cell(orderColumn::product, row).empty(); }

int TOrderLines::lineCount() const
{
    int lines = 0;
    for (int row = 1; row < grid.rowCount(); ++row)
        lines += isLine(row);
    return lines;
}

// A row without a product counts as free even if its other cells hold text; -1 means there is none
// and appendRow is needed.
int TOrderLines::firstFreeRow() const
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (!isLine(row))
            return row;
    return -1;
}

int TOrderLines::appendRow()
{
    int row = grid.rowCount();
    grid.setRowCount(row + 1);
    setLine(row, OrderLine());
    return row;
}

// Shifts the later rows up and blanks the last, so the row count stays. With rows 1 to 5, removing
// 3 copies 4 to 3 and 5 to 4, then empties 5. The row must lie from 1 to the last.
void TOrderLines::removeLine(int row)
{
    const int last = grid.rowCount() - 1;
    for (; row < last; ++row)
        setLine(row, line(row + 1));
    setLine(last, OrderLine());
}

void TOrderLines::replace(const std::vector<OrderLine>& lines)
{
    grid.setRowCount(int(lines.size()) + 1);
    for (size_t i = 0; i < lines.size(); ++i)
        setLine(int(i) + 1, lines[i]);
}

// The count includes row 0: clear(11) leaves ten blank lines.
void TOrderLines::clear(int rows)
{
    grid.setRowCount(rows);
    for (int row = 1; row < rows; ++row)
        setLine(row, OrderLine());
}

// Drops blank rows so that the lines stand together. Good rows are gathered in a copy first; on a
// fault the grid is still untouched, and the reported row is the one on screen.
bool TOrderLines::closeUp(LineFault& fault)
{
    std::vector<OrderLine> lines;
    int row = 0;
    for (const OrderLine& line : rows()) {
        ++row;
        if (line.blank())
            continue;
        if (!line.isLine()) {
            fault = rowFault(row, orderColumn::code, "資料錯誤.");
            return false;
        }
        if (!line.figures()) {
            fault = rowFault(row, line.wrongFigure(), "資料錯誤.");
            return false;
        }
        lines.push_back(line);
    }
    // Ends cell editing before the rows move, so no editor stays open on a row that shifts or
    // disappears.
    grid.setEditorMode(false);
    replace(lines);
    return true;
}

// Replaces the grid's lines with those of a reply. Each line starts with its product, an empty one
// ending the list, and the other fields follow in column order, so the column order is also the
// order of the message. If the reply breaks off, the lines completed before it stay.
void TOrderLines::read(WWWconnection& connection)
{
    grid.setRowCount(1);
    for (;;) {
        OrderLine line;
        line.product = connection.readString();
        if (line.product.empty() || connection.readFailed())
            break;
        for (int col = orderColumn::product + 1; col < orderColumn::count; ++col)
            line.text(col) = connection.readString();
        if (connection.readFailed())  // a reply cut off within a line adds no part of it
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        setLine(row, line);
    }
}
