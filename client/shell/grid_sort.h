// Sorting the rows of a string grid in place by one column, below its title row: the purchase form's line
// grid and the lists that sort on their own. Row 0 stays where it is; every later row moves whole, all its
// columns with it. For each row from the first data row on and each row below it, the two are exchanged
// when the upper one's key lies after the lower one's: two rows of equal keys are never exchanged.
#pragma once

class TStringGrid;

// By the number that textToFloat reads from the cell (thousands separators dropped, an empty cell 0; a
// text that is no number counts as 0).
void sortGridByNumber(TStringGrid& grid, int col, bool ascending = true);
// By the cell's Big5 bytes, byte for byte (case-sensitive).
void sortGridByText(TStringGrid& grid, int col, bool ascending = true);
