// The server's core: start-up in its program folder (version file, database, first-run records,
// settings), the protocol listener, the session list and the log. The main window drives it; tests run
// it in-process.
#pragma once

#include <cstdint>
#include <string>

#include "command_server.h"
#include "listener_thread.h"
#include "login_lockout.h"
#include "server_log.h"
#include "session_list.h"
#include "web_pages.h"
#include "web_server.h"

class ServerCore {
  public:
    // Listen on a port the system chooses (listeningPort() or webListeningPort() tells which), in place
    // of the stored one.
    static constexpr int32_t anyFreePort = -1;

    // A server in the folder. A port other than 0 replaces the stored listen port; a web port other
    // than 0 replaces the stored web port, while that is not 0 (a stored 0 keeps the web server off).
    explicit ServerCore(std::string folder, int32_t portOverride = 0, int32_t webPortOverride = 0);
    // Stops serving and closes the database.
    ~ServerCore();
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    // The core that serves the commands; at most one exists at a time.
    static ServerCore* current();

    // The start-up of every showing of the main window: checks the version file and, the first time,
    // opens the database, creates the first-run records, reads the settings and starts the server as
    // they say, brings the data up to the current version, and makes the daily backup when it is due.
    // False when the program must end; failureMessage() then tells the user why.
    bool start();
    const std::string& failureMessage() const { return failure; }
    // The database was new at this start.
    bool isFirstRun() const { return firstRun; }
    bool isDatabaseOpen() const;

    // Starts the listener on listenPort, and the web server on webListenPort when it is not 0 (on a port
    // the system chooses for anyFreePort), once per run.
    void startServer();
    bool serverStarted() const { return started; }
    // The port the protocol listener listens on, once it has opened; 0 when it is not listening.
    int listeningPort() { return listenerThread.listeningPort(); }
    // The port the web server listens on, once it has opened; 0 when it is not listening.
    int webListeningPort() { return webThread.listeningPort(); }
    // Stops accepting and waits until the connections being served have ended.
    void stopServing();

    ServerLog& log() { return serverLog; }
    SessionList& sessions() { return sessionList; }
    // The failed logins of the counter programs and of the web login.
    LoginLockout& loginLockout() { return lockout; }
    WebSessionTimes& webSessions() { return webSessionTimes; }
    const std::string& folder() const { return programFolder; }

    int32_t listenPort = 0;
    int32_t webListenPort = 0;
    int32_t sessionLimit = 0;

  private:
    bool openDatabase();
    void readSettings();
    // The start-up upgrades; a failure rolls them back, stops serving and closes the database.
    bool upgradeData();
    int32_t portToListenOn(int32_t stored) const;
    int32_t webPortToListenOn(int32_t stored) const;
    void createFirstRunRecords();

    std::string programFolder;
    int32_t portOverride;
    int32_t webPortOverride;
    std::string failure;
    bool firstRun = false;
    bool started = false;

    ServerLog serverLog;
    SessionList sessionList;
    LoginLockout lockout;
    WebSessionTimes webSessionTimes;

    QuelmServerApi api;
    HTTPapi webApi;
    ListenerThread<QuelmServerApi, QuelmQueueManager> listenerThread;
    ListenerThread<HTTPapi, QueueManager> webThread;
};
