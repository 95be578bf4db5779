// One canvas for the screen and the printed page: the drawing code of a grid cell, a shape or a printed
// layout is written once against it. Positions are in the units of the surface drawn on (pixels on the
// screen); texts are Big5. The font, pen and brush are the canvas's current ones, set by the caller.
#pragma once

#include "platform/ui/graphics.h"
#include "platform/ui/picture.h"

#include <string_view>

class QPainter;

class TCanvas {
  public:
    virtual ~TCanvas() = default;

    TFont font;
    TPen pen;
    TBrush brush;

    // The text in the font and its colour, its top-left corner at (x, y); the background stays.
    virtual void textOut(double x, double y, std::string_view text) = 0;
    virtual double textWidth(std::string_view text) = 0;
    // The height of a line of text in the font.
    virtual double textHeight(std::string_view text) = 0;

    // A line in the pen from (x1, y1) to (x2, y2).
    virtual void line(double x1, double y1, double x2, double y2) = 0;
    // Figures in the box (left, top) to (right, bottom): outlined with the pen, filled with the brush.
    virtual void rectangle(double left, double top, double right, double bottom) = 0;
    virtual void roundRect(double left, double top, double right, double bottom, double cornerWidth,
                           double cornerHeight) = 0;
    virtual void ellipse(double left, double top, double right, double bottom) = 0;
    // The box filled with the brush, no outline.
    virtual void fillRect(double left, double top, double right, double bottom) = 0;
    // The picture scaled into the box.
    virtual void drawPicture(double left, double top, double right, double bottom, const TPicture& picture) = 0;

    void rectangle(const TRect& r) { rectangle(r.left, r.top, r.right, r.bottom); }
    void fillRect(const TRect& r) { fillRect(r.left, r.top, r.right, r.bottom); }
};

// A canvas over a Qt painter: a widget, an image, a printer or a PDF page.
class TPainterCanvas : public TCanvas {
  public:
    explicit TPainterCanvas(QPainter& painter) : painter(painter) {}
    using TCanvas::fillRect;
    using TCanvas::rectangle;

    void textOut(double x, double y, std::string_view text) override;
    double textWidth(std::string_view text) override;
    double textHeight(std::string_view text) override;
    void line(double x1, double y1, double x2, double y2) override;
    void rectangle(double left, double top, double right, double bottom) override;
    void roundRect(double left, double top, double right, double bottom, double cornerWidth,
                   double cornerHeight) override;
    void ellipse(double left, double top, double right, double bottom) override;
    void fillRect(double left, double top, double right, double bottom) override;
    void drawPicture(double left, double top, double right, double bottom, const TPicture& picture) override;

  private:
    void usePenAndBrush();
    void useFont();
    QPainter& painter;
};
