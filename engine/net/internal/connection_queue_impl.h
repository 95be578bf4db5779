// The connection queue's members. A server's source file includes this and instantiates the queue
// for itself.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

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
void connectionQueue<Server, order>::acceptWhenTheyBegin(Server* accepting, int listening) {
    typedef std::chrono::steady_clock clock;
    struct waitingClient {
        std::unique_ptr<socket_t> socket;
        clock::time_point accepted;
    };
    std::vector<waitingClient> waiting;  // in the order of their acceptance
    std::vector<pollfd> looks;
    while (server != nullptr) {
        looks.assign(1, pollfd{listening, POLLIN, 0});
        for (const waitingClient& client : waiting) {
            looks.push_back(pollfd{client.socket->getHandle(), POLLIN, 0});
        }
        mutex.unlock();
        // A short wait, so that a stopped queue and clients out of time are seen soon.
        ::poll(looks.data(), nfds_t(looks.size()), 100);
        mutex.lock();
        if (server == nullptr) {
            break;
        }
        // Clients whose first bytes came go to the slots, those with a whole request first.
        std::vector<size_t> ready;
        for (waitingRequest wanted : {waitingRequest::whole, waitingRequest::begun}) {
            for (size_t i = 0; i < waiting.size(); i++) {
                if (looks[i + 1].revents != 0 && accepting->requestWaitingOn(looks[i + 1].fd) == wanted) {
                    ready.push_back(i);
                }
            }
        }
        for (size_t i : ready) {
            if (accepting->makesRoomForNewClients()) {
                makeRoom();
            }
            if (!takeSlot(accepting, std::move(waiting[i].socket), true)) {
                break;
            }
        }
        const clock::time_point now = clock::now();
        const std::chrono::milliseconds timeToBegin(int64_t(secondsToBegin) * socket_t::secondLength());
        std::erase_if(waiting, [now, timeToBegin](const waitingClient& client) {
            return client.socket == nullptr || now - client.accepted >= timeToBegin;
        });
        if (server == nullptr) {
            break;
        }
        if ((looks[0].revents & POLLIN) != 0) {
            mutex.unlock();
            std::unique_ptr<socket_t> client = accepting->accept();
            mutex.lock();
            if (client == nullptr) {
                break;
            }
            if (waiting.size() >= size_t(clientsWaitingToBegin)) {
                waiting.erase(waiting.begin());
            }
            waiting.push_back(waitingClient{std::move(client), clock::now()});
        }
    }
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::start() {
    mutex.lock();
    Server* waitingOutside = server;
    const int listening = waitingOutside != nullptr ? waitingOutside->listenHandle() : -1;
    if (waitingOutside != nullptr && waitingOutside->clientsWaitOutsideSlots() && listening >= 0) {
        acceptWhenTheyBegin(waitingOutside, listening);
        mutex.unlock();
        return;
    }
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
bool connectionQueue<Server, order>::takeSlot(Server* accepting, std::unique_ptr<socket_t> client, bool begun) {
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
    // A client whose bytes have come has had its time to begin.
    acceptedAt[slot - connectionPool.get()] = std::chrono::steady_clock::now() - (begun ? firstRequestTime : std::chrono::milliseconds{0});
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
    bool anyAnswered = false;  // a request is whole: once answered, its connection may make room
    for (int i = 0; i < nConnections; i++) {
        WWWconnection& slot = connectionPool[i];
        if (acceptedAt[i] == std::chrono::steady_clock::time_point{} || slot.getUserData() != nullptr ||
            slot.isInputShut()) {
            continue;
        }
        const waitingRequest request = slot.requestState();
        if (request == waitingRequest::whole) {
            anyAnswered = true;
            continue;
        }
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - acceptedAt[i]);
        if (age < firstRequestTime) {
            soonest = std::min(soonest, firstRequestTime - age);
            anyYoung = true;
            continue;
        }
        int& oldest = request == waitingRequest::nothing ? oldestIdle : oldestBusy;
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
    if (anyAnswered) {
        soonest = std::min(soonest, answerTime);
    }
    return anyYoung || anyAnswered ? int(std::max<int64_t>(soonest.count(), 1)) : -1;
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
