/*
 * Shows a running ServerCore to a person and turns timers, shortcuts and closing into calls on it.
 * FormShow() starts the core and, on the showing that opens the database, arms the nightly timer
 * and fills the grid. Log lines and session changes reach the widgets through calls queued to the
 * window's thread, so the core's callbacks touch no widget themselves. FormClose() runs the exit
 * backup while the database is open and then ends the program. Without a display, the same paths
 * run with the tray and about box left out and start failures written to the log.
 */
#include "server/shell/server_form.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>

#include "engine/net/web_server.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"
#include "platform/wall_clock.h"
#include "server/core/server_database.h"
#include "server/shell/about_form.h"
#include "server/shell/backup_form.h"
#include "server/shell/clear_data.h"
#include "server/shell/nightly_work.h"
#include "server/shell/server_setup_form.h"
#include "server/shell/single_instance.h"

namespace {

// Hides the window in the notification area when it is minimised.
class MinimiseToTray : public QObject {
  public:
    MinimiseToTray(QWidget* window, QSystemTrayIcon* tray) : window(window), tray(tray) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window && event->type() == QEvent::WindowStateChange && window->isMinimized()) {
            tray->show();
            // Queued, so that the window is hidden after Qt has finished with the state change and
            // not in the middle of it.
            QMetaObject::invokeMethod(window, [w = window] { w->hide(); }, Qt::QueuedConnection);
        }
        // The event is only watched: giving true would keep it from the window itself.
        return false;
    }

  private:
    QWidget* window;
    QSystemTrayIcon* tray;
};

// Runs the work on the window's thread, unless the window is gone by then.
template <class F>
void onWindowThread(QWidget* window, F work) {
    // Queued even when the caller is on the window's thread already, so the work runs after this
    // returns and must own what it uses. The window is the call's context object: Qt drops the
    // call when that is destroyed first.
    QMetaObject::invokeMethod(window, std::move(work), Qt::QueuedConnection);
}

}  // namespace

TServerForm::TServerForm(const std::string& programFolder, int32_t portOverride)
    : TForm(nullptr),
      actionPanel(*this),
      ActionList1(*this),
      closeAction(ActionList1),
      databaseAction(ActionList1),
      helpAction(ActionList1),
      serverButton(actionPanel),
      databaseButton(actionPanel),
      clearButton(actionPanel),
      helpButton(actionPanel),
      closeButton(actionPanel),
      serverAction(ActionList1),
      totalLogin(actionPanel),
      grid(*this),
      log(*this),
      clearAction(ActionList1),
      server(programFolder, portOverride) {
    setCaption("洗衣店管理系統 V." + std::to_string(programVersion));
    setBounds(0, 0, 800, 600);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);

    actionPanel.setAlign(alTop);
    actionPanel.setHeight(80);
    // Stays off until FormShow() has a started server to back up.
    backupTimer.setEnabled(false);
    backupTimer.OnTimer = [this] { backupTimerTimer(); };
    // Held as a function so that it can be replaced or emptied from outside; FormClose() skips an
    // empty one.
    exitBackup = [this] {
        TBackupForm backup(this, server);
        backup.exitBackup();
    };

    serverAction.setCaption("伺服器設定 F2");
    serverAction.setShortCut(vkF2);
    serverAction.OnExecute = [this] { serverActionExecute(); };
    databaseAction.setCaption("資料庫維護 F3");
    databaseAction.setShortCut(vkF3);
    databaseAction.OnExecute = [this] { databaseActionExecute(); };
    clearAction.setCaption("清除資料");
    clearAction.OnExecute = [this] { clearActionExecute(); };
    helpAction.setCaption("說明 F1");
    helpAction.OnExecute = [this] { helpActionExecute(); };
    helpAction.setShortCut(vkF1);
    closeAction.setCaption("離開系統 F12");
    closeAction.setShortCut(vkF12);
    closeAction.OnExecute = [this] { closeActionExecute(); };
    // Each step is the width of 130 and a gap of 8: the buttons start at 8, 146, 284, 422 and 560.
    int left = 8;
    for (TButton* button : {&serverButton, &databaseButton, &clearButton, &helpButton, &closeButton}) {
        button->setBounds(left, 8, 130, 36);
        left += 138;
    }
    serverButton.setAction(&serverAction);
    databaseButton.setAction(&databaseAction);
    clearButton.setAction(&clearAction);
    helpButton.setAction(&helpAction);
    closeButton.setAction(&closeAction);
    totalLogin.setCaption("總登入: 0");
    totalLogin.setFontBold(true);
    totalLogin.setBounds(8, 54, 300, 20);

    log.setReadOnly(true);
    log.setMostLines(int(ServerLog::keptLines));
    log.setAlign(alBottom);
    log.setHeight(160);
    grid.setAlign(alClient);
    grid.setColCount(4);
    grid.setRowCount(1);
    // No fixed header while the grid has a single row; showSessions() fixes it when the first
    // session appears.
    grid.setFixedRows(0);
    grid.setOptions(grid.options() | goRowSelect | goColSizing);

    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };

    QWidget* window = widget();
    server.log().setEcho(isUnseen());
    // The line is captured by value, since the listener has returned by the time the memo takes
    // it.
    server.log().setListener([window, this](const std::string& line) {
        onWindowThread(window, [this, line] { log.addLine(line); });
    });
    // Only the fact of a change is queued. showSessions() reads the list when it runs, so the grid
    // shows the sessions of that moment.
    server.sessions().setChangeListener([window, this] { onWindowThread(window, [this] { showSessions(); }); });
    setUpTray(instanceName(programFolder));
}

// The listeners hold pointers to this form and its window. They are taken off here, while the
// server and the widgets still exist, because the members are destroyed after this body.
TServerForm::~TServerForm() {
    server.log().setListener(nullptr);
    server.sessions().setChangeListener(nullptr);
}

// Goes by the name of Qt's platform plugin, so the application object has to exist before the
// first call.
bool TServerForm::isUnseen() {
    QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

// The icon's tip is the instance name. It is not the application's display name, which the desktop would
// add to the caption of every window.
void TServerForm::setUpTray(const std::string& tip) {
    // Without a tray no watcher is made either, so minimising leaves the window in the task bar
    // instead of hiding it with no way back.
    if (isUnseen() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    DCMinTray1 = std::make_unique<QSystemTrayIcon>(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    DCMinTray1->setToolTip(QString::fromLocal8Bit(tip.c_str()));
    QObject::connect(DCMinTray1.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
            restoreWindow();
        }
    });
    // The watcher keeps a bare pointer to the icon. It is declared after the icon in the class and
    // is therefore destroyed before it.
    windowWatcher = std::make_unique<MinimiseToTray>(widget(), DCMinTray1.get());
}

// showNormal() undoes both the hiding and the minimising; raising and activating serve a window
// that was merely behind others. The icon is null where there is no tray.
void TServerForm::restoreWindow() {
    QWidget* window = widget();
    if (DCMinTray1 != nullptr) {
        DCMinTray1->hide();
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// A modal box with no display would wait for a click that cannot come, so the text goes to the log
// there.
void TServerForm::tellUser(const std::string& text) {
    if (isUnseen()) {
        server.log().add(text);
    } else {
        showMessageBox(text, this);
    }
}

void TServerForm::FormShow() {
    // Read before start(), which opens the database itself: afterwards a first showing could not
    // be told from a later one.
    bool wasOpen = server.isDatabaseOpen();
    if (!server.start()) {
        tellUser(server.failureMessage());
        // Where the database is closed after the failure, FormClose() passes over the backup and
        // the about box and just quits.
        close();
        return;
    }
    // A later showing ends here, so that restoring the window neither opens the help again nor
    // sets the timer anew.
    if (wasOpen) {
        return;
    }
    if (server.isFirstRun() && !isUnseen()) {
        std::string help = server.folder() + "/help/index.htm";
        struct stat st;
        if (stat(help.c_str(), &st) == 0) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(help.c_str())));
        }
    }
    armBackupTimer();
    grid.setColCount(4);
    grid.setCell(0, 0, "ID");
    // One unit wide: the employee number is kept in the row but takes practically no room.
    grid.setColWidth(0, 1);
    grid.setCell(1, 0, "登入時間");
    grid.setColWidth(1, 200);
    grid.setCell(2, 0, "員工");
    grid.setColWidth(2, 350);
    grid.setCell(3, 0, "IP");
    grid.setColWidth(3, 150);
    showSessions();
}

void TServerForm::showSessions() {
    std::vector<SessionRow> rows = server.sessions().rows();
    if (grid.fixedRows() == 0 && !rows.empty()) {
        grid.setFixedRows(1);
    }
    // One row more than there are sessions, for the header: three sessions give four rows, with
    // the first session in row 1. With none, only the header stays.
    grid.setRowCount(int(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); i++) {
        int row = int(i) + 1;
        grid.setCell(0, row, std::to_string(rows[i].employee));
        grid.setCell(1, row, rows[i].loginTime);
        grid.setCell(2, row, rows[i].name);
        grid.setCell(3, row, rows[i].peer);
    }
    totalLogin.setCaption("總登入: " + std::to_string(rows.size()));
}

void TServerForm::FormClose() {
    if (server.isDatabaseOpen()) {
        // Hidden and disabled first, so that no button or shortcut starts other work while the
        // backup or the about box is running.
        widget()->hide();
        for (TAction* action : ActionList1.actions()) {
            action->setEnabled(false);
        }
        // A failed exit backup is told (logged, without a display) and the program ends all the same.
        if (exitBackup) {
            guarded(exitBackup);
        }
        // Only a person at the window sees the about box, and closes it.
        if (!isUnseen() && !closingBySignal) {
            TAboutForm about(this);
            about.title.setCaption(caption());
            about.version.setCaption("伺服器 2016." + std::to_string(programVersion));
            about.showModal();
        }
    }
    // Queued, so that the closing finishes first and the quit also counts when the event loop has
    // not begun yet. It is reached after a failed start too.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TServerForm::closeActionExecute() { close(); }

void TServerForm::closeBySignal() {
    // Set before the action runs, because FormClose() reads it to leave out the about box.
    closingBySignal = true;
    closeAction.execute();
}

void TServerForm::clearActionExecute() {
    if (!askYesNo("這個功能會刪除所有入貨, 銷售, 調貨資料, 和把所有貨品的庫存量變為0, 是否繼續呢?", this)) {
        return;
    }
    if (clearBusinessData(server.log())) {
        showMessageBox("清除已成功執行.", this);
    }
}

void TServerForm::helpActionExecute() { appendMonthlyLogLine(server.folder(), "", wallClockNow()); }

void TServerForm::databaseActionExecute() {
    TBackupForm dialog(this, server);
    dialog.showModal();
}

void TServerForm::armBackupTimer() {
    time_t now = wallClockNow();
    nightlyDue = nextNightlyRun(now);
    // The timer counts milliseconds: at 23:00:00, with the run due at 00:00:01, the wait is 3601
    // s, or 3601000. A day's wait fits easily in an int.
    backupTimer.setInterval(int((nightlyDue - now) * 1000));
    backupTimer.setEnabled(true);
}

void TServerForm::backupTimerTimer() {
    time_t now = wallClockNow();
    if (now < nightlyDue) {
        // A timer may fire a little early: the rest of the wait.
        backupTimer.setInterval(int((nightlyDue - now) * 1000));
        return;
    }
    // The next night is set before the work, so a backup that takes long or throws does not cost
    // it.
    armBackupTimer();
    {
        TBackupForm backup(this, server);
        backup.autoBackup();
    }
    runNightlyWork(server.log());
}

void TServerForm::serverActionExecute() {
    quelmDatabase& db = serverDatabase();
    TServerSetupForm dialog(this);
    dialog.startAction.setEnabled(!server.serverStarted());
    // Reading and saving are separate transactions: the first is committed before the dialog
    // opens, so the database is not locked while the user types.
    db.lock();
    {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        if (setups.selectAll() != 0) {
            TServerSetupForm::recordToForm(dialog, *setups.get());
        }
    }
    // Takes the port the dialog opens with, so that the comparison after saving tells whether the
    // user changed it.
    editNumber(dialog.port, server.listenPort);
    db.commit();

    int result;
    // The same dialog is shown again after an error, with the user's entries still in it. Only
    // entries that pass formError() leave the loop, and a cancel writes nothing.
    for (;;) {
        result = dialog.showModal();
        if (result == mrCancel) {
            return;
        }
        std::string error = TServerSetupForm::formError(dialog);
        if (error.empty()) {
            break;
        }
        showMessageBox(error, this);
    }
    db.lock();
    {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        if (setups.selectAll() != 0) {
            TServerSetupForm::formToRecord(dialog, *setups.get());
            // The new list size applies at once; the session limit and the web port are only
            // stored here and are read by the next start.
            listPageSize = setups->maxCount;
            setups.update();
        }
    }
    db.commit();
    int32_t newPort = 0;
    editNumber(dialog.port, newPort);
    if (newPort != server.listenPort && server.serverStarted()) {
        showMessageBox("更改 Port 值後, 需要重新執行系統, 才會生效.", this);
    }
    // Set before startServer(), so that a start from the dialog finds the new port. mrYes comes
    // from the start action, which is disabled while the server runs.
    server.listenPort = newPort;
    if (result == mrYes) {
        server.startServer();
    }
}
