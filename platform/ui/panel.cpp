/*
 * Provides the panel and the group box as containers that lay out their aligned children again on
 * resizing. Both widgets share a template that adds this to a Qt class. The panel paints its own
 * caption and derives its frame from two bevels, while the group box leaves frame and title to Qt.
 */
#include "platform/ui/panel.h"

#include "platform/ui/ui_text.h"

#include <QFrame>
#include <QGroupBox>
#include <QPainter>

namespace {

// Lays out the aligned children when the container's size changes.
template <class Base>
class Container : public Base {
  public:
    using Base::Base;

  protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first, so the children are laid out after Qt's own work for the new
        // size.
        Base::resizeEvent(event);
        // The cast gives null when no container control belongs to the widget, and then nothing is
        // laid out.
        if (auto* container = dynamic_cast<TWinControl*>(TControl::of(this)))
            container->realign();
    }
};

class PanelWidget : public Container<QFrame> {
  public:
    using Container::Container;
    QString caption;

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The frame is painted first, then the caption over it, centred within the frame.
        QFrame::paintEvent(event);
        if (caption.isEmpty())
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignCenter, caption);
    }
};

PanelWidget* panelWidget(const TPanel& panel) { return static_cast<PanelWidget*>(panel.widget()); }

}  // namespace

TPanel::TPanel(TWinControl& parent) : TWinControl(new PanelWidget(parent.widget()), &parent, false)
{
    widget()->resize(185, 41);
    applyBevels();
}

std::string TPanel::caption() const { return fromQString(panelWidget(*this)->caption); }

void TPanel::setCaption(std::string_view caption)
{
    panelWidget(*this)->caption = toQString(caption);
    // The caption is a plain field that Qt does not watch, so the repaint must be requested.
    widget()->update();
}

void TPanel::setBevelOuter(TBevelCut bevel)
{
    outer = bevel;
    applyBevels();
}

void TPanel::setBevelInner(TBevelCut bevel)
{
    inner = bevel;
    applyBevels();
}

// The outer bevel draws the frame; an inner bevel alone draws it too.
void TPanel::applyBevels()
{
    // With both bevels set the outer one decides the look and the line is 2 wide. An outer bvNone
    // with an inner bvLowered gives a sunken frame 1 wide.
    TBevelCut shown = outer != bvNone ? outer : inner;
    QFrame* frame = panelWidget(*this);
    if (shown == bvNone) {
        frame->setFrameStyle(QFrame::NoFrame);
    } else {
        frame->setFrameStyle(QFrame::Panel | (shown == bvRaised ? QFrame::Raised : QFrame::Sunken));
        frame->setLineWidth(outer != bvNone && inner != bvNone ? 2 : 1);
    }
    // The frame's width changes the area left inside it, so the aligned children are placed again.
    realign();
}

TGroupBox::TGroupBox(TWinControl& parent) : TWinControl(new Container<QGroupBox>(parent.widget()), &parent, false)
{
    widget()->resize(185, 105);
}

std::string TGroupBox::caption() const { return fromQString(static_cast<QGroupBox*>(widget())->title()); }
void TGroupBox::setCaption(std::string_view caption) { static_cast<QGroupBox*>(widget())->setTitle(toQString(caption)); }
