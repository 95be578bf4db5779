#include "platform/ui/grid_geometry.h"

#include <algorithm>
#include <optional>

int TGridGeometry::shownWidth(int col) const
{
    if (col != g.stretchColumn)
        return g.widths[col];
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
    for (int r = std::max(g.firstRow, g.fixed); r <= g.lastScrollingRow() && y < bottom; ++r) {
        rows.emplace_back(r, y);
        y += pitchHeight(r);
    }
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
    return QRect(*x, *y, shownWidth(col), g.heights[row]);
}

void TGridGeometry::cellAt(QPoint at, int& col, int& row) const
{
    col = row = -1;
    for (auto [r, top] : shownRows())
        if (at.y() >= top && at.y() < top + pitchHeight(r))
            row = r;
    for (auto [c, left] : shownCols())
        if (at.x() >= left && at.x() < left + pitchWidth(c))
            col = c;
    if (col < 0 || row < 0)
        col = row = -1;
}

int TGridGeometry::lastTopRow() const
{
    int room = scrollingHeight();
    int top = g.lastScrollingRow();
    int used = 0;
    while (top >= g.fixed && used + pitchHeight(top) <= room)
        used += pitchHeight(top--);
    return std::max(std::min(top + 1, g.lastScrollingRow()), g.fixed);
}

int TGridGeometry::lastLeftCol() const
{
    int room = scrollingWidth();
    int left = g.columns - 1;
    int used = 0;
    while (left >= g.fixedColumns && used + pitchWidth(left) <= room)
        used += pitchWidth(left--);
    return std::max(std::min(left + 1, g.columns - 1), g.fixedColumns);
}

int TGridGeometry::topRowShowing(int row, int top) const
{
    int room = scrollingHeight();
    int used = 0;
    for (int r = top; r <= row; ++r)
        used += pitchHeight(r);
    while (used > room && top < row)
        used -= pitchHeight(top++);
    return top;
}

int TGridGeometry::leftColShowing(int col, int left) const
{
    int room = scrollingWidth();
    int used = 0;
    for (int c = left; c <= col; ++c)
        used += pitchWidth(c);
    while (used > room && left < col)
        used -= pitchWidth(left++);
    return left;
}

int TGridGeometry::rowsInSight() const
{
    int room = scrollingHeight();
    int count = 0;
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
