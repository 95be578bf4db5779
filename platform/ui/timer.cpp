/*
 * Wraps a QTimer that is started on construction and calls OnTimer at each timeout; running, not
 * the QTimer, remembers whether the timer is enabled.
 */
#include "platform/ui/timer.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_application.h"

#include <QTimer>

TTimer::TTimer()
{
    ensureUiApplication();
    timer = std::make_unique<QTimer>();
    timer->setInterval(1000);
    QObject::connect(timer.get(), &QTimer::timeout, [this] { callHandler(OnTimer); });
    timer->start();
}

TTimer::~TTimer() = default;

int TTimer::interval() const { return timer->interval(); }

void TTimer::setInterval(int milliseconds)
{
    timer->setInterval(milliseconds);
    // A disabled timer just keeps the new interval until setEnabled(true) starts it.
    if (running)
        timer->start();
}

void TTimer::setEnabled(bool enabled)
{
    running = enabled;
    if (enabled)
        timer->start();
    else
        timer->stop();
}
