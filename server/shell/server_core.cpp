#include "server_core.h"

#include <algorithm>
#include <cstdio>

#include "command_table.h"
#include "customers.h"
#include "data_upgrades.h"
#include "database_backup.h"
#include "local_addresses.h"
#include "office.h"
#include "request_log_insert.h"
#include "server_database.h"
#include "setup.h"
#include "socket.h"
#include "typed_cursor.h"
#include "version_file.h"
#include "web_pages.h"

namespace {

std::atomic<ServerCore*> runningCore{nullptr};

// All seventeen permission bits.
const int32_t allPermissions = 131071;

std::string maxClientLine(int32_t maxClient) {
    return "最多支援 " + std::to_string(maxClient) + " 個客戶端同一時間連線.";
}

}  // namespace

ServerCore::ServerCore(std::string folder, int32_t port, int32_t webPort)
    : programFolder(std::move(folder)),
      portOverride(port),
      webPortOverride(webPort),
      api(&serverDatabase(), commandCount, commandHandlers),
      webApi(&serverDatabase(), webPageCount, webPages, false, 30000) {
    registerServerTables();
    api.setFailureLog(insertRequestFailure);
    // The request log keeps no password and no session number.
    webApi.maskInLog("password");
    webApi.maskInLog("session");
    runningCore = this;
}

ServerCore::~ServerCore() {
    stopServing();
    quelmDatabase& db = serverDatabase();
    if (db.isOpen()) {
        db.close();
    }
    runningCore = nullptr;
}

ServerCore* ServerCore::current() { return runningCore; }

bool ServerCore::isDatabaseOpen() const { return serverDatabase().isOpen(); }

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
    // The web sessions of an earlier run end with it.
    db.lock();
    endWebSessions();
    db.commit();
    readSettings();
    if (!upgradeData()) {
        return false;
    }
    db.commit();
    DatabaseBackup(*this).autoBackup();
    return true;
}

bool ServerCore::upgradeData() {
    quelmDatabase& db = serverDatabase();
    try {
        runDataUpgrades();
        return true;
    } catch (const dbException& e) {
        db.rollback();
        serverLog.add(engineMessage(e));
    } catch (const std::exception& e) {
        db.rollback();
        serverLog.add(e.what());
    }
    // Nothing of the start stays: the next start tries again.
    failure = "資料庫開啟錯誤.";
    stopServing();
    db.close();
    return false;
}

bool ServerCore::openDatabase() {
    quelmDatabase& db = serverDatabase();
    db.rootPath = programFolder;
    db.dropUndeclaredFields = true;
    if (!db.open("SudoraNet", nullptr, dbDatabase::dbWaitLockForever, 0)) {
        failure = "資料庫開啟錯誤.";
        return false;
    }
    if (db.getNumberOfUsers() > 1) {
        db.close();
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
    serverDatabase().lock();
    dbCursor<ServerSetup> setups;
    if (setups.selectAll() == 0) {
        createFirstRunRecords();
        return;
    }
    listPageSize = setups->maxCount;
    listenPort = portToListenOn(setups->port);
    webListenPort = webPortToListenOn(setups->webPort);
    sessionLimit = setups->maxClient;
    serverLog.add(maxClientLine(setups->maxClient));
    if (setups->autoStart) {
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

    ServerSetup setup{8001, true, 25, 1, 30, 0};
    insert(setup);
    sessionLimit = 1;
    listPageSize = 25;
    listenPort = portToListenOn(8001);
    webListenPort = 0;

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

    serverLog.add(maxClientLine(sessionLimit));
    serverLog.add("你可以按 [伺服器設定] 鈕設定伺服器.");
    startServer();
}

void ServerCore::startServer() {
    if (started) {
        return;
    }
    started = true;
    quelmDatabase& db = serverDatabase();
    api.setCommandWait(60);
    // A connection that has not logged in after this long makes room for others.
    api.setSessionStartWait(10);
    int slots = std::max(sessionLimit, 0) + 1;
    listenerThread.start(api, db, "localhost:" + std::to_string(listenPort), slots, slots);
    serverLog.add("伺服器已開啟, 你可以用客戶端輸入以下網站址連接這個伺服器:");
    serverLog.add(getLocalAddresses());
    serverLog.add("客戶端程式 SudoraClient 請從伺服器的資料夾複製到各分店的電腦.");
    if (webListenPort != 0) {
        webApi.setFolder(programFolder.c_str());
        int webPort = webListenPort == anyFreePort ? 0 : webListenPort;
        webThread.start(webApi, db, "localhost:" + std::to_string(webPort), 10, 100,
                        [] { fprintf(stderr, "Failed to open WWW session\n"); });
    }
}

void ServerCore::stopServing() {
    listenerThread.stop();
    webThread.stop();
    api.close();
    webApi.close();
}
