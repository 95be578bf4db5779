// A grid of texts. Cells are addressed (column, row) with the fixed row counted as row 0; a fixed
// row (at most one) stays in place as the column headings.
#pragma once

#include "controls.h"

enum TGridOption { goRowSelect = 1, goEditing = 2, goColSizing = 4 };

class TStringGrid : public TWinControl {
  public:
    explicit TStringGrid(TWinControl& parent);

    int colCount() const;
    void setColCount(int count);
    // All rows, the fixed one included.
    int rowCount() const;
    void setRowCount(int count);
    int fixedRows() const { return fixed; }
    void setFixedRows(int rows);  // 0 or 1
    int options() const { return flags; }
    void setOptions(int options);  // TGridOption flags

    std::string cell(int col, int row) const;
    void setCell(int col, int row, std::string_view text);
    int colWidth(int col) const;
    void setColWidth(int col, int width);
    void setDefaultRowHeight(int height);

    // The current cell; row counts the fixed row.
    int row() const;
    void setRow(int row);
    int col() const;
    void setCol(int col);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

  private:
    int fixed = 0;
    int flags = 0;
};
