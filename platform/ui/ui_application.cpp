#include "ui_application.h"

#include "controls.h"
#include "form.h"
#include "keys.h"
#include "ui_text.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>

#include <cstdlib>

namespace {

// Keys go first to the form's action short-cuts, then to the focused control's OnKeyDown,
// then to the widget itself.
class KeyRouter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !object->isWidgetType())
            return false;
        auto* receiver = static_cast<QWidget*>(object);
        QWidget* window = receiver->window();
        // A key passed on to the parents of the focused widget has been routed already.
        if (receiver != (window->focusWidget() ? window->focusWidget() : window))
            return false;
        auto* form = dynamic_cast<TForm*>(TControl::of(window));
        if (!form)
            return false;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = keyFromQt(keyEvent->key());
        TShiftState shift = shiftFromQt(keyEvent->modifiers());
        if (key == 0)
            return false;
        if (form->isShortCut(shortCut(key, shift)))
            return true;
        for (QWidget* w = receiver; w; w = w->parentWidget()) {
            auto* control = dynamic_cast<TWinControl*>(TControl::of(w));
            if (!control)
                continue;
            if (control->OnKeyDown) {
                control->OnKeyDown(key, shift);
                return key == 0;
            }
            break;
        }
        return false;
    }
};

}  // namespace

void ensureUiApplication()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    if (!QApplication::instance()) {
        // With no display the program runs headless on the offscreen platform.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "Sudora";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);  // lives as long as the program
    }
    for (const char* family : {"新細明體", "細明體"})
        QFont::insertSubstitution(toQString(family), QStringLiteral("Noto Sans CJK TC"));
    qApp->installEventFilter(new KeyRouter(qApp));
}
