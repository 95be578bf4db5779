// The server's core with its start-up in its program folder (version file, database, first-run records,
// settings, upgrades, the daily backup), serving the command table and the web pages of the shell. The
// main window drives it; tests run it in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/net/command_server.h"
#include "engine/net/web_server.h"
#include "server/core/listener_thread.h"
#include "server/core/login_lockout.h"
#include "server/core/server_log.h"
#include "server/core/serving_core.h"
#include "server/core/session_list.h"
#include "server/shell/web_pages.h"

class ServerCore : public ServingCore {
  public:
    // A server in the folder. A port other than 0 replaces the stored listen port; a web port other
    // than 0 replaces the stored web port, while that is not 0 (a stored 0 keeps the web server off).
    explicit ServerCore(std::string folder, int32_t portOverride = 0, int32_t webPortOverride = 0);

    // The start-up of every showing of the main window: checks the version file and, the first time,
    // opens the database, ends the web sessions of the run before, creates the first-run records, reads
    // the settings, brings the data up to the current version, and once all of that is committed starts
    // the server as the settings say and makes the daily backup when it is due. A write of the start that
    // fails (a full disk) is rolled back and logged, and the start is refused without serving, the
    // database closed. False when the program must end; failureMessage() then tells the user why.
    bool start();
    const std::string& failureMessage() const { return failure; }
    // The database was new at this start.
    bool isFirstRun() const { return firstRun; }
    // The database file, in the program folder.
    std::string databaseFile() const;

    // Starts serving as ServingCore does; the web server first writes the pages' files that the folder
    // lacks.
    void startServer();

  private:
    bool openDatabase();
    // Runs the start's work in an exclusive transaction and commits it; an error rolls it back and is
    // logged, and gives false.
    bool runStartTransaction(const std::function<void()>& work);
    // Reads the settings to serve, in the start's transaction; a new database gets its first-run records.
    void readSettings();
    // Logs the settings read and starts the server when they say so, as a new database always does.
    void serveAsSet();
    int32_t portToListenOn(int32_t stored) const;
    int32_t webPortToListenOn(int32_t stored) const;
    void createFirstRunRecords();

    int32_t portOverride;
    int32_t webPortOverride;
    std::string failure;
    bool firstRun = false;
    bool autoStart = false;
};
