// String grids used as rows of big touch buttons, one cell per button. A button's text is drawn in two
// lines: its first two characters at the top, the next two below the middle.
#pragma once

#include <string>
#include <utility>

#include "platform/ui/toolkit.h"

// Cells of the size, no fixed rows or columns, the font of "新細明體" at the height.
void setUpTouchGrid(TStringGrid& grid, int cols, int rows, int cellWidth, int cellHeight, int fontHeight);
// Puts the texts into the cells row by row.
void setTouchCells(TStringGrid& grid, std::initializer_list<const char*> texts);

// The two lines of a button's text: the characters of its first four bytes, then those of the next four;
// a character is never cut ("T恤乾洗" gives "T恤" and "乾洗").
std::pair<std::string, std::string> twoLineCaption(const std::string& text);
// The cell's text in two lines, in the canvas's font and colour.
void drawTwoLineText(TCanvas& canvas, const TRect& rect, const std::string& text);
// A button of a choice: the chosen one filled with the highlight colour and its text white, the others
// on the grid's background in black.
void drawChoiceCell(const TStringGrid& grid, TCanvas& canvas, const TRect& rect, const std::string& text, bool chosen);
