#include "engine/net/internal/reply_room.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/net/connection_queue.h"

int paceRank(const replyPace& pace, std::chrono::milliseconds second) {
    constexpr uint64_t slowLine = 1536;
    if (!pace.judged()) {
        return 3;
    }
    if (pace.unseen()) {
        return 2;
    }
    const uint64_t bytes = pace.bytesPerSecond(second);
    return bytes == 0 ? 0 : bytes < slowLine ? 1 : 4 + int(std::bit_width(bytes / slowLine));
}

void addressPast::closed(uint64_t address, bool byItsPace, clock::time_point came, clock::time_point now,
                         std::chrono::milliseconds second) {
    if (address == 0) {
        return;
    }
    const auto at = byAddress.find(address);
    const bool known = at != byAddress.end() && now - at->second.since <= rememberedSeconds * second;
    const bool counts = !known || came > at->second.counted;
    if (known && !byItsPace) {
        // Its past may have chosen it: its time goes on as it was.
        if (counts) {
            at->second.closes++;
            at->second.counted = now;
        }
        return;
    }
    const uint64_t stamp = ++stamps;
    byAddress[address] = {known ? at->second.closes + (counts ? 1 : 0) : 1, now,
                          counts ? now : at->second.counted, stamp};
    order.emplace_back(address, stamp);
    // The oldest go first; an address whose time began again since is in the order twice, its older place stale.
    while (byAddress.size() > mostAddresses || order.size() > 2 * mostAddresses) {
        const auto [oldest, itsStamp] = order.front();
        order.pop_front();
        const auto stale = byAddress.find(oldest);
        if (stale != byAddress.end() && stale->second.stamp == itsStamp) {
            byAddress.erase(stale);
        }
    }
}

void addressPast::forget(uint64_t address) { byAddress.erase(address); }

uint32_t addressPast::closes(uint64_t address, clock::time_point now, std::chrono::milliseconds second) const {
    const auto at = byAddress.find(address);
    return at == byAddress.end() || now - at->second.since > rememberedSeconds * second ? 0 : at->second.closes;
}

replyRoom::~replyRoom() {
    for (outsideClient& client : sending) {
        resetClient(client);
    }
}

void replyRoom::takeIn(std::vector<outsideClient>& arrived, clock::time_point now, std::chrono::milliseconds second) {
    for (outsideClient& client : arrived) {
        int buffer = 0;
        socklen_t length = sizeof buffer;
        getsockopt(client.socket->getHandle(), SOL_SOCKET, SO_SNDBUF, &buffer, &length);
        client.sendBuffer = buffer / 2;  // as the system doubles what it is given
        client.pace = replyPace();
        client.addressCloses = past.closes(client.address, now, second);
        sending.push_back(std::move(client));
    }
    arrived.clear();
}

void replyRoom::makeRoom(size_t most, size_t mostWhileJudged, std::chrono::milliseconds second,
                         clock::time_point now) {
    if (sending.size() <= most) {
        return;
    }
    struct sendKey {
        int64_t past;  // newcomers of an address that lost more readers lately first
        uint64_t pace;
        int64_t moment;
        size_t client;
        bool operator<(const sendKey& other) const {
            return std::tie(past, pace, moment, client) < std::tie(other.past, other.pace, other.moment, other.client);
        }
    };
    struct rankedKey {
        int rank;
        sendKey key;
        size_t client;
        bool operator<(const rankedKey& other) const {
            return rank != other.rank ? rank < other.rank : key < other.key;
        }
    };
    // Where each stands: judged, by its rank and then as the slowest, then the one that took nothing for longest; a
    // newcomer, which has shown no pace of its own yet, by its address's past (the readers closed lately beyond the
    // first), then as the one that has taken least a second so far (one just handed over has shown nothing yet and
    // goes last), then the newest.
    std::vector<rankedKey> keys;
    keys.reserve(sending.size());
    std::unordered_map<uint64_t, std::vector<size_t>> ofAddress;
    for (size_t i = 0; i < sending.size(); i++) {
        const outsideClient& client = sending[i];
        const sendKey key = client.pace.judged()
                                ? sendKey{0, client.pace.bytesPerSecond(second),
                                          client.lastProgress.time_since_epoch().count(), i}
                                : sendKey{-int64_t(std::max<uint32_t>(client.addressCloses, 1) - 1),
                                          client.pace.soFarBytesPerSecond(second),
                                          -client.handedOver.time_since_epoch().count(), i};
        keys.push_back({paceRank(client.pace, second), key, i});
        ofAddress[client.address].push_back(i);
    }
    // An address that takes more than a fourth of the places is a crowd: as many of its clients as it holds beyond
    // that go first, whatever they do, the first of it to go first. Then the judged by rank, and of a rank the
    // address that takes the most of its replies first; the newcomers, whatever their addresses hold, between the
    // ranks below a slow line and the others.
    const size_t crowdFrom = std::max<size_t>(most / 4, 1);
    addressOrder<rankedKey> crowd;
    std::vector<bool> ofCrowd(sending.size(), false);
    for (auto& [address, clients] : ofAddress) {
        if (clients.size() > crowdFrom) {
            // Of a crowd's newcomers the newest go first: an address that connects again at once brings the
            // newest, and the one that came first has had longest to show what it takes.
            std::sort(clients.begin(), clients.end(), [&](size_t a, size_t b) {
                if (keys[a].rank != keys[b].rank || sending[a].pace.judged()) {
                    return keys[a] < keys[b];
                }
                return std::tie(keys[a].key.moment, a) < std::tie(keys[b].key.moment, b);
            });
            for (size_t k = 0; k < clients.size() - crowdFrom; k++) {
                crowd.place(address, keys[clients[k]]);
                ofCrowd[clients[k]] = true;
            }
        }
    }
    std::map<int, addressOrder<sendKey>> byRank;
    std::set<sendKey> newcomers;
    for (size_t i = 0; i < sending.size(); i++) {
        if (ofCrowd[i]) {
            continue;
        }
        if (sending[i].pace.judged()) {
            byRank[keys[i].rank].place(sending[i].address, keys[i].key);
        } else {
            newcomers.insert(keys[i].key);
        }
    }
    const int newcomersRank = paceRank(replyPace(), second);
    auto dropFor = [&](outsideClient& client) {
        if (client.pace.judged()) {
            dropForPace(client, now, second);
        } else {
            dropNewcomer(client, now, second);
        }
    };
    for (size_t left = sending.size(); left > most && !(crowd.empty() && byRank.empty() && newcomers.empty()); left--) {
        if (!crowd.empty()) {
            const rankedKey first = crowd.first();
            crowd.unplace(sending[first.client].address, first);
            dropFor(sending[first.client]);
            continue;
        }
        if (!newcomers.empty() && (byRank.empty() || byRank.begin()->first > newcomersRank)) {
            if (left <= mostWhileJudged) {
                break;
            }
            const sendKey first = *newcomers.begin();
            newcomers.erase(newcomers.begin());
            dropFor(sending[first.client]);  // beyond those that may wait to be judged
            continue;
        }
        const auto lowest = byRank.begin();
        const sendKey first = lowest->second.first();
        outsideClient& client = sending[first.client];
        lowest->second.unplace(client.address, first);
        if (lowest->second.empty()) {
            byRank.erase(lowest);
        }
        dropFor(client);
    }
    std::erase_if(sending, [](const outsideClient& client) { return client.socket == nullptr; });
}

void replyRoom::waitForReaders(int wake, int milliseconds) {
    looks.assign(1, pollfd{wake, POLLIN, 0});
    for (const outsideClient& client : sending) {
        // A reply gone out whole waits for the client to take it, not for room in the socket.
        looks.push_back(pollfd{client.socket->getHandle(), short(client.state.tail.empty() ? 0 : POLLOUT), 0});
    }
    ::poll(looks.data(), nfds_t(looks.size()), milliseconds);
    if (looks[0].revents != 0) {
        uint64_t count;
        [[maybe_unused]] ssize_t got = ::read(wake, &count, sizeof count);
    }
}

void replyRoom::sendWhatTheyTake(clock::time_point now, std::chrono::milliseconds second, clock::duration budget,
                                 std::vector<outsideClient>& done) {
    const clock::time_point start = clock::now();
    const size_t count = std::min(sending.size(), looks.size() - 1);
    taking = false;
    size_t looked = 0;
    for (; looked < count; looked++) {
        const size_t i = (next + looked) % count;
        if (sending[i].socket != nullptr) {
            serveOne(sending[i], looks[i + 1].revents, now, second, done);
        }
        if (looked + 1 < count && clock::now() - start > budget) {
            // The others are looked at first in the next round, after the newcomers have been taken in.
            next = i + 1;
            taking = true;
            looked++;
            break;
        }
    }
    if (looked == count) {
        next = 0;
    }
    std::erase_if(sending, [](const outsideClient& client) { return client.socket == nullptr; });
    if (next >= sending.size()) {
        next = 0;
    }
}

bool replyRoom::serveOne(outsideClient& client, short revents, clock::time_point now, std::chrono::milliseconds second,
                         std::vector<outsideClient>& done) {
    // The most that one client's reply tail sends in a round, so that one fast reader keeps no other waiting.
    const size_t sendBudget = size_t(1) << 20;
    const int fd = client.socket->getHandle();
    // What the client takes shows as its socket's queue going down, long before the socket has room for more (a
    // third of its buffer).
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && size_t(queued) < client.queuedBytes) {
        client.lastProgress = now;
    }
    client.queuedBytes = size_t(std::max(queued, 0));
    if (client.pace.due(now)) {
        const socketSending sent = sendingOf(fd);
        client.pace.look(now, second, sent.acknowledged);
        client.roundTripMicroseconds = sent.roundTripMicroseconds;
        if (client.raisedSendBuffer != 0 && !client.raiseGivenBack) {
            giveBackWhenUnneeded(client, second);
        }
    }
    if (client.raiseGivenBack) {
        holdWhatIsQueued(client);
    }
    if (!client.state.tail.empty() && revents != 0) {
        raiseWhenWanted(client, now, second);
        size_t bytes = 0;
        const replyTail::progress progress = client.state.tail.send(fd, sendBudget, bytes);
        if (progress == replyTail::failed) {
            drop(client);
            return false;
        }
        if (bytes != 0) {
            client.lastProgress = now;
        }
        client.filled = client.filled || progress != replyTail::allSent;
        queued = 0;
        client.queuedBytes = ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? size_t(queued) : 0;
    }
    if (client.state.tail.empty()) {
        // Its reply has gone out whole. It is done with once the client has taken all of it: a connection that
        // ends then leaves nothing behind, and a client that waits for its next request may be reset (its time to
        // start a session past) without losing any of it.
        if ((revents & (POLLERR | POLLHUP)) != 0) {
            drop(client);
            return false;
        }
        if (client.queuedBytes == 0) {
            lowerSendBuffer(client);
            past.forget(client.address);
            if (client.state.closeAfterReply) {
                closeClient(client);
                return false;
            }
            // Its turn among those whose request has come starts now.
            client.accepted = client.turn = now;
            client.request = waitingRequest::nothing;
            done.push_back(std::move(client));
            return false;
        }
        taking = true;
    }
    if (now - client.lastProgress >= secondsToTakeReply * second) {
        dropForPace(client, now, second);
        return false;
    }
    return true;
}

bool wantsRaise(const outsideClient& client) {
    if (!client.filled || client.raisedSendBuffer != 0 || client.raiseRefused || client.sendBuffer <= 0 ||
        largestReplyBuffer <= client.sendBuffer) {
        return false;
    }
    const socketSending sending = sendingOf(client.socket->getHandle());
    // Else its line or its reader sets the pace, or it has not yet shown that it takes what it gets.
    return sending.unsent == 0 && sending.acknowledged >= replyBufferRaisedAfter;
}

uint64_t carriedByStrangersBuffer(const outsideClient& client, std::chrono::milliseconds second) {
    const double secondMicroseconds = double(std::chrono::duration_cast<std::chrono::microseconds>(second).count());
    return uint64_t(double(std::max(client.sendBuffer, 0)) * secondMicroseconds /
                    double(std::max(client.roundTripMicroseconds, 1u)));
}

void replyRoom::raiseWhenWanted(outsideClient& client, clock::time_point now, std::chrono::milliseconds second) {
    if (!wantsRaise(client)) {
        return;
    }
    const int64_t raising = largestReplyBuffer - client.sendBuffer;
    if (raised + raising > raisedBudget) {
        // Room is made by those whose raise holds the budget while their pace does not need it: what they took
        // over a pace's last seconds, and in the best second of them, is below what a stranger's buffer carries at
        // their round trip, below this reader's pace, and too little to take what they hold within such seconds. The slowest goes first, then
        // the one that took nothing for longest. A reader that needs its raise, or takes what it holds soon,
        // pauses and all, never goes for another's raise, which waits for room instead.
        const uint64_t itsPace = client.pace.soFarBytesPerSecond(second);
        while (raised + raising > raisedBudget) {
            outsideClient* slowest = nullptr;
            uint64_t slowestPace = 0;
            for (outsideClient& other : sending) {
                if (other.socket == nullptr || &other == &client || other.raiseHeld == 0) {
                    continue;
                }
                const std::optional<uint64_t> recent =
                    other.pace.recentBytesPerSecond(replyPace::lastSeconds, 0, second);
                // Its best second of them is what its line carries when it reads: one that took more than a
                // stranger's buffer carries needs its raise, however it paused (a far shop's line that lost a packet).
                const uint64_t carried = carriedByStrangersBuffer(other, second);
                if (!recent || *recent >= itsPace || *recent >= carried ||
                    double(2 * other.raiseHeld) <= double(*recent) * replyPace::lastSeconds ||
                    other.pace.bestRecentBytesPerSecond(replyPace::lastSeconds, second) >= carried) {
                    continue;
                }
                if (slowest == nullptr || *recent < slowestPace ||
                    (*recent == slowestPace && other.lastProgress < slowest->lastProgress)) {
                    slowest = &other;
                    slowestPace = *recent;
                }
            }
            if (slowest == nullptr) {
                return;
            }
            dropForPace(*slowest, now, second);
        }
    }
    setsockopt(client.socket->getHandle(), SOL_SOCKET, SO_SNDBUF, &largestReplyBuffer, sizeof largestReplyBuffer);
    raised += raising;
    client.raiseHeld = raising;
    client.raisedSendBuffer = largestReplyBuffer;
    client.raisedAtLook = client.pace.lookCount();
}

void replyRoom::giveBackWhenUnneeded(outsideClient& client, std::chrono::milliseconds second) {
    // Judged over two seconds, so that a pause of a second or so however it falls leaves the pace of a far line's
    // download well above what a stranger's buffer carries.
    constexpr int judgedOver = 2;
    const std::optional<uint64_t> recent = client.pace.recentBytesPerSecond(judgedOver, client.raisedAtLook, second);
    if (recent && *recent < carriedByStrangersBuffer(client, second)) {
        setsockopt(client.socket->getHandle(), SOL_SOCKET, SO_SNDBUF, &client.sendBuffer, sizeof client.sendBuffer);
        client.raiseGivenBack = true;
        client.raiseRefused = true;
        holdWhatIsQueued(client);
    }
}

void replyRoom::holdWhatIsQueued(outsideClient& client) {
    // The queue beyond a stranger's buffer (which the system doubles), in what was asked of the system.
    const int64_t beyond = (int64_t(std::min<size_t>(client.queuedBytes, INT64_MAX / 2)) - 2 * int64_t(client.sendBuffer) + 1) / 2;
    const int64_t held = std::clamp<int64_t>(beyond, 0, client.raiseHeld);
    raised -= client.raiseHeld - held;
    client.raiseHeld = held;
    if (held == 0) {
        lowerSendBuffer(client);  // taken down to a stranger's
    }
}

void replyRoom::lowerSendBuffer(outsideClient& client) {
    if (client.raisedSendBuffer != 0) {
        raised -= client.raiseHeld;
        if (client.socket != nullptr && !client.raiseGivenBack) {
            setsockopt(client.socket->getHandle(), SOL_SOCKET, SO_SNDBUF, &client.sendBuffer,
                       sizeof client.sendBuffer);
        }
        client.raiseHeld = 0;
        client.raisedSendBuffer = 0;
        client.raiseGivenBack = false;
    }
}

void replyRoom::drop(outsideClient& client) {
    lowerSendBuffer(client);
    resetClient(client);
}

void replyRoom::dropForPace(outsideClient& client, clock::time_point now, std::chrono::milliseconds second) {
    past.closed(client.address, true, client.handedOver, now, second);
    drop(client);
}

void replyRoom::dropNewcomer(outsideClient& client, clock::time_point now, std::chrono::milliseconds second) {
    past.closed(client.address, false, client.handedOver, now, second);
    drop(client);
}
