#include "platform/ui/ui_application.h"

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/keys.h"
#include "platform/ui/string_grid.h"
#include "platform/ui/ui_text.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>

namespace {

// The innermost control of a widget that takes keys.
TWinControl* keyControl(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* control = dynamic_cast<TWinControl*>(TControl::of(w)))
            return control;
    return nullptr;
}

// Keys go first to the form's action short-cuts, then to the form's OnKeyDown when it previews keys,
// then to the focused control's OnKeyDown; the character a key types goes the same way to OnKeyPress;
// what is left reaches the widget itself.
class KeyRouter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !object->isWidgetType() || replaying)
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
        bool consumed = true;  // a handler that fails ends the key
        guarded([&] { consumed = route(*form, receiver, *keyEvent); });
        return consumed;
    }

  private:
    bool route(TForm& form, QWidget* receiver, const QKeyEvent& event)
    {
        TWinControl* control = keyControl(receiver);
        bool preview = form.keyPreview() && control != &form;
        int key = keyFromQt(event.key());
        TShiftState shift = shiftFromQt(event.modifiers());
        // Esc in a grid's cell editor takes back the edit in progress, and that alone.
        if (key == vkEscape && shift == 0)
            if (auto* grid = dynamic_cast<TStringGrid*>(control); grid && grid->editorChanged())
                return false;
        if (key != 0) {
            if (form.isShortCut(shortCut(key, shift)))
                return true;
            if (preview && form.OnKeyDown) {
                form.OnKeyDown(key, shift);
                if (key == 0)
                    return true;
            }
            if (control && control->OnKeyDown) {
                control->OnKeyDown(key, shift);
                if (key == 0)
                    return true;
            }
        }
        QString text = event.text();
        if (text.size() != 1 || text[0].unicode() >= 0x80)
            return false;
        char typed = char(text[0].unicode());
        char ch = typed;
        if (preview && form.OnKeyPress)
            form.OnKeyPress(ch);
        if (ch != 0 && control && control->OnKeyPress)
            control->OnKeyPress(ch);
        if (ch == typed)
            return false;
        if (ch != 0) {
            QKeyEvent replacement(QEvent::KeyPress, event.key(), event.modifiers(), QString(QChar(ch)));
            replaying = true;
            QApplication::sendEvent(receiver, &replacement);
            replaying = false;
        }
        return true;
    }

    bool replaying = false;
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
    // Qt's own dialogs (files, colours) speak Traditional Chinese like the forms.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    // The forms' Ming fonts: a Ming font of the same metrics (a Chinese character one em wide, a Latin
    // one half, the line one em high), so that texts fit the controls laid out for them.
    for (const char* family : {"新細明體", "細明體"})
        QFont::insertSubstitutions(toQString(family), {QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK TC")});
    qApp->installEventFilter(new KeyRouter(qApp));
}
