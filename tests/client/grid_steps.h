// What the tests of the document windows do with grids and fields: find a row, read a column, type into a
// cell or a field and press Enter, select a list row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/toolkit.h"

namespace gridsteps {

// The grid row whose column holds the text, -1 when none does.
int rowWith(const TStringGrid& grid, int col, const std::string& text);
// The texts of a column from row 1.
std::vector<std::string> column(const TStringGrid& grid, int col);
// Types the text into the cell of a grid and presses Enter there (the form's key handler of the grid).
void enterCell(TStringGrid& grid, int col, int row, const std::string& text,
               const std::function<void(int& key)>& keyDown);
// Types the text into a field and presses Enter.
void enter(TEdit& field, const std::string& text);
// Selects the list row alone.
void selectRow(TStringGrid& grid, int row);

}  // namespace gridsteps
