// The clients that a server has accepted and keeps outside its connection slots, with no worker: the orders in
// which they go to a slot and in which they are closed when room is short, their deadlines, and the system's
// watch over their sockets, so that the accept loop's work at each wake is that of the clients something
// happened to, however many wait.
#pragma once

#include <sys/epoll.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/connection.h"
#include "engine/net/socket.h"

// How fast a client takes the rest of a reply: the bytes its peer has acknowledged, looked at about once a second
// (of the network layer). Its pace leaves its first seconds out, while its end and the buffers between fill at
// the line's speed whatever the client reads, and is what it took over its last seconds.
class replyPace {
  public:
    typedef std::chrono::steady_clock clock;
    static constexpr int firstSeconds = 2;
    static constexpr int lastSeconds = 8;
    // The looks kept: about a minute, as long as a client may take nothing.
    static constexpr int historyLooks = 64;
    // The least time its pace is measured over before it is judged.
    static constexpr int measuredSeconds = 3;

    // A second has passed since the last look (or none was made).
    bool due(clock::time_point now) const { return looks == 0 || now >= next; }
    void look(clock::time_point now, std::chrono::milliseconds second, uint64_t acknowledged);
    // It has been looked at for its first seconds and the seconds measured after them: its own pace tells.
    bool judged() const { return looks > firstSeconds + measuredSeconds; }
    // Judged, and it has acknowledged nothing since its first seconds.
    bool unseen() const { return judged() && lastProgress <= firstSeconds; }
    // Its first look.
    clock::time_point began() const { return first; }
    int lookCount() const { return looks; }
    // The bytes it took a second (of the network layer) over its last seconds; 0 when not judged. A reader whose
    // socket and buffers hold much of its reply acknowledges what it reads in bursts, seconds apart: with none over
    // its last seconds, its pace runs from just before its latest burst; with none since its first seconds, it
    // is at most what it took in all its time.
    uint64_t bytesPerSecond(std::chrono::milliseconds second) const;
    // What it took a second (of the network layer) so far, from its first look to its last: what a newcomer has
    // shown before it is judged; the most there is before its second look.
    uint64_t soFarBytesPerSecond(std::chrono::milliseconds second) const;
    // The bytes it took a second over its last `seconds` looks (at most lastSeconds); none before it has had
    // that many looks since the look numbered `since`.
    std::optional<uint64_t> recentBytesPerSecond(int seconds, int since, std::chrono::milliseconds second) const;
    // The most it took between two looks in a row over its last `seconds` looks, a second: what its line carries
    // when it reads, whatever its pauses.
    uint64_t bestRecentBytesPerSecond(int seconds, std::chrono::milliseconds second) const;

  private:
    // What it took over the looks between two of them, per second of the network layer.
    uint64_t rate(int from, int to, std::chrono::milliseconds second) const;

    std::array<uint64_t, historyLooks> taken{};
    std::array<clock::time_point, historyLooks> at{};
    int looks = 0;
    int lastProgress = 0;  // the look that found more taken than the one before it (0: none)
    clock::time_point first{};
    clock::time_point next{};
};

// A client accepted that waits outside the slots, or takes the rest of a reply there.
struct outsideClient {
    typedef std::chrono::steady_clock clock;

    std::unique_ptr<socket_t> socket;
    clientState state;
    uint64_t address = 0;            // of its peer (peerAddressOf)
    clock::time_point accepted;      // or handed back after its last request
    clock::time_point handedOver{};  // to the sender of replies, with the rest of a reply
    clock::time_point turn;          // its place among the clients whose request has come
    clock::time_point lastBytes{};   // when its bytes last came since it waits outside; the epoch: none
    clock::time_point lastProgress;  // of its reply tail
    size_t queuedBytes = SIZE_MAX;   // in its socket's send queue when last looked at
    size_t bytesWaiting = 0;         // on its socket when last looked at
    waitingRequest request = waitingRequest::nothing;
    bool restComesOutside = false;  // its begun request waits here until it has come whole
    int lowWater = 1;               // its socket's mark for being readable
    bool filled = false;            // its reply tail has filled its socket
    replyPace pace;                 // of the reply it takes
    bool served = false;            // a request of it has been answered
    // Its socket's send buffer as the server set it for a stranger, when it takes the rest of a reply.
    int sendBuffer = 0;
    // Its socket's send buffer, raised beyond a stranger's while it takes its reply as fast as the line
    // lets; 0: not raised.
    int raisedSendBuffer = 0;
    // What its raise holds of the buffers raised beyond a stranger's: the whole raise while it is raised; once
    // given back, what its socket still queues beyond a stranger's buffer, less and less as it takes it.
    int64_t raiseHeld = 0;
    // The raise was given back when the client no longer needed it: its socket takes no more than a stranger's,
    // but still holds what it queued beyond that; it is not raised again for this reply.
    bool raiseGivenBack = false;
    bool raiseRefused = false;
    int raisedAtLook = 0;                 // its pace's looks when it was raised
    uint32_t roundTripMicroseconds = 0;  // its line's, smoothed, at its pace's last look
    // Readers of its address closed lately before they took their reply whole (addressPast), when it was handed
    // over: what orders it among newcomers that have shown no pace of their own, and nothing else.
    uint32_t addressCloses = 0;
};

// The address of the socket's peer as a number, so that the clients of one address can be counted: its IPv4
// address; 0 when it has none.
uint64_t peerAddressOf(int fd);

// Closes the client's socket at once and resets its connection: the system drops what it still holds for the
// client and keeps nothing of the socket. For a client that took nothing, went, ran out of time or makes room.
void resetClient(outsideClient& client);
// The client was served and its peer has acknowledged all that was sent: it ends as a connection ends.
bool tookItsLastReply(const outsideClient& client);
// Closes the client's socket once everything sent has gone out: the system sends the end of the stream behind
// it without keeping the thread. For a client whose last reply went out whole.
void closeClient(outsideClient& client);

// What the system says of a connected socket's sending: the bytes its peer has acknowledged in all, and those
// queued and not yet sent. Both 0 when it cannot tell.
struct socketSending {
    uint64_t acknowledged = 0;
    uint64_t unsent = 0;
    uint32_t roundTripMicroseconds = 0;  // smoothed
};
socketSending sendingOf(int fd);

// Clients in the order they go when room must be made among them: those of a crowd first (an address that holds
// so many clients that it is one, as the caller tells), then of the address that holds the most of them (of
// addresses that hold as many, the one whose first goes first), each address's clients by their key (a Key has
// operator< and a member `client`, the client's number or place).
template <class Key>
class addressOrder {
  public:
    bool empty() const { return byAddress.empty(); }
    // The key of the one that goes first; the order must not be empty.
    const Key& first() const { return byAddress.begin()->first; }
    void place(uint64_t address, const Key& key, bool crowd = false) {
        ofAddress& of = addresses[address];
        if (of.keys.empty()) {
            of.crowd = crowd;
        } else {
            byAddress.erase(keyOf(of, address));
        }
        of.keys.insert(key);
        byAddress.insert(keyOf(of, address));
    }
    void unplace(uint64_t address, const Key& key) {
        const auto at = addresses.find(address);
        ofAddress& of = at->second;
        byAddress.erase(keyOf(of, address));
        of.keys.erase(key);
        if (of.keys.empty()) {
            addresses.erase(at);
        } else {
            byAddress.insert(keyOf(of, address));
        }
    }
    // The address has become a crowd, or is one no longer.
    void setCrowd(uint64_t address, bool crowd) {
        const auto at = addresses.find(address);
        if (at != addresses.end() && at->second.crowd != crowd) {
            byAddress.erase(keyOf(at->second, address));
            at->second.crowd = crowd;
            byAddress.insert(keyOf(at->second, address));
        }
    }

  private:
    struct ofAddress {
        std::set<Key> keys;
        bool crowd = false;
    };
    struct addressKey {
        bool crowd;
        size_t count;
        Key first;
        uint64_t address;
        bool operator<(const addressKey& other) const {
            if (crowd != other.crowd) {
                return crowd;
            }
            if (count != other.count) {
                return count > other.count;
            }
            return first < other.first || (!(other.first < first) && address < other.address);
        }
    };
    static addressKey keyOf(const ofAddress& of, uint64_t address) {
        return {of.crowd, of.keys.size(), *of.keys.begin(), address};
    }
    std::unordered_map<uint64_t, ofAddress> addresses;
    std::set<addressKey> byAddress;
};

class waitingRoom {
  public:
    typedef std::chrono::steady_clock clock;
    // A client's number while it waits; never given twice.
    typedef uint64_t number;
    static constexpr number none = 0;
    // The watch reports these beside the clients: the listener has a client to accept; the accept loop was
    // woken (a slot came back, a client was handed back, the queue stops).
    static constexpr number listenerReady = 1;
    static constexpr number woken = 2;

    // Watches the listener, while listening is on, and the wake-up handle; a client whose request has come
    // is watched for its leaving when watchLeaving, else only while it is in the middle of a request.
    waitingRoom(int listener, int wake, bool watchLeaving);
    // Resets every client still waiting.
    ~waitingRoom();
    waitingRoom(const waitingRoom&) = delete;
    waitingRoom& operator=(const waitingRoom&) = delete;

    size_t size() const { return clients.size(); }
    // Takes the client in and watches its socket as its request calls for. Past the deadline (the epoch:
    // none) the client is out of time.
    number add(outsideClient client, clock::time_point deadline);
    // The client, null once it has gone from the room.
    outsideClient* find(number n);
    // The client's request, its bytes or its mark changed: its places in the orders and its watch follow.
    void changed(number n);
    // Out of the room, to a slot: no longer watched.
    outsideClient take(number n);
    // Resets the client's connection and forgets it.
    void reset(number n);
    // Closes the client's connection as one that ends (closeClient) and forgets it.
    void close(number n);

    // The clients that may be honest ones on their way: a silent client accepted (or handed back) no more than
    // `young` ago, which has had no time to send and may be a whole login whose bytes are coming; one whose bytes
    // came no more than `fresh` ago, its request not whole yet, which may be a login coming in pieces. While no
    // more than `most` such clients wait they are sheltered; more of them are a crowd doing so.
    struct shelter {
        clock::duration young;
        clock::duration fresh;
        size_t most;
    };
    // The one that goes first when room must be made, of the clients that may go: a client whose request has
    // come whole and that has not been answered yet never goes (none when only such clients are left). One rule
    // orders the others, whatever they do: those of a crowd first (setCrowd); then those of the address that
    // holds the most of them; within an address, and between addresses that hold as many, what the client does
    // orders them: silent ones first, the one that came first first; then those whose bytes came and stopped, the
    // one whose last byte is oldest first; then those answered before whose next request has come whole, the one
    // that came back first first. Sheltered clients go only when no other may, by the same rule.
    number firstToGo(clock::time_point now, const shelter& sheltered);
    // The client is sheltered now: young or fresh, while no more than the most are (after firstToGo).
    bool isSheltered(number n, const shelter& sheltered) const;
    // No newcomer is to be accepted for room now: none may go, or the one that goes first is sheltered while a
    // whole request here waits for a slot, which makes room without it.
    bool waitsForSlot(clock::time_point now, const shelter& sheltered);
    // The client, just accepted, is of a crowd (setCrowd), while the one that would go first for it (firstToGo)
    // is not (or none may go): rather than push out a client of an address that holds few, it is turned away,
    // so that an address holding many, whatever its clients do, never pushes out one that holds few.
    bool turnedAway(number newcomer, clock::time_point now, const shelter& sheltered);
    // An address that holds more than so many of the clients here is a crowd: those of it that may go go before
    // any other's, and a newcomer of it is turned away rather than push out another's (turnedAway).
    void setCrowd(size_t most);
    // Of the clients whose request has come (whole, or begun and served as it comes), the whole ones first,
    // then by their turn; none when there is none.
    number firstReady() const;
    // A client whose deadline is past now, taken off the deadlines; none when there is none.
    number outOfTime(clock::time_point now);
    // The nearest deadline; the epoch when none is set.
    clock::time_point nextDeadline() const;

    // The listener is watched, or not while accepts pause.
    void watchListener(bool on);
    // Waits up to the milliseconds for something to happen; what happened, as the client's number (or
    // listenerReady, woken) and the events (EPOLLIN, EPOLLRDHUP, ...), is in `happened`.
    void wait(int milliseconds, std::vector<std::pair<number, uint32_t>>& happened);

  private:
    struct goKey {
        int rank;  // 0 silent, 2 its bytes came, 3 its request came whole
        clock::time_point at;
        number client;
        bool operator<(const goKey& other) const {
            return rank != other.rank ? rank < other.rank : at != other.at ? at < other.at : client < other.client;
        }
    };
    // One order in which clients go for room: the address that holds the most of its clients first.
    typedef addressOrder<goKey> goingOrder;
    // Where a client stands when room is made: among those that may go; silent and too young to be judged
    // (among the young, by the moment it came); its bytes just came (among the fresh, by the moment they came);
    // or kept, its request whole and not yet answered.
    enum class going { mayGo, young, fresh, kept };
    struct readyKey {
        bool begun;
        clock::time_point turn;
        number client;
        bool operator<(const readyKey& other) const {
            return begun != other.begun ? !begun : turn != other.turn ? turn < other.turn : client < other.client;
        }
    };
    struct member {
        outsideClient client;
        going order = going::kept;
        goKey goingKey{};
        bool ready = false;
        readyKey readiness;
        clock::time_point deadline;
        uint32_t watched = 0;  // the events its socket is watched for
    };

    // Where the client stands now: a silent one stays where it stood (young until firstToGo finds it old), and
    // so does one whose bytes came, until more come (fresh again).
    static std::pair<going, goKey> goingOf(const outsideClient& client, number n, going before, const goKey& was);
    uint32_t watchOf(const outsideClient& client) const;
    // Puts the member into the order it goes in, or takes it out.
    void placeGoing(member& m);
    void unplaceGoing(member& m);
    void watch(int fd, number n, uint32_t events, int operation);
    // Takes the member out of every order, and out of the watch when its socket stays open.
    void forget(std::unordered_map<number, member>::iterator at, bool staysOpen);

    int poller = -1;
    int listener;
    bool listening = false;
    bool watchLeaving;
    number last = woken;
    std::unordered_map<number, member> clients;
    // The clients here of each address, whatever they do; more than crowdFrom make it a crowd.
    std::unordered_map<uint64_t, size_t> held;
    size_t crowdFrom = SIZE_MAX;
    bool isCrowd(uint64_t address) const;
    // The clients of the address are one more or one fewer: it may have become a crowd or be one no longer.
    void heldChanged(uint64_t address, size_t before);
    // The orders clients go in: of every client that may go, the sheltered among them; of those that may go but
    // the sheltered; of those and the young; of those and the fresh (a crowd of young ones, or of fresh ones, is
    // sheltered no more). Then the young by the moment they came, the fresh by the moment their bytes came, and how
    // many are kept.
    enum { all, elders, eldersAndYoung, eldersAndFresh, orderCount };
    std::array<goingOrder, orderCount> orders;
    // The orders a client is in, as it stands: a bit for each.
    static unsigned ordersOf(going order);
    std::set<std::pair<clock::time_point, number>> young;
    std::set<std::pair<clock::time_point, number>> fresh;
    size_t kept = 0;
    std::set<readyKey> ready;
    std::set<std::pair<clock::time_point, number>> deadlines;
    std::vector<epoll_event> events;
};
