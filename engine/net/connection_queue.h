// A fixed set of worker threads and connection slots that serve the clients a server accepts.
#pragma once

#include <memory>

#include "engine/core/sync.h"
#include "engine/net/connection.h"

class dbDatabase;

// The order in which accepted connections wait for a worker.
enum class readyOrder { lastAcceptedFirst, firstAcceptedFirst };

// Server has connect(slot), cancel() and serve(slot); a serve that returns false stops the queue.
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
    void serveConnections();
    void pushReady(WWWconnection* slot);
    WWWconnection* popReady();
    void pushFree(WWWconnection* slot);

    std::unique_ptr<WWWconnection[]> connectionPool;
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
