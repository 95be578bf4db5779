// The connection object: one socket with the buffer of the message received and the buffer of the
// message being built, the framing of the client-server protocol on them, a string pool, named
// request variables and the text output of web pages.
//
// Framing: a request is the int32 command code, then, when its body is not empty, the int32 body
// length and the body; a reply is the int32 body length and the body (an empty reply is not sent).
// Values inside a body lie back to back, little-endian: int32, int16, one byte, real4, real8, a text
// with its NUL, a reference as its int32 oid, a byte array as its int32 count and the bytes.
// A body above 65,536 bytes travels in pieces of 65,536 bytes, each acknowledged by one byte.
//
// Reading a received body never goes past its end: a read that would sets the connection's failed
// state, yields zeros or an empty text, and every later read of that body fails too.
// A length word above maxMessageLength, or a transfer that fails half-way, breaks the connection:
// nothing more is sent or received on its socket until another socket is set.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "engine/core/array.h"
#include "engine/core/quelm_database.h"
#include "engine/core/reference.h"
#include "engine/net/reply_tail.h"

class socket_t;

// A reply grown beyond its connection's reply limit: what was appended stays, the append failed.
class dbReplyTooLong : public std::runtime_error {
  public:
    dbReplyTooLong() : std::runtime_error("the reply is longer than its limit") {}
};

// The hash of a name in the tables of request variables and web pages.
unsigned elfHash(const char* name);
// The text URL-encoded: blanks as "+", letters and digits as they are, every other byte as "%" and two
// upper-case hexadecimal digits.
std::string urlEncoded(std::string_view text);

// How far the request waiting on a socket, not yet read, has come: nothing of it, begun, or whole (its
// int32 code, its int32 length and its body; the code alone for a code of the mask, bit c for code c, whose
// requests have no body). A peer that closed or failed counts as whole: serving it ends it at once.
enum class waitingRequest { nothing, begun, whole };
waitingRequest waitingRequestOn(int fd, uint64_t codesWithoutBody = 0);
// The bytes that a begun request waiting on the socket needs in all to be whole, when it may wait for them
// where it is, its body known to be of at most maxWaitedBody bytes, or its code or length still to come; 0
// when it is whole or nothing of it has come, or when it can come whole only as it is read.
constexpr size_t maxWaitedBody = 16384;
size_t requestBytesToCome(int fd, uint64_t codesWithoutBody = 0);
// Looks at up to n bytes waiting on the socket without taking them: how many there are, or -1 with
// `state` set when there are none yet (nothing) or the peer closed or failed (whole).
ssize_t peekWaiting(int fd, void* head, size_t n, waitingRequest& state);

// What a client carries from one request to the next while it has no session: between its requests it
// waits outside the server's connection slots, and takes this back with the next slot it is served in.
struct clientState {
    // Refusals that the server counted against the client (refused logins).
    int strikes = 0;
    // A session must have started by then, or the connection ends; the clock's epoch: not yet set.
    std::chrono::steady_clock::time_point sessionDeadline{};
    // What is left to send of its last reply.
    replyTail tail;
    // The connection ends once the reply has gone out.
    bool closeAfterReply = false;
};

class WWWconnection {
  public:
    static_assert(std::endian::native == std::endian::little, "the wire is little-endian");

    // Bodies above this size travel in acknowledged pieces of this size.
    static constexpr int32_t pieceSize = 65536;
    // Seconds that every read of the framing waits.
    static constexpr int readTimeout = 180;
    static constexpr size_t initialBufferSize = 4096;
    // The longest message body received; a longer length word breaks the connection.
    static constexpr int32_t maxMessageLength = 64 << 20;
    // Buffers that grew beyond this are given back once their message is done with, to the thread that
    // served it: it keeps such blocks, together up to threadSpareBytes, for the next large messages of its
    // connections.
    static constexpr size_t keptBufferSize = 65536;
    static constexpr size_t threadSpareBytes = size_t(16) << 20;
    static constexpr unsigned variableBuckets = 1013;
    // The most that a reply tail keeps in memory: a reply to a client without a session is short, and a
    // file it takes is kept as the file.
    static constexpr size_t maxTailBytes = size_t(pieceSize) + 64;

    // How appendText writes the next piece of text.
    enum outputMode : uint8_t { literalOutput = 0, htmlOutput = 1, urlOutput = 2 };

    typedef void (*userDestructor)(WWWconnection& con);

    WWWconnection();
    ~WWWconnection();
    WWWconnection(const WWWconnection&) = delete;
    WWWconnection& operator=(const WWWconnection&) = delete;

    // The connected socket, owned by whoever connected or accepted it; null when not connected.
    // Setting a socket starts a new client: the broken and shut states are cleared, the client's state is
    // a new one, and replies wait for the reader.
    socket_t* getSocket() const { return sock; }
    void setSocket(socket_t* s);
    // How a connection that has ended closes its socket: waiting until the peer has taken what was sent
    // (the socket's own lingering); at once, the system still delivering it (for a connection that ends while
    // it waits for a request, whose last reply went out before, so that no peer slow to acknowledge holds
    // the thread); or at once and resetting the connection, so that the system drops what it holds for the
    // peer and keeps nothing of the socket (for a client without a session that went, ran out of time or
    // made room for another).
    enum class closing { lingering, atOnce, resetting };
    // Deletes the socket: the connection has ended.
    void closeSocket(closing how = closing::lingering);
    // Takes the socket out of the connection, open; the connection holds none afterwards.
    std::unique_ptr<socket_t> releaseSocket();
    // A server that stops ends its connections this way, from any thread: what the client sent is
    // still read, then reads see the end of the stream, while replies still go out.
    void shutdownInput();
    // The server is stopping, or the connection was shut down to make room for another: it takes no
    // further request.
    bool isInputShut() const { return inputShut; }
    // It was shut down to make room for another client (shutDownForRoom).
    bool wasShutForRoom() const;
    // Shuts the connection down to make room for another client, unless it holds a session (user data) or
    // a request of it came whole: looked at and done at one moment, against the marks that the serving
    // thread sets, so that a request that comes whole, or a login answered, meanwhile keeps it. A request
    // whose reading this interrupts is not served. True when it was shut down.
    bool shutDownForRoom();
    // A transfer failed half-way or a length word was refused: the stream is out of step.
    bool isBroken() const { return broken; }
    // Until the time point, every read of the framing waits at most until then, and fails once it has
    // passed; a default time point (the clock's epoch) sets no limit beyond readTimeout. The socket
    // layer's seconds (socket_t::setSecondLength) measure the waits.
    void setReadDeadline(std::chrono::steady_clock::time_point at) { readDeadline = at; }
    std::chrono::steady_clock::time_point getReadDeadline() const { return readDeadline; }
    // Seconds that the next read of the framing may wait: readTimeout, or less before the deadline; -1
    // once the deadline has passed.
    int readWait() const;

    // Empties the message being built and the one received, drops the request variables, makes the
    // output literal again and the longest message received maxMessageLength.
    void reset();
    // Gives the buffers that grew beyond keptBufferSize back to the thread, keeping initialBufferSize; the
    // messages in them are gone.
    void releaseLargeBuffers();
    // Sets the process's allocator for the buffers: a connection's own buffer, keptBufferSize with the NUL
    // behind it at the most, comes from the heap; a block of twice that or more, as the large buffers that
    // the threads keep, is mapped on its own and goes back to the system when freed, so that a few long
    // requests leave no memory behind.
    static void setAllocatorForBuffers();

    // The longest body that the next messages received may have, up to maxMessageLength: a longer length
    // word breaks the connection before any of the body is read.
    void setMessageLimit(int32_t bytes) { messageLimit = bytes; }
    // The longest message that may be built: an append beyond it throws dbReplyTooLong. Without limit
    // until one is set.
    void setReplyLimit(size_t bytes) { replyLimit = bytes; }

    // The peer has closed or shut down its side, or the connection failed; false while it may still send.
    bool peerHasClosed();
    // The server is stopping or the peer has gone: a request still waiting is not to be served.
    bool clientGone() { return isInputShut() || peerHasClosed(); }
    // Waits up to the seconds (-1: without limit) for the next request of the command protocol and reads
    // its code; false when none came in time or the peer closed. Before any byte of the request is taken,
    // the connection is marked serving it, and the request whole when all of it has come, so that
    // requestState sees a request that came whole as whole however far it has been read.
    bool receiveCode(int32_t& code, int wait);
    // The request has been served, or the connection has ended: it waits for its next request.
    void endRequest();
    // How far the connection's request has come: nothing (it waits for one), begun (it is in the middle of
    // one), or whole (all of it came, whether it waits on the socket, is being read or is being answered).
    // A peer that closed counts as whole.
    waitingRequest requestState();
    // The codes whose requests have no body (bit c for code c): such a request is whole once its code has
    // come.
    void setCodesWithoutBody(uint64_t mask) { codesWithoutBody = mask; }
    // The client is leaving: its peer has closed (or shut its sending side down) or failed, or the request
    // waiting on the socket or being served is the command of the code (its session's end). Any thread may
    // ask.
    bool isLeaving(int32_t endCode) const;

    // ---- a client without a session ----

    // What the client carries between its requests (clientState); the queue manager hands it over with
    // the socket.
    clientState& client() { return clientData; }
    // The server is done with the connection for now but keeps its client: the socket stays open and the
    // queue manager takes it, with the client's state, to wait outside the slots for its next request.
    void handBack() { handedBack = true; }
    bool isHandedBack() const { return handedBack; }
    // Whether replies wait for the client to read them. Off, a write sends what the socket takes at once and
    // keeps the rest in the client's reply tail, to be sent outside the workers; a body above pieceSize,
    // whose pieces wait for acknowledgements, then breaks the connection. On unless set.
    void setWaitForReader(bool on) { waitForReader = on; }
    bool waitsForReader() const { return waitForReader; }
    // Sends `length` bytes of the open file from the offset, in pieces of at most 8,192 bytes as they are
    // read; false when the file ended before (the connection must end: its client waits for the rest).
    // Without waiting for the reader, the file goes into the reply tail, with a descriptor of its own, to be
    // sent from outside the workers (a file that ends before then ends the connection there).
    bool sendFile(int fd, int64_t offset, int64_t length);

    // ---- data of the servers ----

    // An untyped pointer for the server code; when a destructor is set too, the connection's
    // destructor calls it.
    void* getUserData() const { return userData.load(std::memory_order_relaxed); }
    void setUserData(void* data) { userData = data; }
    void setUserDestructor(userDestructor d) { userDataDestructor = d; }

    // Texts kept until the pool is reset.
    quelmBuffer& getPool() { return pool; }

    // The command server's listen address, or a web request's From (else Referer) header value.
    const char* getAddress() const { return address; }
    void setAddress(const char* text) { address = text; }
    // The client's IPv4 address; empty when not known.
    const char* getPeer() const { return peer.c_str(); }
    void setPeer(const char* text) { peer = text != nullptr ? text : ""; }
    // The base address of the page being built, or the "stub" variable after parseVariables.
    const char* getPageBase() const { return pageBase; }
    void setPageBase(const char* text) { pageBase = text; }

    // The next connection in a queue manager's free or ready list.
    WWWconnection* next = nullptr;

    // ---- request variables ----

    // Adds a variable in front of the others of its name. Name and value are not copied.
    void addVariable(const char* name, const char* value);
    // The value of the n-th variable of the name, the last added first; null when there is none.
    const char* get(const char* name, int n = 0) const;
    // Decodes "name=value&..." in place ('+' is a blank, %XX a byte) into variables, in text order;
    // text[length] must be writable. Sets the page base to "stub" and returns the value of "page".
    const char* parseVariables(char* text, size_t length);

    // ---- text output of web pages ----

    // Appends the text as the output mode says: literal (as UTF-8 when that is on) switches to HTML
    // escaping; HTML escaping and URL encoding switch back to literal.
    WWWconnection& appendText(const char* text);
    outputMode getOutputMode() const { return mode; }
    void setOutputMode(outputMode m) { mode = m; }
    bool isUtf8() const { return utf8; }
    void setUtf8(bool on) { utf8 = on; }

    // ---- the message being built ----

    // Appends n raw bytes, growing the buffer.
    WWWconnection& append(const void* data, size_t n);
    // Grows the message by n bytes and returns the buffer; the caller fills them at the old length. The
    // bytes count as copied toward the thread's work budget (engine/query/work_budget.h).
    char* extendBuffer(size_t n);
    // Puts the n bytes (held elsewhere) in place of the message built so far, such as its compressed form.
    void replaceMessage(const void* data, size_t n);

    WWWconnection& appendBytes(const void* data, size_t n) { return append(data, n); }
    // The text and its NUL; a null text is sent as the empty text.
    WWWconnection& appendString(const char* text) { return appendNulTerminated(text); }
    WWWconnection& appendNulTerminated(const char* text);
    WWWconnection& appendInt4(int32_t value) { return append(&value, sizeof value); }
    WWWconnection& appendInt2(int16_t value) { return append(&value, sizeof value); }
    WWWconnection& appendInt1(int8_t value) { return append(&value, sizeof value); }
    WWWconnection& appendBool(bool value) { return appendInt1(value ? 1 : 0); }
    WWWconnection& appendReal4(float value) { return append(&value, sizeof value); }
    WWWconnection& appendReal8(double value) { return append(&value, sizeof value); }
    // A reference travels as its oid; 0 for none.
    WWWconnection& appendReference(const dbAnyReference& ref) { return appendInt4(int32_t(ref.getOid())); }
    // The int32 count, then the bytes.
    WWWconnection& appendByteArray(const dbArray<signed char>& bytes);

    const char* getReplyBuffer() const { return replyBuffer; }
    size_t getReplyLength() const { return replyLength; }
    size_t getReplyCapacity() const { return replyCapacity; }

    // ---- framing ----

    // Writes the command code, then the message built so far with flushMessage.
    bool sendCommand(int32_t code);
    // Sends the message built so far, when there is one, and empties it; false when a write failed
    // (the message is then kept).
    bool flushMessage();
    // Reads one message. On failure the received body reads as the status -2 and the text
    // "Server disconnected.", and the result is false.
    bool receiveMessage();
    // Write or read n bytes (in acknowledged pieces above pieceSize); a failure raises dbException(0).
    bool sendRaw(const void* data, size_t n);
    bool receiveRaw(void* data, size_t n);
    // Makes room for n more bytes of the received message at the reading position, moves that position
    // behind them and returns the buffer.
    char* extendInputBuffer(size_t n);
    // Makes the bytes the whole received message, read again from its start.
    void replaceReceived(const void* data, size_t n);

    // ---- reading the message received ----

    // Copies n bytes and returns n; 0 (and zeros in data) when the body holds fewer.
    size_t readBytes(void* data, size_t n);
    // The text at the reading position, valid until the next message is received; the empty text when
    // no NUL ends it inside the body.
    char* readString();
    int32_t readInt4();
    int16_t readInt2();
    int8_t readInt1();
    bool readBool();  // any byte but 0 reads as true
    float readReal4();
    double readReal8();
    template <class T>
    void readReference(dbReference<T>& ref) {
        ref = dbReference<T>(oid_t(uint32_t(readInt4())));
    }
    // Fills the array with a copy of the bytes. A count that is negative or beyond the body fails and
    // leaves the array as it was.
    bool readByteArray(dbArray<signed char>& bytes);

    // A read went past the received body (since it was received or the connection was reset).
    bool readFailed() const { return failed; }

    const char* getRequestBuffer() const { return requestBuffer; }
    size_t getRequestLength() const { return requestLength; }
    size_t getRequestPosition() const { return requestPos; }
    size_t getRequestCapacity() const { return requestCapacity; }

  private:
    struct variable {
        variable* next;
        const char* name;
        const char* value;
        unsigned hash;
    };

    // True when n more bytes lie in the received body; otherwise the connection fails.
    bool canRead(size_t n);
    void failReceive();
    // Marks the stream out of step and raises dbException(0).
    [[noreturn]] void breakConnection();

    std::atomic<void*> userData{nullptr};  // read by a queue that looks for a slot to free
    quelmBuffer pool;
    userDestructor userDataDestructor = nullptr;
    socket_t* sock = nullptr;
    mutable std::mutex socketMutex;  // guards sock against a stopping thread, and the marks below
    std::atomic<bool> inputShut{false};
    std::atomic<bool> serving{false};       // from a request's first bytes until it is answered
    std::atomic<bool> requestWhole{false};  // all of the request being served has come
    int32_t servingCode = -1;               // the code of the request being served, when it had come
    std::atomic<uint64_t> codesWithoutBody{0};
    bool shutForRoom = false;               // shut down for another client: the request in reading is not served
    bool broken = false;
    clientState clientData;
    bool handedBack = false;
    bool waitForReader = true;
    int32_t messageLimit = maxMessageLength;
    size_t replyLimit = SIZE_MAX;
    std::chrono::steady_clock::time_point readDeadline{};

    // The message received: buffer, capacity, reading position, length of the body.
    char* requestBuffer;
    size_t requestCapacity;
    size_t requestPos = 0;
    size_t requestLength = 0;
    bool failed = false;

    // The message being built.
    char* replyBuffer;
    size_t replyCapacity;
    size_t replyLength = 0;

    const char* pageBase = nullptr;
    const char* address = nullptr;
    std::string peer;
    outputMode mode = literalOutput;
    bool utf8 = false;
    variable* buckets[variableBuckets] = {};
    variable* freeVariables = nullptr;
};

// Sets how the connected socket closes when it is closed (WWWconnection::closing): lingering, at once, or
// resetting the connection.
void setClosing(int fd, WWWconnection::closing how);

// One timed read of exactly n bytes.
bool readExact(socket_t* s, void* buffer, size_t n);
