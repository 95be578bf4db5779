// A fixed set of worker threads and connection slots that serve the clients a server accepts.
#pragma once

#include <chrono>
#include <memory>

#include "engine/core/sync.h"
#include "engine/net/connection.h"

class dbDatabase;
class socket_t;

// The order in which accepted connections wait for a worker.
enum class readyOrder { lastAcceptedFirst, firstAcceptedFirst };

// The time a new connection has to begin its first request before it may make room for another.
constexpr std::chrono::milliseconds firstRequestTime{100};
// How often the room is looked for again while the requests of the connections that could make it are
// being answered.
constexpr std::chrono::milliseconds answerTime{5};
// Clients accepted that may wait for their first request outside the slots; beyond them the one that
// came first is closed.
constexpr int clientsWaitingToBegin = 256;
// The seconds (of the network layer, socket_t::secondLength()) such a client has to begin its first
// request; it is closed after them.
constexpr int secondsToBegin = 10;

// Server has connect(slot), accept(), attach(slot, client), listenHandle(), clientsWaitOutsideSlots(),
// requestWaitingOn(fd), makesRoomForNewClients(), cancel() and serve(slot); a serve that returns false
// stops the queue. A server whose clients wait outside the slots has each client accepted at once and
// waiting there, with no worker, until its first bytes come (a whole request before one begun, as
// requestWaitingOn tells), for secondsToBegin at most: a client that sends nothing holds no slot. A server
// that also makes room for new clients, when every slot is taken, shuts down a connection without a
// session (user data) for a client whose bytes came, the one that came first among those waiting for
// their first request, else among those whose request has not come whole; the others wait for a slot to
// come free. A connection is given firstRequestTime to begin its request before it may be shut down so,
// and one in the middle of a request is shut down only when no other may soon be.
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

  private:
    static void worker(void* arg);
    // The accept loop of a server that makes room for new clients: clients wait outside the slots until
    // their first bytes come.
    void acceptWhenTheyBegin(Server* accepting, int listening);
    void serveConnections();
    void pushReady(WWWconnection* slot);
    WWWconnection* popReady();
    void pushFree(WWWconnection* slot);
    // Takes a free slot for the client, or for the next one the server accepts when client is null; a
    // client that has begun its request has had its firstRequestTime. False when the queue stopped or the
    // server accepts no more.
    bool takeSlot(Server* accepting, std::unique_ptr<socket_t> client, bool begun = false);
    // Waits until a slot is free, shutting a connection down for it when one may be.
    void makeRoom();
    // Shuts down the connection that makes room, when one may; else the milliseconds until one may, or
    // -1 when none will.
    int shutDownForRoom();

    std::unique_ptr<WWWconnection[]> connectionPool;
    std::unique_ptr<std::chrono::steady_clock::time_point[]> acceptedAt;  // by slot; the epoch when free
    WWWconnection* freeList = nullptr;
    WWWconnection* readyHead = nullptr;  // accepted, waiting for a worker
    WWWconnection* readyTail = nullptr;
    dbMutex mutex;
    dbCountingSemaphore go;      // one unit per connection in the ready list
    dbManualEvent slotReturned;  // a slot came back to an empty free list
    std::unique_ptr<dbThread[]> threads;
    int nThreads = 0;
    int nConnections;
    Server* server;  // null once stopped
    dbDatabase* db;
};
