#include "platform/print/grid_print.h"

#include "platform/big5.h"

#include <algorithm>
#include <string>

namespace {

// Room between a cell's border and its text.
constexpr double cellPadding = 2;

// The text, cut between characters to what the width holds: a cell's text stays within its cell.
std::string fitted(TCanvas& canvas, const std::string& text, double width) {
    if (canvas.textWidth(text) <= width) {
        return text;
    }
    size_t end = 0;
    while (end < text.size()) {
        size_t next = end + std::max<size_t>(big5CharLength(text, end), 1);
        if (canvas.textWidth(std::string_view(text).substr(0, next)) > width) {
            break;
        }
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

void TGridPrint::print(double left, double top) {
    if (grid == nullptr) {
        return;
    }
    double bottom = preview.pageHeight() - millimetresToPixels(bottomSpace);
    int titleRows = std::min(grid->fixedRows(), grid->rowCount());
    double y = top;
    bool rowsOnPage = false;
    for (int row = 0; row < grid->rowCount(); row++) {
        double height = grid->rowHeight(row);
        // A row that does not fit goes to the next page, unless it is the first of its page.
        if (rowsOnPage && y + height > bottom) {
            preview.newPage();
            y = top;
            if (OnGridNewPage) {
                OnGridNewPage(y);
            }
            if (repeatTitleRows && row >= titleRows) {
                for (int title = 0; title < titleRows; title++) {
                    y += printRow(title, left, y);
                }
            }
        }
        y += printRow(row, left, y);
        rowsOnPage = true;
    }
}

double TGridPrint::printRow(int row, double left, double y) {
    TCanvas& canvas = preview.canvas();
    double height = grid->rowHeight(row);
    double x = left;
    for (int col = 0; col < grid->colCount(); col++) {
        double width = grid->colWidth(col);
        if (width <= 0) {
            continue;
        }
        if (OnPaintCell) {
            canvas.font = row < grid->fixedRows() ? fixedFont : font;
            OnPaintCell(col, row, canvas, TRectF{x, y, x + width, y + height});
            x += width;
            continue;
        }
        TGridCellStyle cell;
        cell.pen = cellPen;
        cell.brush = TBrush{clWhite, bsSolid};
        cell.font = row < grid->fixedRows() ? fixedFont : font;
        cell.text = grid->cell(col, row);
        if (OnDrawCell) {
            OnDrawCell(col, row, cell);
        }
        canvas.brush = cell.brush;
        canvas.fillRect(x, y, x + width, y + height);
        canvas.pen = cell.pen;
        canvas.brush = TBrush{clWhite, bsClear};
        canvas.rectangle(x, y, x + width, y + height);
        if (!cell.text.empty()) {
            canvas.font = cell.font;
            // The room beside the text gives way to a text the cell holds: a figure loses no digit that
            // the grid shows on the screen. Only a text wider than its cell is cut.
            double padding = std::clamp((width - canvas.textWidth(cell.text)) / 2, 0.0, cellPadding);
            cell.text = fitted(canvas, cell.text, width - 2 * padding);
            double textX = x + padding;
            if (cell.alignment == taRightJustify) {
                textX = x + width - padding - canvas.textWidth(cell.text);
            } else if (cell.alignment == taCenter) {
                textX = x + (width - canvas.textWidth(cell.text)) / 2;
            }
            double textY = cell.centredVertically ? y + (height - canvas.textHeight(cell.text)) / 2 : y + cellPadding;
            canvas.textOut(textX, textY, cell.text);
        }
        x += width;
    }
    return height;
}
