// The clients without a session that take the rest of a reply outside the slots, with no worker: the thread that
// sends replies as they read keeps them here. The room ranks them by how fast they take their replies and closes
// the slowest when more come than may take replies, raises the send buffers of those that a far line's round trip
// holds back and takes the raise back from those that no longer need it, and remembers how many readers of each
// address it closed lately, so that newcomers of an address whose readers keep being closed go before those of
// an address with no such past. Only what a client does itself closes it.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/internal/waiting_room.h"

// The rank of a client taking a reply among those that go when too many take replies, the lowest first: one
// that took nothing; one that takes less than a line of 16 kbit/s carries (1.5 KB a second); one that has
// acknowledged nothing since its first seconds, which may be a reader whose socket holds much of its reply as well
// as one that never reads; a newcomer in its first seconds, not judged yet; then the others by their pace, a rank
// higher for each doubling of it.
int paceRank(const replyPace& pace, std::chrono::milliseconds second);

// Whether a client taking its reply would have its send buffer raised now, as connection_queue.h says: its socket
// filled once and has run dry since, it has taken more than a reader's socket holds unread, its buffer is a
// stranger's, and it has not given a raise back for this reply.
bool wantsRaise(const outsideClient& client);

// What a stranger's send buffer carries a second (of the network layer) at the client's round trip: a raised
// client that takes less no longer needs its raise.
uint64_t carriedByStrangersBuffer(const outsideClient& client, std::chrono::milliseconds second);

// How many readers of each recent address were closed before they took their reply whole: for their own pace, or
// as newcomers beyond the room before they were judged. It orders newcomers among themselves, nothing else: once a
// connection's own pace is judged its address's past counts for nothing. Bounded: the addresses closed longest ago
// are forgotten first, and a close is remembered rememberedSeconds at most from the last one the address's
// readers caused by what they did.
class addressPast {
  public:
    typedef std::chrono::steady_clock clock;
    static constexpr size_t mostAddresses = 16384;
    static constexpr int rememberedSeconds = 300;

    // A reader of the address, which came at the moment given, was closed: for its own pace (`byItsPace`), which
    // starts the address's remembered time anew, or as a newcomer beyond the room, which starts the time only for an
    // address with no past: the past may have ordered it first, and what the past caused never prolongs it. It
    // counts when it came after the address's last close that counted: a client that connects again once closed
    // counts each time, the clients of an address that were there at once (a shop's counters behind one router)
    // count once, so that the closes of some never order the others first.
    void closed(uint64_t address, bool byItsPace, clock::time_point came, clock::time_point now,
                std::chrono::milliseconds second);
    // A reader of the address took its reply whole.
    void forget(uint64_t address);
    // The readers of the address closed within its remembered time; 0 when it has no past.
    uint32_t closes(uint64_t address, clock::time_point now, std::chrono::milliseconds second) const;
    size_t size() const { return byAddress.size(); }

  private:
    struct past {
        uint32_t closes;
        clock::time_point since;    // the start of its remembered time
        clock::time_point counted;  // its last close that counted
        uint64_t stamp;
    };
    std::unordered_map<uint64_t, past> byAddress;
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

    // Takes in the clients whose replies the workers handed over; each is ranked with the others from now on, and
    // carries its address's past (the readers of it closed lately) to be ordered by among newcomers.
    void takeIn(std::vector<outsideClient>& arrived, clock::time_point now, std::chrono::milliseconds second);
    // Closes those that go first until no more than `most` take replies: first, of an address that takes more than
    // a fourth of them, as many as it takes beyond that, whatever they do (its newcomers the newest first); then the
    // lowest by paceRank; of those that take as slowly, one of the address that takes the most of them; of those,
    // the slowest, then the one that took nothing for longest. Of newcomers not judged yet, whatever their addresses
    // hold, the one whose address lost the most readers lately beyond its first, then the one that has taken least
    // a second so far (one just handed over goes last), then the newest. Newcomers stay while no more than
    // mostWhileJudged take replies.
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
    // closing clients whose raise holds some of them while what they took over a pace's last seconds is below the
    // client's pace and what a stranger's buffer carries at their round trip, and would take more than such
    // seconds to take what they hold: the slowest first, then the one that took nothing for longest.
    void raiseWhenWanted(outsideClient& client, clock::time_point now, std::chrono::milliseconds second);
    // Gives the raise back from a client whose pace over its last seconds is below what a stranger's buffer
    // carries at its round trip: it no longer needs it.
    void giveBackWhenUnneeded(outsideClient& client, std::chrono::milliseconds second);
    // What a raise given back still holds of the budget follows what the client's socket queues beyond a
    // stranger's buffer; none left, its buffer is a stranger's again.
    void holdWhatIsQueued(outsideClient& client);
    void lowerSendBuffer(outsideClient& client);
    // Closes the client at once (reset).
    void drop(outsideClient& client);
    // The same for a client closed for its own pace, and for a newcomer closed beyond the room before it was
    // judged: its address's past counts it.
    void dropForPace(outsideClient& client, clock::time_point now, std::chrono::milliseconds second);
    void dropNewcomer(outsideClient& client, clock::time_point now, std::chrono::milliseconds second);

    std::vector<outsideClient> sending;
    std::vector<pollfd> looks;
    const int64_t raisedBudget;
    int64_t raised = 0;
    bool taking = false;  // a client takes the last of a reply gone out whole
    size_t next = 0;      // where the next round begins
    addressPast past;
};
