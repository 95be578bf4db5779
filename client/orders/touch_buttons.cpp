/*
 * Turns string grids into rows of touch buttons and paints their captions. A form first sizes a
 * grid with setUpTouchGrid, then fills it with setTouchCells, which relies on the column count set
 * before, and paints with drawChoiceCell. Captions are Big5 text split by bytes, at most four to a
 * line, without cutting a two-byte character.
 */
#include "client/orders/touch_buttons.h"

#include "platform/big5.h"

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
        // With 4 columns, index 5 goes to column 1 of row 1.
        grid.setCell(index % grid.colCount(), index / grid.colCount(), text);
        ++index;
    }
}

namespace {

// The whole characters that start at pos and fit in the bytes.
std::string wholeCharacters(const std::string& text, size_t pos, size_t bytes)
{
    size_t end = pos;
    // A character is taken when its last byte still fits: in "T恤乾洗", T and 恤 use 3 bytes and 乾
    // would end at 5, so the first line stops at 3.
    while (end < text.size() && end + big5CharLength(text, end) <= pos + bytes)
        end += big5CharLength(text, end);
    return text.substr(pos, end - pos);
}

}  // namespace

std::pair<std::string, std::string> twoLineCaption(const std::string& text)
{
    // Two Chinese characters are four bytes.
    std::string first = wholeCharacters(text, 0, 4);
    return {first, wholeCharacters(text, first.size(), 4)};
}

void drawTwoLineText(TCanvas& canvas, const TRect& rect, const std::string& text)
{
    auto [first, second] = twoLineCaption(text);
    canvas.textOut(rect.left + 1, rect.top + 3, first);
    if (!second.empty())
        canvas.textOut(rect.left + 1, rect.top + rect.height() / 2 + 3, second);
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
