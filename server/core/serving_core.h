// The serving part of the server: the protocol listener over the command table it is given, the web
// server over its pages, the session list, the log and the program folder. The commands and the pages
// reach it through current(); the shell's ServerCore adds the start-up in the program folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/command_server.h"
#include "engine/net/web_server.h"
#include "platform/file_lock.h"
#include "server/core/listener_thread.h"
#include "server/core/login_lockout.h"
#include "server/core/server_log.h"
#include "server/core/session_list.h"
#include "server/core/web_session_times.h"
#include "server/core/work_pauses.h"

class ServingCore {
  public:
    // Listen on a port the system chooses (listeningPort() or webListeningPort() tells which), in place
    // of the stored one.
    static constexpr int32_t anyFreePort = -1;
    // The steps of work, of query evaluation and of the cursors, that one command may take (dbWorkBudget);
    // a command that would take more, a list, a get or a report, is refused with "查詢條件錯誤." and
    // changes nothing. The heaviest lists of the counter program, the orders of the whole history, take
    // about 70 to 80 steps an order (bench/budget_bench.cpp), so a chain of a million orders is served
    // with their work to spare nearly twice over, and a refused condition holds the lock about half a
    // second; a refused report, which reads records, one to one and a half.
    static constexpr int64_t commandWorkBudget = int64_t(1) << 27;

    // Serves the commands of the table (indexed by the command code) and the web pages, from the folder.
    ServingCore(std::string folder, int commandCount, const QuelmCommandHandler* commands, int webPageCount,
                WWWpage* webPages);
    // Stops serving and closes the database.
    ~ServingCore();
    ServingCore(const ServingCore&) = delete;
    ServingCore& operator=(const ServingCore&) = delete;

    // The core that serves the commands; at most one exists at a time.
    static ServingCore* current();

    bool isDatabaseOpen() const;

    // Starts the listener on listenPort, and the web server on webListenPort when it is not 0 (on a port
    // the system chooses for anyFreePort), once per run. It waits until the listener has opened and logs
    // whether it listens.
    void startServer();
    bool serverStarted() const { return started; }
    // In place of commandWorkBudget, from the next command on (tests make it small).
    void setWorkBudget(int64_t steps) {
        workBudget = steps;
        api.setWorkBudget(steps);
    }
    // The budget that the listener gives each command now.
    int64_t commandBudget() const { return api.getWorkBudget(); }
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
    // The employees whose requests keep being refused for their work.
    WorkPauses& workPauses() { return pauses; }
    WebSessionTimes& webSessions() { return webSessionTimes; }
    const std::string& folder() const { return programFolder; }
    // The lock on the database file, held while the database is open: the start takes it before the
    // database opens, a restore moves it to the restored file, and it is let go after the database closes.
    FileLock& databaseFileLock() { return databaseLock; }

    int32_t listenPort = 0;
    int32_t webListenPort = 0;
    int32_t sessionLimit = 0;

  protected:
    // The files of the program folder that the web server hands out; no other.
    void serveWebFiles(std::vector<std::string> names) { webApi.serveOnly(std::move(names)); }

    std::string programFolder;
    bool started = false;
    int64_t workBudget = commandWorkBudget;
    ServerLog serverLog;
    SessionList sessionList;
    LoginLockout lockout;
    WorkPauses pauses;
    WebSessionTimes webSessionTimes;

  private:
    FileLock databaseLock;
    QuelmServerApi api;
    HTTPapi webApi;
    ListenerThread<QuelmServerApi, QuelmQueueManager> listenerThread;
    ListenerThread<HTTPapi, QueueManager> webThread;
};
