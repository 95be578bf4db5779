/*
 * Frames messages on a socket and packs and unpacks the values in them. Outgoing values are
 * appended to the reply buffer, which flushMessage sends with its length in front; receiveMessage
 * fills the request buffer, from which the read methods take values in the order they lie there.
 * Both buffers grow through growBuffer. The raw calls raise dbException on a failure, and
 * sendCommand, flushMessage and receiveMessage turn that into false.
 */
#include "connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "database.h"
#include "socket.h"

namespace {

const char disconnectedText[] = "Server disconnected.";

// Room for n more bytes behind `used`: at least twice the capacity, one spare byte for a NUL.
void growBuffer(char*& buffer, size_t& capacity, size_t used, size_t n) {
    if (used + n < capacity) {
        return;
    }
    // With a capacity of 4096, 4000 bytes used and 200 more wanted, the new capacity is 8192 and
    // 8193 bytes are allocated. The old buffer is freed only after the copy, so a failed
    // allocation leaves it in place.
    size_t newCapacity = std::max(capacity * 2, used + n);
    char* grown = new char[newCapacity + 1];
    memcpy(grown, buffer, used);
    delete[] buffer;
    buffer = grown;
    capacity = newCapacity;
}

[[noreturn]] void raiseSocketError() { throw dbException(0); }

}  // namespace

bool readExact(socket_t* s, void* buffer, size_t n) {
    if (n == 0) {
        return true;
    }
    return s != nullptr && s->read(buffer, n, n, WWWconnection::readTimeout) == std::ptrdiff_t(n);
}

WWWconnection::WWWconnection()
    : requestBuffer(new char[initialBufferSize + 1]),
      requestCapacity(initialBufferSize),
      replyBuffer(new char[initialBufferSize + 1]),
      replyCapacity(initialBufferSize) {
    requestBuffer[0] = '\0';
}

WWWconnection::~WWWconnection() {
    delete[] requestBuffer;
    delete[] replyBuffer;
}

void WWWconnection::reset() {
    replyLength = 0;
    requestPos = 0;
    failed = false;
}

WWWconnection& WWWconnection::append(const void* data, size_t n) {
    char* at = extendBuffer(n) + replyLength - n;
    if (n != 0) {
        memcpy(at, data, n);
    }
    return *this;
}

char* WWWconnection::extendBuffer(size_t n) {
    growBuffer(replyBuffer, replyCapacity, replyLength, n);
    replyLength += n;
    return replyBuffer;
}

WWWconnection& WWWconnection::appendNulTerminated(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    size_t size = strlen(text) + 1;
    memcpy(extendBuffer(size) + replyLength - size, text, size);
    return *this;
}

WWWconnection& WWWconnection::appendByteArray(const dbArray<signed char>& bytes) {
    appendInt4(int32_t(bytes.length()));
    return append(bytes.data(), bytes.length());
}

bool WWWconnection::sendCommand(int32_t code) {
    try {
        sendRaw(&code, sizeof code);
    } catch (const dbException&) {
        return false;
    }
    return flushMessage();
}

bool WWWconnection::flushMessage() {
    if (replyLength == 0) {
        return true;
    }
    dbAssert(replyLength <= size_t(INT32_MAX));
    try {
        int32_t length = int32_t(replyLength);
        sendRaw(&length, sizeof length);
        sendRaw(replyBuffer, replyLength);
    } catch (const dbException&) {
        return false;
    }
    // Reached only when both writes went through; after a failure the message is kept, though part
    // of it may already have been sent.
    replyLength = 0;
    return true;
}

bool WWWconnection::receiveMessage() {
    try {
        int32_t length = 0;
        receiveRaw(&length, sizeof length);
        // requestPos counts the bytes filled while the body arrives and goes back to 0 for
        // reading.
        requestPos = 0;
        failed = false;
        if (length < 0) {
            raiseSocketError();
        }
        // The buffer grows by the pieces that arrive, never by what the length word claims alone.
        bool inPieces = length > pieceSize;
        while (requestPos < size_t(length)) {
            size_t piece = std::min(size_t(pieceSize), size_t(length) - requestPos);
            char* start = extendInputBuffer(piece);
            receiveRaw(start + requestPos - piece, piece);
            // A single piece is small enough for receiveRaw not to acknowledge it, so that is done
            // here, to match sendRaw on the other side. A body of 150,000 bytes comes as 65,536,
            // 65,536 and 18,928 bytes, with three acknowledgements.
            if (inPieces) {
                char ack = 1;
                if (sock == nullptr || !sock->write(&ack, 1)) {
                    raiseSocketError();
                }
            }
        }
        requestLength = size_t(length);
    } catch (const dbException&) {
        failReceive();
        return false;
    }
    // The spare byte from growBuffer leaves room for this NUL even when the body fills the whole
    // capacity; readString falls back on it.
    requestBuffer[requestLength] = '\0';
    requestPos = 0;
    return true;
}

void WWWconnection::failReceive() {
    int32_t status = -2;
    memcpy(requestBuffer, &status, sizeof status);
    memcpy(requestBuffer + sizeof status, disconnectedText, sizeof disconnectedText);
    requestLength = sizeof status + sizeof disconnectedText;
    requestBuffer[requestLength] = '\0';
    requestPos = 0;
    // Cleared so that the status and text just written can be read.
    failed = false;
}

bool WWWconnection::sendRaw(const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    if (n <= size_t(pieceSize)) {
        if (sock == nullptr || !sock->write(bytes, n)) {
            raiseSocketError();
        }
        return true;
    }
    for (size_t done = 0; done < n;) {
        size_t piece = std::min(size_t(pieceSize), n - done);
        char ack;
        // Each piece, the last one included, must be acknowledged before the loop goes on; the
        // value of that byte is not looked at.
        if (sock == nullptr || !sock->write(bytes + done, piece) || !readExact(sock, &ack, 1)) {
            raiseSocketError();
        }
        done += piece;
    }
    return true;
}

bool WWWconnection::receiveRaw(void* data, size_t n) {
    char* bytes = static_cast<char*>(data);
    if (n <= size_t(pieceSize)) {
        if (!readExact(sock, bytes, n)) {
            raiseSocketError();
        }
        return true;
    }
    for (size_t done = 0; done < n;) {
        size_t piece = std::min(size_t(pieceSize), n - done);
        char ack = 1;
        if (!readExact(sock, bytes + done, piece) || !sock->write(&ack, 1)) {
            raiseSocketError();
        }
        done += piece;
    }
    return true;
}

char* WWWconnection::extendInputBuffer(size_t n) {
    growBuffer(requestBuffer, requestCapacity, requestPos, n);
    requestPos += n;
    return requestBuffer;
}

bool WWWconnection::canRead(size_t n) {
    // std::min keeps the subtraction from wrapping below zero. With a body of 10 bytes read up to
    // 8, a request for 4 is compared with 2 and fails. Once failed is set, even a request for 0
    // bytes is refused, until reset or a new message clears it.
    if (!failed && n <= requestLength - std::min(requestPos, requestLength)) {
        return true;
    }
    failed = true;
    return false;
}

size_t WWWconnection::readBytes(void* data, size_t n) {
    if (!canRead(n)) {
        if (n != 0) {
            // The typed readers leave their variable unset and rely on these zeros when the read
            // fails.
            memset(data, 0, n);
        }
        return 0;
    }
    if (n != 0) {
        memcpy(data, requestBuffer + requestPos, n);
    }
    requestPos += n;
    return n;
}

char* WWWconnection::readString() {
    if (canRead(0)) {
        char* text = requestBuffer + requestPos;
        // The search ends with the body, so a text without its own NUL fails instead of running on
        // to the spare one. The result points into the buffer and is not a copy.
        void* end = memchr(text, '\0', requestLength - requestPos);
        if (end != nullptr) {
            requestPos = static_cast<char*>(end) - requestBuffer + 1;
            return text;
        }
        failed = true;
    }
    // The NUL kept behind the body.
    return requestBuffer + requestLength;
}

int32_t WWWconnection::readInt4() {
    int32_t value;
    readBytes(&value, sizeof value);
    return value;
}

int16_t WWWconnection::readInt2() {
    int16_t value;
    readBytes(&value, sizeof value);
    return value;
}

int8_t WWWconnection::readInt1() {
    int8_t value;
    readBytes(&value, sizeof value);
    return value;
}

bool WWWconnection::readBool() { return readInt1() != 0; }

float WWWconnection::readReal4() {
    float value;
    readBytes(&value, sizeof value);
    return value;
}

double WWWconnection::readReal8() {
    double value;
    readBytes(&value, sizeof value);
    return value;
}

bool WWWconnection::readByteArray(dbArray<signed char>& bytes) {
    int32_t count = readInt4();
    // The sign is tested first, because a negative count cast to size_t would become a huge one.
    // canRead sets failed itself, but it is not called for a negative count.
    if (count < 0 || !canRead(size_t(count))) {
        failed = true;
        return false;
    }
    bytes.assign(reinterpret_cast<const signed char*>(requestBuffer + requestPos), size_t(count), true);
    requestPos += size_t(count);
    return true;
}
