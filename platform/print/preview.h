// A preview of printed pages. Each page is a list of drawing operations in pixels of 1/96 inch from its
// top-left corner, recorded through the preview's canvas; the pages are shown on screen at a zoom, and
// printed, a range of them, on a printer of the system or into a PDF file.
#pragma once

#include "platform/print/paper.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;
class QPrintPreviewWidget;

// One drawing operation of a page, with the font, pen and brush it was drawn in.
struct TPageOperation {
    enum Kind { text, line, rectangle, roundRect, ellipse, fillRect, picture };
    Kind kind = text;
    // A text's top-left corner is (x1, y1); a line runs from (x1, y1) to (x2, y2); figures and pictures
    // fill the box (x1, y1) to (x2, y2).
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double cornerWidth = 0, cornerHeight = 0;
    std::string textValue;  // Big5
    TFont font;
    TPen pen;
    TBrush brush;
    std::shared_ptr<const TPicture> image;
};

using TPage = std::vector<TPageOperation>;

class TPreview : public TWinControl {
  public:
    explicit TPreview(TWinControl& parent);
    ~TPreview() override;

    // The paper; a standard one has its own size, a custom one the size given in millimetres upright.
    TPaperSize paperSize() const { return paper; }
    void setPaperSize(TPaperSize paper);
    void setCustomPaper(double heightMm, double widthMm);
    TPrinterOrientation orientation() const { return turn; }
    void setOrientation(TPrinterOrientation orientation);
    // The page as it lies, in millimetres and in pixels.
    double pageWidthMm() const;
    double pageHeightMm() const;
    double pageWidth() const { return millimetresToPixels(pageWidthMm()); }
    double pageHeight() const { return millimetresToPixels(pageHeightMm()); }

    // Removes every page and starts again with one empty page.
    void clear();
    int pageCount() const { return int(pages.size()); }
    // The page that is shown and drawn on, from 1.
    int currentPage() const { return current + 1; }
    void setCurrentPage(int page);
    // Adds a page after the last and makes it the current one.
    void newPage();
    // Draws on the current page.
    TCanvas& canvas();
    const TPage& page(int number) const { return pages.at(size_t(number - 1)); }

    // Changes between beginUpdate and endUpdate are shown once, at the end.
    void beginUpdate();
    void endUpdate();

    // Per cent of the real size.
    int zoom() const { return zoomPercent; }
    void setZoom(int percent);
    int zoomStep() const { return 10; }

    // The printer pages go to, by its name; empty: the system's default printer.
    std::string printerName;
    // What the pages are (an order's number, a report's name): the title of their print job; empty, the
    // caption of the window holding the preview.
    std::string title;
    // When set, printing writes the pages into this PDF file in place of a printer.
    std::string pdfFileName;
    // Prints the pages from .. to (from 1, within the pages there are) as one job. A job that the
    // printer does not take, or no printer at all, throws std::runtime_error "the printer cannot print".
    void print(int fromPage, int toPage);

  private:
    class PageCanvas;
    void changed();
    void showNow();
    void setUpPrinter(QPrinter& printer) const;
    void render(QPrinter& printer, int fromPage, int toPage) const;
    void paintPage(QPainter& painter, const TPage& page) const;

    QPrintPreviewWidget* view() const;

    TPaperSize paper = paperA4;
    double customWidthMm = 210, customHeightMm = 297;
    TPrinterOrientation turn = poPortrait;
    std::vector<TPage> pages;
    size_t current = 0;
    int zoomPercent = 100;
    int updating = 0;
    bool refreshQueued = false;
    std::unique_ptr<PageCanvas> pageCanvas;
};
