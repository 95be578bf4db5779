// The line grid of a purchasing or stock document form: row 0 holds the titles, a row from 1 is a line
// when its column 0 (the product's oid) is not empty, and a row without a product is an empty row that a
// line may later fill. The forms type, scan and pick lines into it; this keeps the rules they share:
// where the next line goes, how empty rows between lines close up, the quantity each line carries, how a
// line is removed, which cells can be chosen and how a cell is painted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/shell/grid_columns.h"
#include "platform/ui/toolkit.h"

class WWWconnection;

// What sets one document's grid apart.
struct TDocumentLineLayout {
    int quantityColumn = 0;    // the line's quantity
    std::set<int> choosable;   // columns whose cells can be chosen (and edited) while the form edits
    std::set<int> shaded;      // columns painted light grey: figures the form fills itself
    std::set<int> leftAligned; // columns drawn from the left edge; the others from the right
};

// Sets up the line grid of a document form as every such form has it, after the form has given it its rows:
// no fixed column, cells edited in place with the editor always shown, columns the user can size, and the
// columns' titles in row 0 and their widths. The grid's keys, cell choice, clicks and painting go to the
// form's handlers of the same names, and the item of its pop-up menu removes a line.
template <class Form>
void setUpLineGrid(Form& form, const std::vector<TGridColumn>& columns)
{
    TStringGrid& grid = form.grid;
    grid.setColCount(int(columns.size()));
    grid.setFixedCols(0);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing | goAlwaysShowEditor |
                    goColSizing);
    setGridColumns(grid, columns);
    grid.OnKeyDown = [&form](int& key, TShiftState shift) { form.gridKeyDown(key, shift); };
    grid.OnSelectCell = [&form](int col, int row, bool& canSelect) { form.gridSelectCell(col, row, canSelect); };
    grid.OnMouseDown = [&form](TMouseButton button, TShiftState shift, int x, int y) {
        form.gridMouseDown(button, shift, x, y);
    };
    grid.OnDrawCell = [&form](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        form.gridDrawCell(canvas, col, row, rect, state);
    };
    form.removeLine.setCaption("刪除 (&D)");
    form.removeLine.OnClick = [&form] { form.removeLineClick(); };
    grid.setPopupMenu(&form.PopupMenu1);
}

class TDocumentLines {
  public:
    TDocumentLines(TStringGrid& grid, TDocumentLineLayout layout);

    // The row holds a product.
    bool isLine(int row) const;
    // Rows holding a product.
    int lineCount() const;
    // The first row from 1 without a product; the row count when every row holds one.
    int firstFreeRow() const;
    // That row, or an empty row appended at the end when there is none; it is scrolled into view.
    int freeRow();
    // An empty row appended at the end and scrolled into view.
    int appendRow();
    // Where the line after the one in the row goes: the row below when it holds no product, else an empty
    // row put in below the row (the lines under it move down one) or appended at the end. It is scrolled
    // into view. A line is never written over.
    int rowAfter(int row);
    // Moves every line up over the empty rows above it, in their order; the empty rows end up below the
    // last line. Answers the row after the last line.
    int closeUpLines();
    // Removes the line of the row: the rows below move up by one and the last row is emptied (the row
    // count stays).
    void removeLine(int row);
    // Readies the lines for a save: the editor closed, the lines closed up, then counted and checked by
    // total (given the row after the last line; false: it has said what is wrong) and the grid cut after the
    // last line, which is what the save sends. False, after "請先輸入貨品.", when no line is left.
    bool readyToSave(TForm* owner, const std::function<bool(int end)>& total);
    // Replaces the rows below the titles with the lines of a list reply (received false: none came): each
    // line an oid text (an empty one ends them) and count texts, in a row of its own with the oid in
    // keyColumn and the texts in the columns from firstColumn on; filled runs for each row so filled.
    void readLines(WWWconnection& connection, bool received, int keyColumn, int firstColumn, int count,
                   const std::function<void(int row)>& filled = nullptr);
    // Brings the row into view when it is scrolled out of it.
    void scrollTo(int row);

    // The quantity of the line in the row as a whole number that an int16 quantity holds, written back
    // into the cell in the integer style ("2.7" becomes "2"). Otherwise, after the message naming the row,
    // none: "第 N 行的數量不能少於0." for a quantity of 0 or less, "第 N 行的數量錯誤." for one that is not
    // a number or is above 32767.
    std::optional<int16_t> checkedQuantity(int row, TForm* owner);

    // The sum of the lines' checked quantities (checkedQuantity); eachLine, when given, sees each line with its
    // quantity and may refuse it (false: it has said why). None at the first line refused.
    std::optional<int32_t> totalQuantity(TForm* owner,
                                         const std::function<bool(int row, int16_t quantity)>& eachLine = nullptr);
    // Removes the line of the row after "刪除貨品 '<the text of nameColumn>' 嗎?" is answered yes; false when
    // the row holds no line or the answer is no.
    bool removeAsked(int row, int nameColumn, TForm* owner);

    // While the form edits only the layout's choosable columns can be chosen.
    bool canChoose(int col, bool editing) const;
    // Row 0 on the grid's fixed colour, the highlighted line yellow, the shaded columns light grey, the
    // rest white; black text centred in the height, one pixel from the left or five from the right.
    void drawCell(TCanvas& canvas, int col, int row, const TRect& rect, int highlightedRow) const;

    TStringGrid& grid;
    const TDocumentLineLayout layout;

  private:
    void copyRow(int from, int to);
    void clearRow(int row);
};
