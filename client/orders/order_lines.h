// The garment lines of an order as the order form holds them. The line grid shows them and is where the
// clerk types: row 0 holds the titles and each row from 1 is one line, a line when it names a product (its
// oid in the first column) and a free row otherwise. Everything else of the form reads and writes the
// lines here, field by field, never a grid cell by its column: the totals, the checks before a save, the
// record sent to the server, the receipts, the tags, the customer display and the grid's own drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/toolkit.h"

class WWWconnection;

// The columns of the line grid, each the place of one field of the line.
namespace orderColumn {
enum Column : int {
    product,      // "ID"
    code,         // "嘜號"
    name,         // "項目"
    quantity,     // "件/磅"
    charge,       // "費用"
    discount,     // "折扣"
    regular,      // "原價"
    brand,        // "牌子"
    colour,       // "顏色"
    instruction,  // "洗衣指示"
    part,         // "配件"
    remark,       // "備註"
    status,       // "狀況"
    count
};
}  // namespace orderColumn

// A line's three figures read as numbers.
struct LineFigures {
    double quantity = 0;
    double charge = 0;
    double regular = 0;
};

// One line: the texts it shows, as typed or as the look-ups wrote them.
struct OrderLine {
    std::string product;      // the product's oid in decimal; empty in a free row
    std::string code;         // the product's id
    std::string name;         // the product's name
    std::string quantity;     // pieces, or pounds; "0" for a line to be weighed later
    std::string charge;       // what the line costs, whatever its quantity
    std::string discount;     // the charge below the regular amount as "N%", or "0"; shown only
    std::string regular;      // the line's amount before its discount
    std::string brand;        // stored as the line's productColor, and read back from it
    std::string colour;       // stored as the line's productBrand, and read back from it
    std::string instruction;  // washing instruction
    std::string part;         // accessory
    std::string remark;
    std::string status;  // a stored line's status name; never sent

    bool isLine() const { return !product.empty(); }
    // No text in any field.
    bool blank() const;
    int32_t productOid() const;
    // The text of the field the column shows.
    const std::string& text(int col) const;
    std::string& text(int col);
    // Quantity, charge and regular amount; none when one of them is not a number.
    std::optional<LineFigures> figures() const;
    // The column of the first of the three figures that is not a number; -1 when all are.
    int wrongFigure() const;
};

// Why a line cannot be taken: the message that names its row, and the cell the clerk is to put right.
struct LineFault {
    std::string message;
    int row = 0;
    int col = 0;
};

// What the lines add up to.
struct LineSums {
    double quantity = 0;
    double regular = 0;
    std::vector<double> charges;  // line by line
};

// The sums of the lines of the rows (row r is entry r - 1; free rows are passed over). None at the first
// line whose figures are not numbers or whose quantity is below 0, with the fault.
std::optional<LineSums> addUpLines(const std::vector<OrderLine>& rows, LineFault& fault);

class TOrderLines {
  public:
    explicit TOrderLines(TStringGrid& grid) : grid(grid) {}

    // The line of the row as the grid shows it now, what the clerk is typing included.
    OrderLine line(int row) const;
    // Every row below the titles in order, the free ones included: row r is entry r - 1.
    std::vector<OrderLine> rows() const;
    // Writes the line into its row; only the cells whose text changes are written, so that the cell editor
    // keeps what it holds of the others.
    void setLine(int row, const OrderLine& line);
    // Lets edit change the line of the row, then writes it back.
    template <class Edit>
    void change(int row, Edit edit)
    {
        OrderLine changed = line(row);
        edit(changed);
        setLine(row, changed);
    }

    bool isLine(int row) const;
    int lineCount() const;
    // The first free row from 1; -1 when every row holds a line.
    int firstFreeRow() const;
    // An empty row appended at the end; its number.
    int appendRow();
    // Removes the line of the row: the rows below it move up one and the last row is emptied; the number
    // of rows stays.
    void removeLine(int row);
    // The grid holds these lines and nothing else below its titles.
    void replace(const std::vector<OrderLine>& lines);
    // The titles and rows - 1 free rows.
    void clear(int rows);
    // Moves the lines up over the free rows between them and drops the rows below the last line. False,
    // with the fault, when a row holds text but no product (its code is the cell at fault), or a line's
    // figures are not numbers; the grid is left as it was.
    bool closeUp(LineFault& fault);
    // The lines of a stored order from a line list reply: per line its texts in the order of the columns,
    // ended by an empty text.
    void read(WWWconnection& connection);

    TStringGrid& grid;
};
