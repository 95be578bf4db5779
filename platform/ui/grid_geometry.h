// Where a grid's cells lie in the area that shows them. Each cell is followed by its grid line; the
// scrolling rows lie between the fixed rows and the footers, the scrolling columns right of the fixed
// columns, and the stretch column takes what the columns leave of the area's width. A geometry reads the
// grid as it is, for an area of the size given.
#pragma once

#include "platform/ui/string_grid.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

class TGridGeometry {
  public:
    TGridGeometry(const TStringGrid& grid, QSize area) : g(grid), area(area) {}

    // A column's width on the screen, and with its grid line.
    int shownWidth(int col) const;
    int pitchWidth(int col) const { return shownWidth(col) + g.lineWidth; }
    int pitchHeight(int row) const { return g.heights[row] + g.lineWidth; }

    int fixedHeight() const;
    int footerHeight() const;
    int fixedWidth() const;
    // The room of the scrolling rows and columns.
    int scrollingBottom() const { return area.height() - footerHeight(); }
    int scrollingHeight() const { return scrollingBottom() - fixedHeight(); }
    int scrollingWidth() const { return area.width() - fixedWidth(); }

    // The rows in sight with their tops, and the columns with their lefts, in the order they are shown.
    std::vector<std::pair<int, int>> shownRows() const;
    std::vector<std::pair<int, int>> shownCols() const;

    // The cell's box; null when it is out of sight.
    QRect rectOf(int col, int row) const;
    // The cell at a point; col and row -1 where there is none.
    void cellAt(QPoint at, int& col, int& row) const;

    // The first scrolling row from which the last rows fill the area, and the column likewise.
    int lastTopRow() const;
    int lastLeftCol() const;
    // The top row, moved down from top as far as needed for the row to show whole below it.
    int topRowShowing(int row, int top) const;
    int leftColShowing(int col, int left) const;
    // Scrolling rows that fit whole from the top row on.
    int rowsInSight() const;

    // Every cell fits in the room.
    bool fitsIn(QSize room) const;

  private:
    const TStringGrid& g;
    QSize area;
};
