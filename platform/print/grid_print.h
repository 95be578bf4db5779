// Prints a string grid onto the pages of a preview as a table: cell by cell in the grid's column widths
// and row heights, continuing on new pages as needed, the title rows repeated at the top of each page.
// The form may change each cell's look (OnDrawCell) and where the table starts on a new page
// (OnGridNewPage).
#pragma once

#include "platform/print/preview.h"
#include "platform/ui/string_grid.h"

#include <functional>
#include <string>

// A box in pixels of the page by its edges.
struct TRectF {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// How one cell prints: its border, background, font and text, and where the text lies.
struct TGridCellStyle {
    TPen pen;
    TBrush brush;
    TFont font;
    std::string text;
    TAlignment alignment = taLeftJustify;
    bool centredVertically = false;
};

class TGridPrint {
  public:
    explicit TGridPrint(TPreview& preview) : preview(preview) {}

    TStringGrid* grid = nullptr;
    TFont font;
    TFont fixedFont;
    // The border of every cell (white by default: none to be seen).
    TPen cellPen{clWhite, 1, psSolid};
    // The title rows (the grid's fixed rows) start every page the table continues on.
    bool repeatTitleRows = false;
    // Millimetres kept free at the bottom of each page.
    double bottomSpace = 5;

    // Called for every cell before it prints, with the style it will print in.
    std::function<void(int col, int row, TGridCellStyle& cell)> OnDrawCell;
    // When set, paints every cell in place of the printer (which then draws nothing of it): the canvas
    // comes with the cell's font, the box is in pixels of the page.
    std::function<void(int col, int row, TCanvas& canvas, const TRectF& cell)> OnPaintCell;
    // Called when the table continues on a new page, with the top it will start at (pixels).
    std::function<void(double& top)> OnGridNewPage;

    // Prints the grid with its top-left corner at (left, top) pixels of the current page; columns of
    // width 0 are left out. Leaves the preview on the last page printed.
    void print(double left, double top);

  private:
    // Prints one row at y; the height it took.
    double printRow(int row, double left, double y);

    TPreview& preview;
};
