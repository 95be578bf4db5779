// SudoraClient's run with a clerk's keys scripted, for the tests that run the counter program as a
// process. "f12": logs in as ADMIN and presses "離開 F12" once the main window has started. "esc": logs in
// with a wrong password and, after the refusal, presses "離開 Esc" on the login dialog. "children": on the
// login dialog, opens the cash drawer of type 14 (the program "drawer/Open.exe" of its folder) and opens the
// program "tool" of its folder as the desktop opens a file, then presses "離開 Esc". Any other dialog is closed
// with Esc. It writes "left" to its output as it presses the last key.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/main/counter_program.h"
#include "client/printing/counter_devices.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/local_database.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "platform/desktop/shell_open.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_script.h"

namespace {

TModalScript login(std::string password)
{
    return [password](TForm& form) {
        auto& dialog = dynamic_cast<TEmployeeLoginForm&>(form);
        dialog.id.setText("");
        dialog.password.setText("");
        dialog.id.setFocus();
        typeText(form, "ADMIN");
        dialog.password.setFocus();
        typeText(form, password);
        sendKey(form, vkF2);
    };
}

void leaving()
{
    std::printf("left\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ensureUiApplication();
    std::string way = argc > 1 ? argv[1] : "";
    if (way == "f12") {
        queueModalScript(login("PAVOK"));
        auto* started = new QTimer(&app);
        QObject::connect(started, &QTimer::timeout, [started] {
            if (MainForm == nullptr || !localDatabase.isOpen())
                return;
            started->stop();
            leaving();
            sendKey(*MainForm, vkF12);
        });
        started->start(20);
    } else if (way == "esc") {
        queueModalScript(login("WRONG"));
        queueModalScript([](TForm&) {});  // the refusal's message box
        queueModalScript([](TForm& form) {
            leaving();
            sendKey(form, vkEscape);
        });
    } else if (way == "children") {
        queueModalScript([](TForm& form) {
            openCashDrawer(14);
            shellOpen(programDir + "/tool");
            leaving();
            sendKey(form, vkEscape);
        });
    } else {
        return 2;
    }
    setModalScript([](TForm& form) { sendKey(form, vkEscape); });
    return runCounterProgram();
}
