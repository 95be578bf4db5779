/*
 * Plays keys and clicks into forms by building Qt events and sending them synchronously, so their
 * handlers have run when the call returns. sendKey and typeText both end in press, while the click
 * functions aim at the middle of their target. What handlers leave queued waits until
 * processEvents or processEventsUntil runs the event loop.
 */
#include "platform/ui/ui_script.h"

#include "platform/ui/string_grid.h"
#include "platform/ui/ui_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace {

void press(TForm& form, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // KeyRouter routes a key only when it arrives at the window's focus widget, or at the window
    // itself when nothing has the focus, so the target is chosen by the same rule.
    QWidget* window = form.widget();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent down(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, modifiers, text);
    QApplication::sendEvent(target, &up);
}

}  // namespace

void sendKey(TForm& form, int key, TShiftState shift)
{
    QString text;
    // Keys outside these groups carry no text, and KeyRouter calls OnKeyPress only for a text of
    // one character. 'A' without ssShift gives 'A' - 'A' + 'a', which is 'a'.
    if ((key >= '0' && key <= '9') || key == vkSpace || key == vkReturn || key == vkEscape || key == vkBack ||
        key == vkTab)
        text = QChar(key);
    else if (key >= 'A' && key <= 'Z')
        text = QChar((shift & ssShift) ? key : key - 'A' + 'a');
    // With Ctrl or Alt a key types nothing: it can reach short-cuts and OnKeyDown, but not
    // OnKeyPress.
    if (shift & (ssCtrl | ssAlt))
        text.clear();
    press(form, qtFromKey(key), qtFromShift(shift), text);
}

void typeText(TForm& form, std::string_view text)
{
    for (QChar ch : toQString(text)) {
        int upper = ch.toUpper().unicode();
        bool letterOrDigit = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9');
        // Here 'a' becomes key 'A' with the text "a"; a Chinese character has no key code of its
        // own and is carried by its text alone.
        int qtKey = letterOrDigit ? upper : ch == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_unknown);
        press(form, qtKey, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
    }
}

namespace {

// Runs the event loop for a few milliseconds, sleeping while nothing happens.
void runEventLoopBriefly(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

void processEvents(int milliseconds)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        runEventLoopBriefly(int(std::min<qint64>(10, milliseconds - clock.elapsed())));
}

bool processEventsUntil(const std::function<bool()>& done, int limitMilliseconds)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMilliseconds)
        runEventLoopBriefly(5);
    // Asked again because the last slice may have fulfilled it just as the time ran out; done() is
    // called at least twice, so it must bear repeating.
    return done();
}

void clickCell(TStringGrid& grid, int col, int row, TShiftState shift, bool doubleClick)
{
    TRect box = grid.cellRect(col, row);
    // A scroll area receives its mouse events on the viewport, so the cell's box is used in the
    // viewport's coordinates.
    QWidget* area = static_cast<QAbstractScrollArea*>(grid.widget())->viewport();
    QPointF at(box.left + box.width() / 2, box.top + box.height() / 2);
    QPointF global = area->mapToGlobal(at);
    QCursor::setPos(global.toPoint());
    Qt::KeyboardModifiers modifiers = qtFromShift(shift);
    auto send = [&](QEvent::Type type) {
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QApplication::sendEvent(area, &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    if (doubleClick) {
        // Qt reports the second press of a double click as this event, in place of another
        // MouseButtonPress.
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
}

void clickControl(TControl& control)
{
    QWidget* target = control.widget();
    QPointF at(target->width() / 2, target->height() / 2);
    QPointF global = target->mapToGlobal(at);
    QCursor::setPos(global.toPoint());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}
