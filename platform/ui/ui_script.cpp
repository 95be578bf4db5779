#include "ui_script.h"

#include "ui_text.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

void press(TForm& form, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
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
    if ((key >= '0' && key <= '9') || key == vkSpace)
        text = QChar(key);
    else if (key >= 'A' && key <= 'Z')
        text = QChar((shift & ssShift) ? key : key - 'A' + 'a');
    press(form, qtFromKey(key), qtFromShift(shift), text);
}

void typeText(TForm& form, std::string_view text)
{
    for (QChar ch : toQString(text)) {
        int upper = ch.toUpper().unicode();
        bool letterOrDigit = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9');
        int qtKey = letterOrDigit ? upper : ch == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_unknown);
        press(form, qtKey, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
    }
}
