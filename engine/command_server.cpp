/*
 * Accepts clients, reads command codes from them and runs the matching handler from a table,
 * committing before the reply goes out. The thread that calls start has connect fill free slots
 * with accepted sockets and puts them on a wait list; worker threads take them off, run serve
 * until the connection ends and give the slots back. Both lists and the server pointer are guarded
 * by one mutex, which is released during the accept and while a connection is served. A null
 * server pointer tells every loop to stop.
 */
#include "command_server.h"

#include <time.h>

#include <cstdio>
#include <cstring>

#include "database.h"
#include "socket.h"

namespace {

// Pause before accepting again after a failure the system recovers from (out of descriptors).
const timespec acceptRetryPause = {1, 0};

}  // namespace

QuelmServerApi::QuelmServerApi(dbDatabase* db, int nCommands, const QuelmCommandHandler* handlers)
    : db(db), handlers(handlers), nCommands(nCommands) {}

QuelmServerApi::~QuelmServerApi() { close(); }

bool QuelmServerApi::open(const char* addr, int socketKind, int listenQueueSize) {
    close();
    size_t size = strlen(addr) + 1;
    address.reset(new char[size]);
    memcpy(address.get(), addr, size);
    listener = socket_t::openListener(address.get(), socketKind, listenQueueSize);
    cancelled = false;
    if (!listener->isOk()) {
        char text[64];
        listener->getErrorText(text, sizeof text);
        fprintf(stderr, "WWWapi::open: create socket failed: %s\n", text);
        return false;
    }
    return true;
}

bool QuelmServerApi::connect(WWWconnection& slot) {
    slot.reset();
    delete slot.getSocket();
    slot.setSocket(nullptr);
    while (listener != nullptr) {
        std::unique_ptr<socket_t> accepted = listener->accept();
        if (accepted != nullptr) {
            slot.setSocket(accepted.release());
            slot.setAddress(address.get());
            return true;
        }
        // Tested before the message is printed, so that a deliberate stop is not reported as a
        // failure.
        if (cancelled) {
            return false;
        }
        char text[64];
        listener->getErrorText(text, sizeof text);
        fprintf(stderr, "WWWapi::connect: accept failed: %s\n", text);
        // A listener that is still open failed for want of resources: try again after a while.
        if (listener->getHandle() < 0) {
            return false;
        }
        nanosleep(&acceptRetryPause, nullptr);
        // A cancel during the pause ends the loop without one more accept.
        if (cancelled) {
            return false;
        }
    }
    return false;
}

void QuelmServerApi::cancel() {
    cancelled = true;
    if (listener != nullptr) {
        listener->cancelAccept();
    }
}

void QuelmServerApi::close() {
    listener.reset();
    address.reset();
}

void QuelmServerApi::dropSocket(WWWconnection& con) {
    delete con.getSocket();
    con.setSocket(nullptr);
}

void QuelmServerApi::endSession(WWWconnection& con, bool commit) {
    handlers[nCommands - 1](con);
    if (db->isOpen()) {
        if (commit) {
            db->commit();
        } else {
            db->rollback();
        }
    }
}

// With two separate try blocks, an error in the handler does not keep the rollback from running.
// Nothing is committed here.
void QuelmServerApi::endSessionSafely(WWWconnection& con) {
    try {
        handlers[nCommands - 1](con);
    } catch (...) {
    }
    try {
        if (db->isOpen()) {
            db->rollback();
        }
    } catch (...) {
    }
}

void QuelmServerApi::recordFailure(int32_t command, const WWWconnection& con) {
    if (!db->isOpen()) {
        return;
    }
    try {
        // The handler's unfinished changes go first, so that the commit below does not store them
        // along with the log entry.
        db->rollback();
        if (logFailure != nullptr) {
            db->lock();
            logFailure(command, con);
            db->commit();
        }
    } catch (...) {
        try {
            db->rollback();
        } catch (...) {
        }
    }
}

bool QuelmServerApi::serve(WWWconnection& con) {
    int32_t code = -1;
    try {
        std::unique_ptr<char[]> peer = con.getSocket()->getPeerName();
        con.setPeer(peer.get());
        for (;;) {
            con.reset();
            // Until a new code has arrived, an exception must not be logged under the previous
            // command's code.
            code = -1;
            int32_t word;
            // Earlier commands are already committed by now, so the commit in endSession concerns
            // the work of the session-end handler.
            if (con.getSocket()->read(&word, sizeof word, sizeof word, commandWait) != std::ptrdiff_t(sizeof word)) {
                endSession(con, true);
                dropSocket(con);
                return true;
            }
            code = word;
            // The code indexes the handler table: with 10 commands, 0 to 9 pass, while -1 and 10
            // end the connection.
            if (code < 0 || code >= nCommands) {
                endSession(con, false);
                dropSocket(con);
                return true;
            }
            if (!db->isOpen()) {
                dropSocket(con);
                return true;
            }
            bool keep = handlers[code](con);
            if (con.isBroken()) {
                // The request did not arrive whole: nothing of it is kept.
                db->rollback();
                endSession(con, false);
                dropSocket(con);
                return true;
            }
            // If the commit raises, the prepared reply is not sent, so the client is not told of
            // work that was not kept. The reverse can happen: a reply that fails to go out leaves
            // its command committed.
            db->commit();
            con.flushMessage();
            if (con.isBroken()) {
                endSession(con, true);
                dropSocket(con);
                return true;
            }
            if (!keep) {
                break;
            }
        }
    } catch (...) {
        recordFailure(code, con);
    }
    endSessionSafely(con);
    dropSocket(con);
    return true;
}

QuelmQueueManager::QuelmQueueManager(QuelmServerApi& server, dbDatabase& db, int threadCount, int connectionCount)
    : nConnections(connectionCount), server(&server), db(&db) {
    dbAssert(threadCount >= 1 && connectionCount >= 1);
    dbAssert(go.open(nullptr, 0) && slotReturned.open(nullptr, false));
    connectionPool.reset(new WWWconnection[connectionCount]);
    for (int i = connectionCount; i-- > 0;) {
        connectionPool[i].next = freeList;
        freeList = &connectionPool[i];
    }
    threads.reset(new dbThread[threadCount]);
    for (int i = 0; i < threadCount; i++) {
        // A destructor does not run when its constructor throws, so the workers already started
        // are stopped and joined here; nThreads counts just those.
        if (!threads[i].create(worker, this)) {
            stop();
            for (int j = 0; j < nThreads; j++) {
                threads[j].join();
            }
            throw dbException(0);
        }
        nThreads = i + 1;
    }
}

QuelmQueueManager::~QuelmQueueManager() {
    stop();
    // Workers use their slots without holding the mutex, so they must all have ended before the
    // sockets and the pool go.
    for (int i = 0; i < nThreads; i++) {
        threads[i].join();
    }
    // Connections accepted but never served.
    for (int i = 0; i < nConnections; i++) {
        delete connectionPool[i].getSocket();
        connectionPool[i].setSocket(nullptr);
    }
    go.close();
    slotReturned.close();
}

void QuelmQueueManager::stop() {
    dbCriticalSection guard(mutex);
    if (server != nullptr) {
        QuelmServerApi* stopped = server;
        // Once the pointer is null, a second call, such as the destructor's, does nothing.
        server = nullptr;
        stopped->cancel();
        // One unit per worker, so that each can get past its next wait, find server null and end.
        go.signal(unsigned(nThreads));
        slotReturned.signal();
    }
}

void QuelmQueueManager::start() {
    mutex.lock();
    while (server != nullptr) {
        while (freeList == nullptr && server != nullptr) {
            // Resetting with the mutex held loses no signal, because serveConnections and stop
            // also signal under it. The inner loop then tests both conditions again, since either
            // of them may be the cause of the wake-up.
            slotReturned.reset();
            slotReturned.wait(mutex);
        }
        QuelmServerApi* accepting = server;
        if (accepting == nullptr) {
            break;
        }
        WWWconnection* slot = freeList;
        freeList = slot->next;
        // The slot is on neither list now, so this thread alone uses it. The mutex must be free
        // while the accept blocks: workers need it to return slots and stop needs it to cancel.
        mutex.unlock();
        bool accepted = accepting->connect(*slot);
        mutex.lock();
        if (!accepted || server == nullptr) {
            delete slot->getSocket();
            slot->setSocket(nullptr);
            slot->next = freeList;
            freeList = slot;
            break;
        }
        slot->next = waitList;
        waitList = slot;
        go.signal();
    }
    mutex.unlock();
}

void QuelmQueueManager::worker(void* arg) { static_cast<QuelmQueueManager*>(arg)->serveConnections(); }

void QuelmQueueManager::serveConnections() {
    db->attach();
    mutex.lock();
    for (;;) {
        go.wait(mutex);
        QuelmServerApi* serving = server;
        if (serving == nullptr) {
            break;
        }
        WWWconnection* slot = waitList;
        if (slot == nullptr) {
            continue;
        }
        waitList = slot->next;
        mutex.unlock();
        if (!serving->serve(*slot)) {
            // stop locks the mutex itself, so it is called before this worker takes it again.
            stop();
        }
        mutex.lock();
        // start waits only while the free list is empty, so other returns need no signal.
        // Signalling before the slot is linked does no harm, as start looks at the list only once
        // it holds the mutex.
        if (freeList == nullptr) {
            slotReturned.signal();
        }
        slot->next = freeList;
        freeList = slot;
    }
    mutex.unlock();
    try {
        if (db->isOpen()) {
            db->detach();
        }
    } catch (...) {
    }
}
