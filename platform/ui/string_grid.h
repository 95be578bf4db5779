// A grid of texts. Cells are addressed (column, row) from 0, fixed rows and columns included: the fixed
// rows stay at the top as titles, the fixed columns at the left, fixed footer rows at the bottom; the
// other cells scroll. Each column has its width and each row its height in pixels, grid lines lie between
// them. Cells are drawn by the grid, or by the form's OnDrawCell on a canvas.
#pragma once

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"

#include <memory>

enum TGridOption {
    goFixedVertLine = 0x1,
    goFixedHorzLine = 0x2,
    goVertLine = 0x4,
    goHorzLine = 0x8,
    // Shift and dragging extend the selection over several cells or rows.
    goRangeSelect = 0x10,
    // Whole rows are selected.
    goRowSelect = 0x20,
    // Ctrl and a click add a row to the selection or take it out (with goRowSelect).
    goMultiRowSelect = 0x40,
    goEditing = 0x80,
    // The cell editor shows on the current cell whenever the grid has it.
    goAlwaysShowEditor = 0x100,
    goColSizing = 0x200,
    // A click on a title cell (a fixed row) sorts the rows by that column.
    goTitleSort = 0x400,
};

enum TGridDrawFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;

// A block of cells by its first and last column and row; top -1: nothing selected.
struct TGridRect {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool operator==(const TGridRect&) const = default;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

class GridWidget;

class TStringGrid : public TWinControl {
  public:
    explicit TStringGrid(TWinControl& parent);
    ~TStringGrid() override;

    int colCount() const { return columns; }
    void setColCount(int count);
    // All rows, the fixed ones included.
    int rowCount() const { return int(cells.size()); }
    void setRowCount(int count);
    int fixedRows() const { return fixed; }
    void setFixedRows(int rows);
    int fixedCols() const { return fixedColumns; }
    void setFixedCols(int cols);
    // Rows at the bottom that stay in place and out of sorting, such as a totals row.
    int fixedFooters() const { return footers; }
    void setFixedFooters(int rows);
    int options() const { return flags; }
    void setOptions(int options);  // TGridOption flags

    std::string cell(int col, int row) const;
    void setCell(int col, int row, std::string_view text);

    // Setting the default width or height gives it to every column or row.
    int defaultColWidth() const { return defaultWidth; }
    void setDefaultColWidth(int width);
    int defaultRowHeight() const { return defaultHeight; }
    void setDefaultRowHeight(int height);
    // A column's own width; the cell's box (cellRect) is what it shows.
    int colWidth(int col) const;
    void setColWidth(int col, int width);
    // The column that also takes the room the columns leave in the grid's width (-1: none); its own width
    // stays as it was set.
    int stretchCol() const { return stretchColumn; }
    void setStretchCol(int col);
    int rowHeight(int row) const;
    void setRowHeight(int row, int height);
    int gridLineWidth() const { return lineWidth; }
    void setGridLineWidth(int width);
    TColor fixedColor() const { return fixedBackground; }
    void setFixedColor(TColor color);

    // The current cell; choosing it asks OnSelectCell first. -1 when the grid has no cell to choose.
    int row() const { return currentRow; }
    void setRow(int row);
    int col() const { return currentCol; }
    void setCol(int col);
    // The selected block; with goRowSelect it spans the non-fixed columns. Setting it leaves the current
    // cell where it is; {-1, -1, -1, -1} selects nothing.
    TGridRect selection() const { return selected; }
    void setSelection(TGridRect selection);

    // Selected rows: those of the selection block, and those chosen with Ctrl (goMultiRowSelect).
    bool rowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    int selectedRowCount() const;
    // The index-th selected row, from the top.
    int selectedRow(int index) const;
    // Nothing stays selected.
    void clearRowSelect();

    // The first scrolling row and column shown.
    int topRow() const { return firstRow; }
    void setTopRow(int row);
    int leftCol() const { return firstCol; }
    void setLeftCol(int col);
    // Scrolling rows that fit whole between the fixed rows and the footers.
    int visibleRowCount() const;

    // The cell's box in the grid's client area; empty when it is scrolled out of sight.
    TRect cellRect(int col, int row) const;
    // The cell at a point of the client area; col and row -1 where there is none.
    void mouseToCell(int x, int y, int& col, int& row) const;
    // The cell under the mouse pointer now.
    void mouseCell(int& col, int& row) const;

    // The cell editor on the current cell (goEditing).
    bool editorMode() const { return editing; }
    // The cell editor has the focus and holds a change that Esc takes back; Esc then goes to it and not
    // to the form's actions.
    bool editorChanged() const;
    void setEditorMode(bool editorMode);
    // Puts the editor's caret at a position of its text (past the end: after the text).
    void setEditorSelStart(int position);

    // Sorts the rows between the titles and the footers by a column, numbers as numbers ("1,000.00"
    // after "240.00"), texts by their bytes; numbers come before texts. Rows move whole.
    void sortByColumn(int col, bool ascending = true);
    // The column of the last sort, -1 before any.
    int sortColumn() const { return sortedBy; }

    void repaint();

    // Draws one cell. The canvas comes with the brush in the cell's colour (fixed, highlighted or normal)
    // and the grid's font in the matching text colour; the handler draws everything of the cell.
    std::function<void(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state)> OnDrawCell;
    // The user or the program moves to a cell; setting canSelect false keeps the old one.
    std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
    // A click or double click on a cell that is not fixed, after the selection has moved.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // A click or double click on any cell, fixed ones included.
    std::function<void(int col, int row)> OnClickCell;
    std::function<void(int col, int row)> OnDblClickCell;
    // A mouse button went down at a point of the client area (after the selection moved).
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
    // A title was clicked: allow false keeps the rows as they are. OnClickSort follows a sort.
    std::function<void(int col, bool& allow)> OnCanSort;
    std::function<void(int col)> OnClickSort;

  private:
    friend class GridWidget;
    friend class TGridGeometry;
    GridWidget* grid() const;
    int lastScrollingRow() const { return rowCount() - footers - 1; }
    bool isDataCell(int col, int row) const;
    // How a move of the current cell selects: the new cell alone, the block from the anchor to it, or
    // its row added to (or taken out of) the selected rows.
    enum SelectMode { selectOne, selectExtend, selectToggle };
    // Moves the current cell, asking OnSelectCell; false when refused or not a cell that can be current.
    bool moveTo(int col, int row, SelectMode mode);
    void selectBlock(int col, int row, SelectMode mode);
    void scrollIntoView(int col, int row);
    void titleClicked(int col);
    void layoutChanged();

    std::vector<std::vector<std::string>> cells;
    std::vector<int> widths;
    std::vector<int> heights;
    std::vector<bool> marked;
    int columns = 0;
    int fixed = 0;
    int fixedColumns = 0;
    int footers = 0;
    int flags = 0;
    int defaultWidth = 64;
    int defaultHeight = 24;
    int lineWidth = 1;
    TColor fixedBackground = clBtnFace;
    int currentCol = -1;
    int currentRow = -1;
    int anchorCol = -1;
    int anchorRow = -1;
    TGridRect selected;
    int firstRow = 0;
    int firstCol = 0;
    bool editing = false;
    int sortedBy = -1;
    int stretchColumn = -1;
    bool sortedAscending = true;
};
