// The command server of the client-server protocol: a listener that serves each connection with the
// handler registered for every command code, and a queue manager with a fixed set of worker threads
// and connection slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "connection.h"
#include "sync.h"

class dbDatabase;
class socket_t;

// Serves one command on the connection: reads the request body, appends the reply. False ends the
// connection once the reply has gone out.
typedef bool (*QuelmCommandHandler)(WWWconnection& con);

class QuelmServerApi {
  public:
    // Stores a request that a handler failed on. It runs inside an exclusive transaction of its own,
    // which the serving loop commits; the request body and its read position are those of the moment
    // the handler failed.
    typedef void (*failureLog)(int32_t command, const WWWconnection& con);

    // Entry i of the table serves command code i; the last entry also ends the session whenever a
    // connection ends.
    QuelmServerApi(dbDatabase* db, int nCommands, const QuelmCommandHandler* handlers);
    virtual ~QuelmServerApi();
    QuelmServerApi(const QuelmServerApi&) = delete;
    QuelmServerApi& operator=(const QuelmServerApi&) = delete;

    // Listens on "host:port" (empty host or "localhost": every interface) with a socket of the kind.
    bool open(const char* address, int socketKind, int listenQueueSize);
    // Accepts the next client into the slot. A failure the system recovers from (out of descriptors,
    // an aborted connection) is retried after a pause; false when the listener is gone or cancelled.
    bool connect(WWWconnection& slot);
    // Makes a blocked accept return; the listener is closed for good.
    void cancel();
    void close();

    // Serves the connection in the slot until it ends; its socket is deleted then. Always true.
    virtual bool serve(WWWconnection& slot);

    // Seconds that the loop waits for the next command code; -1 waits without limit.
    void setCommandWait(int seconds) { commandWait = seconds; }
    int getCommandWait() const { return commandWait; }
    void setFailureLog(failureLog log) { logFailure = log; }

  private:
    // Rolls back and stores the failed request in a transaction of its own; errors here are dropped.
    void recordFailure(int32_t command, const WWWconnection& con);
    // Calls the session-end handler, then commits or rolls back (when the database is open).
    void endSession(WWWconnection& con, bool commit);
    // The same, with every error dropped.
    void endSessionSafely(WWWconnection& con);
    static void dropSocket(WWWconnection& con);

    std::atomic<bool> cancelled{false};
    std::unique_ptr<char[]> address;
    dbDatabase* db;
    const QuelmCommandHandler* handlers;
    int nCommands;
    std::unique_ptr<socket_t> listener;
    int commandWait = -1;
    failureLog logFailure = nullptr;
};

class QuelmQueueManager {
  public:
    // Starts the worker threads; both counts must be at least 1.
    QuelmQueueManager(QuelmServerApi& server, dbDatabase& db, int threadCount, int connectionCount);
    // Stops the manager and waits until every worker has finished its connection.
    ~QuelmQueueManager();
    QuelmQueueManager(const QuelmQueueManager&) = delete;
    QuelmQueueManager& operator=(const QuelmQueueManager&) = delete;

    // The accept loop, on the caller's thread: returns when the listener is gone or the manager stopped.
    void start();
    // Cancels the accept and wakes every thread; connections being served run to their end.
    void stop();

  private:
    static void worker(void* arg);
    void serveConnections();

    std::unique_ptr<WWWconnection[]> connectionPool;
    WWWconnection* freeList = nullptr;
    WWWconnection* waitList = nullptr;  // accepted, waiting for a worker; the last accepted first
    dbMutex mutex;
    dbCountingSemaphore go;       // one unit per connection on the wait list
    dbManualEvent slotReturned;   // a slot came back to an empty free list
    std::unique_ptr<dbThread[]> threads;
    int nThreads = 0;
    int nConnections;
    QuelmServerApi* server;
    dbDatabase* db;
};
