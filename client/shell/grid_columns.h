// The columns of a grid as a table: each column's title, shown in row 0, and its width in pixels.
#pragma once

#include <initializer_list>
#include <span>

class TStringGrid;

struct TGridColumn {
    const char* title;
    int width;
};

// Gives the grid's first columns, one for each of the table, their titles in row 0 and their widths; the
// grid keeps its count of columns.
void setGridColumns(TStringGrid& grid, std::span<const TGridColumn> columns);
inline void setGridColumns(TStringGrid& grid, std::initializer_list<TGridColumn> columns)
{
    setGridColumns(grid, std::span<const TGridColumn>(columns.begin(), columns.size()));
}
