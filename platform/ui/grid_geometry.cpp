/*
 * Works out pixel positions from the grid's widths, heights, line width and first scrolling row
 * and column. Sums run over pitches, a cell plus its line. shownRows and shownCols lay out what is
 * in sight, and rectOf and cellAt search those same lists, so drawing and mouse hits agree. Two
 * templates find scroll positions for rows and columns alike. Nothing is cached, so a change in
 * the grid counts from the next call on.
 */
#include "platform/ui/grid_geometry.h"

#include <algorithm>
#include <optional>

int TGridGeometry::shownWidth(int col) const
{
    if (col != g.stretchColumn)
        return g.widths[col];
    // The column's own width is in the sum, so only the spare room is added to it. Widths 50 and
    // 50 with lines of 1 use 102 of 200; the stretch column shows 148, and the pitches 51 and 149
    // fill the area.
    int used = 0;
    for (int c = 0; c < g.columns; ++c)
        used += g.widths[c] + g.lineWidth;
    return g.widths[col] + std::max(area.width() - used, 0);
}

int TGridGeometry::fixedHeight() const
{
    int h = 0;
    for (int r = 0; r < g.fixed; ++r)
        h += pitchHeight(r);
    return h;
}

int TGridGeometry::footerHeight() const
{
    int h = 0;
    for (int r = g.lastScrollingRow() + 1; r < g.rowCount(); ++r)
        h += pitchHeight(r);
    return h;
}

int TGridGeometry::fixedWidth() const
{
    int w = 0;
    for (int c = 0; c < g.fixedColumns; ++c)
        w += pitchWidth(c);
    return w;
}

std::vector<std::pair<int, int>> TGridGeometry::shownRows() const
{
    std::vector<std::pair<int, int>> rows;
    int y = 0;
    for (int r = 0; r < g.fixed; ++r) {
        rows.emplace_back(r, y);
        y += pitchHeight(r);
    }
    int bottom = scrollingBottom();
    // The last row listed may be cut off by the footers, as only its top has to lie above bottom.
    for (int r = std::max(g.firstRow, g.fixed); r <= g.lastScrollingRow() && y < bottom; ++r) {
        rows.emplace_back(r, y);
        y += pitchHeight(r);
    }
    // Footers stand at the foot of the area even when the scrolling rows end higher up.
    y = bottom;
    for (int r = g.lastScrollingRow() + 1; r < g.rowCount(); ++r) {
        rows.emplace_back(r, y);
        y += pitchHeight(r);
    }
    return rows;
}

std::vector<std::pair<int, int>> TGridGeometry::shownCols() const
{
    std::vector<std::pair<int, int>> cols;
    int x = 0;
    for (int c = 0; c < g.fixedColumns; ++c) {
        cols.emplace_back(c, x);
        x += pitchWidth(c);
    }
    for (int c = std::max(g.firstCol, g.fixedColumns), right = area.width(); c < g.columns && x < right; ++c) {
        cols.emplace_back(c, x);
        x += pitchWidth(c);
    }
    return cols;
}

QRect TGridGeometry::rectOf(int col, int row) const
{
    std::optional<int> x, y;
    for (auto [c, left] : shownCols())
        if (c == col)
            x = left;
    for (auto [r, top] : shownRows())
        if (r == row)
            y = top;
    if (!x || !y)
        return {};
    // The box leaves out the grid line and is not clipped: a row partly under the footers still
    // gives its full height.
    return QRect(*x, *y, shownWidth(col), g.heights[row]);
}

void TGridGeometry::cellAt(QPoint at, int& col, int& row) const
{
    col = row = -1;
    // The search runs on after a hit, so where a scrolling row reaches under a footer, the footer,
    // listed later, wins. A point on a grid line belongs to the cell before it.
    for (auto [r, top] : shownRows())
        if (at.y() >= top && at.y() < top + pitchHeight(r))
            row = r;
    for (auto [c, left] : shownCols())
        if (at.x() >= left && at.x() < left + pitchWidth(c))
            col = c;
    if (col < 0 || row < 0)
        col = row = -1;
}

namespace {

// Rows and columns alike, as a run of items from first to last, each with its pitch.

// The first item from which the last items fill the room.
template <class Pitch>
int lastStart(int first, int last, int room, Pitch pitch)
{
    // Counts back from the end: with pitches of 20, room 50 and last 9, rows 9 and 8 fit and the
    // result is 8. A last item larger than the room is still returned, and an empty run gives
    // first.
    int start = last;
    int used = 0;
    while (start >= first && used + pitch(start) <= room)
        used += pitch(start--);
    return std::max(std::min(start + 1, last), first);
}

// The start, moved on as far as needed for the item to show whole in the room after it.
template <class Pitch>
int startShowing(int item, int start, int room, Pitch pitch)
{
    // With pitches of 20, room 50, start 1 and item 4, the 80 needed shrink to 40 once 1 and 2 are
    // dropped, giving 3. An item before start leaves start as it is.
    int used = 0;
    for (int i = start; i <= item; ++i)
        used += pitch(i);
    while (used > room && start < item)
        used -= pitch(start++);
    return start;
}

}  // namespace

int TGridGeometry::lastTopRow() const
{
    return lastStart(g.fixed, g.lastScrollingRow(), scrollingHeight(), [this](int r) { return pitchHeight(r); });
}

int TGridGeometry::lastLeftCol() const
{
    return lastStart(g.fixedColumns, g.columns - 1, scrollingWidth(), [this](int c) { return pitchWidth(c); });
}

int TGridGeometry::topRowShowing(int row, int top) const
{
    return startShowing(row, top, scrollingHeight(), [this](int r) { return pitchHeight(r); });
}

int TGridGeometry::leftColShowing(int col, int left) const
{
    return startShowing(col, left, scrollingWidth(), [this](int c) { return pitchWidth(c); });
}

int TGridGeometry::rowsInSight() const
{
    int room = scrollingHeight();
    int count = 0;
    // Counts whole rows only: with pitches of 20 and room 50 this gives 2, while shownRows lists a
    // third, cut off.
    for (int r = std::max(g.firstRow, g.fixed); r <= g.lastScrollingRow() && room >= pitchHeight(r); ++r) {
        room -= pitchHeight(r);
        ++count;
    }
    return count;
}

bool TGridGeometry::fitsIn(QSize room) const
{
    int w = 0, h = 0;
    for (int c = 0; c < g.columns; ++c)
        w += pitchWidth(c);
    for (int r = 0; r < g.rowCount(); ++r)
        h += pitchHeight(r);
    return w <= room.width() && h <= room.height();
}
