// The connection queue's members. A server's source file includes this and instantiates the queue
// for itself.
#pragma once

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
    while (server != nullptr) {
        while (freeList == nullptr && server != nullptr) {
            slotReturned.reset();
            slotReturned.wait(mutex);
        }
        Server* accepting = server;
        if (accepting == nullptr) {
            break;
        }
        WWWconnection* slot = freeList;
        freeList = slot->next;
        mutex.unlock();
        bool accepted = accepting->connect(*slot);
        mutex.lock();
        if (!accepted || server == nullptr) {
            slot->closeSocket();
            pushFree(slot);
            break;
        }
        pushReady(slot);
        go.signal();
    }
    mutex.unlock();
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
