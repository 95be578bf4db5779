// SudoraServer: one server per folder name, started in its program folder (the current folder).
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/net/connection_queue.h"
#include "platform/big5.h"
#include "platform/desktop/termination_signals.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_application.h"
#include "server/core/server_database.h"
#include "server/shell/server_form.h"
#include "server/shell/single_instance.h"
#include "server/shell/stop_watchdog.h"

namespace {

std::string currentFolder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? folder : "/";
}

// The longest a stop may take, from the first stop signal (or the window's close) to the end: the exit
// backup, the commands in progress and the database's close.
constexpr std::chrono::seconds stopLimit{90};

// Strangers that connect by the hundred wait outside the connection slots, a file each: the limit of open
// files is raised as far as the system lets, up to the clients that may wait (a few thousand files).
void raiseFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const rlim_t wanted = rlim_t(filesPerClientWaiting) * rlim_t(clientsWaitingToBegin) + rlim_t(filesBesideClients);
        if (files.rlim_cur < wanted) {
            files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    raiseFileLimit();
    std::string folder = currentFolder();
    std::string name = instanceName(folder);
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    ensureUiApplication();

    SingleInstance instance(name);
    const std::string secondSignal = big5ToUtf8("再次收到結束信號, 伺服器立即結束.") + "\n";
    const std::string limitPassed =
        big5ToUtf8("伺服器未能在 " + std::to_string(stopLimit.count()) + " 秒內結束, 立即結束.") + "\n";
    TServerForm* window = nullptr;
    bool stopAsked = false;
    // SIGTERM and SIGINT close the window, from before the program takes its single-instance lock: a
    // stop during the start closes the window once it is there. Another one, or a stop that takes too
    // long, ends the program at once.
    StopWatchdog* stopWatch = nullptr;
    onTerminationSignals([&stopWatch] { stopWatch->signalled(); });
    StopWatchdog watchdog(
        terminationSignalDescriptor(), stopLimit,
        [&window, &stopAsked] {
            QMetaObject::invokeMethod(
                qApp,
                [&window, &stopAsked] {
                    if (window != nullptr) {
                        window->closeBySignal();
                    } else {
                        stopAsked = true;
                    }
                },
                Qt::QueuedConnection);
        },
        [&instance, &secondSignal, &limitPassed](StopWatchdog::Why why) {
            // The database file keeps its last committed state; the next start restores it.
            serverDatabase().leaveForExit();
            instance.releaseForExit();
            const std::string& text = why == StopWatchdog::Why::secondSignal ? secondSignal : limitPassed;
            ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
            (void)ignored;
            _exit(1);
        });
    stopWatch = &watchdog;

    if (!instance.acquire()) {
        instance.notifyRunning();
        return 0;
    }

    TServerForm form(folder);
    window = &form;
    instance.onShowRequest = [&form] { form.restoreWindow(); };
    if (TServerForm::isUnseen()) {
        // Nobody could close a message box: what a handler throws goes to the log.
        setExceptionHandler([&form](const std::string& text) { form.core().log().add(text); });
    }

    form.show();
    if (stopAsked) {
        QTimer::singleShot(0, [&form] { form.closeBySignal(); });
    }
    app.exec();
    watchdog.stopping();
    window = nullptr;
    setExceptionHandler(nullptr);

    // The listeners stop, each connection ends once its command in progress is answered, and the
    // database closes: nothing of it stays behind. A start that failed ends with a failure status.
    form.core().stopServing();
    quelmDatabase& db = serverDatabase();
    if (db.isOpen()) {
        db.close();
    }
    return form.core().failureMessage().empty() ? 0 : 1;
}
