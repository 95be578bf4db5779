/*
 * An event filter on each added control swallows its mouse and key input while the designer is on
 * and turns presses and left-button moves into select() and drag(). The press fixes the control's
 * box as the base, and each move is measured from that base. Switching, selecting and dragging end
 * in showFrame(), which keeps one frame around the selection. Controls and surfaces are held as
 * plain pointers, so they must stay alive while the designer uses them.
 */
#include "platform/ui/form_designer.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "platform/ui/controls.h"

namespace {

// Rounds to the nearest grid line, halves away from zero: 14 gives 10, 15 gives 20 and -15 gives
// -20.
int snapped(int value) { return int(std::lround(value / double(TFormDesigner::gridSize))) * TFormDesigner::gridSize; }

// One grey dot in the corner of a grid-sized tile; the brush repeats the tile, which makes the
// grid.
QPixmap gridTile()
{
    QPixmap tile(TFormDesigner::gridSize, TFormDesigner::gridSize);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    painter.setPen(Qt::gray);
    painter.drawPoint(0, 0);
    return tile;
}

}  // namespace

class TFormDesigner::Filter : public QObject {
  public:
    explicit Filter(TFormDesigner& designer) : designer(designer) {}

    // The frame is a child of the selected control's parent and is deleted with it; the QPointer
    // then turns null.
    QPointer<QFrame> frame;
    // Kept in screen coordinates, since the control's own move with the mouse during the drag.
    QPoint pressed;
    bool resizing = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!designer.on)
            return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                TControl* control = controlOf(watched);
                if (!control)
                    return false;
                auto* mouse = static_cast<QMouseEvent*>(event);
                designer.select(control);
                pressed = mouse->globalPosition().toPoint();
                QPoint local = mouse->position().toPoint();
                // The corner is the last 8 pixels both ways: a control of 100 by 30 is resized
                // from x 92 and y 22 on.
                resizing = local.x() >= control->width() - 8 && local.y() >= control->height() - 8;
                return true;
            }
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // A move without the left button drags nothing, but is still kept from the
                // control.
                if (!(mouse->buttons() & Qt::LeftButton) || !controlOf(watched))
                    return controlOf(watched) != nullptr;
                QPoint delta = mouse->globalPosition().toPoint() - pressed;
                designer.drag(delta.x(), delta.y(), resizing);
                return true;
            }
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::FocusIn:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
                return controlOf(watched) != nullptr;
            default: return false;
        }
    }

  private:
    TControl* controlOf(QObject* watched) const
    {
        for (TControl* control : designer.controls)
            if (control->widget() == watched)
                return control;
        return nullptr;
    }

    TFormDesigner& designer;
};

TFormDesigner::TFormDesigner() : filter(std::make_unique<Filter>(*this)) {}

// The frame belongs to a window's widget, so it would stay there if it were not deleted here.
TFormDesigner::~TFormDesigner()
{
    if (filter->frame)
        delete filter->frame.data();
}

void TFormDesigner::addControl(TControl& control)
{
    controls.push_back(&control);
    control.widget()->installEventFilter(filter.get());
}

void TFormDesigner::addSurface(TWinControl& surface) { surfaces.push_back(&surface); }

void TFormDesigner::setActive(bool active)
{
    on = active;
    for (TWinControl* surface : surfaces) {
        QWidget* widget = surface->widget();
        if (active) {
            QPalette palette = widget->palette();
            palette.setBrush(widget->backgroundRole(), QBrush(gridTile()));
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
        } else {
            surface->setColor(surface->color());
        }
    }
    // The selection outlasts switching off; its frame is only hidden and returns when the designer
    // is on again.
    showFrame();
}

// Null clears the selection and hides the frame without calling OnSelectControl.
void TFormDesigner::select(TControl* control)
{
    current = control;
    if (control) {
        startLeft = control->left();
        startTop = control->top();
        startWidth = control->width();
        startHeight = control->height();
    }
    showFrame();
    if (control && OnSelectControl)
        OnSelectControl(*control);
}

void TFormDesigner::drag(int dx, int dy, bool resize)
{
    if (!current)
        return;
    // Each call starts from the box stored by select(), so repeated calls do not add up: from left
    // 23, dx 4 gives 30 and a later dx 1 gives 20. A size never falls below one grid step.
    if (resize)
        current->setBounds(current->left(), current->top(), std::max(gridSize, snapped(startWidth + dx)),
                           std::max(gridSize, snapped(startHeight + dy)));
    else
        current->setBounds(snapped(startLeft + dx), snapped(startTop + dy), current->width(), current->height());
    showFrame();
}

void TFormDesigner::showFrame()
{
    if (!on || !current || !current->widget() || !current->widget()->parentWidget()) {
        if (filter->frame)
            filter->frame->hide();
        return;
    }
    QWidget* parent = current->widget()->parentWidget();
    // Geometry is relative to the parent, so a selection in another container needs a new frame
    // there.
    if (!filter->frame || filter->frame->parentWidget() != parent) {
        if (filter->frame)
            delete filter->frame.data();
        filter->frame = new QFrame(parent);
        filter->frame->setFrameShape(QFrame::Box);
        filter->frame->setStyleSheet("QFrame { border: 1px solid red; background: transparent; }");
        // The frame lies over the control and would otherwise take the presses meant for it.
        filter->frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    filter->frame->setGeometry(current->widget()->geometry().adjusted(-2, -2, 2, 2));
    filter->frame->show();
    filter->frame->raise();
}
