// A fixed set of worker threads and connection slots that serve the clients a server accepts.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/sync.h"
#include "engine/net/connection.h"
#include "engine/net/socket.h"

class dbDatabase;
struct outsideClient;
class waitingRoom;

// The order in which accepted connections wait for a worker.
enum class readyOrder { lastAcceptedFirst, firstAcceptedFirst };

// The time a new connection has to begin its first request before it may make room for another: a tenth of a
// second of the network layer (socket_t::secondLength()), read where it is used.
inline std::chrono::milliseconds firstRequestTime() {
    return std::chrono::milliseconds(std::max(socket_t::secondLength(), 10) / 10);
}
// When `most` may wait: so many young clients (or fresh ones) are sheltered, going after every other that may
// go, a fourth of them, the allowance of those beyond the most while the first is too young; an address that
// holds more than so many is a crowd.
inline size_t youngKept(size_t most) { return std::max<size_t>(most / 4, 1); }
// Clients accepted that may wait outside the slots (for their first request or between their requests) at
// the most: fewer when the process may open fewer files. A client waiting outside holds one file, and so does one
// taking a reply (its socket: the file it takes is shared); a fourth more may wait while the first to go is too
// young, twice as many take replies and a fourth more of those while newcomers are judged, replies handed over
// wait for the sender's next round, and another server of the process may keep as many waiting (five files for
// each that may wait, and room for those handed over): the files that the limit leaves beside filesBesideClients
// (the database's, the slots', the program's own), a sixth each, and fewestClientsWaiting at least. Beyond them
// the one that goes first is closed.
constexpr int clientsWaitingToBegin = 1024;
constexpr int filesBesideClients = 256;
constexpr int filesPerClientWaiting = 6;
constexpr int fewestClientsWaiting = 16;
// The number of clients that may wait outside under the process's limit of open files now.
int clientsWaitingOutside();
// The number of clients to which the rest of a reply goes out at once outside the slots: twice as many as may
// wait, each holding its socket (the file a reply reads from is shared by every reply that reads it).
inline int clientsTakingReplies() { return 2 * clientsWaitingOutside(); }
// The seconds (of the network layer, socket_t::secondLength()) such a client has to begin its first
// request; it is closed after them.
constexpr int secondsToBegin = 10;
// The seconds (of the network layer) that a client may take nothing of a reply that waits for it outside
// the slots, as long as a connection may stay silent; it is closed after them. A slow or lossy line stalls
// for seconds at a time.
constexpr int secondsToTakeReply = 60;
// A client taking the rest of a reply as fast as its line lets has its socket's send buffer raised to
// largestReplyBuffer when the socket runs dry (everything queued has gone out), once it has acknowledged
// replyBufferRaisedAfter bytes: more than a reader's socket holds unread with the system's usual buffers, so
// that such a reader is taking what it gets. The buffers raised beyond a stranger's take no more than
// raisedReplyBuffers together. The buffer goes back to a stranger's once the reply has gone.
constexpr int largestReplyBuffer = 1 << 20;
constexpr uint64_t replyBufferRaisedAfter = uint64_t(256) << 10;
constexpr int64_t raisedReplyBuffers = int64_t(64) << 20;
// When the process has no file left for a client waiting to be accepted, the accept loop keeps an eighth
// fewer clients waiting (closing those that go first before it accepts the next) until it has had no such
// failure for outOfFilesSeconds (of the network layer, socket_t::secondLength(), read where it is used), and
// pauses its accepts this long.
constexpr std::chrono::milliseconds outOfFilesPause{100};
constexpr int outOfFilesSeconds = 10;

// Server has connect(slot), accept(), acceptWaiting(outcome), attach(slot, client), listenHandle(),
// clientsWaitOutsideSlots(), requestWaitingOn(fd), restComesOutside(fd), makesRoomForNewClients(),
// dropsClientsThatLeave(), cancel() and serve(slot); a serve that returns false stops the queue.
//
// A server whose clients wait outside the slots has each client accepted at once and waiting there, with
// no worker, until its first bytes come (a whole request before one begun, as requestWaitingOn tells), for
// secondsToBegin at most: a client that sends nothing holds no slot. A begun request that can come whole
// where it waits (restComesOutside) waits there until it has: a client that stalls in it holds none either.
// The accept loop waits on nothing but the system's word that something happened to a socket, and the
// workers' that a slot came back: a client that reads slowly or not at all never holds it, and its work at
// each wake is that of the clients something happened to. It never keeps more clients than the process has
// files for: beyond clientsWaitingOutside() the one that goes first is closed as each new one is accepted,
// and when an accept finds no file left it keeps fewer and pauses (outOfFilesPause). One rule decides which goes
// (waitingRoom::firstToGo): a client whose request has come whole and that has not been answered yet never goes
// for room (when only such clients wait, no newcomer is accepted until a slot takes one); of the others, those
// of a crowd go first (an address that holds more than a fourth of the most, whatever its clients do), then
// those of the address that holds the most of them, so that an address holding many never pushes out one
// that holds few; what a client does orders the clients within an address and between addresses that hold as
// many: silent ones first, the one that came first first; then those whose bytes came and stopped, the one whose
// last byte is oldest first, so that a client whose bytes keep coming (a login on a slow line) goes after every
// silent or stalled one; then those answered before whose next request has come whole (a stranger sending
// request after request). A newcomer of a crowd is turned away at once rather than push out a client of an
// address that is none. A silent client that has not had firstRequestTime() to begin its request may be a
// whole login whose bytes are on their way, and one whose bytes came within a second of the network may be a
// login coming in pieces: while no more than a fourth of the most are either, they are sheltered. A sheltered
// client goes only when no other may; while whole requests wait for a slot no newcomer is accepted for it (a
// slot makes room), and otherwise it goes not for another while a fourth more than the most may wait; beyond
// them it goes all the same, the oldest first, so that the listen queue keeps moving. Clients whose request has
// come go to the free slots before the next newcomer is accepted.
//
// A server that also makes room for new clients keeps its clients without a session outside between their
// requests: its serve hands such a connection back (WWWconnection::handBack) once a request is answered, with
// what is left of the reply in the client's reply tail, which a thread of its own sends as the client reads
// (at most clientsTakingReplies() such clients: replyRoom). Every reply handed over is ranked with the others.
// Beyond the most the one that takes its reply slowest goes first, judged by what its peer acknowledged over its
// last seconds (replyPace), leaving its first seconds out: one that took nothing, then one slower than a line of
// 16 kbit/s, then the others by their pace, each doubling of it a rank higher; of those that take as slowly, one
// of the address that takes the most replies. An address that takes more than a fourth of the places is a crowd,
// as many of whose clients as it holds beyond that go before any other, whatever they do: its judged ones by their
// pace, its newcomers the newest first. A newcomer is not judged in its first seconds: a fourth more than the most
// may take replies meanwhile while only those judged and slower than a slow line go; beyond those, newcomers go
// before the faster ones, whatever their addresses hold: the one of an address whose readers were closed lately
// more often (addressPast: its readers there at once count once, the first close for nothing) first, then the one
// that has taken least a second so far, one just handed over last, then the newest. An address's past orders
// newcomers and nothing else: once judged, a connection goes only for its own pace. A client that takes nothing
// of its reply for
// secondsToTakeReply is closed, one whose session deadline (clientState) passes while it waits for its next
// request too. A client that takes its reply as fast as its line lets has its socket's send buffer raised to
// largestReplyBuffer once it has taken more than a reader holds unread (replyBufferRaisedAfter), while the
// raised buffers together stay within raisedReplyBuffers: a far line's round trip then does not hold it to a
// stranger's small buffer. A raised client whose pace over its last two seconds is below what a stranger's
// buffer carries at its round trip no longer needs the raise and gives it back for the rest of its reply (what
// it queued beyond a stranger's still counts, less and less as it takes it). A client that wants a raise while the
// raised buffers are taken has room made for it by the clients whose raise holds some of them while what they
// took over a pace's last seconds, and in the best second of them, is below what a stranger's buffer carries at
// their round trip and below its own pace, and would not take what they hold within those seconds: the slowest
// first; while none is so, it waits for room. So strangers that take a chunk now and then cannot keep the raised
// buffers, however they time their chunks, and a client that needs its raise, pauses and all, is never closed for
// another's. Clients whose request has come are served whole requests first, then by their turn: the moment they were accepted,
// or their last reply went out, so that clients sending request after request take turns and a newcomer waits
// for none of them twice. A client that has gone while its request waited is dropped with it
// (dropsClientsThatLeave). When every slot is taken, a connection without a session whose request has begun
// but not come whole, the one that came first, is shut down for a client whose request has come
// (WWWconnection::shutDownForRoom); a connection is given firstRequestTime() to begin its request before it may
// be shut down so.
//
// A client whose reply went out whole is done with once it has taken all of it: it waits for its next
// request from then on, or closes when its connection ends. Every client closed outside the slots because it
// took nothing, went, ran out of time or makes room is reset, so that the system keeps nothing of it; but one
// whose time to start a session has passed after it took its last reply whole closes as a connection that
// ends.
template <class Server, readyOrder order>
class connectionQueue {
  public:
    // Starts the worker threads; both counts must be at least 1.
    connectionQueue(Server& server, dbDatabase& db, int nThreads, int nConnections);
    // Stops the queue and waits until every worker has finished its connection.
    ~connectionQueue();
    connectionQueue(const connectionQueue&) = delete;
    connectionQueue& operator=(const connectionQueue&) = delete;

    // The accept loop, on the caller's thread: returns when the listener is gone or the queue stopped.
    void start();
    // Cancels the accept and wakes every thread; connections being served run to their end.
    void stop();

    // Called, when set, on the accept loop with the connection it has chosen to shut down for room, before
    // it does: the connection decides at that moment whether it may go (tests hold the moment here).
    std::function<void(WWWconnection&)> roomChosen;
    // Called, when set, by the thread that sends the rest of replies at the start of each of its rounds, before it
    // takes in the replies handed over (tests hold it here). Set before the queue starts.
    std::function<void()> senderRoundBegins;
    // What the buffers raised beyond a stranger's may take together; tests lower it before the queue starts.
    int64_t raisedBuffers = raisedReplyBuffers;

  private:
    typedef std::chrono::steady_clock clock;
    // What the accept loop keeps from one wake to the next.
    struct door;

    static void worker(void* arg);
    // The accept loop of a server whose clients wait outside the slots, one step after the other.
    void acceptWhenTheyBegin(Server* accepting, int listening);
    // Its steps: the clients that workers and the reply sender handed back wait outside again; the bytes
    // that came to clients outside are looked at, and those that went are dropped; those out of time are
    // closed; those whose request has come go to free slots, making room in the slots (the milliseconds
    // until a slot may be made free, at most 100); newcomers are accepted, making room outside (false when
    // the listener is gone).
    void takeBackHandedBack(door& d);
    void lookAtWhatCame(door& d, clock::time_point now);
    void closeThoseOutOfTime(door& d, clock::time_point now);
    int serveThoseReady(door& d, clock::time_point now);
    bool acceptNewcomers(door& d);
    // The thread that sends what is left of the replies to clients without a session, as they read, then
    // hands them to the accept loop; beside the accept loop of a server that makes room for new clients.
    void sendReplyTails();
    void serveConnections();
    void pushReady(WWWconnection* slot);
    WWWconnection* popReady();
    void pushFree(WWWconnection* slot);
    // Takes a free slot for the next client the server accepts, waiting for one to come free. False when
    // the queue stopped or the server accepts no more.
    bool takeSlot(Server* accepting);
    // Puts the client outside into a free slot and hands it to a worker.
    void attachOutside(Server* accepting, outsideClient client, clock::time_point now);
    // Shuts down the connection that makes room, when one may; else the milliseconds until one may, or -1
    // when none will.
    int shutDownForRoom();
    // Looks at the bytes that came from a client outside whose request is known (requestWaitingOn): when
    // they last came, and whether its request waits for the rest here.
    static void lookAtBytes(Server* accepting, outsideClient& client, clock::time_point now);
    // Closes the clients outside that go first (waitingRoom::firstToGo) until no more than `most` are left, or
    // only whole requests not yet answered, and returns the clock's epoch; one that seemed silent is looked at
    // again before it goes. A silent one that has not had firstRequestTime() to begin its request does not go
    // unless youngGo: when the next to go is such a one, the moment it may.
    static clock::time_point closeFirstOutside(door& d, size_t most, clock::time_point now, bool youngGo);
    // Wakes the accept loop from its wait.
    void wakeAcceptLoop();

    std::unique_ptr<WWWconnection[]> connectionPool;
    std::unique_ptr<std::chrono::steady_clock::time_point[]> acceptedAt;  // by slot; the epoch when free
    WWWconnection* freeList = nullptr;
    WWWconnection* readyHead = nullptr;  // accepted, waiting for a worker
    WWWconnection* readyTail = nullptr;
    dbMutex mutex;
    dbCountingSemaphore go;      // one unit per connection in the ready list
    dbManualEvent slotReturned;  // a slot came back to an empty free list
    int wakeHandle = -1;         // the accept loop's wake-up: a slot came back, or a client was handed back
    std::vector<outsideClient> handedBack;  // by workers and the sender, for the accept loop to keep outside
    int senderWakeHandle = -1;              // the sender's wake-up: a client to send to, or the queue stopped
    std::vector<outsideClient> toSend;      // by workers, for the sender
    std::unique_ptr<dbThread[]> threads;
    int nThreads = 0;
    int nConnections;
    Server* server;  // null once stopped
    dbDatabase* db;
};
