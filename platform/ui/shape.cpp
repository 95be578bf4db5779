/*
 * Draws figures and pictures by handing Qt's paint event to a callback. Both controls sit on the
 * same kind of widget, which builds a canvas for each paint event and calls back into its control.
 * The setters store a value and request an update, so drawing happens later from what the members
 * hold then. The image box settles its size when something changes, but works out the picture's
 * place afresh at each paint.
 */
#include "platform/ui/shape.h"

#include "platform/ui/click_widgets.h"

#include <QPainter>

#include <algorithm>

namespace {

// A widget that paints itself through a canvas.
class CanvasWidget : public Clickable<QWidget> {
  public:
    CanvasWidget(QWidget* parent, std::function<void(TCanvas&, const TRect&)> paint)
        : Clickable<QWidget>(parent), paintOn(std::move(paint))
    {
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Declared after the painter it draws with, so it is destroyed first; both end with the
        // event, as Qt requires of painting on a widget.
        TPainterCanvas canvas(painter);
        paintOn(canvas, TRect{0, 0, width(), height()});
    }

  private:
    std::function<void(TCanvas&, const TRect&)> paintOn;
};

}  // namespace

TShape::TShape(TWinControl& parent)
    : TControl(new CanvasWidget(parent.widget(), [this](TCanvas& canvas, const TRect& box) { paint(canvas, box); }),
               &parent)
{
    widget()->resize(65, 65);
}

void TShape::setShape(TShapeType shape)
{
    figure = shape;
    widget()->update();
}

void TShape::setPen(const TPen& pen)
{
    outline = pen;
    widget()->update();
}

void TShape::setBrush(const TBrush& brush)
{
    fill = brush;
    widget()->update();
}

void TShape::paint(TCanvas& canvas, const TRect& box) const
{
    canvas.pen = outline;
    canvas.brush = fill;
    double left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    if (figure == stSquare || figure == stRoundSquare || figure == stCircle) {
        // A square figure of the shorter side, in the middle of the box.
        int side = std::min(box.width(), box.height());
        // In a box 60 wide and 40 high the side is 40, so the figure spans 10 to 50 across and the
        // full height.
        left = box.left + (box.width() - side) / 2;
        top = box.top + (box.height() - side) / 2;
        right = left + side;
        bottom = top + side;
    }
    // A quarter of the shorter side, so the rounding follows the control's size: 65 by 40 gives
    // 10.
    double corner = std::min(right - left, bottom - top) / 4;
    switch (figure) {
    case stRoundRect:
    case stRoundSquare:
        canvas.roundRect(left, top, right, bottom, corner, corner);
        break;
    case stEllipse:
    case stCircle:
        canvas.ellipse(left, top, right, bottom);
        break;
    default:
        canvas.rectangle(left, top, right, bottom);
        break;
    }
}

TImage::TImage(TWinControl& parent)
    : TControl(new CanvasWidget(parent.widget(),
                                [this](TCanvas& canvas, const TRect&) {
                                    TRect at = pictureRect();
                                    canvas.drawPicture(at.left, at.top, at.right, at.bottom, image);
                                }),
               &parent)
{
    widget()->resize(105, 105);
    auto* clicks = static_cast<CanvasWidget*>(widget());
    // The widget gets the addresses of the handler members, so a handler assigned after
    // construction is still found.
    clicks->onClick = &OnClick;
    clicks->onDblClick = &OnDblClick;
}

void TImage::setPicture(const TPicture& picture)
{
    image = picture;
    changed();
}

bool TImage::loadFromFile(std::string_view fileName)
{
    bool loaded = image.loadFromFile(fileName);
    changed();
    return loaded;
}

void TImage::clear()
{
    image.clear();
    changed();
}

void TImage::setStretch(bool stretch)
{
    stretched = stretch;
    changed();
}

void TImage::setProportional(bool proportional)
{
    keepsProportions = proportional;
    changed();
}

void TImage::setCenter(bool center)
{
    centred = center;
    changed();
}

void TImage::setAutoSize(bool autoSize)
{
    sizedToPicture = autoSize;
    changed();
}

void TImage::changed()
{
    // An empty picture leaves the box at its present size, so the control does not collapse when
    // the picture is cleared.
    if (sizedToPicture && !image.empty())
        setBounds(left(), top(), image.width(), image.height());
    widget()->update();
}

TRect TImage::pictureRect() const
{
    int boxWidth = width(), boxHeight = height();
    double w = image.width(), h = image.height();
    // Stretching fits the picture to the box whether it is larger or smaller; keeping proportions
    // without stretching only shrinks a picture that does not fit.
    if (!image.empty() && (stretched || (keepsProportions && (w > boxWidth || h > boxHeight)))) {
        if (keepsProportions) {
            double aspect = w / h;
            // The longer side is fitted first, and if the other then overflows, that one is fitted
            // instead. A picture of 200 by 100 in a box of 100 by 30 first becomes 100 by 50, then
            // 60 by 30.
            if (w > h) {
                w = boxWidth;
                h = w / aspect;
                if (h > boxHeight) {
                    h = boxHeight;
                    w = h * aspect;
                }
            } else {
                h = boxHeight;
                w = h * aspect;
                if (w > boxWidth) {
                    w = boxWidth;
                    h = w / aspect;
                }
            }
        } else {
            w = boxWidth;
            h = boxHeight;
        }
    }
    // A picture larger than the box gets a negative offset and shows its middle: 200 wide in a box
    // of 100 starts at -50.
    int x = centred ? int((boxWidth - w) / 2) : 0;
    int y = centred ? int((boxHeight - h) / 2) : 0;
    return TRect{x, y, x + int(w), y + int(h)};
}
