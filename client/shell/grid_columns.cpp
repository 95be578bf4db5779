/*
 * Writes each title and width from column 0 on, in the order of the table.
 */
#include "client/shell/grid_columns.h"

#include "platform/ui/toolkit.h"

void setGridColumns(TStringGrid& grid, std::span<const TGridColumn> columns)
{
    int col = 0;
    for (const TGridColumn& column : columns) {
        grid.setCell(col, 0, column.title);
        grid.setColWidth(col, column.width);
        ++col;
    }
}
