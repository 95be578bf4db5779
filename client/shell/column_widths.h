// The column widths a user gave a grid, kept in this counter's database by the grid's type number, so that
// the grid opens with them again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/print/paper.h"

class TStringGrid;

// Gives the grid's columns the widths kept for the type (columns the grid does not have are skipped);
// nothing when none are kept or the counter's database is not open. True when widths were kept.
bool readColumnWidths(TStringGrid& grid, int8_t type);
// The width kept for each of the grid's columns for the type, -1 where none is kept.
std::vector<int> keptColumnWidths(const TStringGrid& grid, int8_t type);
// Keeps the grid's present widths for the type, one row per column, in place of those kept before.
void keepColumnWidths(const TStringGrid& grid, int8_t type);

// The pages a print of the grid goes on: landscape when its columns together are wider than 701 pixels.
TPrinterOrientation printOrientation(const TStringGrid& grid);
