/*
 * Drives a form's grid and fields from a test by setting their state and calling the key handlers
 * directly; rows are searched and read from 1, below the titles.
 */
#include "tests/client/grid_steps.h"

namespace gridsteps {

int rowWith(const TStringGrid& grid, int col, const std::string& text)
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(col, row) == text)
            return row;
    // Callers test for a row above 0, so a miss fails there.
    return -1;
}

std::vector<std::string> column(const TStringGrid& grid, int col)
{
    std::vector<std::string> cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(col, row));
    return cells;
}

void enterCell(TStringGrid& grid, int col, int row, const std::string& text,
               const std::function<void(int& key)>& keyDown)
{
    grid.setEditorMode(false);
    grid.setCell(col, row, text);
    // The handler finds the new text at the current cell.
    grid.setCol(col);
    grid.setRow(row);
    int key = vkReturn;
    keyDown(key);
}

void enter(TEdit& field, const std::string& text)
{
    field.setText(text);
    char key = '\r';
    field.OnKeyPress(key);
}

void selectRow(TStringGrid& grid, int row)
{
    // Leaves this row as the only one selected.
    grid.clearRowSelect();
    grid.setRow(row);
    grid.setRowSelected(row, true);
}

}  // namespace gridsteps
