// The command server of the client-server protocol: a listener that serves each connection with the
// handler registered for every command code, and a queue manager with a fixed set of worker threads
// and connection slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/net/connection.h"
#include "engine/net/connection_queue.h"
#include "engine/net/listener.h"
#include "engine/net/socket.h"

class dbDatabase;
class dbException;

// Serves one command on the connection: reads the request body, appends the reply. False ends the
// connection once the reply has gone out.
typedef bool (*QuelmCommandHandler)(WWWconnection& con);

class QuelmServerApi {
  public:
    // Stores a request that a handler failed on. It runs inside an exclusive transaction of its own,
    // which the serving loop commits; the request body and its read position are those of the moment
    // the handler failed.
    typedef void (*failureLog)(int32_t command, const WWWconnection& con);
    // Tells an engine error that a handler, or the commit after it, failed on; called before the request
    // is rolled back and stored.
    typedef void (*errorReport)(const dbException& e);

    // Entry i of the table serves command code i; the last entry also ends the session whenever a
    // connection ends.
    QuelmServerApi(dbDatabase* db, int nCommands, const QuelmCommandHandler* handlers);
    virtual ~QuelmServerApi() = default;
    QuelmServerApi(const QuelmServerApi&) = delete;
    QuelmServerApi& operator=(const QuelmServerApi&) = delete;

    // Listening and accepting, as connectionListener does them.
    bool open(const char* address, int socketKind, int listenQueueSize) {
        return listener.open(address, socketKind, listenQueueSize);
    }
    bool connect(WWWconnection& slot) { return listener.connect(slot); }
    std::unique_ptr<socket_t> accept() { return listener.accept(); }
    // The next client when one waits (connectionListener::acceptWaiting).
    std::unique_ptr<socket_t> acceptWaiting(acceptOutcome& outcome) { return listener.acceptWaiting(outcome); }
    // Gives a client just accepted, which has not gone, the socket buffers of a client without a session.
    void prepareWaiting(int fd) const;
    void attach(WWWconnection& slot, std::unique_ptr<socket_t> client) { listener.attach(slot, std::move(client)); }
    void cancel() { listener.cancel(); }
    void close() { listener.close(); }
    // The port listened on; an address with port 0 lets the system choose it.
    int boundPort() const { return listener.port(); }
    // The listening socket's descriptor; -1 when not listening.
    int listenHandle() const { return listener.handle(); }

    // Serves the connection in the slot until it ends; its socket is deleted then. Always true.
    virtual bool serve(WWWconnection& slot);

    // Seconds that the loop waits for the next command code; -1 waits without limit.
    void setCommandWait(int seconds) { commandWait = seconds; }
    int getCommandWait() const { return commandWait; }
    // Seconds from its first request within which a connection must start a session (a handler puts user
    // data on it, as the login does); the connection ends when it has not. Every read before then waits
    // at most until the limit. -1 sets no limit.
    void setSessionStartWait(int seconds) { sessionStartWait = seconds; }
    void setFailureLog(failureLog log) { logFailure = log; }
    void setErrorReport(errorReport report) { reportError = report; }
    // The steps of query evaluation (dbWorkBudget) that each command may take; 0 sets no bound. The
    // evaluation also stops once the client has closed the connection.
    void setWorkBudget(int64_t steps) { workBudget = steps; }
    int64_t getWorkBudget() const { return workBudget; }
    // Clients wait for their first request outside the slots, and a client without a session goes back
    // there after each request it is answered, what the socket does not take of its reply at once sent from
    // there as it reads (WWWconnection::setWaitForReader); when every slot is taken and another client's
    // request comes, a connection without a session in the middle of a request makes room for it as the
    // queue manager chooses (connection_queue.h). Off, each client waits for a slot to come free and keeps
    // it until its connection ends. Set before the queue manager starts.
    void setRoomForNewClients(bool on) { roomForNewClients = on; }
    bool makesRoomForNewClients() const { return roomForNewClients; }
    bool clientsWaitOutsideSlots() const { return roomForNewClients; }
    // The codes whose requests have no body: such a request has come whole with its code. Set before the
    // queue manager starts.
    void setCodesWithoutBody(std::initializer_list<int32_t> codes) {
        for (int32_t code : codes) {
            if (code >= 0 && code < 64) {
                codesWithoutBody |= uint64_t(1) << code;
            }
        }
    }
    // How far the request waiting on a client's socket has come, by the protocol's framing.
    waitingRequest requestWaitingOn(int fd) const { return waitingRequestOn(fd, codesWithoutBody); }
    // A begun request on a client's socket waits outside the slots until it has come whole: a short one
    // (requestBytesToCome); a longer one is served as it comes.
    bool restComesOutside(int fd) const { return requestBytesToCome(fd, codesWithoutBody) != 0; }
    // A client without a session that has gone (or stopped sending) is dropped with the requests it left:
    // nobody reads their replies.
    bool dropsClientsThatLeave() const { return roomForNewClients; }

    // The socket buffers of a client without a session: room for the requests and replies that such a client
    // has (a short request waits outside whole; a reply tail keeps the rest of a long reply), and no more, for
    // they are what a stranger may hold in the system; the system doubles them. A session's buffers are
    // sessionSocketBuffer each way, as the listener's send buffer.
    static constexpr int strangerSendBuffer = 65536;
    static constexpr int strangerReceiveBuffer = 32768;
    static constexpr int sessionSocketBuffer = 1048576;

  private:
    // Rolls back and stores the failed request in a transaction of its own; errors here are dropped.
    void recordFailure(int32_t command, const WWWconnection& con);
    // Calls the session-end handler, then commits or rolls back (when the database is open).
    void endSession(WWWconnection& con, bool commit);
    // The same, with every error dropped.
    void endSessionSafely(WWWconnection& con);
    // Closes the connection's socket, as WWWconnection::closeSocket does.
    static void dropSocket(WWWconnection& con, WWWconnection::closing how = WWWconnection::closing::lingering);
    // How a connection that ended while it waited for a request closes: a client without a session that
    // went, ran out of time or made room is reset; a session's connection closes at once, without waiting
    // for the peer to acknowledge the last reply, sent before.
    WWWconnection::closing endedWaiting(WWWconnection& con) const;

    connectionListener listener;
    dbDatabase* db;
    const QuelmCommandHandler* handlers;
    int nCommands;
    int commandWait = -1;
    int sessionStartWait = -1;
    failureLog logFailure = nullptr;
    errorReport reportError = nullptr;
    std::atomic<int64_t> workBudget{0};
    bool roomForNewClients = false;
    uint64_t codesWithoutBody = 0;
};

// Serves the command server's connections; the connection accepted last is served first.
class QuelmQueueManager : public connectionQueue<QuelmServerApi, readyOrder::lastAcceptedFirst> {
  public:
    // Starts the worker threads; both counts must be at least 1.
    using connectionQueue::connectionQueue;
};
