// Widgets that pass mouse clicks to the handlers of the control that wraps them, for controls whose Qt
// widget has no click signal of its own.
#pragma once

#include "platform/ui/handler_guard.h"

#include <QMouseEvent>
#include <QWidget>

#include <functional>

template <class Base>
class Clickable : public Base {
  public:
    using Base::Base;
    // The control's OnClick and OnDblClick.
    const std::function<void()>* onClick = nullptr;
    const std::function<void()>* onDblClick = nullptr;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        Base::mouseReleaseEvent(event);
        if (onClick && event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint()))
            callHandler(*onClick);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        Base::mouseDoubleClickEvent(event);
        if (onDblClick && event->button() == Qt::LeftButton)
            callHandler(*onDblClick);
    }
};
