// The connection queue's members. A server's source file includes this and instantiates the queue
// for itself.
#pragma once

#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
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
    wakeHandle = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    senderWakeHandle = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    dbAssert(wakeHandle >= 0 && senderWakeHandle >= 0);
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
    for (std::vector<outsideClient>* clients : {&handedBack, &toSend}) {
        for (outsideClient& client : *clients) {
            closeOutside(client);
        }
        clients->clear();
    }
    go.close();
    slotReturned.close();
    ::close(wakeHandle);
    ::close(senderWakeHandle);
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
        wakeAcceptLoop();
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(senderWakeHandle, &one, sizeof one);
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
void connectionQueue<Server, order>::wakeAcceptLoop() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeHandle, &one, sizeof one);
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::closeOutside(outsideClient& client) {
    // The close does not wait for the peer to acknowledge what went out before (accepted sockets linger):
    // the threads outside the slots never wait on a client.
    if (client.socket != nullptr && client.socket->getHandle() >= 0) {
        const linger off{0, 0};
        setsockopt(client.socket->getHandle(), SOL_SOCKET, SO_LINGER, &off, sizeof off);
    }
    client.socket.reset();
}

template <class Server, readyOrder order>
typename connectionQueue<Server, order>::clock::time_point connectionQueue<Server, order>::closeFirstOutside(
    Server* accepting, std::vector<outsideClient>& outside, size_t most, clock::time_point now) {
    const clock::time_point youngSince = now - firstRequestTime;
    // 0: silent; 1: silent but young; 2: its bytes came; 3: its request came whole.
    auto rank = [youngSince](const outsideClient& client) {
        return client.request == waitingRequest::whole ? 3
               : client.lastBytes != clock::time_point{} ? 2
               : client.accepted > youngSince            ? 1
                                                         : 0;
    };
    while (outside.size() > most) {
        auto first = outside.begin();
        int firstRank = rank(*first);
        for (auto it = outside.begin() + 1; it != outside.end(); ++it) {
            const int itRank = rank(*it);
            const bool before = itRank != firstRank ? itRank < firstRank
                                : itRank == 2       ? it->lastBytes < first->lastBytes
                                                    : it->accepted < first->accepted;
            if (before) {
                first = it;
                firstRank = itRank;
            }
        }
        int waiting = 0;
        if (firstRank < 2 && ::ioctl(first->socket->getHandle(), FIONREAD, &waiting) == 0 && waiting > 0) {
            // Its bytes came since it was looked at (in a burst of clients accepted one after the other).
            first->request = accepting->requestWaitingOn(first->socket->getHandle());
            lookAtBytes(accepting, *first, now);
            if (rank(*first) >= 2) {
                continue;
            }
        }
        if (firstRank == 1) {
            return first->accepted + firstRequestTime;  // it has had no time to send yet
        }
        closeOutside(*first);
        outside.erase(first);
    }
    return {};
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::lookAtBytes(Server* accepting, outsideClient& client, clock::time_point now) {
    const int fd = client.socket->getHandle();
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) == 0 && size_t(waiting) > client.bytesWaiting) {
        client.lastBytes = now;
    }
    client.bytesWaiting = size_t(std::max(waiting, 0));
    // A short request begun waits here until it is whole: a client that stalls in it holds no slot. Its
    // socket wakes the loop at each byte that comes, so that one whose bytes keep coming is seen.
    client.restComesOutside = client.request == waitingRequest::begun && accepting->restComesOutside(fd);
    const int mark = client.restComesOutside ? waiting + 1 : 1;
    if (mark != client.lowWater) {
        setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark);
        client.lowWater = mark;
    }
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::acceptWhenTheyBegin(Server* accepting, int listening) {
    // The most clients accepted in a round, so that the listen queue stays short however fast strangers
    // connect, and the accept loop goes on to the others.
    const int acceptedInARound = 256;
    const size_t mostForFiles = size_t(clientsWaitingOutside());
    size_t mostOutside = mostForFiles;
    clock::time_point acceptsPausedUntil{};
    clock::time_point lastOutOfFiles{};
    std::vector<outsideClient> outside;  // in the order they came outside
    std::vector<pollfd> looks;
    int wait = 100;  // a short wait, so that a stopped queue and clients out of time are seen soon
    while (server != nullptr) {
        for (outsideClient& client : handedBack) {
            outside.push_back(std::move(client));
        }
        handedBack.clear();
        const clock::time_point before = clock::now();
        const bool accepts = before >= acceptsPausedUntil;
        if (!accepts) {
            const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(acceptsPausedUntil - before);
            wait = std::min(wait, int(std::max<int64_t>(pause.count(), 1)));
        }
        looks.assign({pollfd{accepts ? listening : -1, POLLIN, 0}, pollfd{wakeHandle, POLLIN, 0}});
        for (const outsideClient& client : outside) {
            // A client whose request is to come is watched for its bytes (its socket's low-water mark: the
            // next one); one whose request has come, for its leaving, and looked at again when it is its turn
            // for a slot.
            const bool toCome = client.request == waitingRequest::nothing || client.restComesOutside;
            const short events = toCome                                  ? short(POLLIN | POLLRDHUP)
                                 : accepting->dropsClientsThatLeave() ||
                                           client.request != waitingRequest::whole
                                     ? short(POLLRDHUP)
                                     : short(0);
            looks.push_back(pollfd{client.socket->getHandle(), events, 0});
        }
        mutex.unlock();
        ::poll(looks.data(), nfds_t(looks.size()), wait);
        mutex.lock();
        if (server == nullptr) {
            break;
        }
        if (looks[1].revents != 0) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = ::read(wakeHandle, &count, sizeof count);
        }
        const clock::time_point now = clock::now();
        const std::chrono::milliseconds timeToBegin(int64_t(secondsToBegin) * std::max(1, socket_t::secondLength()));
        for (size_t i = 0; i < outside.size(); i++) {
            outsideClient& client = outside[i];
            const short happened = looks[i + 2].revents;
            if (happened == 0) {
                continue;
            }
            const int fd = client.socket->getHandle();
            char next;
            waitingRequest state;
            if (peekWaiting(fd, &next, 1, state) < 0 && state == waitingRequest::whole) {
                // Gone without a request: it needs no slot to end.
                closeOutside(client);
                continue;
            }
            client.request = accepting->requestWaitingOn(fd);
            if ((happened & (POLLRDHUP | POLLHUP | POLLERR)) != 0 &&
                (client.request != waitingRequest::whole || accepting->dropsClientsThatLeave())) {
                // Gone in the middle of a request, which can never be served, or with requests whose
                // replies nobody reads.
                closeOutside(client);
                continue;
            }
            lookAtBytes(accepting, client, now);
        }
        // Clients out of time: those that sent nothing in their time to begin, and those without a session
        // after their deadline for one.
        for (outsideClient& client : outside) {
            if (client.socket != nullptr &&
                (!client.served ? client.request != waitingRequest::whole && now - client.accepted >= timeToBegin
                                : client.state.sessionDeadline != clock::time_point{} &&
                                      now >= client.state.sessionDeadline)) {
                closeOutside(client);
            }
        }
        // Clients whose request has come go to the free slots, whole requests first, then by their turn.
        std::vector<size_t> ready;
        for (size_t i = 0; i < outside.size(); i++) {
            outsideClient& client = outside[i];
            if (client.socket == nullptr || client.request == waitingRequest::nothing || client.restComesOutside) {
                continue;
            }
            if (client.request == waitingRequest::begun) {
                client.request = accepting->requestWaitingOn(client.socket->getHandle());
            }
            ready.push_back(i);
        }
        std::stable_sort(ready.begin(), ready.end(), [&outside](size_t a, size_t b) {
            const bool aWhole = outside[a].request == waitingRequest::whole;
            const bool bWhole = outside[b].request == waitingRequest::whole;
            return aWhole != bWhole ? aWhole : outside[a].turn < outside[b].turn;
        });
        wait = 100;
        for (size_t i : ready) {
            if (freeList == nullptr && accepting->makesRoomForNewClients()) {
                const int roomIn = shutDownForRoom();
                if (roomIn > 0) {
                    wait = std::min(wait, roomIn);
                }
            }
            if (freeList == nullptr || server == nullptr) {
                break;  // a slot that comes back wakes the loop
            }
            attachOutside(accepting, outside[i], now);
        }
        std::erase_if(outside, [](const outsideClient& client) { return client.socket == nullptr; });
        if (server == nullptr) {
            break;
        }
        if (mostOutside < mostForFiles && now - lastOutOfFiles >= outOfFilesMemory) {
            mostOutside = mostForFiles;
        }
        bool listenerGone = false;
        for (int taken = 0; taken < acceptedInARound && (looks[0].revents & POLLIN) != 0; taken++) {
            if (outside.size() >= mostOutside) {
                // The one that goes first makes room for the next; while those left to go are too young,
                // the next waits in the listen queue.
                const clock::time_point roomAt = closeFirstOutside(accepting, outside, mostOutside - 1, clock::now());
                if (roomAt != clock::time_point{}) {
                    acceptsPausedUntil = roomAt;
                    break;
                }
            }
            mutex.unlock();
            acceptOutcome outcome;
            std::unique_ptr<socket_t> accepted = accepting->acceptWaiting(outcome);
            mutex.lock();
            if (server == nullptr || outcome == acceptOutcome::listenerGone) {
                listenerGone = true;
                break;
            }
            if (outcome == acceptOutcome::noneWaiting) {
                break;
            }
            const clock::time_point at = clock::now();
            if (outcome == acceptOutcome::failed) {
                acceptsPausedUntil = at + outOfFilesPause;  // tried again in a moment, the others served meanwhile
                break;
            }
            if (outcome == acceptOutcome::outOfFiles) {
                // Fewer wait from now on: before the next is accepted, those that go first make files for
                // it. The accepts pause a moment rather than fail again at once.
                const size_t fewer = outside.size() - std::min(outside.size(), std::max<size_t>(outside.size() / 8, 1));
                mostOutside = std::max(std::min(mostOutside, fewer), size_t(fewestClientsWaiting));
                lastOutOfFiles = at;
                acceptsPausedUntil = at + outOfFilesPause;
                break;
            }
            outsideClient client;
            client.socket = std::move(accepted);
            const int fd = client.socket->getHandle();
            char next;
            waitingRequest state;
            if (peekWaiting(fd, &next, 1, state) < 0 && state == waitingRequest::whole) {
                closeOutside(client);  // gone already, without a request
                continue;
            }
            client.accepted = client.turn = client.lastProgress = at;
            client.request = accepting->requestWaitingOn(fd);
            lookAtBytes(accepting, client, at);
            outside.push_back(std::move(client));
        }
        if (listenerGone) {
            break;
        }
        // A client whose request came with it (or was found in making room) goes to a free slot at once.
        if (freeList != nullptr && std::any_of(outside.begin(), outside.end(), [](const outsideClient& client) {
                return client.request != waitingRequest::nothing && !client.restComesOutside;
            })) {
            wait = 0;
        }
    }
    for (outsideClient& client : outside) {
        closeOutside(client);
    }
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::sendReplyTails() {
    // The most that one client's reply tail sends in a round, so that one fast reader keeps no other waiting.
    const size_t sendBudget = size_t(1) << 20;
    const size_t mostSending = size_t(clientsWaitingOutside());
    std::vector<outsideClient> sending;
    std::vector<pollfd> looks;
    mutex.lock();
    while (server != nullptr) {
        for (outsideClient& client : toSend) {
            sending.push_back(std::move(client));
        }
        toSend.clear();
        // Too many: one that has taken nothing since its socket filled goes first, then the one that took
        // nothing for longest.
        while (sending.size() > mostSending) {
            auto first = std::min_element(sending.begin(), sending.end(), [](const outsideClient& a, const outsideClient& b) {
                return a.tookSinceFilled != b.tookSinceFilled ? !a.tookSinceFilled : a.lastProgress < b.lastProgress;
            });
            closeOutside(*first);
            sending.erase(first);
        }
        mutex.unlock();
        looks.assign(1, pollfd{senderWakeHandle, POLLIN, 0});
        for (const outsideClient& client : sending) {
            looks.push_back(pollfd{client.socket->getHandle(), POLLOUT, 0});
        }
        ::poll(looks.data(), nfds_t(looks.size()), 100);
        if (looks[0].revents != 0) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = ::read(senderWakeHandle, &count, sizeof count);
        }
        const clock::time_point now = clock::now();
        const std::chrono::milliseconds timeToTakeReply(int64_t(secondsToTakeReply) *
                                                        std::max(1, socket_t::secondLength()));
        std::vector<outsideClient> sent;  // their replies have gone out
        for (size_t i = 0; i < sending.size(); i++) {
            outsideClient& client = sending[i];
            // What the client takes shows as its socket's queue going down, long before the socket has room for
            // more (a third of its buffer).
            int queued = 0;
            if (::ioctl(client.socket->getHandle(), SIOCOUTQ, &queued) == 0 && size_t(queued) < client.queuedBytes) {
                client.lastProgress = now;
                // Taken by the client, not only by the buffers between the two ends, which fill at once.
                client.tookSinceFilled = client.tookSinceFilled ||
                                         (client.filled && now - client.filledAt >= std::chrono::milliseconds(
                                                                                        std::max(1, socket_t::secondLength())));
            }
            if (looks[i + 1].revents != 0) {
                size_t bytes = 0;
                const replyTail::progress progress = client.state.tail.send(client.socket->getHandle(), sendBudget, bytes);
                if (progress == replyTail::failed ||
                    (progress == replyTail::allSent && client.state.closeAfterReply)) {
                    closeOutside(client);
                    continue;
                }
                if (bytes != 0) {
                    client.lastProgress = now;
                }
                if (progress == replyTail::allSent) {
                    // Its turn among those whose request has come starts now.
                    client.accepted = client.turn = now;
                    client.request = waitingRequest::nothing;
                    sent.push_back(std::move(client));
                    continue;
                }
                if (!client.filled) {
                    client.filled = true;
                    client.filledAt = now;
                }
            }
            if (now - client.lastProgress >= timeToTakeReply) {
                closeOutside(client);
                continue;
            }
            queued = 0;
            client.queuedBytes = ::ioctl(client.socket->getHandle(), SIOCOUTQ, &queued) == 0 ? size_t(queued) : 0;
        }
        std::erase_if(sending, [](const outsideClient& client) { return client.socket == nullptr; });
        mutex.lock();
        if (!sent.empty() && server != nullptr) {
            for (outsideClient& client : sent) {
                handedBack.push_back(std::move(client));
            }
            wakeAcceptLoop();
        }
    }
    mutex.unlock();
    for (outsideClient& client : sending) {
        closeOutside(client);
    }
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::attachOutside(Server* accepting, outsideClient& client, clock::time_point now) {
    WWWconnection* slot = freeList;
    freeList = slot->next;
    const bool begun = client.request != waitingRequest::whole;
    accepting->attach(*slot, std::move(client.socket));
    slot->client() = std::move(client.state);
    // A client whose bytes have come has had its time to begin.
    acceptedAt[slot - connectionPool.get()] = now - (begun ? firstRequestTime : std::chrono::milliseconds{0});
    pushReady(slot);
    go.signal();
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::start() {
    mutex.lock();
    Server* waitingOutside = server;
    const int listening = waitingOutside != nullptr ? waitingOutside->listenHandle() : -1;
    if (waitingOutside != nullptr && waitingOutside->clientsWaitOutsideSlots() && listening >= 0) {
        std::thread sender;
        if (waitingOutside->makesRoomForNewClients()) {
            sender = std::thread([this] { sendReplyTails(); });
        }
        acceptWhenTheyBegin(waitingOutside, listening);
        mutex.unlock();
        if (sender.joinable()) {
            // A listener that failed ends the loop before the queue is stopped.
            stop();
            sender.join();
        }
        return;
    }
    for (;;) {
        Server* accepting = server;
        if (accepting == nullptr || !takeSlot(accepting)) {
            break;
        }
    }
    mutex.unlock();
}

template <class Server, readyOrder order>
bool connectionQueue<Server, order>::takeSlot(Server* accepting) {
    while (freeList == nullptr && server != nullptr) {
        slotReturned.reset();
        slotReturned.wait(mutex);
    }
    if (server == nullptr) {
        return false;
    }
    WWWconnection* slot = freeList;
    freeList = slot->next;
    mutex.unlock();
    bool accepted = accepting->connect(*slot);
    mutex.lock();
    if (!accepted || server == nullptr) {
        slot->closeSocket();
        pushFree(slot);
        return false;
    }
    acceptedAt[slot - connectionPool.get()] = std::chrono::steady_clock::now();
    pushReady(slot);
    go.signal();
    return true;
}

template <class Server, readyOrder order>
int connectionQueue<Server, order>::shutDownForRoom() {
    const auto now = std::chrono::steady_clock::now();
    int oldest = -1;
    std::chrono::milliseconds soonest = firstRequestTime;
    bool anyYoung = false;
    for (int i = 0; i < nConnections; i++) {
        WWWconnection& slot = connectionPool[i];
        if (acceptedAt[i] == std::chrono::steady_clock::time_point{} || slot.getUserData() != nullptr ||
            slot.isInputShut() || slot.requestState() != waitingRequest::begun) {
            continue;
        }
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - acceptedAt[i]);
        if (age < firstRequestTime) {
            soonest = std::min(soonest, firstRequestTime - age);
            anyYoung = true;
            continue;
        }
        if (oldest < 0 || acceptedAt[i] < acceptedAt[oldest]) {
            oldest = i;
        }
    }
    if (oldest >= 0) {
        WWWconnection& chosen = connectionPool[oldest];
        if (roomChosen) {
            mutex.unlock();
            roomChosen(chosen);
            mutex.lock();
        }
        // It goes only if it still may: a login answered meanwhile, or a request that came whole, keeps it.
        return chosen.shutDownForRoom() ? 0 : 1;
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
        if (slot->isHandedBack()) {
            // Its client waits outside for its next request, with what is left of its reply.
            outsideClient client;
            client.socket = slot->releaseSocket();
            client.state = std::move(slot->client());
            client.accepted = client.turn = client.lastProgress = std::chrono::steady_clock::now();
            client.served = true;
            if (client.socket != nullptr && server != nullptr) {
                if (client.state.tail.empty()) {
                    handedBack.push_back(std::move(client));
                } else {
                    // What is left of its reply goes out first, as it reads.
                    toSend.push_back(std::move(client));
                    const uint64_t one = 1;
                    [[maybe_unused]] ssize_t written = ::write(senderWakeHandle, &one, sizeof one);
                }
            }
        }
        if (freeList == nullptr) {
            slotReturned.signal();
        }
        pushFree(slot);
        wakeAcceptLoop();
    }
    mutex.unlock();
    try {
        if (db->isOpen()) {
            db->detach();
        }
    } catch (...) {
    }
}
