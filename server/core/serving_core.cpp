#include "server/core/serving_core.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "server/core/local_addresses.h"
#include "server/core/server_database.h"
#include "tables/declare.h"
#include "tables/request_log_insert.h"

namespace {

std::atomic<ServingCore*> runningCore{nullptr};

// Connections the system has made and the accept loop has yet to take: as many as the system's longest queue
// holds. The loop never pauses for strangers (only when every client waiting has a whole request that waits for a
// slot, or when the process is out of files), so the queue is short while it keeps up; where strangers connect
// faster than one loop takes them (a stream of silent connections), a shorter queue drops the SYNs of the shops'
// counters with theirs, and each waits a second or more to be sent again.
const int protocolListenQueue = 4096;

}  // namespace

ServingCore::ServingCore(std::string folder, int commandCount, const QuelmCommandHandler* commands,
                         int webPageCount, WWWpage* webPages)
    : programFolder(std::move(folder)),
      api(&serverDatabase(), commandCount, commands),
      webApi(&serverDatabase(), webPageCount, webPages, false, 30000) {
    WWWconnection::setAllocatorForBuffers();
    registerServerTables();
    api.setFailureLog(insertRequestFailure);
    // A request refused for the disk's sake (a full disk, one that fails) is for the owner to know of; the
    // other failures are stored with their requests.
    api.setErrorReport([](const dbException& e) {
        ServingCore* core = current();
        if (core != nullptr && e.getErrCode() == dbDatabase::FileError) {
            logEngineError(core->log(), e);
        }
    });
    // The request log keeps no password and no session number.
    webApi.maskInLog("password");
    webApi.maskInLog("session");
    runningCore = this;
}

ServingCore::~ServingCore() {
    stopServing();
    quelmDatabase& db = serverDatabase();
    if (db.isOpen()) {
        db.close();
    }
    runningCore = nullptr;
}

ServingCore* ServingCore::current() { return runningCore; }

bool ServingCore::isDatabaseOpen() const { return serverDatabase().isOpen(); }

void ServingCore::startServer() {
    if (started) {
        return;
    }
    started = true;
    quelmDatabase& db = serverDatabase();
    api.setCommandWait(60);
    // A connection that has not logged in after this long makes room for others, and sooner when another
    // client comes while every slot is taken.
    api.setSessionStartWait(10);
    api.setRoomForNewClients(true);
    // The program download, the backup download and the logout carry no body.
    api.setCodesWithoutBody({0, 2, 11});
    api.setWorkBudget(workBudget);
    int slots = std::max(sessionLimit, 0) + 1;
    // Clients are accepted as they come and wait for their first request outside the slots.
    listenerThread.start(api, db, "localhost:" + std::to_string(listenPort), slots, slots, nullptr, protocolListenQueue);
    // The log says that the server is open only once it listens; the program goes on without a listener
    // until it is started again.
    if (listenerThread.listeningPort() == 0) {
        serverLog.add("伺服器 Port " + std::to_string(listenPort) + " 無法開啟, 客戶端不能連接這個伺服器.");
    } else {
        serverLog.add("伺服器已開啟, 你可以用客戶端輸入以下網站址連接這個伺服器:");
        serverLog.add(getLocalAddresses());
        serverLog.add("客戶端程式 SudoraClient 請從伺服器的資料夾複製到各分店的電腦.");
    }
    if (webListenPort != 0) {
        webApi.setFolder(programFolder.c_str());
        int webPort = webListenPort == anyFreePort ? 0 : webListenPort;
        webThread.start(webApi, db, "localhost:" + std::to_string(webPort), 10, 100,
                        [] { fprintf(stderr, "Failed to open WWW session\n"); });
    }
}

void ServingCore::stopServing() {
    listenerThread.stop();
    webThread.stop();
    api.close();
    webApi.close();
}
