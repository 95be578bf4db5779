/*
 * Draws text, lines, figures and pictures through a QPainter with the canvas's current font, pen
 * and brush. Nothing is sent to the painter when a caller changes those fields; the drawing
 * methods convert them just before use. Qt has one pen for both outlines and text, so a method
 * must set it up itself and not count on what the previous call left.
 */
#include "platform/ui/canvas.h"

#include "platform/ui/ui_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

Qt::PenStyle qtPenStyle(TPenStyle style)
{
    switch (style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

}  // namespace

void TPainterCanvas::usePenAndBrush()
{
    QPen qtPen(toQColor(pen.color));
    // Qt takes width 0 as a hairline that ignores scaling, so the least width passed on is 1.
    qtPen.setWidth(std::max(pen.width, 1));
    qtPen.setStyle(qtPenStyle(pen.style));
    // Mitred joins keep the corners of a rectangle sharp under a wide pen.
    qtPen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(qtPen);
    painter.setBrush(brush.style == bsClear ? QBrush(Qt::NoBrush) : QBrush(toQColor(brush.color)));
}

void TPainterCanvas::useFont()
{
    painter.setFont(toQFont(font));
    // Qt draws text in the pen's colour, so this replaces the outline pen.
    painter.setPen(toQColor(font.color));
}

void TPainterCanvas::textOut(double x, double y, std::string_view text)
{
    useFont();
    // drawText expects the baseline, so y moves down by the ascent to make (x, y) the top-left
    // corner. The metrics use the painter's device, whose resolution decides the size.
    QFontMetricsF metrics(painter.font(), painter.device());
    painter.drawText(QPointF(x, y + metrics.ascent()), toQString(text));
}

double TPainterCanvas::textWidth(std::string_view text)
{
    return QFontMetricsF(toQFont(font), painter.device()).horizontalAdvance(toQString(text));
}

double TPainterCanvas::textHeight(std::string_view)
{
    return QFontMetricsF(toQFont(font), painter.device()).height();
}

void TPainterCanvas::line(double x1, double y1, double x2, double y2)
{
    usePenAndBrush();
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Figures keep inside their box: the outline runs along its inner edge.
void TPainterCanvas::rectangle(double left, double top, double right, double bottom)
{
    usePenAndBrush();
    // Qt centres an outline on the rectangle's edge. With width 3 and a box from 0 to 10 the inset
    // is 1.5: the rectangle runs from 1.5 to 8.5 and its outline covers 0 to 10. Without an
    // outline the fill takes the whole box.
    double inset = pen.style == psClear ? 0 : std::max(pen.width, 1) / 2.0;
    painter.drawRect(QRectF(QPointF(left + inset, top + inset), QPointF(right - inset, bottom - inset)));
}

void TPainterCanvas::roundRect(double left, double top, double right, double bottom, double cornerWidth,
                               double cornerHeight)
{
    usePenAndBrush();
    double inset = pen.style == psClear ? 0 : std::max(pen.width, 1) / 2.0;
    // The corner sizes are full widths and heights, while Qt wants radii, hence the halves.
    painter.drawRoundedRect(QRectF(QPointF(left + inset, top + inset), QPointF(right - inset, bottom - inset)),
                            cornerWidth / 2, cornerHeight / 2);
}

void TPainterCanvas::ellipse(double left, double top, double right, double bottom)
{
    usePenAndBrush();
    double inset = pen.style == psClear ? 0 : std::max(pen.width, 1) / 2.0;
    painter.drawEllipse(QRectF(QPointF(left + inset, top + inset), QPointF(right - inset, bottom - inset)));
}

void TPainterCanvas::fillRect(double left, double top, double right, double bottom)
{
    if (brush.style == bsClear)
        return;
    painter.fillRect(QRectF(QPointF(left, top), QPointF(right, bottom)), toQColor(brush.color));
}

void TPainterCanvas::drawPicture(double left, double top, double right, double bottom, const TPicture& picture)
{
    if (picture.empty())
        return;
    // Save and restore confine the smoothing hint to this picture.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(left, top), QPointF(right, bottom)), picture.image());
    painter.restore();
}
