/*
 * Gives list windows a common look for their grid cells. The row decides the colours, the cell is
 * filled, and the text goes on top, so the fill has to come first.
 */
#include "client/shell/list_cell.h"

void stretchWidestColumn(TStringGrid& grid)
{
    int widest = 0;
    // Only a strictly wider column replaces the one found, so widths 60, 200, 200 choose column 1,
    // the left of the two.
    for (int col = 1; col < grid.colCount(); ++col)
        if (grid.colWidth(col) > grid.colWidth(widest))
            widest = col;
    grid.setStretchCol(widest);
}

void drawListCell(const TStringGrid& grid, TCanvas& canvas, int col, int row, const TRect& rect,
                  int firstRightColumn)
{
    canvas.font.color = clBlack;
    if (row == 0) {
        canvas.brush.color = grid.fixedColor();
    } else if (grid.rowSelected(row)) {
        canvas.brush.color = clHighlight;
        canvas.font.color = clWhite;
    } else {
        canvas.brush.color = clWindow;
    }
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    double y = rect.top + (rect.height() - canvas.textHeight(text)) / 2;
    if (col >= firstRightColumn)
        canvas.textOut(rect.right - 5 - canvas.textWidth(text), y, text);
    else
        canvas.textOut(rect.left + 1, y, text);
}
