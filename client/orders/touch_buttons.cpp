#include "client/orders/touch_buttons.h"

void setUpTouchGrid(TStringGrid& grid, int cols, int rows, int cellWidth, int cellHeight, int fontHeight)
{
    grid.setColCount(cols);
    grid.setRowCount(rows);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultColWidth(cellWidth);
    grid.setDefaultRowHeight(cellHeight);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine);
    grid.setFontName("新細明體");
    grid.setFontHeight(fontHeight);
}

void setTouchCells(TStringGrid& grid, std::initializer_list<const char*> texts)
{
    int index = 0;
    for (const char* text : texts) {
        grid.setCell(index % grid.colCount(), index / grid.colCount(), text);
        ++index;
    }
}

void drawTwoLineText(TCanvas& canvas, const TRect& rect, const std::string& text)
{
    // Two Big5 characters are four bytes.
    canvas.textOut(rect.left + 1, rect.top + 3, text.substr(0, 4));
    if (text.size() > 4)
        canvas.textOut(rect.left + 1, rect.top + rect.height() / 2 + 3, text.substr(4, 4));
}

void drawChoiceCell(const TStringGrid& grid, TCanvas& canvas, const TRect& rect, const std::string& text,
                    bool chosen)
{
    canvas.brush.color = chosen ? clHighlight : grid.color();
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    canvas.font.color = chosen ? clWhite : clBlack;
    drawTwoLineText(canvas, rect, text);
}
