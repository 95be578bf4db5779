// Byte-stream sockets of the engine. A socket never throws: every operation records an error code
// that isOk and getErrorText report.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// How a socket reaches its peer: kind 0 picks the local channel for a local address and TCP
// otherwise, kind 1 the local channel, kind 2 TCP. Both servers and the counter program use TCP.
enum socketKind { socketAnyKind = 0, socketLocalKind = 1, socketTcpKind = 2 };

class socket_t {
  public:
    enum socketState : std::uint8_t { stateOpen = 0, stateShutDown = 1, stateClosed = 2 };

    socket_t() = default;
    virtual ~socket_t() = default;
    socket_t(const socket_t&) = delete;
    socket_t& operator=(const socket_t&) = delete;

    // Reads bytes up to and including a NUL into the buffer (at most bufferSize bytes);
    // timeout in seconds, -1 waits without limit.
    virtual bool readString(char* buffer, std::size_t bufferSize, int timeout) = 0;
    // Writes the text with its NUL.
    virtual bool writeString(const char* text) = 0;
    // Reads at least minSize and at most maxSize bytes; timeout in seconds, -1 waits without limit.
    // Returns the count read (less than minSize when the time ran out), or -1 on failure.
    virtual std::ptrdiff_t read(void* buffer, std::size_t minSize, std::size_t maxSize, int timeout) = 0;
    // Writes every byte.
    virtual bool write(const void* buffer, std::size_t size) = 0;
    // The last operation succeeded.
    virtual bool isOk() const = 0;
    // Copies the text of the last error, cut to the buffer size and always terminated.
    virtual void getErrorText(char* buffer, std::size_t bufferSize) const = 0;
    // The next incoming connection, or null.
    virtual std::unique_ptr<socket_t> accept() = 0;
    // The next incoming connection when one waits, without waiting for one; otherwise null, with the
    // system's error number in `error` (EAGAIN when none waits).
    virtual std::unique_ptr<socket_t> acceptWaiting(int& error) = 0;
    // Closes a listener for good; an accept blocked in another thread returns null.
    virtual bool cancelAccept() = 0;
    // Ends both directions and keeps the handle.
    virtual bool shutdown() = 0;
    // Releases the handle.
    virtual bool close() = 0;
    // The peer's address in dotted form; empty when there is none.
    virtual std::string getPeerName() = 0;
    // The peer's IPv4 address as a number, plus one, as the accept that made the socket found it; 0 when it is
    // not known so.
    virtual std::uint64_t acceptedPeer() const { return 0; }
    // Gives an accepted connection what a worker writes to it with: its send time-out (win_socket::sendTimeout
    // seconds of this layer, as long as they are now) and a close that lingers for what was sent. Those that
    // accept() returns have it; one taken from acceptWaiting gets it when a worker is to serve it, and is reset
    // when closed before. False when it could not be set.
    virtual bool prepareForWorker() { return true; }
    // The system handle, or -1.
    virtual int getHandle() const = 0;

    // A socket of the kind connected to "host:port" with the attempts and the delay (seconds)
    // between them; returned even when the connection failed.
    static std::unique_ptr<socket_t> connectTo(const char* address, int kind, int attempts, int delay);
    // A listener of the kind on "host:port" (empty host or "localhost": every interface);
    // returned even when it failed.
    static std::unique_ptr<socket_t> openListener(const char* address, int kind, int queueLength);

    // The length in milliseconds of one second of this layer's time-outs and pauses (1000);
    // tests shorten it.
    static void setSecondLength(int milliseconds);
    static int secondLength();

  protected:
    std::atomic<socketState> state{stateClosed};
};

// A TCP socket.
class win_socket : public socket_t {
  public:
    // Error codes of this layer; positive codes are system error numbers.
    enum socketError {
        ok = 0,
        notOpened = -1,
        badAddress = -2,
        connectionFailed = -3,
        brokenPipe = -4,
        invalidAccessMode = -5,
    };

    // Seconds a write waits for a peer that does not read before it fails; connected and accepted
    // sockets carry it, so that such a peer cannot hold a thread for ever.
    static constexpr int sendTimeout = 60;

    // Not yet connected or listening on the address "host:port".
    explicit win_socket(const char* address);
    // Over an accepted connection; starts open.
    explicit win_socket(int acceptedHandle);
    ~win_socket() override;

    static std::unique_ptr<socket_t> openListener(const char* address, int queueLength);
    // The text of an error code, cut to the buffer size and always terminated.
    static void errorText(int code, char* buffer, std::size_t bufferSize);

    bool listen(int queueLength);
    // Tries every address of the host; a refused pass is repeated up to attempts times with a
    // pause of delay seconds between passes.
    bool connect(int attempts, int delay);

    bool readString(char* buffer, std::size_t bufferSize, int timeout) override;
    bool writeString(const char* text) override;
    std::ptrdiff_t read(void* buffer, std::size_t minSize, std::size_t maxSize, int timeout) override;
    bool write(const void* buffer, std::size_t size) override;
    bool isOk() const override { return errorCode == ok; }
    void getErrorText(char* buffer, std::size_t bufferSize) const override;
    std::unique_ptr<socket_t> accept() override;
    std::unique_ptr<socket_t> acceptWaiting(int& error) override;
    bool cancelAccept() override;
    bool shutdown() override;
    bool close() override;
    std::string getPeerName() override;
    std::uint64_t acceptedPeer() const override { return peer; }
    bool prepareForWorker() override;
    int getHandle() const override { return handle; }

  private:
    friend class socket_t;

    // 1 readable, 0 the deadline (monotonic milliseconds) passed, -1 failed (error recorded).
    int waitReadable(bool timed, std::int64_t deadline);
    // One accept of the listener, which never waits: the new socket, or null with the error recorded
    // (EAGAIN when no connection waits).
    std::unique_ptr<socket_t> acceptOne();

    std::atomic<int> handle{-1};
    std::atomic<int> errorCode{ok};
    std::string address;  // empty for an accepted connection
    std::uint64_t peer = 0;  // acceptedPeer()
};
