/*
 * Holds a grid's texts, sizes, current cell, selection and scroll position, while a grid widget
 * displays them and supplies the geometry. Changes of shape end in layoutChanged, which brings the
 * current cell, selection and scrolling back within the grid. Setting the row or column goes
 * through moveTo, which asks the handler before it selects, scrolls and places the editor. The
 * selection is kept both as a block and as a mark on each row, and the options decide which of the
 * two answers whether a row is selected.
 */
#include "platform/ui/string_grid.h"

#include "platform/ui/grid_widget.h"

#include <QCursor>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The number a cell shows: blanks around it, a sign, digits with thousands separators, decimals.
std::optional<double> cellNumber(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return std::nullopt;
    std::size_t end = text.find_last_not_of(' ');
    std::string plain;
    bool digits = false;
    for (std::size_t i = begin; i <= end; ++i) {
        char c = text[i];
        // A comma is dropped once a digit has come, without checking groups of three: "1,000.00"
        // is read as 1000.00 and "1,2" as 12, but ",5" counts as text.
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == ',' && digits)
            continue;
        else if (c != '.' && !((c == '-' || c == '+') && i == begin))
            return std::nullopt;
        plain += c;
    }
    if (!digits)
        return std::nullopt;
    char* stop = nullptr;
    double value = std::strtod(plain.c_str(), &stop);
    // The loop lets through more than one point, so "1.2.3" is caught here: strtod stops before
    // the second point and the cell counts as text.
    if (stop != plain.c_str() + plain.size())
        return std::nullopt;
    return value;
}

// Numbers before texts; numbers by value, texts by their bytes. Answers a < b.
bool cellBefore(const std::string& a, const std::string& b)
{
    std::optional<double> x = cellNumber(a), y = cellNumber(b);
    if (x && y)
        return *x < *y;
    // Exactly one of the two is a number here, so "9" comes before "A" and also before an empty
    // cell.
    if (x || y)
        return bool(x);
    return a < b;
}

}  // namespace

TStringGrid::TStringGrid(TWinControl& parent) : TWinControl(new GridWidget(parent.widget(), *this), &parent, true)
{
    setDefaultColor(clWindow);
    widget()->resize(320, 120);
    flags = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    setColCount(5);
    setRowCount(5);
    fixedColumns = 1;
    fixed = 1;
    layoutChanged();
}

TStringGrid::~TStringGrid() = default;

GridWidget* TStringGrid::grid() const { return static_cast<GridWidget*>(widget()); }

bool TStringGrid::isDataCell(int col, int row) const
{
    // Titles, fixed columns and footers can never be current: with 10 rows, 1 fixed and 2 footers,
    // rows 1 to 7 qualify.
    return col >= fixedColumns && col < columns && row >= fixed && row <= lastScrollingRow();
}

void TStringGrid::setColCount(int count)
{
    columns = std::max(count, 0);
    // Texts in columns cut off are lost; columns added later start empty and at the default width.
    for (auto& cellsOfRow : cells)
        cellsOfRow.resize(columns);
    widths.resize(columns, defaultWidth);
    fixedColumns = std::min(fixedColumns, columns);
    layoutChanged();
}

void TStringGrid::setRowCount(int count)
{
    count = std::max(count, 0);
    cells.resize(count, std::vector<std::string>(columns));
    heights.resize(count, defaultHeight);
    marked.resize(count);
    // Titles are cut before footers, which get only what is left: reducing a grid with 2 fixed
    // rows and 2 footers to 3 rows leaves 2 titles and 1 footer.
    fixed = std::min(fixed, count);
    footers = std::min(footers, count - fixed);
    layoutChanged();
}

void TStringGrid::setFixedRows(int rows)
{
    fixed = std::clamp(rows, 0, rowCount());
    footers = std::min(footers, rowCount() - fixed);
    layoutChanged();
}

void TStringGrid::setFixedCols(int cols)
{
    fixedColumns = std::clamp(cols, 0, columns);
    layoutChanged();
}

void TStringGrid::setFixedFooters(int rows)
{
    footers = std::clamp(rows, 0, rowCount() - fixed);
    layoutChanged();
}

void TStringGrid::setOptions(int options)
{
    flags = options;
    // Without goEditing an open edit ends. With goAlwaysShowEditor as well, editing follows
    // whether the grid or its editor has the focus; with goEditing alone it stays as it was.
    if (!(flags & goEditing))
        editing = false;
    else if (flags & goAlwaysShowEditor)
        editing = grid()->hasFocus() || grid()->editor->hasFocus();
    // goRowSelect decides how wide the block is, so the current cell is selected anew; a selection
    // of several rows shrinks to the current one.
    if (currentRow >= 0)
        selectBlock(currentCol, currentRow, selectOne);
    layoutChanged();
}

std::string TStringGrid::cell(int col, int row) const
{
    if (col < 0 || col >= columns || row < 0 || row >= rowCount())
        return {};
    return cells[row][col];
}

void TStringGrid::setCell(int col, int row, std::string_view text)
{
    if (col < 0 || col >= columns || row < 0 || row >= rowCount())
        return;
    cells[row][col] = text;
    grid()->cellChanged(col, row);
    grid()->viewport()->update();
}

void TStringGrid::setDefaultColWidth(int width)
{
    defaultWidth = std::max(width, 0);
    std::fill(widths.begin(), widths.end(), defaultWidth);
    layoutChanged();
}

void TStringGrid::setDefaultRowHeight(int height)
{
    defaultHeight = std::max(height, 0);
    std::fill(heights.begin(), heights.end(), defaultHeight);
    layoutChanged();
}

int TStringGrid::colWidth(int col) const { return col >= 0 && col < columns ? widths[col] : 0; }

void TStringGrid::setStretchCol(int col)
{
    stretchColumn = col;
    layoutChanged();
}

void TStringGrid::setColWidth(int col, int width)
{
    if (col < 0 || col >= columns)
        return;
    widths[col] = std::max(width, 0);
    layoutChanged();
}

int TStringGrid::rowHeight(int row) const { return row >= 0 && row < rowCount() ? heights[row] : 0; }

void TStringGrid::setRowHeight(int row, int height)
{
    if (row < 0 || row >= rowCount())
        return;
    heights[row] = std::max(height, 0);
    layoutChanged();
}

void TStringGrid::setGridLineWidth(int width)
{
    lineWidth = std::max(width, 0);
    layoutChanged();
}

void TStringGrid::setFixedColor(TColor color)
{
    fixedBackground = color;
    repaint();
}

// With no current cell the first non-fixed column is used, since moveTo would refuse column -1.
void TStringGrid::setRow(int row) { moveTo(currentCol >= 0 ? currentCol : fixedColumns, row, selectOne); }
void TStringGrid::setCol(int col) { moveTo(col, currentRow >= 0 ? currentRow : fixed, selectOne); }

bool TStringGrid::moveTo(int col, int row, SelectMode mode)
{
    if (!isDataCell(col, row))
        return false;
    // Nothing has changed yet, so a refusal leaves the current cell, selection and scrolling as
    // they were. Without a handler the move is allowed.
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(col, row, canSelect);
    if (!canSelect)
        return false;
    currentCol = col;
    currentRow = row;
    selectBlock(col, row, mode);
    scrollIntoView(col, row);
    // With both options set, a completed move turns editing on again, even after
    // setEditorMode(false).
    if ((flags & goAlwaysShowEditor) && (flags & goEditing))
        editing = true;
    grid()->updateScrollBars();
    grid()->placeEditor();
    repaint();
    return true;
}

void TStringGrid::selectBlock(int col, int row, SelectMode mode)
{
    // The anchor stays put only while a block is being extended: from anchor row 3, extending to
    // row 6 selects 3 to 6, and then extending to row 1 selects 1 to 3. Without goRangeSelect an
    // extension selects just the new cell.
    if (mode != selectExtend || anchorRow < 0 || !(flags & goRangeSelect)) {
        anchorCol = col;
        anchorRow = row;
    }
    selected.top = std::min(anchorRow, row);
    selected.bottom = std::max(anchorRow, row);
    selected.left = flags & goRowSelect ? fixedColumns : std::min(anchorCol, col);
    selected.right = flags & goRowSelect ? columns - 1 : std::max(anchorCol, col);
    if (mode == selectToggle) {
        // The other rows keep their marks, so rows 2, 5 and 7 can be chosen together. The block
        // lies on the toggled row even when its mark has just been removed, so with
        // goMultiRowSelect the marks are what count.
        marked[row] = !marked[row];
        return;
    }
    std::fill(marked.begin(), marked.end(), false);
    for (int r = selected.top; r <= selected.bottom; ++r)
        marked[r] = true;
}

void TStringGrid::setSelection(TGridRect selection)
{
    std::fill(marked.begin(), marked.end(), false);
    // A block whose top is -1 or past the last row empties the selection, while one reaching too
    // far down is cut at the last row.
    if (selection.top < 0 || selection.top >= rowCount()) {
        selected = TGridRect();
    } else {
        selected = selection;
        selected.bottom = std::clamp(selected.bottom, selected.top, rowCount() - 1);
        // A later extension starts from the block's top-left corner, although the current cell
        // stays where it is.
        anchorCol = selected.left;
        anchorRow = selected.top;
        for (int r = selected.top; r <= selected.bottom; ++r)
            marked[r] = true;
    }
    repaint();
}

bool TStringGrid::rowSelected(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    if (flags & goMultiRowSelect)
        return marked[row];
    return selected.top >= 0 && row >= selected.top && row <= selected.bottom;
}

void TStringGrid::setRowSelected(int row, bool selectedRow)
{
    if (row < 0 || row >= rowCount())
        return;
    if (flags & goMultiRowSelect) {
        marked[row] = selectedRow;
        repaint();
    } else if (selectedRow) {
        setSelection(TGridRect{fixedColumns, row, columns - 1, row});
    } else if (rowSelected(row)) {
        // A block cannot have a gap, so taking one row out of a block of rows 2 to 5 clears all of
        // it.
        setSelection(TGridRect());
    }
}

int TStringGrid::selectedRowCount() const
{
    int count = 0;
    for (int r = 0; r < rowCount(); ++r)
        count += rowSelected(r);
    return count;
}

int TStringGrid::selectedRow(int index) const
{
    // The index counts down on selected rows only: with rows 2, 5 and 7 selected, index 1 passes
    // row 2 and returns 5. A negative or too large index gives -1.
    for (int r = 0; r < rowCount(); ++r)
        if (rowSelected(r) && index-- == 0)
            return r;
    return -1;
}

void TStringGrid::clearRowSelect() { setSelection(TGridRect()); }

void TStringGrid::setTopRow(int row)
{
    // The inner maximum keeps the upper bound from falling below the fixed rows, since std::clamp
    // needs its bounds in order.
    firstRow = std::clamp(row, fixed, std::max(grid()->geometry().lastTopRow(), fixed));
    layoutChanged();
}

void TStringGrid::setLeftCol(int col)
{
    firstCol = std::clamp(col, fixedColumns, std::max(grid()->geometry().lastLeftCol(), fixedColumns));
    layoutChanged();
}

int TStringGrid::visibleRowCount() const { return grid()->geometry().rowsInSight(); }

void TStringGrid::scrollIntoView(int col, int row)
{
    if (row >= fixed && row <= lastScrollingRow()) {
        // A row above the first one shown becomes the first; for others the geometry works out the
        // new first row from the present one. Fixed rows and footers do not scroll, so they leave
        // it unchanged.
        firstRow = row < firstRow ? row : grid()->geometry().topRowShowing(row, firstRow);
    }
    if (col >= fixedColumns && col < columns) {
        firstCol = col < firstCol ? col : grid()->geometry().leftColShowing(col, firstCol);
    }
}

TRect TStringGrid::cellRect(int col, int row) const
{
    QRect box = grid()->geometry().rectOf(col, row);
    if (box.isNull())
        return TRect();
    // QRect's right() is the last pixel inside, while the edge wanted here is one past it: a cell
    // at 10 with width 64 ends at 74, not 73.
    return TRect{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
}

void TStringGrid::mouseToCell(int x, int y, int& col, int& row) const { grid()->geometry().cellAt(QPoint(x, y), col, row); }

void TStringGrid::mouseCell(int& col, int& row) const
{
    QPoint at = grid()->viewport()->mapFromGlobal(QCursor::pos());
    grid()->geometry().cellAt(at, col, row);
}

bool TStringGrid::editorChanged() const
{
    const GridEditor* editor = grid()->editor;
    return editor->isVisible() && editor->hasFocus() && editor->text() != editor->original;
}

void TStringGrid::setEditorMode(bool editorMode)
{
    // A request to edit without goEditing leaves editing off.
    editing = editorMode && (flags & goEditing);
    grid()->placeEditor();
}

void TStringGrid::setEditorSelStart(int position)
{
    QLineEdit* editor = grid()->editor;
    editor->setCursorPosition(std::clamp(position, 0, int(editor->text().size())));
}

void TStringGrid::sortByColumn(int col, bool ascending)
{
    if (col < 0 || col >= columns)
        return;
    auto first = cells.begin() + fixed;
    // One past the last scrolling row, so footers stay out of the sort: 10 rows with 1 fixed and 1
    // footer sort rows 1 to 8.
    auto last = cells.begin() + lastScrollingRow() + 1;
    if (first >= last)
        return;
    // Descending swaps the arguments instead of negating the result, which keeps the ordering
    // strict, as std::stable_sort requires. Rows with equal cells keep their order in both
    // directions.
    std::stable_sort(first, last, [col, ascending](const auto& a, const auto& b) {
        return ascending ? cellBefore(a[col], b[col]) : cellBefore(b[col], a[col]);
    });
    sortedBy = col;
    sortedAscending = ascending;
    // Only the texts move. The current cell, the marks and the row heights stay at their row
    // numbers, so the current cell may now hold another text.
    grid()->cellChanged(currentCol, currentRow);
    repaint();
}

void TStringGrid::titleClicked(int col)
{
    bool allow = true;
    if (OnCanSort)
        OnCanSort(col, allow);
    if (!allow)
        return;
    // Clicking column 2 twice sorts it ascending, then descending; a click on column 3 then starts
    // ascending. A sort made by the program counts as the earlier one too.
    sortByColumn(col, col == sortedBy ? !sortedAscending : true);
    if (OnClickSort)
        OnClickSort(col);
}

void TStringGrid::repaint() { grid()->viewport()->update(); }

// Keeps the current cell, the selection and the scrolling within the grid after its shape changed.
void TStringGrid::layoutChanged()
{
    if (!isDataCell(currentCol, currentRow)) {
        // The nearest data cell takes over without asking OnSelectCell: when a grid without
        // footers goes from 10 rows to 6 with row 8 current, row 5 becomes current.
        int col = std::clamp(currentCol, fixedColumns, columns - 1);
        int row = std::clamp(currentRow, fixed, lastScrollingRow());
        if (isDataCell(col, row)) {
            currentCol = col;
            currentRow = row;
            // Selects only while no anchor has ever been set, so a selection emptied by
            // clearRowSelect stays empty when the current cell has to move.
            if (selected.top < 0 && anchorRow < 0)
                selectBlock(col, row, selectOne);
        } else {
            currentCol = currentRow = -1;
        }
    }
    // A block that starts beyond the grid is dropped whole; one that starts inside is cut at the
    // last row and column.
    if (selected.top >= rowCount() || selected.left >= columns)
        selected = TGridRect();
    else if (selected.top >= 0) {
        selected.bottom = std::min(selected.bottom, rowCount() - 1);
        selected.right = std::min(selected.right, columns - 1);
    }
    TGridGeometry geometry = grid()->geometry();
    firstRow = std::clamp(firstRow, fixed, std::max(geometry.lastTopRow(), fixed));
    firstCol = std::clamp(firstCol, fixedColumns, std::max(geometry.lastLeftCol(), fixedColumns));
    grid()->updateScrollBars();
    grid()->placeEditor();
    repaint();
}
