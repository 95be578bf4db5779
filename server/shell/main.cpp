// SudoraServer: one server per folder name, started in its program folder (the current folder).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/desktop/termination_signals.h"
#include "platform/ui/ui_application.h"
#include "server/core/server_database.h"
#include "server/shell/server_form.h"
#include "server/shell/single_instance.h"

namespace {

std::string currentFolder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? folder : "/";
}

// The longest wait for the commands in progress when the program stops.
constexpr int stopLimitSeconds = 90;

// While the program stops: another stop signal, or a stop that takes too long, ends it at once.
class StopWatchdog {
  public:
    explicit StopWatchdog(std::function<void()> endNow) {
        if (pipe2(done, O_CLOEXEC) != 0) {
            done[0] = done[1] = -1;
        }
        watcher = std::thread([this, endNow] {
            pollfd fds[2] = {{terminationSignalDescriptor(), POLLIN, 0}, {done[0], POLLIN, 0}};
            int rc;
            do {
                rc = poll(fds, 2, stopLimitSeconds * 1000);
            } while (rc < 0 && errno == EINTR);
            if (rc == 0 || (fds[0].revents & POLLIN) != 0) {
                endNow();
            }
        });
    }
    ~StopWatchdog() {
        char byte = 1;
        ssize_t ignored = write(done[1], &byte, 1);
        (void)ignored;
        watcher.join();
        close(done[0]);
        close(done[1]);
    }
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

  private:
    int done[2];
    std::thread watcher;
};

}  // namespace

int main(int argc, char** argv) {
    std::string folder = currentFolder();
    std::string name = instanceName(folder);
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    ensureUiApplication();

    // SIGTERM and SIGINT close the window, from before the program takes its single-instance lock: a
    // stop during the start closes the window once it is there.
    TServerForm* window = nullptr;
    bool stopAsked = false;
    onTerminationSignals([&window, &stopAsked] {
        if (window != nullptr) {
            window->closeBySignal();
        } else {
            stopAsked = true;
        }
    });

    SingleInstance instance(name);
    if (!instance.acquire()) {
        instance.notifyRunning();
        return 0;
    }

    TServerForm form(folder);
    window = &form;
    instance.onShowRequest = [&form] { form.restoreWindow(); };

    form.show();
    if (stopAsked) {
        QTimer::singleShot(0, [&form] { form.closeBySignal(); });
    }
    app.exec();

    // The listeners stop, each connection ends once its command in progress is answered, and the
    // database closes: nothing of it stays behind. A start that failed ends with a failure status.
    {
        StopWatchdog watchdog([&instance] {
            // The database file keeps its last committed state; the next start restores it.
            serverDatabase().leaveForExit();
            instance.releaseForExit();
            _exit(1);
        });
        form.core().stopServing();
        quelmDatabase& db = serverDatabase();
        if (db.isOpen()) {
            db.close();
        }
    }
    return form.core().failureMessage().empty() ? 0 : 1;
}
