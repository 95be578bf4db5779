// The connection object: one socket with the buffer of the message received and the buffer of the
// message being built, and the framing of the client-server protocol on them.
//
// Framing: a request is the int32 command code, then, when its body is not empty, the int32 body
// length and the body; a reply is the int32 body length and the body (an empty reply is not sent).
// Values inside a body lie back to back, little-endian: int32, int16, one byte, real4, real8, a text
// with its NUL, a reference as its int32 oid, a byte array as its int32 count and the bytes.
// A body above 65,536 bytes travels in pieces of 65,536 bytes, each acknowledged by one byte.
//
// Reading a received body never goes past its end: a read that would sets the connection's failed
// state, yields zeros or an empty text, and every later read of that body fails too.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "array.h"
#include "reference.h"

class socket_t;

class WWWconnection {
  public:
    static_assert(std::endian::native == std::endian::little, "the wire is little-endian");

    // Bodies above this size travel in acknowledged pieces of this size.
    static constexpr int32_t pieceSize = 65536;
    // Seconds that every read of the framing waits.
    static constexpr int readTimeout = 180;
    static constexpr size_t initialBufferSize = 4096;

    WWWconnection();
    ~WWWconnection();
    WWWconnection(const WWWconnection&) = delete;
    WWWconnection& operator=(const WWWconnection&) = delete;

    // The connected socket, owned by whoever connected or accepted it; null when not connected.
    socket_t* getSocket() const { return sock; }
    void setSocket(socket_t* s) { sock = s; }

    // Empties the message being built and rewinds the reading of the one received.
    void reset();

    // ---- the message being built ----

    // Appends n raw bytes, growing the buffer.
    WWWconnection& append(const void* data, size_t n);
    // Grows the message by n bytes and returns the buffer; the caller fills them at the old length.
    char* extendBuffer(size_t n);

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
    // True when n more bytes lie in the received body; otherwise the connection fails.
    bool canRead(size_t n);
    void failReceive();

    socket_t* sock = nullptr;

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
};

// One timed read of exactly n bytes.
bool readExact(socket_t* s, void* buffer, size_t n);
