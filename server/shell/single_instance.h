// One server per instance name (the last folder name of the program folder): a lock file named after
// it, and a local socket on which a second start asks the running one to show its window.
#pragma once

#include <QLocalServer>
#include <QObject>

#include <atomic>
#include <functional>
#include <string>

// The last folder name of the folder, or "SudoraServer" for the root.
std::string instanceName(const std::string& folder);

class SingleInstance : public QObject {
  public:
    explicit SingleInstance(const std::string& name);
    ~SingleInstance() override;

    // True when no other process holds the name; it is then held until this object goes, and
    // onShowRequest runs (on this thread) whenever a second start asks for the window.
    bool acquire();
    // Asks the process that holds the name to show its window; true when the request was delivered.
    bool notifyRunning();
    // Removes the lock file and the local socket of the name while this process holds it, for a process
    // that ends at once; callable from any thread. The destructor does the same.
    void releaseForExit();

    std::function<void()> onShowRequest;

    // The message that a second start sends.
    static const char* const showMessage;

  private:
    void readRequest();

    std::string lockPath;
    std::string serverName;
    int lockFd = -1;
    std::atomic<bool> held{false};
    QLocalServer server;
};
