/*
 * Keeps the connections that no worker is serving at the moment, watches them, the listener and a
 * wake descriptor through one epoll instance, and picks who is ready and who is dropped when
 * places run short. A client enters with add and gets a number, which wait reports with its
 * events; after altering what find returned, the caller has to call changed so that the sorted
 * indexes follow. It leaves through take, reset or close, each of which clears it from those
 * indexes first. Apart from the room, replyPace turns counts of acknowledged bytes into rates.
 */
#include "engine/net/internal/waiting_room.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/core/database.h"
#include "engine/net/connection_queue.h"

int clientsWaitingOutside() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return clientsWaitingToBegin;
    }
    // Signed arithmetic lets a file limit below filesBesideClients come out negative; the clamp
    // then lifts it to fewestClientsWaiting instead of wrapping to a huge count.
    const int64_t left = (int64_t(files.rlim_cur) - int64_t(filesBesideClients)) / filesPerClientWaiting;
    return int(std::clamp<int64_t>(left, fewestClientsWaiting, clientsWaitingToBegin));
}

uint64_t peerAddressOf(int fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) {
        return 0;
    }
    return uint64_t(ntohl(peer.sin_addr.s_addr)) + 1;
}

void resetClient(outsideClient& client) {
    // One that no worker has taken is reset as its listener made it.
    if (client.socket != nullptr && client.served) {
        // Has to come before the socket is released, since it needs the handle.
        setClosing(client.socket->getHandle(), WWWconnection::closing::resetting);
    }
    client.socket.reset();
}

// SIOCOUTQ counts the bytes sent or queued that the peer has not acknowledged, so 0 means that its
// system, though not necessarily its program, has received the whole reply.
bool tookItsLastReply(const outsideClient& client) {
    int queued = -1;
    return client.served && client.socket != nullptr &&
           ::ioctl(client.socket->getHandle(), SIOCOUTQ, &queued) == 0 && queued == 0;
}

void closeClient(outsideClient& client) {
    if (client.socket != nullptr) {
        setClosing(client.socket->getHandle(), WWWconnection::closing::atOnce);
    }
    client.socket.reset();
}

socketSending sendingOf(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    socketSending sending;
    // A kernel with a shorter tcp_info fills in less and says so in the length; without that check
    // a missing field would pass for a real 0. On failure the result keeps its defaults.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        length >= offsetof(tcp_info, tcpi_notsent_bytes) + sizeof info.tcpi_notsent_bytes) {
        sending.acknowledged = info.tcpi_bytes_acked;
        sending.unsent = info.tcpi_notsent_bytes;
        sending.roundTripMicroseconds = info.tcpi_rtt;
    }
    return sending;
}

// Records one sample in a ring: look number n lies in slot n % taken.size(), so old looks are
// overwritten. The count given is the connection's running total, not the bytes since the last
// look.
void replyPace::look(clock::time_point now, std::chrono::milliseconds second, uint64_t acknowledged) {
    const size_t slot = size_t(looks) % taken.size();
    if (looks == 0) {
        first = now;
    } else if (acknowledged > taken[size_t(looks - 1) % taken.size()]) {
        lastProgress = looks;
    }
    taken[slot] = acknowledged;
    at[slot] = now;
    looks++;
    // A look that came late (a busy machine) counts its time as it was: the pace is per second of the clock.
    next = now + second;
}

// Scales the bytes between two looks to one second of the given length: 30000 bytes in 1.5 s make
// 20000 with a second of 1000 ms. Both looks must still be in the ring, or their slots hold newer
// ones. A total that went back counts as no bytes.
uint64_t replyPace::rate(int from, int to, std::chrono::milliseconds second) const {
    const size_t toSlot = size_t(to) % taken.size();
    const size_t fromSlot = size_t(from) % taken.size();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(at[toSlot] - at[fromSlot]).count();
    const uint64_t bytes = taken[toSlot] >= taken[fromSlot] ? taken[toSlot] - taken[fromSlot] : 0;
    if (elapsed <= 0) {
        return 0;
    }
    const auto perSecond = std::chrono::duration_cast<std::chrono::microseconds>(second).count();
    return uint64_t(double(bytes) * double(perSecond) / double(elapsed));
}

uint64_t replyPace::bytesPerSecond(std::chrono::milliseconds second) const {
    if (!judged()) {
        return 0;
    }
    const int last = looks - 1;
    const int oldest = std::max(0, looks - historyLooks);
    // The first seconds are left out of the window as long as there was progress after them.
    int from = std::max(firstSeconds, last - lastSeconds);
    if (lastProgress > firstSeconds) {
        // None over its last seconds: from just before its latest burst.
        if (lastProgress <= from) {
            // The burst found by look 20 arrived between looks 19 and 20. If the window were 25 to
            // 35 it would miss it and give 0, so it is widened to 19 to 35, as far back as the
            // history reaches.
            from = std::max(lastProgress - 1, oldest);
        }
        return rate(from, last, second);
    }
    // Nothing since its first seconds: no more than what it took in all its time.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(at[size_t(last) % taken.size()] - first).count();
    const auto perSecond = std::chrono::duration_cast<std::chrono::microseconds>(second).count();
    return elapsed <= 0 ? 0 : uint64_t(double(taken[size_t(last) % taken.size()]) * double(perSecond) / double(elapsed));
}

uint64_t replyPace::soFarBytesPerSecond(std::chrono::milliseconds second) const {
    if (looks < 2) {
        // One look spans no time; the highest value keeps such a client from seeming slow.
        return UINT64_MAX;
    }
    return rate(std::max(0, looks - historyLooks), looks - 1, second);
}

std::optional<uint64_t> replyPace::recentBytesPerSecond(int seconds, int since,
                                                        std::chrono::milliseconds second) const {
    seconds = std::clamp(seconds, 1, lastSeconds);
    // The span must not reach back before the look `since`. With seconds 3 and since 10, 13 looks
    // (the last is number 12) give nothing, and 14 give the rate from look 10 to 13.
    if (looks - 1 - since < seconds) {
        return std::nullopt;
    }
    return rate(looks - 1 - seconds, looks - 1, second);
}

uint64_t replyPace::bestRecentBytesPerSecond(int seconds, std::chrono::milliseconds second) const {
    seconds = std::clamp(seconds, 1, lastSeconds);
    uint64_t best = 0;
    // Compares neighbouring looks only: with 10 looks and seconds 3 these are 8 to 9, 7 to 8 and 6
    // to 7. Fewer than two looks leave the result 0.
    for (int to = looks - 1; to > std::max(0, looks - 1 - seconds); to--) {
        best = std::max(best, rate(to - 1, to, second));
    }
    return best;
}

waitingRoom::waitingRoom(int listener, int wake, bool watchLeaving)
    : listener(listener), watchLeaving(watchLeaving), events(256) {
    poller = ::epoll_create1(EPOLL_CLOEXEC);
    dbAssert(poller >= 0);
    // The numbers woken and listenerReady travel in the same epoll field as client numbers, so no
    // client may ever get one of them.
    watch(wake, woken, EPOLLIN, EPOLL_CTL_ADD);
    // Registered with no events, so that watchListener can switch it on and off by EPOLL_CTL_MOD
    // alone.
    watch(listener, listenerReady, 0, EPOLL_CTL_ADD);
}

waitingRoom::~waitingRoom() {
    for (auto& [n, m] : clients) {
        resetClient(m.client);
    }
    ::close(poller);
}

void waitingRoom::watch(int fd, number n, uint32_t what, int operation) {
    epoll_event event{};
    event.events = what;
    event.data.u64 = n;
    ::epoll_ctl(poller, operation, fd, &event);
}

// While this is off, new connections stay in the listener's queue in the kernel.
void waitingRoom::watchListener(bool on) {
    if (on != listening) {
        listening = on;
        watch(listener, listenerReady, on ? uint32_t(EPOLLIN) : 0, EPOLL_CTL_MOD);
    }
}

void waitingRoom::wait(int milliseconds, std::vector<std::pair<number, uint32_t>>& happened) {
    happened.clear();
    // A failed wait, such as one interrupted by a signal, returns -1 and leaves the list empty,
    // just like a time-out. Events beyond the buffer's size are reported by a later call, as the
    // watch is level-triggered.
    const int count = ::epoll_wait(poller, events.data(), int(events.size()), milliseconds);
    for (int i = 0; i < count; i++) {
        const number n = events[size_t(i)].data.u64;
        const uint32_t what = events[size_t(i)].events;
        happened.emplace_back(n, what);
    }
}

// Sorts a client into a group and gives its key within the orders. `before` and `was` carry over
// that firstToGo has already ended its shelter; otherwise the next changed would shelter it again.
std::pair<waitingRoom::going, waitingRoom::goKey> waitingRoom::goingOf(const outsideClient& client, number n,
                                                                         going before, const goKey& was) {
    if (client.request == waitingRequest::whole) {
        return {client.served ? going::mayGo : going::kept, {3, client.accepted, n}};
    }
    if (client.lastBytes != clock::time_point{}) {
        // Only new bytes renew the shelter: a client moved to mayGo with bytes of second 5 stays
        // there until bytes of, say, second 9 make it fresh. The rank is compared too, because a
        // served client with a whole request is also mayGo, and its key holds the accept time.
        const bool sameBytes = was.rank == 2 && was.at == client.lastBytes;
        return {before == going::mayGo && sameBytes ? going::mayGo : going::fresh, {2, client.lastBytes, n}};
    }
    return {before == going::mayGo ? going::mayGo : going::young, {0, client.accepted, n}};
}

uint32_t waitingRoom::watchOf(const outsideClient& client) const {
    // A client whose request is to come is watched for its bytes (its socket's low-water mark: the next one)
    // and its leaving; one whose request has come, for its leaving, and looked at again when it is its turn
    // for a slot.
    if (client.request == waitingRequest::nothing || client.restComesOutside) {
        return EPOLLIN | EPOLLRDHUP;
    }
    // Even with 0, epoll reports EPOLLERR and EPOLLHUP, so a broken connection is still noticed.
    return watchLeaving || client.request != waitingRequest::whole ? uint32_t(EPOLLRDHUP) : 0;
}

// One bit for each order the group belongs to. Keeping an order per combination of groups lets
// firstToGo read its answer from the front instead of filtering; kept clients are in none and so
// cannot be chosen.
unsigned waitingRoom::ordersOf(going order) {
    switch (order) {
        case going::mayGo:
            return 1u << all | 1u << elders | 1u << eldersAndYoung | 1u << eldersAndFresh;
        case going::young:
            return 1u << all | 1u << eldersAndYoung;
        case going::fresh:
            return 1u << all | 1u << eldersAndFresh;
        case going::kept:
            break;
    }
    return 0;
}

// Files the client under its present order and key. These may change only between unplaceGoing and
// placeGoing, since unplaceGoing finds the entries by the same values.
void waitingRoom::placeGoing(member& m) {
    const bool crowd = isCrowd(m.client.address);
    const unsigned in = ordersOf(m.order);
    for (size_t o = 0; o < orders.size(); o++) {
        if ((in >> o & 1) != 0) {
            orders[o].place(m.client.address, m.goingKey, crowd);
        }
    }
    if (m.order == going::young) {
        young.insert({m.goingKey.at, m.goingKey.client});
    } else if (m.order == going::fresh) {
        fresh.insert({m.goingKey.at, m.goingKey.client});
    } else if (m.order == going::kept) {
        kept++;
    }
}

void waitingRoom::unplaceGoing(member& m) {
    const unsigned in = ordersOf(m.order);
    for (size_t o = 0; o < orders.size(); o++) {
        if ((in >> o & 1) != 0) {
            orders[o].unplace(m.client.address, m.goingKey);
        }
    }
    if (m.order == going::young) {
        young.erase({m.goingKey.at, m.goingKey.client});
    } else if (m.order == going::fresh) {
        fresh.erase({m.goingKey.at, m.goingKey.client});
    } else if (m.order == going::kept) {
        kept--;
    }
}

waitingRoom::number waitingRoom::add(outsideClient client, clock::time_point deadline) {
    const number n = ++last;
    member& m = clients[n];
    m.client = std::move(client);
    // The increment hands over the old count but is done before the call runs, so heldChanged sees
    // both sides. It also precedes placeGoing, which asks isCrowd.
    heldChanged(m.client.address, held[m.client.address]++);
    m.deadline = deadline;
    if (deadline != clock::time_point{}) {
        deadlines.insert({deadline, n});
    }
    std::tie(m.order, m.goingKey) = goingOf(m.client, n, going::young, goKey{});
    placeGoing(m);
    m.ready = false;
    m.watched = watchOf(m.client);
    watch(m.client.socket->getHandle(), n, m.watched, EPOLL_CTL_ADD);
    // Enters the client among the ready ones if its request has already come.
    changed(n);
    return n;
}

// The pointer lasts until the client is removed; adding others does not move it. The address must
// not be altered through it, as held and the orders are kept by address.
outsideClient* waitingRoom::find(number n) {
    const auto at = clients.find(n);
    return at != clients.end() ? &at->second.client : nullptr;
}

void waitingRoom::changed(number n) {
    member& m = clients.at(n);
    const auto [order, key] = goingOf(m.client, n, m.order, m.goingKey);
    // Two comparisons by < stand for "differs". An unchanged client is not refiled.
    if (order != m.order || key < m.goingKey || m.goingKey < key) {
        unplaceGoing(m);
        m.order = order;
        m.goingKey = key;
        placeGoing(m);
    }
    const bool isReady = m.client.request != waitingRequest::nothing && !m.client.restComesOutside;
    const readyKey readiness{m.client.request != waitingRequest::whole, m.client.turn, n};
    if (m.ready && (!isReady || readiness < m.readiness || m.readiness < readiness)) {
        ready.erase(m.readiness);
        m.ready = false;
    }
    if (isReady && !m.ready) {
        m.readiness = readiness;
        ready.insert(readiness);
        m.ready = true;
    }
    const uint32_t watched = watchOf(m.client);
    if (watched != m.watched) {
        m.watched = watched;
        watch(m.client.socket->getHandle(), n, watched, EPOLL_CTL_MOD);
    }
}

// Undoes all the bookkeeping but leaves the entry in clients and the socket to the caller, who
// must erase the entry afterwards.
void waitingRoom::forget(std::unordered_map<number, member>::iterator at, bool staysOpen) {
    member& m = at->second;
    unplaceGoing(m);
    const auto ofAddress = held.find(m.client.address);
    // Saved because the erase below invalidates the iterator, while heldChanged still needs the
    // old count.
    const size_t before = ofAddress->second--;
    if (ofAddress->second == 0) {
        held.erase(ofAddress);
    }
    heldChanged(m.client.address, before);
    if (m.ready) {
        ready.erase(m.readiness);
    }
    if (m.deadline != clock::time_point{}) {
        deadlines.erase({m.deadline, at->first});
    }
    // A socket closed leaves the watch by itself.
    if (staysOpen && m.client.socket != nullptr && m.client.socket->getHandle() >= 0) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, m.client.socket->getHandle(), nullptr);
    }
}

outsideClient waitingRoom::take(number n) {
    const auto at = clients.find(n);
    // Comes before the move, since it reads the client's address and handle. The socket lives on
    // with the caller, so it must leave the epoll set explicitly or its events would keep arriving
    // under a number that is gone.
    forget(at, true);
    outsideClient client = std::move(at->second.client);
    clients.erase(at);
    return client;
}

void waitingRoom::reset(number n) {
    const auto at = clients.find(n);
    forget(at, false);
    resetClient(at->second.client);
    clients.erase(at);
}

void waitingRoom::close(number n) {
    const auto at = clients.find(n);
    forget(at, false);
    closeClient(at->second.client);
    clients.erase(at);
}

// Picks who would be dropped next without dropping it, though the call does move clients whose
// shelter has run out to mayGo. The result is none when the room is empty or holds only kept
// clients.
waitingRoom::number waitingRoom::firstToGo(clock::time_point now, const shelter& sheltered) {
    // The sheltered ones whose time has passed join the others.
    for (auto* ones : {&young, &fresh}) {
        const clock::duration time = ones == &young ? sheltered.young : sheltered.fresh;
        // Both sets are sorted by time, so the loop ends at the first client still sheltered. With
        // a shelter of 2 s and now at second 10, those from second 8 or earlier move. unplaceGoing
        // removes the front entry, which brings the loop forward.
        while (!ones->empty() && ones->begin()->first <= now - time) {
            member& m = clients.at(ones->begin()->second);
            unplaceGoing(m);
            m.order = going::mayGo;
            placeGoing(m);
        }
    }
    const bool youngCrowd = young.size() > sheltered.most;
    const bool freshCrowd = fresh.size() > sheltered.most;
    // A group larger than sheltered.most loses its shelter as a whole: with most 4, 5 young and 2
    // fresh, the choice is among the elders and the young.
    const goingOrder& order = orders[youngCrowd && freshCrowd ? all
                                     : youngCrowd             ? eldersAndYoung
                                     : freshCrowd             ? eldersAndFresh
                                                              : elders];
    if (!order.empty()) {
        return order.first().client;
    }
    // With nobody else to choose, even a sheltered client is named.
    return orders[all].empty() ? none : orders[all].first().client;
}

bool waitingRoom::isSheltered(number n, const shelter& sheltered) const {
    const going order = clients.at(n).order;
    return (order == going::young && young.size() <= sheltered.most) ||
           (order == going::fresh && fresh.size() <= sheltered.most);
}

bool waitingRoom::waitsForSlot(clock::time_point now, const shelter& sheltered) {
    const number first = firstToGo(now, sheltered);
    // True also when only a sheltered client could go while some whole request not yet served is
    // kept; with none kept, the sheltered one may be dropped.
    return first == none || (isSheltered(first, sheltered) && kept > 0);
}

bool waitingRoom::isCrowd(uint64_t address) const {
    const auto at = held.find(address);
    return at != held.end() && at->second > crowdFrom;
}

void waitingRoom::heldChanged(uint64_t address, size_t before) {
    const bool crowd = isCrowd(address);
    // The orders are told only when the limit is crossed: with crowdFrom 8, going from 8 to 9 or
    // back matters, from 9 to 10 does not.
    if (crowd != (before > crowdFrom)) {
        for (goingOrder& order : orders) {
            order.setCrowd(address, crowd);
        }
    }
}

void waitingRoom::setCrowd(size_t most) {
    if (most != crowdFrom) {
        crowdFrom = most;
        for (const auto& [address, count] : held) {
            for (goingOrder& order : orders) {
                order.setCrowd(address, count > crowdFrom);
            }
        }
    }
}

// The newcomer must already have been added. It is refused when its address is a crowd and the
// place would have to come from a client outside any crowd, or from nobody; if a crowd's client is
// first to go, that one can make room.
bool waitingRoom::turnedAway(number newcomer, clock::time_point now, const shelter& sheltered) {
    if (!isCrowd(clients.at(newcomer).client.address)) {
        return false;
    }
    const number first = firstToGo(now, sheltered);
    return first == none || !isCrowd(clients.at(first).client.address);
}

// Leaves the client in place, so the same number returns until it is removed or its readiness
// changes.
waitingRoom::number waitingRoom::firstReady() const { return ready.empty() ? none : ready.begin()->client; }

// Gives out each deadline once, one client per call, so the caller repeats it until none. The
// client stays in the room.
waitingRoom::number waitingRoom::outOfTime(clock::time_point now) {
    if (deadlines.empty() || deadlines.begin()->first > now) {
        return none;
    }
    const number n = deadlines.begin()->second;
    deadlines.erase(deadlines.begin());
    // Cleared so that forget does not look for the entry just erased.
    clients.at(n).deadline = {};
    return n;
}

// A default time point means that no client has a deadline, as it does in add.
waitingRoom::clock::time_point waitingRoom::nextDeadline() const {
    return deadlines.empty() ? clock::time_point{} : deadlines.begin()->first;
}
