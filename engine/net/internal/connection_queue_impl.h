// The connection queue's members. A server's source file includes this and instantiates the queue
// for itself.
#pragma once

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/database.h"
#include "engine/net/connection_queue.h"
#include "engine/net/internal/reply_room.h"
#include "engine/net/internal/waiting_room.h"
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
            resetClient(client);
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
typename connectionQueue<Server, order>::clock::time_point connectionQueue<Server, order>::closeFirstOutside(
    door& d, size_t most, clock::time_point now, bool youngGo) {
    Server* accepting = d.accepting;
    waitingRoom& room = d.room;
    const waitingRoom::shelter sheltered = d.shelterNow();
    while (room.size() > most) {
        const waitingRoom::number first = room.firstToGo(now, sheltered);
        if (first == waitingRoom::none) {
            break;  // only whole requests not yet answered are left
        }
        outsideClient& client = *room.find(first);
        const bool silent = client.request != waitingRequest::whole && client.lastBytes == clock::time_point{};
        if (silent && client.accepted > now - sheltered.young && !youngGo) {
            return client.accepted + sheltered.young;  // it has had no time to send yet
        }
        if (!silent && !youngGo && room.isSheltered(first, sheltered)) {
            return client.lastBytes + sheltered.fresh;  // its next bytes may be on their way
        }
        int waiting = 0;
        if (silent && ::ioctl(client.socket->getHandle(), FIONREAD, &waiting) == 0 && waiting > 0) {
            // Its bytes came since it was looked at (in a burst of clients accepted one after the other).
            client.request = accepting->requestWaitingOn(client.socket->getHandle());
            lookAtBytes(accepting, client, now);
            room.changed(first);
            continue;
        }
        // One whose last reply it has taken whole ends as a connection ends: its system hands it the rest of what
        // it holds before the end of the stream, which a reset would throw away on some.
        if (tookItsLastReply(client)) {
            room.close(first);
        } else {
            room.reset(first);
        }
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
struct connectionQueue<Server, order>::door {
    door(Server* accepting, int listening, int wake)
        : accepting(accepting), room(listening, wake, accepting->dropsClientsThatLeave()) {
        room.setCrowd(youngKept(mostOutside));
    }

    Server* accepting;
    waitingRoom room;
    // The most clients that wait: fewer for a while after the process ran out of files.
    const size_t mostForFiles = size_t(clientsWaitingOutside());
    size_t mostOutside = mostForFiles;
    // An address that holds more than a fourth of the most is a crowd.
    void setMost(size_t most) {
        mostOutside = most;
        room.setCrowd(youngKept(mostOutside));
    }
    // As many may be sheltered as may be young; a client's bytes that came are fresh for a second of the
    // network (a login in pieces on a slow line).
    waitingRoom::shelter shelterNow() const {
        return {firstRequestTime(), std::chrono::milliseconds(std::max(1, socket_t::secondLength())),
                youngKept(mostOutside)};
    }
    clock::time_point acceptsPausedUntil{};
    clock::time_point lastOutOfFiles{};
    // Beyond the most, while the one that would go first is too young to go, a fourth more may wait for a
    // while (their files are there); from this moment those beyond the most go.
    clock::time_point beyondMostUntil{};
    size_t mostWhileYoung() const { return mostOutside + std::max<size_t>(mostOutside / 4, 1); }
    // No newcomer is accepted: the accepts pause, or the room is full of requests that came whole and wait
    // for a slot, none of which goes for room.
    bool acceptsWait(clock::time_point now) {
        return now < acceptsPausedUntil || (room.size() >= mostOutside && room.waitsForSlot(now, shelterNow()));
    }
    // What happened since the last wake; the listener has clients to accept.
    std::vector<std::pair<waitingRoom::number, uint32_t>> happened;
    bool newcomers = false;
};

template <class Server, readyOrder order>
void connectionQueue<Server, order>::acceptWhenTheyBegin(Server* accepting, int listening) {
    door d(accepting, listening, wakeHandle);
    int wait = 0;
    while (server != nullptr) {
        takeBackHandedBack(d);
        d.room.watchListener(!d.acceptsWait(clock::now()));
        mutex.unlock();
        d.room.wait(wait, d.happened);
        mutex.lock();
        if (server == nullptr) {
            break;
        }
        const clock::time_point now = clock::now();
        lookAtWhatCame(d, now);
        closeThoseOutOfTime(d, now);
        wait = serveThoseReady(d, now);
        if (!acceptNewcomers(d)) {
            break;
        }
        // A client whose request came with it (or was found in making room) goes to a free slot at once; a
        // pause of the accepts and the next deadline end the wait.
        const clock::time_point after = clock::now();
        for (clock::time_point until : {d.acceptsPausedUntil, d.beyondMostUntil, d.room.nextDeadline()}) {
            if (until > after) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - after).count() + 1;
                wait = int(std::min<int64_t>(wait, left));
            }
        }
        if (freeList != nullptr && d.room.firstReady() != waitingRoom::none) {
            wait = 0;
        }
    }
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::takeBackHandedBack(door& d) {
    for (outsideClient& client : handedBack) {
        // Without a session by its deadline, it goes.
        const clock::time_point deadline = client.state.sessionDeadline;
        d.room.add(std::move(client), deadline);
    }
    handedBack.clear();
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::lookAtWhatCame(door& d, clock::time_point now) {
    d.newcomers = false;
    for (const auto& [n, events] : d.happened) {
        if (n == waitingRoom::woken) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = ::read(wakeHandle, &count, sizeof count);
            continue;
        }
        if (n == waitingRoom::listenerReady) {
            d.newcomers = true;
            continue;
        }
        outsideClient* client = d.room.find(n);
        if (client == nullptr) {
            continue;  // closed since
        }
        const int fd = client->socket->getHandle();
        char next;
        waitingRequest state;
        if (peekWaiting(fd, &next, 1, state) < 0 && state == waitingRequest::whole) {
            d.room.reset(n);  // gone without a request: it needs no slot to end
            continue;
        }
        client->request = d.accepting->requestWaitingOn(fd);
        if ((events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0 &&
            (client->request != waitingRequest::whole || d.accepting->dropsClientsThatLeave())) {
            // Gone in the middle of a request, which can never be served, or with requests whose replies
            // nobody reads.
            d.room.reset(n);
            continue;
        }
        lookAtBytes(d.accepting, *client, now);
        d.room.changed(n);
    }
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::closeThoseOutOfTime(door& d, clock::time_point now) {
    // Those that sent no whole request in their time to begin, and those without a session after their
    // deadline for one. One whose last reply has been taken whole closes as a connection that ends: nothing
    // is left behind, and the client reads the last of it whatever its system does with a reset.
    for (waitingRoom::number n; (n = d.room.outOfTime(now)) != waitingRoom::none;) {
        const outsideClient& client = *d.room.find(n);
        if (tookItsLastReply(client)) {
            d.room.close(n);
        } else if (client.served || client.request != waitingRequest::whole) {
            d.room.reset(n);
        }
    }
}

template <class Server, readyOrder order>
int connectionQueue<Server, order>::serveThoseReady(door& d, clock::time_point now) {
    int wait = 100;  // a short wait, so that the full number of clients may wait again soon
    for (waitingRoom::number n; (n = d.room.firstReady()) != waitingRoom::none;) {
        outsideClient& client = *d.room.find(n);
        if (client.request == waitingRequest::begun) {
            // Served as it comes: one that has come whole meanwhile goes before those still coming.
            const waitingRequest nowWaiting = d.accepting->requestWaitingOn(client.socket->getHandle());
            if (nowWaiting != client.request) {
                client.request = nowWaiting;
                d.room.changed(n);
                continue;
            }
        }
        if (freeList == nullptr && d.accepting->makesRoomForNewClients()) {
            const int roomIn = shutDownForRoom();
            if (roomIn > 0) {
                wait = std::min(wait, roomIn);
            }
        }
        if (freeList == nullptr || server == nullptr) {
            break;  // a slot that comes back wakes the loop
        }
        attachOutside(d.accepting, d.room.take(n), now);
    }
    return wait;
}

template <class Server, readyOrder order>
bool connectionQueue<Server, order>::acceptNewcomers(door& d) {
    // The most clients accepted in a round, so that however fast strangers connect, the accept loop looks at
    // what came to those waiting (the last bytes of a login in pieces) within milliseconds.
    const int acceptedInARound = 64;
    if (d.mostOutside < d.mostForFiles &&
        clock::now() - d.lastOutOfFiles >= outOfFilesSeconds * std::chrono::milliseconds(std::max(1, socket_t::secondLength()))) {
        d.setMost(d.mostForFiles);
    }
    if (d.room.size() > d.mostOutside) {
        // Beyond the most (clients handed back, fewer that may wait): those that go first go, the young ones
        // only beyond the fourth more.
        closeFirstOutside(d, d.mostWhileYoung(), clock::now(), true);
        d.beyondMostUntil = closeFirstOutside(d, d.mostOutside, clock::now(), false);
    }
    if (!d.newcomers) {
        return true;
    }
    for (int taken = 0; taken < acceptedInARound && !d.acceptsWait(clock::now()); taken++) {
        if (freeList != nullptr && d.room.firstReady() != waitingRoom::none) {
            // Clients whose request has come go to the free slots before the next newcomer is accepted.
            serveThoseReady(d, clock::now());
        }
        mutex.unlock();
        acceptOutcome outcome;
        std::unique_ptr<socket_t> accepted = d.accepting->acceptWaiting(outcome);
        mutex.lock();
        if (server == nullptr || outcome == acceptOutcome::listenerGone) {
            return false;
        }
        if (outcome == acceptOutcome::noneWaiting) {
            break;
        }
        const clock::time_point at = clock::now();
        if (outcome == acceptOutcome::failed) {
            d.acceptsPausedUntil = at + outOfFilesPause;  // tried again in a moment, the others served meanwhile
            break;
        }
        if (outcome == acceptOutcome::outOfFiles) {
            // Fewer wait from now on: before the next is accepted, those that go first make files for it.
            // The accepts pause a moment rather than fail again at once.
            const size_t waiting = d.room.size();
            const size_t fewer = waiting - std::min(waiting, std::max<size_t>(waiting / 8, 1));
            d.setMost(std::max(std::min(d.mostOutside, fewer), size_t(fewestClientsWaiting)));
            d.lastOutOfFiles = at;
            d.acceptsPausedUntil = at + outOfFilesPause;
            // Those that go first go now, young or not: their files are for the next.
            closeFirstOutside(d, d.mostOutside, at, true);
            break;
        }
        outsideClient client;
        client.socket = std::move(accepted);
        const int fd = client.socket->getHandle();
        char next;
        waitingRequest state;
        const ssize_t came = peekWaiting(fd, &next, 1, state);
        if (came < 0 && state == waitingRequest::whole) {
            resetClient(client);  // gone already, without a request: it needs nothing set
            continue;
        }
        d.accepting->prepareWaiting(fd);
        client.address = client.socket->acceptedPeer();
        if (client.address == 0) {
            client.address = peerAddressOf(fd);
        }
        client.accepted = client.turn = client.lastProgress = at;
        if (came > 0) {
            // Its bytes came with it: how far its request has come, and when they came. A silent one is
            // watched for its first byte.
            client.request = d.accepting->requestWaitingOn(fd);
            lookAtBytes(d.accepting, client, at);
        }
        // The time to begin is read at each accept: a test may lengthen the network's second meanwhile.
        const waitingRoom::number newcomer = d.room.add(
            std::move(client), at + std::chrono::milliseconds(int64_t(secondsToBegin) * std::max(1, socket_t::secondLength())));
        if (d.room.size() > d.mostOutside &&
            d.room.turnedAway(newcomer, at, d.shelterNow())) {
            d.room.reset(newcomer);
            continue;
        }
        if (d.room.size() > d.mostOutside) {
            // The one that goes first makes room for it. While that one is too young to go, a fourth more wait
            // beyond the most; beyond them it goes all the same, so that the listen queue behind keeps moving.
            if (d.room.size() > d.mostWhileYoung()) {
                closeFirstOutside(d, d.mostWhileYoung(), at, true);
            }
            const clock::time_point roomAt = closeFirstOutside(d, d.mostOutside, at, false);
            if (roomAt != clock::time_point{}) {
                d.beyondMostUntil = roomAt;
            }
        }
    }
    return true;
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::sendReplyTails() {
    // The most time a round sends for before the replies handed over meanwhile are taken in.
    const std::chrono::milliseconds roundBudget{20};
    replyRoom room(raisedBuffers);
    std::vector<outsideClient> arrived;
    std::vector<outsideClient> done;  // their replies have gone out and been taken
    mutex.lock();
    while (server != nullptr) {
        if (senderRoundBegins) {
            mutex.unlock();
            senderRoundBegins();
            mutex.lock();
        }
        arrived.swap(toSend);
        mutex.unlock();
        const std::chrono::milliseconds second(std::max(1, socket_t::secondLength()));
        const size_t most = size_t(clientsTakingReplies());
        room.takeIn(arrived, clock::now(), second);
        // Beyond the most, newcomers are judged before a faster one goes for them: a fourth more may take
        // replies meanwhile, those slower than a slow line going; beyond those, the newest newcomer goes.
        room.makeRoom(most, most + std::max<size_t>(most / 4, 1), second, clock::now());
        room.waitForReaders(senderWakeHandle, room.nextWait());
        room.sendWhatTheyTake(clock::now(), second, roundBudget, done);
        mutex.lock();
        if (!done.empty() && server != nullptr) {
            for (outsideClient& client : done) {
                handedBack.push_back(std::move(client));
            }
            wakeAcceptLoop();
        }
        done.clear();
    }
    mutex.unlock();
}

template <class Server, readyOrder order>
void connectionQueue<Server, order>::attachOutside(Server* accepting, outsideClient client, clock::time_point now) {
    WWWconnection* slot = freeList;
    freeList = slot->next;
    const bool begun = client.request != waitingRequest::whole;
    accepting->attach(*slot, std::move(client.socket));
    slot->client() = std::move(client.state);
    // A client whose bytes have come has had its time to begin.
    acceptedAt[slot - connectionPool.get()] = now - (begun ? firstRequestTime() : std::chrono::milliseconds{0});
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
    const std::chrono::milliseconds young = firstRequestTime();
    std::chrono::milliseconds soonest = young;
    bool anyYoung = false;
    for (int i = 0; i < nConnections; i++) {
        WWWconnection& slot = connectionPool[i];
        if (acceptedAt[i] == std::chrono::steady_clock::time_point{} || slot.getUserData() != nullptr ||
            slot.isInputShut() || slot.requestState() != waitingRequest::begun) {
            continue;
        }
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - acceptedAt[i]);
        if (age < young) {
            soonest = std::min(soonest, young - age);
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
                client.address = peerAddressOf(client.socket->getHandle());
                if (client.state.tail.empty()) {
                    handedBack.push_back(std::move(client));
                } else {
                    // What is left of its reply goes out first, as it reads; the sender ranks it with the others.
                    client.handedOver = client.accepted;
                    toSend.push_back(std::move(client));
                    const uint64_t one = 1;
                    [[maybe_unused]] ssize_t written = ::write(senderWakeHandle, &one, sizeof one);
                }
            } else {
                resetClient(client);  // the queue stops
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
