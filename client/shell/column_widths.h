// The column widths a user gave a grid, kept in this counter's database by the grid's type number, so that
// the grid opens with them again.
#pragma once

#include <cstdint>

class TStringGrid;

// Gives the grid's columns the widths kept for the type (columns the grid does not have are skipped);
// nothing when none are kept or the counter's database is not open.
void readColumnWidths(TStringGrid& grid, int8_t type);
// Keeps the grid's present widths for the type, one row per column, in place of those kept before.
void keepColumnWidths(const TStringGrid& grid, int8_t type);
