// The clients without a session that take the rest of a reply outside the slots, with no worker: the thread that
// sends replies as they read keeps them here. The room ranks them by how fast they take their replies and closes
// the slowest when more come than may take replies, raises the send buffers of those that a far line's round trip
// holds back and takes the raise back from those that no longer need it, and remembers what the last reader of an
// address did, so that a crowd that connects again is judged by what it did.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/internal/waiting_room.h"

// The rank of a client taking a reply among those that go when too many take replies, the lowest first: one
// that took nothing (as the last reader of its address was judged); one that takes less than a line of 16
// kbit/s carries (1.5 KB a second); one that has acknowledged nothing since its first seconds, which may be a
// reader whose socket holds much of its reply as well as one that never reads; a newcomer in its first
// seconds, not judged yet; then the others by their pace, a rank higher for each doubling of it.
int paceRank(const replyPace& pace, std::chrono::milliseconds second);

// Whether a client taking its reply would have its send buffer raised now, as connection_queue.h says: its socket
// filled once and has run dry since, it has taken more than a reader's socket holds unread, its buffer is a
// stranger's, and it has not given a raise back for this reply.
bool wantsRaise(const outsideClient& client);

// What the last readers of recent addresses did when they were closed for their pace: a connection from such an
// address starts with that judgement, not as a newcomer. Bounded: the addresses judged longest ago are forgotten
// first, and a judgement is kept for rememberedSeconds at most.
class addressJudgements {
  public:
    typedef std::chrono::steady_clock clock;
    static constexpr size_t mostAddresses = 16384;
    static constexpr int rememberedSeconds = 300;

    // The address's last reader was closed for its pace, taking so many bytes a second.
    void remember(uint64_t address, uint64_t bytesPerSecond, clock::time_point now);
    // The address's last reader took its reply whole.
    void forget(uint64_t address);
    // The pace its last reader was closed for, when it is remembered and recent.
    std::optional<uint64_t> of(uint64_t address, clock::time_point now, std::chrono::milliseconds second) const;
    size_t size() const { return byAddress.size(); }

  private:
    struct judgement {
        uint64_t bytesPerSecond;
        clock::time_point at;
        uint64_t stamp;
    };
    std::unordered_map<uint64_t, judgement> byAddress;
    std::deque<std::pair<uint64_t, uint64_t>> order;  // address and stamp, the oldest first
    uint64_t stamps = 0;
};

class replyRoom {
  public:
    typedef std::chrono::steady_clock clock;

    // The buffers raised beyond a stranger's take no more than `raisedBudget` together.
    explicit replyRoom(int64_t raisedBudget) : raisedBudget(raisedBudget) {}
    // Resets every client still taking a reply.
    ~replyRoom();
    replyRoom(const replyRoom&) = delete;
    replyRoom& operator=(const replyRoom&) = delete;

    size_t size() const { return sending.size(); }
    // The buffers raised beyond a stranger's take so many bytes together.
    int64_t raisedBytes() const { return raised; }

    // Takes in the clients whose replies the workers handed over; each is ranked with the others from now on,
    // one from an address whose last reader was closed for its pace with that judgement.
    void takeIn(std::vector<outsideClient>& arrived, clock::time_point now, std::chrono::milliseconds second);
    // Closes those that go first until no more than `most` take replies: the lowest by paceRank; of those that take
    // as slowly, one of the address that takes the most of them; of those, the slowest, then the one that took
    // nothing for longest; of newcomers not judged yet, the one that has taken least a second so far (one just
    // handed over goes last), then the newest. Newcomers stay while no more than mostWhileJudged take replies.
    void makeRoom(size_t most, size_t mostWhileJudged, std::chrono::milliseconds second, clock::time_point now);
    // Waits up to the milliseconds for a reader to take something or for the wake-up handle.
    void waitForReaders(int wake, int milliseconds);
    // The milliseconds to wait next: short while a client takes the last of a reply gone out whole.
    int nextWait() const { return taking ? 10 : 100; }
    // Sends each client what its socket takes, raises and gives back send buffers, and closes those that took
    // nothing for secondsToTakeReply; those whose reply has gone out and been taken whole go to `done` (a client
    // whose connection ends with its reply is closed). Stops after about `budget`, to go on at the next round
    // with the client after the last one it looked at.
    void sendWhatTheyTake(clock::time_point now, std::chrono::milliseconds second, clock::duration budget,
                          std::vector<outsideClient>& done);


  private:
    // One client's round: false when it is done with (closed, or moved to `done`).
    bool serveOne(outsideClient& client, short revents, clock::time_point now, std::chrono::milliseconds second,
                  std::vector<outsideClient>& done);
    // Raises the client's send buffer when it wants a raise and the raised buffers have room, making room by
    // closing a raised client that has taken nothing for a pace's last seconds (the one that stopped longest).
    void raiseWhenWanted(outsideClient& client, clock::time_point now, std::chrono::milliseconds second);
    // Gives the raise back from a client whose pace over its last seconds is below what a stranger's buffer
    // carries at its round trip: it no longer needs it.
    void giveBackWhenUnneeded(outsideClient& client, uint32_t roundTripMicroseconds, std::chrono::milliseconds second);
    void lowerSendBuffer(outsideClient& client);
    // Closes the client at once (reset).
    void drop(outsideClient& client);
    // The same for a client closed for its pace, taking so many bytes a second: its address is remembered by it.
    void dropForPace(outsideClient& client, uint64_t bytesPerSecond, clock::time_point now);

    std::vector<outsideClient> sending;
    std::vector<pollfd> looks;
    const int64_t raisedBudget;
    int64_t raised = 0;
    bool taking = false;  // a client takes the last of a reply gone out whole
    size_t next = 0;      // where the next round begins
    addressJudgements judged;
};
