// The server's main window: the action buttons, the number of logins, the session list and the log.
// Its first showing starts the server; closing it ends the program. It hides in the notification area
// when minimised, where there is one.
#pragma once

#include <QObject>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/toolkit.h"
#include "server/shell/server_core.h"

class QSystemTrayIcon;

class TServerForm : public TForm {
  public:
    // A server in the program folder; a port other than 0 replaces the stored one.
    explicit TServerForm(const std::string& programFolder, int32_t portOverride = 0);
    ~TServerForm() override;

    TPanel actionPanel;
    TActionList ActionList1;
    TAction closeAction;
    TAction databaseAction;
    TAction helpAction;
    TTimer backupTimer;
    TButton serverButton;
    TButton databaseButton;
    TButton clearButton;
    TButton helpButton;
    TButton closeButton;
    TAction serverAction;
    TLabel totalLogin;
    TStringGrid grid;
    TMemo log;
    TAction clearAction;

    void FormShow();
    void FormClose();
    void serverActionExecute();
    void databaseActionExecute();
    void clearActionExecute();
    // Appends the time to the month's log file.
    void helpActionExecute();
    void closeActionExecute();
    // Closes as F12 does, for a stop signal: nobody is at the window to close the about box.
    void closeBySignal();
    // The nightly backup, message clean-up and statistics.
    void backupTimerTimer();

    // Brings the window back from the notification area or from behind others.
    void restoreWindow();

    ServerCore& core() { return server; }
    // Nobody can see the windows (no display): messages go to the error output.
    static bool isUnseen();

    // Runs after the window has closed on a running database, before the program ends.
    std::function<void()> exitBackup;

  private:
    void tellUser(const std::string& text);
    // Sets the timer for one second after the next midnight.
    void armBackupTimer();
    void showSessions();
    void setUpTray(const std::string& tip);

    ServerCore server;
    std::unique_ptr<QSystemTrayIcon> DCMinTray1;
    std::unique_ptr<QObject> windowWatcher;
    time_t nightlyDue = 0;
    bool closingBySignal = false;
};
