/*
 * Records drawing calls as lists of page operations and replays them for the screen and for
 * printing. Callers draw through canvas(), whose PageCanvas appends each call to the current page
 * and calls changed(), which queues one refresh on the event loop. That refresh makes the preview
 * widget ask for its pages, and the answer goes through setUpPrinter and render, the path print()
 * also takes into a PDF file. At least one page exists from the constructor's clear() on; current
 * is an index from 0, while callers count pages from 1.
 */
#include "platform/print/preview.h"

#include "platform/printers.h"
#include "platform/ui/ui_text.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <stdexcept>

namespace {

// Pages print their Chinese in a Ming face that has no Kangxi radicals: a face that draws an ideograph
// with the glyph of a radical makes the text of a PDF read the radical in its place. The forms' Ming faces
// become that face; any other face takes it for the characters it lacks.
QFont printedFont(const TFont& font) {
    static const QString ming = QStringLiteral("AR PL UMing TW");
    // Looked up once, at the first call, so a face installed while the program runs is not noticed
    // until its next start.
    static const bool mingInstalled = QFontDatabase::hasFamily(ming);
    QFont qt = toQFont(font);
    if (mingInstalled) {
        if (font.name == "新細明體" || font.name == "細明體") {
            qt.setFamilies({ming});
        } else {
            qt.setFamilies({qt.family(), ming});
        }
    }
    return qt;
}

}  // namespace

// Records what is drawn into the preview's current page.
class TPreview::PageCanvas : public TCanvas {
  public:
    explicit PageCanvas(TPreview& preview) : preview(preview) {}

    void textOut(double x, double y, std::string_view text) override {
        // A text has no box, so its corner is given twice. The text may be filled in after add()
        // has asked for a refresh, because the refresh runs later from the event loop.
        TPageOperation& op = add(TPageOperation::text, x, y, x, y);
        op.textValue = text;
    }
    double textWidth(std::string_view text) override {
        // Measures with the same printedFont that paintPage draws with; another face here would
        // make a caller's layout miss the drawn text.
        return QFontMetricsF(printedFont(font)).horizontalAdvance(toQString(text));
    }
    double textHeight(std::string_view) override { return QFontMetricsF(printedFont(font)).height(); }
    void line(double x1, double y1, double x2, double y2) override { add(TPageOperation::line, x1, y1, x2, y2); }
    void rectangle(double left, double top, double right, double bottom) override {
        add(TPageOperation::rectangle, left, top, right, bottom);
    }
    void roundRect(double left, double top, double right, double bottom, double cornerWidth,
                   double cornerHeight) override {
        TPageOperation& op = add(TPageOperation::roundRect, left, top, right, bottom);
        op.cornerWidth = cornerWidth;
        op.cornerHeight = cornerHeight;
    }
    void ellipse(double left, double top, double right, double bottom) override {
        add(TPageOperation::ellipse, left, top, right, bottom);
    }
    void fillRect(double left, double top, double right, double bottom) override {
        add(TPageOperation::fillRect, left, top, right, bottom);
    }
    void drawPicture(double left, double top, double right, double bottom, const TPicture& picture) override {
        TPageOperation& op = add(TPageOperation::picture, left, top, right, bottom);
        // The operation keeps a TPicture of its own, since the page is painted after the caller's
        // picture may be gone. Copies of the operation share it.
        op.image = std::make_shared<const TPicture>(picture);
    }

  private:
    // Stores the canvas's font, pen and brush as they are now, so changing them later leaves
    // recorded operations alone. The returned reference holds only until the next operation is
    // added, as push_back may move the list. The index is not checked here: clear, newPage and
    // setCurrentPage keep current within pages.
    TPageOperation& add(TPageOperation::Kind kind, double x1, double y1, double x2, double y2) {
        TPage& page = preview.pages[preview.current];
        page.push_back(TPageOperation{kind, x1, y1, x2, y2, 0, 0, {}, font, pen, brush, nullptr});
        preview.changed();
        return page.back();
    }

    TPreview& preview;
};

TPreview::TPreview(TWinControl& parent)
    : TWinControl(new QPrintPreviewWidget(parent.widget()), &parent, false), pageCanvas(std::make_unique<PageCanvas>(*this)) {
    QPrintPreviewWidget* widget = view();
    widget->setViewMode(QPrintPreviewWidget::SinglePageView);
    widget->setZoomMode(QPrintPreviewWidget::CustomZoom);
    QObject::connect(widget, &QPrintPreviewWidget::paintRequested, [this](QPrinter* printer) {
        setUpPrinter(*printer);
        render(*printer, 1, pageCount());
    });
    clear();
    setZoom(100);
}

// Defined here, where PageCanvas is a complete type, because the unique_ptr to it cannot be
// destroyed from the header's forward declaration.
TPreview::~TPreview() = default;

// The cast holds because the constructor gives the base class a QPrintPreviewWidget.
QPrintPreviewWidget* TPreview::view() const { return static_cast<QPrintPreviewWidget*>(widget()); }

void TPreview::setPaperSize(TPaperSize size) {
    paper = size;
    changed();
}

void TPreview::setCustomPaper(double heightMm, double widthMm) {
    // Written as a negated comparison so that NaN is refused too. The check comes before any field
    // is set, so a refused size leaves the old paper in place. Note the order of the parameters:
    // height first.
    if (!(heightMm > 0) || !(widthMm > 0)) {
        throw std::invalid_argument("紙張大小必須大過0.");
    }
    paper = paperCustom;
    customHeightMm = heightMm;
    customWidthMm = widthMm;
    changed();
}

void TPreview::setOrientation(TPrinterOrientation orientation) {
    turn = orientation;
    changed();
}

double TPreview::pageWidthMm() const {
    // The custom size is the starting value that paperDimensions receives by reference. Both sizes
    // are upright, and a landscape page swaps them: A4 of 210 x 297 mm is then 297 mm wide.
    double width = customWidthMm, height = customHeightMm;
    paperDimensions(paper, width, height);
    return turn == poLandscape ? height : width;
}

double TPreview::pageHeightMm() const {
    double width = customWidthMm, height = customHeightMm;
    paperDimensions(paper, width, height);
    return turn == poLandscape ? width : height;
}

void TPreview::clear() {
    pages.assign(1, TPage());
    current = 0;
    changed();
}

void TPreview::setCurrentPage(int page) {
    // A page outside the range becomes the nearest one: with 3 pages, 7 gives page 3, index 2. The
    // clamp needs pageCount() to be at least 1.
    current = size_t(std::clamp(page, 1, pageCount()) - 1);
    view()->setCurrentPage(currentPage());
}

void TPreview::newPage() {
    pages.emplace_back();
    current = pages.size() - 1;
    changed();
}

TCanvas& TPreview::canvas() { return *pageCanvas; }

void TPreview::beginUpdate() { updating++; }

void TPreview::endUpdate() {
    // Pairs may nest, and only the outermost endUpdate asks for a refresh. An endUpdate without
    // its beginUpdate is ignored, so the count cannot fall below zero.
    if (updating > 0 && --updating == 0) {
        changed();
    }
}

void TPreview::setZoom(int percent) {
    // Keeps the zoom factor above zero: 150 gives 1.5, while 0 and negative values give 0.01.
    zoomPercent = std::max(percent, 1);
    view()->setZoomFactor(zoomPercent / 100.0);
}

// The pages on screen are made again once the changes of the moment are done.
void TPreview::changed() {
    // Many changes in a row lead to one refresh: the first queues it and the rest find
    // refreshQueued set. Inside beginUpdate nothing is queued, and endUpdate calls here again.
    if (updating > 0 || refreshQueued) {
        return;
    }
    refreshQueued = true;
    // The widget is the context of the queued call, so Qt drops the call if the widget is
    // destroyed first.
    QMetaObject::invokeMethod(view(), [this] { showNow(); }, Qt::QueuedConnection);
}

void TPreview::showNow() {
    // Cleared before the pages are made, so that a change from here on can queue the next refresh.
    // The current page is set last, once the new pages exist.
    refreshQueued = false;
    view()->updatePreview();
    view()->setCurrentPage(currentPage());
}

void TPreview::setUpPrinter(QPrinter& printer) const {
    double width = customWidthMm, height = customHeightMm;
    paperDimensions(paper, width, height);
    printer.setFullPage(true);
    // The size goes in upright and the orientation alone turns it; swapping width and height as
    // well would turn the page twice. With zero margins the origin is the paper's corner, from
    // which the operations are measured.
    printer.setPageLayout(QPageLayout(qtPageSize(paper, width, height),
                                      turn == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

void TPreview::print(int fromPage, int toPage) {
    // With 5 pages, print(0, 9) prints pages 1 to 5, and print(6, 9) becomes 6 to 5 and returns
    // without a job.
    fromPage = std::max(fromPage, 1);
    toPage = std::min(toPage, pageCount());
    if (fromPage > toPage) {
        return;
    }
    // The pages become a PDF file, which the scheduler takes as one job for the printer: so a job that the
    // printer refuses is known here, and a name that is not a printer is not printed elsewhere.
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/sudora-print-XXXXXX.pdf"));
    // Opening creates the file and settles its unique name, which the printer then writes to. The
    // file is removed when spool goes out of scope, so printFile has to be called before this
    // method returns.
    if (pdfFileName.empty() && !spool.open()) {
        throw std::runtime_error("印表機無法列印.");
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFileName.empty() ? spool.fileName() : toQString(pdfFileName));
    // Untitled pages take the title of the window that holds them.
    const std::string job = title.empty() ? fromQString(widget()->window()->windowTitle()) : title;
    // The page layout must be in place before render starts painting, since the first page begins
    // with the painter.
    setUpPrinter(printer);
    printer.setDocName(toQString(job));
    render(printer, fromPage, toPage);
    // The medium is named by its upright size and the turn is passed apart, as TPrintSheet
    // expects.
    const TPrintSheet sheet{mediaName(paper, customWidthMm, customHeightMm), turn == poLandscape};
    if (pdfFileName.empty() && !printFile(printerName, fromQString(spool.fileName()), job, sheet)) {
        throw std::runtime_error("印表機無法列印.");
    }
}

void TPreview::render(QPrinter& printer, int fromPage, int toPage) const {
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw std::runtime_error("印表機無法列印.");
    }
    // Operations are in pixels of 1/96 inch; the printer's resolution is finer.
    double scaleX = printer.logicalDpiX() / 96.0;
    // At 1200 dots per inch the scale is 1200 / 96 = 12.5, so an x of 96 lands on dot 1200, one
    // inch from the edge.
    double scaleY = printer.logicalDpiY() / 96.0;
    for (int number = fromPage; number <= toPage; number++) {
        // Beginning the painter has already started the first page; a newPage before it would put
        // out a blank sheet.
        if (number > fromPage) {
            printer.newPage();
        }
        // scale() multiplies the current transformation, so without save and restore the second
        // page would be scaled twice.
        painter.save();
        painter.scale(scaleX, scaleY);
        paintPage(painter, page(number));
        painter.restore();
    }
    painter.end();
}

void TPreview::paintPage(QPainter& painter, const TPage& operations) const {
    TPainterCanvas canvas(painter);
    for (const TPageOperation& op : operations) {
        canvas.font = op.font;
        canvas.pen = op.pen;
        canvas.brush = op.brush;
        switch (op.kind) {
            case TPageOperation::text: {
                // Text is drawn by the painter directly, so that it gets printedFont's faces
                // rather than the canvas's own choice of font.
                QFont font = printedFont(op.font);
                painter.setFont(font);
                painter.setPen(toQColor(op.font.color));
                // drawText takes the baseline while y1 is the top of the text, so the ascent is
                // added: a top of 100 with an ascent of 12 draws at 112.
                painter.drawText(QPointF(op.x1, op.y1 + QFontMetricsF(font).ascent()), toQString(op.textValue));
                break;
            }
            case TPageOperation::line: canvas.line(op.x1, op.y1, op.x2, op.y2); break;
            case TPageOperation::rectangle: canvas.rectangle(op.x1, op.y1, op.x2, op.y2); break;
            case TPageOperation::roundRect:
                canvas.roundRect(op.x1, op.y1, op.x2, op.y2, op.cornerWidth, op.cornerHeight);
                break;
            case TPageOperation::ellipse: canvas.ellipse(op.x1, op.y1, op.x2, op.y2); break;
            case TPageOperation::fillRect: canvas.fillRect(op.x1, op.y1, op.x2, op.y2); break;
            case TPageOperation::picture:
                // An operation has no image unless drawPicture gave it one; without one nothing is
                // drawn.
                if (op.image) {
                    canvas.drawPicture(op.x1, op.y1, op.x2, op.y2, *op.image);
                }
                break;
        }
    }
}
