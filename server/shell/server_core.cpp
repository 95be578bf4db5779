#include "server/shell/server_core.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "server/core/local_addresses.h"
#include "server/core/server_database.h"
#include "server/shell/command_table.h"
#include "server/shell/data_upgrades.h"
#include "server/shell/database_backup.h"
#include "server/shell/setting_ranges.h"
#include "server/shell/version_file.h"
#include "server/shell/web_files.h"
#include "server/shell/web_pages.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/request_log_insert.h"
#include "tables/setup.h"

namespace {

const char databaseName[] = "SudoraNet";

// All seventeen permission bits.
const int32_t allPermissions = 131071;

std::string maxClientLine(int32_t maxClient) {
    return "最多支援 " + std::to_string(maxClient) + " 個客戶端同一時間連線.";
}

}  // namespace

ServerCore::ServerCore(std::string folder, int32_t port, int32_t webPort)
    : ServingCore(std::move(folder), commandCount, commandHandlers, webPageCount, webPages),
      portOverride(port),
      webPortOverride(webPort) {}

bool ServerCore::start() {
    if (!checkVersionFile(programFolder, failure)) {
        return false;
    }
    quelmDatabase& db = serverDatabase();
    if (db.isOpen()) {
        return true;
    }
    if (!openDatabase()) {
        return false;
    }
    // The start's writes, in one transaction committed before anything is served, so that a start that
    // fails leaves nothing of them: the web sessions of an earlier run end with it, the settings are read
    // (a new database gets its first-run records), the data are brought up to the current version and
    // the server's own tables filled.
    if (!runStartTransaction([this] {
            endWebSessions();
            readSettings();
            runDataUpgrades();
            fillKeptTables();
        })) {
        // Nothing of the start stays and nothing was served: the next start tries again.
        failure = "資料庫開啟錯誤.";
        db.close();
        databaseFileLock().release();
        return false;
    }
    serveAsSet();
    DatabaseBackup(*this).autoBackup();
    return true;
}

bool ServerCore::runStartTransaction(const std::function<void()>& work) {
    quelmDatabase& db = serverDatabase();
    try {
        db.lock();
        work();
        db.commit();
        return true;
    } catch (const dbException& e) {
        db.rollback();
        logEngineError(serverLog, e);
    } catch (const std::exception& e) {
        db.rollback();
        serverLog.add(e.what());
    }
    return false;
}

std::string ServerCore::databaseFile() const { return programFolder + "/" + databaseName + ".kor"; }

bool ServerCore::openDatabase() {
    quelmDatabase& db = serverDatabase();
    db.rootPath = programFolder;
    db.dropUndeclaredFields = true;
    db.schemaHistory = &storedFormatChanges();
    // The file is held before the engine opens it: another server that reaches it, by whatever path,
    // mount or shared memory of its own, is refused before it reads or writes a byte of it.
    FileLock& lock = databaseFileLock();
    const int lockError = lock.take(databaseFile());
    if (lockError == EAGAIN) {
        failure = "資料庫不能同時開啟.";
        return false;
    }
    // A file that cannot be held is not kept open: the engine's open of it only tells why (the file cannot
    // be written, or is no file), and fails before it writes anything to a file it cannot write.
    if (!db.open(databaseName, nullptr, dbDatabase::dbWaitLockForever, 0) || lockError != 0) {
        if (db.isOpen()) {
            db.close();
        }
        lock.release();
        failure = lockError == EROFS || lockError == EACCES || lockError == EPERM ? "資料庫檔案為唯讀, 無法開啟."
                                                                                  : "資料庫開啟錯誤.";
        return false;
    }
    if (db.getNumberOfUsers() > 1) {
        db.close();
        lock.release();
        failure = "資料庫不能同時開啟.";
        return false;
    }
    return true;
}

int32_t ServerCore::portToListenOn(int32_t stored) const {
    if (portOverride == anyFreePort) {
        return 0;  // the system chooses
    }
    return portOverride != 0 ? portOverride : stored;
}

int32_t ServerCore::webPortToListenOn(int32_t stored) const {
    // A stored 0 keeps the web server off; anyFreePort stays so until startServer() listens on port 0.
    return stored != 0 && webPortOverride != 0 ? webPortOverride : stored;
}

void ServerCore::readSettings() {
    started = false;
    firstRun = false;
    dbCursor<ServerSetup> setups;
    if (setups.selectAll() == 0) {
        createFirstRunRecords();
        return;
    }
    const ServerSetup setup = settingsToServe(*setups.get(), serverLog);
    listPageSize = setup.maxCount;
    listenPort = portToListenOn(setup.port);
    webListenPort = webPortToListenOn(setup.webPort);
    sessionLimit = setup.maxClient;
    autoStart = setup.autoStart;
}

void ServerCore::serveAsSet() {
    serverLog.add(maxClientLine(sessionLimit));
    if (firstRun) {
        serverLog.add("你可以按 [伺服器設定] 鈕設定伺服器.");
    }
    if (firstRun || autoStart) {
        startServer();
    } else {
        serverLog.add("你現在可以按 [伺服器設定] 鈕設定和開始伺服器.");
    }
}

void ServerCore::createFirstRunRecords() {
    firstRun = true;
    Employee admin;
    admin.id = "ADMIN";
    admin.name = "Adminstrator";
    admin.password = "PAVOK";
    admin.email = "";
    admin.telephone = "";
    admin.remark = "";
    admin.hdsn = 0;
    admin.productCost = true;
    admin.messageDate = dbDateTime::current();
    admin.permission = admin.insertPermission = admin.updatePermission = admin.deletePermission = allPermissions;
    admin.version = 0;
    admin.oid = 0;
    dbReference<Employee> adminRef = insert(admin);
    dbCursor<Employee> employees(dbCursorForUpdate);
    employees.at(adminRef)->oid = int32_t(adminRef.getOid());
    employees.update();

    ServerSetup setup = firstRunSettings;
    insert(setup);
    sessionLimit = setup.maxClient;
    listPageSize = setup.maxCount;
    listenPort = portToListenOn(setup.port);
    webListenPort = setup.webPort;

    PaymentMethod cash;
    cash.name = "現金";
    cash.id = "101";
    cash.cash = true;
    cash.version = 0;
    cash.oid = 0;
    dbReference<PaymentMethod> cashRef = insert(cash);
    dbCursor<PaymentMethod> methods(dbCursorForUpdate);
    methods.at(cashRef)->oid = int32_t(cashRef.getOid());
    methods.update();
}

void ServerCore::startServer() {
    if (!started && webListenPort != 0) {
        // The pages' files, where the folder has none of its own; they are all the web server hands out.
        for (const std::string& failure : installWebFiles(programFolder)) {
            serverLog.add(failure);
        }
        std::vector<std::string> names;
        for (const WebFile& file : builtInWebFiles()) {
            names.push_back(file.name);
        }
        serveWebFiles(std::move(names));
    }
    ServingCore::startServer();
}
