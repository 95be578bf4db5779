// The connection queue's members. A server's source file includes this and instantiates the queue
// for itself.
#pragma once

#include <algorithm>
#include <chrono>

#include "engine/core/database.h"
#include "engine/net/connection_queue.h"
#include "engine/net/socket.h"

template <class Server, readyOrder order>
connectionQueue<Server, order>::connectionQueue(Server& server, dbDatabase& db, int threadCount,
                                                int connectionCount)
    : nConnections(connectionCount), server(&server), db(&db) {
    dbAssert(threadCount >= 1 && connectionCount >= 1);
    dbAssert(go.open(nullptr, 0) && slotReturned.open(nullptr, false));
    connectionPool.reset(new WWWconnection[connectionCount]);
    acceptedAt.reset(new std::chrono::steady_clock::time_point[connectionCount]());
    for (int i = connectionCount; i-- > 0;) {
        pushFree(&connectionPool[i]);
    }
    threads.reset(new dbThread[threadCount]);
    for (int i = 0; i < threadCount; i++) {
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

template <class Server, readyOrder order>
connectionQueue<Server, order>::~connectionQueue() {
    stop();
    for (int i = 0; i < nThreads; i++) {
        threads[i].join();
    }
    // Connections accepted but never served.
    for (int i = 0; i < nConnections; i++) {
        connectionPool[i].closeSocket();
    }
    go.close();
    slotReturned.close();
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::stop() {
    dbCriticalSection guard(mutex);
    if (server != nullptr) {
        Server* stopped = server;
        server = nullptr;
        stopped->cancel();
        go.signal(unsigned(nThreads));
        slotReturned.signal();
        // Connections being served end once their request in progress is answered.
        for (int i = 0; i < nConnections; i++) {
            connectionPool[i].shutdownInput();
        }
    }
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::pushFree(WWWconnection* slot) {
    acceptedAt[slot - connectionPool.get()] = {};
    slot->next = freeList;
    freeList = slot;
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::pushReady(WWWconnection* slot) {
    if (order == readyOrder::lastAcceptedFirst || readyTail == nullptr) {
        slot->next = readyHead;
        readyHead = slot;
        if (readyTail == nullptr) {
            readyTail = slot;
        }
    } else {
        slot->next = nullptr;
        readyTail->next = slot;
        readyTail = slot;
    }
}

template <class Server, readyOrder order>
WWWconnection* connectionQueue<Server, order>::popReady() {
    WWWconnection* slot = readyHead;
    if (slot != nullptr) {
        readyHead = slot->next;
        if (slot == readyTail) {
            readyTail = nullptr;
        }
    }
    return slot;
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::start() {
    mutex.lock();
    for (;;) {
        Server* accepting = server;
        if (accepting == nullptr) {
            break;
        }
        std::unique_ptr<socket_t> client;
        if (accepting->makesRoomForNewClients()) {
            mutex.unlock();
            client = accepting->accept();
            mutex.lock();
            if (client == nullptr) {
                break;
            }
            makeRoom();
        }
        if (!takeSlot(accepting, std::move(client))) {
            break;
        }
    }
    mutex.unlock();
}

template <class Server, readyOrder order>
bool connectionQueue<Server, order>::takeSlot(Server* accepting, std::unique_ptr<socket_t> client) {
    while (freeList == nullptr && server != nullptr) {
        slotReturned.reset();
        slotReturned.wait(mutex);
    }
    if (server == nullptr) {
        return false;
    }
    WWWconnection* slot = freeList;
    freeList = slot->next;
    if (client != nullptr) {
        accepting->attach(*slot, std::move(client));
    } else {
        mutex.unlock();
        bool accepted = accepting->connect(*slot);
        mutex.lock();
        if (!accepted || server == nullptr) {
            slot->closeSocket();
            pushFree(slot);
            return false;
        }
    }
    acceptedAt[slot - connectionPool.get()] = std::chrono::steady_clock::now();
    pushReady(slot);
    go.signal();
    return true;
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::makeRoom() {
    bool shut = false;
    while (freeList == nullptr && server != nullptr) {
        int wait = shut ? -1 : shutDownForRoom();
        shut = shut || wait == 0;
        slotReturned.reset();
        if (wait <= 0) {
            slotReturned.wait(mutex);
        } else {
            mutex.unlock();
            slotReturned.timedWait(unsigned(wait));
            mutex.lock();
        }
    }
}

template <class Server, readyOrder order>
int connectionQueue<Server, order>::shutDownForRoom() {
    const auto now = std::chrono::steady_clock::now();
    int oldestIdle = -1;
    int oldestBusy = -1;
    std::chrono::milliseconds soonest = firstRequestTime;
    bool anyYoung = false;
    for (int i = 0; i < nConnections; i++) {
        WWWconnection& slot = connectionPool[i];
        if (acceptedAt[i] == std::chrono::steady_clock::time_point{} || slot.getUserData() != nullptr ||
            slot.isInputShut() || slot.hasWholeRequest()) {
            continue;
        }
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - acceptedAt[i]);
        if (age < firstRequestTime) {
            soonest = std::min(soonest, firstRequestTime - age);
            anyYoung = true;
            continue;
        }
        int& oldest = slot.isIdle() ? oldestIdle : oldestBusy;
        if (oldest < 0 || acceptedAt[i] < acceptedAt[oldest]) {
            oldest = i;
        }
    }
    // One that waits for its first request; else, unless a young one may soon wait so, one in the middle of
    // a request.
    const int chosen = oldestIdle >= 0 ? oldestIdle : anyYoung ? -1 : oldestBusy;
    if (chosen >= 0) {
        connectionPool[chosen].shutdownInput();
        return 0;
    }
    return anyYoung ? int(std::max<int64_t>(soonest.count(), 1)) : -1;
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::worker(void* arg) {
    static_cast<connectionQueue*>(arg)->serveConnections();
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::serveConnections() {
    db->attach();
    mutex.lock();
    for (;;) {
        go.wait(mutex);
        Server* serving = server;
        if (serving == nullptr) {
            break;
        }
        WWWconnection* slot = popReady();
        if (slot == nullptr) {
            continue;
        }
        mutex.unlock();
        if (!serving->serve(*slot)) {
            stop();
        }
        mutex.lock();
        if (freeList == nullptr) {
            slotReturned.signal();
        }
        pushFree(slot);
    }
    mutex.unlock();
    try {
        if (db->isOpen()) {
            db->detach();
        }
    } catch (...) {
    }
}
