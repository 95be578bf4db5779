// SudoraServer: one server per folder name, started in its program folder (the current folder).
#include <unistd.h>

#include <QApplication>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server_database.h"
#include "server_form.h"
#include "single_instance.h"
#include "termination_signals.h"
#include "ui_application.h"

namespace {

std::string currentFolder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? folder : "/";
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = currentFolder();
    std::string name = instanceName(folder);
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    ensureUiApplication();

    SingleInstance instance(name);
    if (!instance.acquire()) {
        instance.notifyRunning();
        return 0;
    }
    QApplication::setApplicationDisplayName(QString::fromLocal8Bit(name.c_str()));

    TServerForm form(folder);
    instance.onShowRequest = [&form] { form.restoreWindow(); };

    // SIGTERM and SIGINT close the window as F12 does.
    onTerminationSignals([&form] { form.closeAction.execute(); });

    form.show();
    app.exec();

    quelmDatabase& db = serverDatabase();
    if (db.isOpen()) {
        // Connections may still be open: wait for the command in progress, then end with the database
        // as last committed.
        db.lock();
        fflush(nullptr);
        _exit(0);
    }
    return 0;
}
