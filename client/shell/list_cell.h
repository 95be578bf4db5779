// How the list windows draw a cell of their grid: black text, the title row on the fixed colour, the
// selected data rows highlighted with white text; the amount columns right-aligned.
#pragma once

#include "platform/ui/toolkit.h"

// Columns from firstRightColumn on stand 5 pixels from the cell's right edge, the others 1 pixel from its
// left edge; the text is centred vertically.
void drawListCell(const TStringGrid& grid, TCanvas& canvas, int col, int row, const TRect& rect,
                  int firstRightColumn);
// The widest column of a list also takes the room the columns leave when its window is larger than they
// are.
void stretchWidestColumn(TStringGrid& grid);
