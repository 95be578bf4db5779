// A listening socket that accepts clients into connection slots; both servers listen through one.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class WWWconnection;
class socket_t;

// Why an accept that does not wait took no client: none waits; the process or the system has no file or
// memory left for it; another failure, after which the listener goes on; the listener is gone or cancelled.
enum class acceptOutcome { accepted, noneWaiting, outOfFiles, failed, listenerGone };

class connectionListener {
  public:
    connectionListener() = default;
    ~connectionListener();
    connectionListener(const connectionListener&) = delete;
    connectionListener& operator=(const connectionListener&) = delete;

    // Listens on "host:port" (empty host or "localhost": every interface) with a socket of the kind.
    bool open(const char* address, int socketKind, int listenQueueSize);
    // Accepts the next client into the slot. A failure the system recovers from (out of descriptors,
    // an aborted connection) is retried after a pause; false when the listener is gone or cancelled.
    bool connect(WWWconnection& slot);
    // The same in two steps: the next client, null when the listener is gone or cancelled; then the slot
    // takes it.
    std::unique_ptr<socket_t> accept();
    void attach(WWWconnection& slot, std::unique_ptr<socket_t> client);
    // The next client when one waits, without waiting or pausing; null when there is none, the outcome
    // saying why. A failure is said on the error output, once a second at most.
    std::unique_ptr<socket_t> acceptWaiting(acceptOutcome& outcome);
    // The port the listener is bound to (the one the system chose for port 0); 0 when not listening.
    int port() const;
    // The listening socket's descriptor, to wait on for clients; -1 when not listening.
    int handle() const;
    // Makes a blocked accept return; the listener is closed for good.
    void cancel();
    void close();

  private:
    std::unique_ptr<socket_t> socket;
    std::atomic<bool> cancelled{false};
    std::string address;
    std::chrono::steady_clock::time_point failureSaid{};
};
