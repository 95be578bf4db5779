/*
 * Moves length-framed messages between a socket and two growable buffers, and turns bytes into
 * values, text and web page output. A server thread waits in receiveCode, which marks the request
 * as being served before taking its code; receiveMessage then fills the request buffer that the
 * read methods walk through, the append methods build the reply, and flushMessage sends it before
 * endRequest clears the marks. Those marks share socketMutex with the calls that other threads
 * make to judge or shut down the connection. Transfer failures travel inside as dbException and
 * set broken, which stops further traffic until setSocket.
 */
#include "engine/net/connection.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/database.h"
#include "engine/net/socket.h"
#include "engine/query/work_budget.h"
#include "platform/big5.h"

namespace {

const char disconnectedText[] = "Server disconnected.";

// The large buffers that connections served by this thread gave back, kept for their next large messages:
// a block above the allocator's mapping threshold would otherwise be mapped for every large reply and
// unmapped after it, each time faulting its pages in again and flushing the address caches at the unmapping.
// At most two blocks of together WWWconnection::threadSpareBytes; a thread that ends frees them.
class spareBuffers {
  public:
    ~spareBuffers() {
        for (const spare& s : kept) {
            delete[] s.buffer;
        }
    }
    // The smallest kept block of at least `needed` bytes, taken out, or null.
    char* take(size_t needed, size_t& capacity) {
        // Leaves `capacity` untouched when nothing fits. growBuffer relies on this, as it passes
        // one variable both as the size needed and as the place for the result.
        spare* best = nullptr;
        for (spare& s : kept) {
            if (s.buffer != nullptr && s.capacity >= needed && (best == nullptr || s.capacity < best->capacity)) {
                best = &s;
            }
        }
        if (best == nullptr) {
            return nullptr;
        }
        // The slot goes back to null and 0, so the block now belongs to the caller alone and give
        // sees the slot as the smallest one.
        char* buffer = std::exchange(best->buffer, nullptr);
        capacity = std::exchange(best->capacity, 0);
        return buffer;
    }
    // Keeps the block (of capacity + 1 bytes) in place of smaller ones while the kept ones stay within the
    // bound; frees what is not kept.
    void give(char* buffer, size_t capacity) {
        // An empty slot has capacity 0 and so is chosen first. With blocks of 10 and 4 MiB kept
        // and a bound of 16, a block of 6 MiB replaces the one of 4 (10 + 6 = 16), while one of 8
        // MiB is freed (10 + 8 = 18).
        spare* smallest = &kept[0];
        for (spare& s : kept) {
            if (s.capacity < smallest->capacity) {
                smallest = &s;
            }
        }
        size_t others = 0;
        for (spare& s : kept) {
            others += &s != smallest ? s.capacity : 0;
        }
        if (capacity > smallest->capacity && others + capacity <= WWWconnection::threadSpareBytes) {
            std::swap(buffer, smallest->buffer);
            std::swap(capacity, smallest->capacity);
        }
        // After the swaps this is the displaced block, or null when the slot was empty; without
        // them it is the block handed in.
        delete[] buffer;
    }

  private:
    struct spare {
        char* buffer = nullptr;
        size_t capacity = 0;
    };
    spare kept[2];
};

// One set per thread, so blocks are taken and given without a lock.
thread_local spareBuffers threadSpares;

// Room for n more bytes behind `used`: at least twice the capacity, one spare byte for a NUL. A block that
// large buffers of the thread gave back serves when it is large enough.
void growBuffer(char*& buffer, size_t& capacity, size_t used, size_t n) {
    // The comparison is strict, so a buffer that would be filled exactly to its capacity grows as
    // well. Every block has capacity + 1 bytes, which is what lets callers write a NUL right
    // behind the data.
    if (used + n < capacity) {
        return;
    }
    // With capacity 4096, 4000 bytes used and 200 more wanted, the doubled 8192 wins over 4200; a
    // single large request for room wins over the doubling instead.
    size_t newCapacity = std::max(capacity * 2, used + n);
    char* grown = nullptr;
    if (newCapacity > WWWconnection::keptBufferSize) {
        // On success newCapacity becomes the true size of the block taken, which may be larger
        // than what was asked for.
        grown = threadSpares.take(newCapacity, newCapacity);
    }
    if (grown == nullptr) {
        grown = new char[newCapacity + 1];
    }
    // The old bytes must be copied before the old block is given away or freed below. Pointers
    // into the old buffer are dead after this call.
    memcpy(grown, buffer, used);
    if (capacity > WWWconnection::keptBufferSize) {
        threadSpares.give(buffer, capacity);
    } else {
        delete[] buffer;
    }
    buffer = grown;
    capacity = newCapacity;
}

// The one form in which a failed transfer is reported inside; flushMessage, sendCommand and
// receiveMessage catch it and return false.
[[noreturn]] void raiseSocketError() { throw dbException(0); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes text[0, length) in place and ends it with a NUL.
void decodeInPlace(char* text, size_t length) {
    // Decoding never lengthens the text, so the writing position cannot overtake the reading one.
    // The NUL lands at text[length] at the latest, which must therefore be writable. "a%2Bb+c"
    // becomes "a+b c": the decoded plus is skipped over and not turned into a blank, and a "%"
    // without two hexadecimal digits behind it stays as it is.
    char* out = text;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && i + 2 < length && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            c = char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        }
        *out++ = c;
    }
    *out = '\0';
}

// Spelled out as ranges so that the result does not depend on the process's locale, as isalnum
// would.
bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A value in the byte order of the body; zero when the body has too few bytes left.
template <class T>
T readScalar(WWWconnection& con) {
    // Values lie back to back and so may be unaligned in the buffer; copying the bytes into a
    // local avoids reading through a misaligned pointer.
    T value;
    con.readBytes(&value, sizeof value);
    return value;
}

}  // namespace

// Keeps the hash within 28 bits: what reaches the top four bits is folded back lower down and
// cleared. For "ab" it is 97, then 97 * 16 + 98 = 1650, which falls into bucket 1650 % 1013 = 637
// of the variable table.
unsigned elfHash(const char* name) {
    uint32_t h = 0;
    for (const char* p = name; *p != '\0'; p++) {
        // The byte counts as signed whatever the platform's plain char is: 0xA4 adds -92, wrapping
        // in unsigned arithmetic. Reading it as unsigned would change the hash of names with bytes
        // above 0x7F.
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*p)));
        uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

// A negative wait fails without touching the socket; readWait returns -1 once the deadline has
// passed, so an expired deadline ends here. Zero bytes succeed even without a socket. A short read
// counts as a failure.
bool readExact(socket_t* s, void* buffer, size_t n, int wait) {
    if (n == 0) {
        return true;
    }
    return s != nullptr && wait >= 0 && s->read(buffer, n, n, wait) == std::ptrdiff_t(n);
}

std::string urlEncoded(std::string_view text) {
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    // Taken as unsigned so that the shift below yields an index from 0 to 15 for bytes above 0x7F
    // too. "a b/" becomes "a+b%2F".
    for (unsigned char c : text) {
        if (c == ' ') {
            encoded += '+';
        } else if (isAsciiAlnum(c)) {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += hexDigits[c >> 4];
            encoded += hexDigits[c & 15];
        }
    }
    return encoded;
}

// Both buffers are allocated one byte larger than their recorded capacity, the rule that
// growBuffer keeps up.
WWWconnection::WWWconnection()
    : requestBuffer(new char[initialBufferSize + 1]),
      requestCapacity(initialBufferSize),
      replyBuffer(new char[initialBufferSize + 1]),
      replyCapacity(initialBufferSize) {
    requestBuffer[0] = '\0';
}

WWWconnection::~WWWconnection() {
    // Moves the variables still in the buckets to the free list, so that the loop below deletes
    // them all. It writes to the request buffer and must therefore run before that is freed.
    reset();
    while (freeVariables != nullptr) {
        variable* v = freeVariables;
        freeVariables = v->next;
        delete v;
    }
    delete[] requestBuffer;
    delete[] replyBuffer;
    // Runs last, with both buffers already freed: the user destructor must not touch the request
    // or the reply.
    if (userDataDestructor != nullptr && userData != nullptr) {
        userDataDestructor(*this);
    }
}

// An earlier socket is not deleted here, so closeSocket or releaseSocket has to have dealt with it
// before. The read deadline, the limits and the mask of codes without body carry over to the new
// socket.
void WWWconnection::setSocket(socket_t* s) {
    std::lock_guard<std::mutex> guard(socketMutex);
    sock = s;
    broken = false;
    inputShut = false;
    shutForRoom = false;
    serving = false;
    requestWhole = false;
    handedBack = false;
    waitForReader = true;
    clientData = clientState();
}

// The client's state stays in place, its unsent tail included, so that it can be handed on
// together with the socket; closeSocket clears the tail instead.
std::unique_ptr<socket_t> WWWconnection::releaseSocket() {
    std::lock_guard<std::mutex> guard(socketMutex);
    std::unique_ptr<socket_t> released(sock);
    sock = nullptr;
    return released;
}

void setClosing(int fd, WWWconnection::closing how) {
    // Sockets that a worker took linger as prepareForWorker sets them; at once is lingering off, a reset is
    // lingering on for no time at all.
    if (how != WWWconnection::closing::lingering && fd >= 0) {
        const linger atOnce{how == WWWconnection::closing::resetting ? 1 : 0, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &atOnce, sizeof atOnce);
    }
}

void WWWconnection::closeSocket(closing how) {
    std::lock_guard<std::mutex> guard(socketMutex);
    if (sock != nullptr) {
        // The option has to be set while the descriptor is still open, that is before the socket
        // is deleted.
        setClosing(sock->getHandle(), how);
    }
    delete sock;
    sock = nullptr;
    clientData.tail.clear();
}

bool WWWconnection::shutDownForRoom() {
    std::lock_guard<std::mutex> guard(socketMutex);
    if (userData.load() != nullptr || inputShut || sock == nullptr || sock->getHandle() < 0) {
        return false;
    }
    // While a request is being served its bytes may already be off the socket, so the marks
    // decide; otherwise the waiting bytes do. The lock is held from here to the shutdown, so
    // receiveCode cannot mark a new request in between. A connection with nothing waiting is shut
    // down as well as one with a begun request.
    const waitingRequest state = serving ? (requestWhole ? waitingRequest::whole : waitingRequest::begun)
                                         : waitingRequestOn(sock->getHandle(), codesWithoutBody);
    if (state == waitingRequest::whole) {
        return false;
    }
    // Seen under the same lock by receiveCode, which then takes no request, and by receiveMessage,
    // which then does not mark the one it was reading as whole.
    shutForRoom = true;
    inputShut = true;
    ::shutdown(sock->getHandle(), SHUT_RD);
    return true;
}

bool WWWconnection::wasShutForRoom() const {
    std::lock_guard<std::mutex> guard(socketMutex);
    return shutForRoom;
}

void WWWconnection::endRequest() {
    std::lock_guard<std::mutex> guard(socketMutex);
    serving = false;
    requestWhole = false;
}

void WWWconnection::shutdownInput() {
    std::lock_guard<std::mutex> guard(socketMutex);
    inputShut = true;
    if (sock != nullptr && sock->getHandle() >= 0) {
        ::shutdown(sock->getHandle(), SHUT_RD);
    }
}

// The socket, the reply limit, the page base and the UTF-8 setting stay as they were. Buffers keep
// their size; releaseLargeBuffers shrinks them.
void WWWconnection::reset() {
    replyLength = 0;
    requestPos = 0;
    requestLength = 0;
    requestBuffer[0] = '\0';
    failed = false;
    mode = literalOutput;
    messageLimit = maxMessageLength;
    for (unsigned i = variableBuckets; i-- > 0;) {
        while (variable* v = buckets[i]) {
            buckets[i] = v->next;
            // Nodes go to the free list for addVariable to use again. The names and values they
            // point to are not owned and not freed.
            v->next = freeVariables;
            freeVariables = v;
        }
    }
}

// The threshold is 131072 bytes. A buffer of capacity 65536 takes 65537 bytes and comes from the
// heap; the next doubling takes 131073 and is mapped. Setting the value also stops glibc from
// raising the threshold by itself as mapped blocks are freed.
void WWWconnection::setAllocatorForBuffers() { mallopt(M_MMAP_THRESHOLD, int(2 * keptBufferSize)); }

void WWWconnection::releaseLargeBuffers() {
    // The pairs hold pointers to the members, so the assignments in the loop replace the
    // connection's own buffers and capacities.
    for (auto [buffer, capacity] : {std::pair(&requestBuffer, &requestCapacity), std::pair(&replyBuffer, &replyCapacity)}) {
        if (*capacity > keptBufferSize) {
            threadSpares.give(*buffer, *capacity);
            *buffer = new char[initialBufferSize + 1];
            *capacity = initialBufferSize;
        }
    }
    requestBuffer[0] = '\0';
    requestPos = requestLength = replyLength = 0;
}

bool WWWconnection::peerHasClosed() {
    std::lock_guard<std::mutex> guard(socketMutex);
    if (sock == nullptr || sock->getHandle() < 0) {
        return true;
    }
    pollfd p = {sock->getHandle(), POLLRDHUP, 0};
    // A timeout of 0 makes this a look without waiting. Errors and hang-ups are reported by poll
    // without being asked for, and a failing poll counts as closed too.
    return ::poll(&p, 1, 0) != 0;
}

// An interrupted call counts as nothing waiting, like an empty socket. End of stream and other
// errors give whole, so that the connection is served and its end found there.
ssize_t peekWaiting(int fd, void* head, size_t n, waitingRequest& state) {
    const ssize_t got = ::recv(fd, head, n, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        state = waitingRequest::whole;
        return -1;
    }
    if (got < 0) {
        state = waitingRequest::nothing;
        return -1;
    }
    return got;
}

// The bytes are only peeked at, so the FIONREAD count below still includes the 8 bytes of code and
// length. With a length of 100 the request is whole once 108 bytes wait.
waitingRequest waitingRequestOn(int fd, uint64_t codesWithoutBody) {
    unsigned char head[8];
    waitingRequest state;
    const ssize_t got = peekWaiting(fd, head, sizeof head, state);
    if (got < 0) {
        return state;
    }
    if (got >= ssize_t(sizeof(int32_t))) {
        int32_t code;
        memcpy(&code, head, sizeof code);
        // The range check comes first because shifting a 64-bit mask by 64 or more, or by a
        // negative count, is undefined. With a mask of 0x20, code 5 is whole after its four bytes.
        if (code >= 0 && code < 64 && (codesWithoutBody >> code & 1) != 0) {
            return waitingRequest::whole;
        }
    }
    if (got < ssize_t(sizeof head)) {
        return waitingRequest::begun;
    }
    int32_t length;
    memcpy(&length, head + 4, sizeof length);
    int waiting = 0;
    if (length < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0) {
        return waitingRequest::whole;  // the serving loop refuses it at once
    }
    // Summed in 64 bits, since a length near INT32_MAX plus 8 would overflow an int32.
    return int64_t(waiting) >= int64_t(sizeof head) + length ? waitingRequest::whole : waitingRequest::begun;
}

// The answer is the total to wait for, not the rest, and rises as more becomes known: with 3 bytes
// waiting it is 4, with 6 it is 8, and with the length word showing 100 it is 108 until all those
// bytes are there.
size_t requestBytesToCome(int fd, uint64_t codesWithoutBody) {
    unsigned char head[8];
    waitingRequest state;
    const ssize_t got = peekWaiting(fd, head, sizeof head, state);
    if (got <= 0) {
        return 0;
    }
    if (got < ssize_t(sizeof(int32_t))) {
        return sizeof(int32_t);
    }
    int32_t code;
    memcpy(&code, head, sizeof code);
    if (code >= 0 && code < 64 && (codesWithoutBody >> code & 1) != 0) {
        return 0;
    }
    if (got < ssize_t(sizeof head)) {
        return sizeof head;
    }
    int32_t length;
    memcpy(&length, head + 4, sizeof length);
    // A refused length or a body above the bound gives 0: it is not to be waited for on the socket
    // but read, or turned down, by the serving thread.
    if (length < 0 || size_t(length) > maxWaitedBody) {
        return 0;
    }
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || size_t(waiting) >= sizeof head + size_t(length)) {
        return 0;
    }
    return sizeof head + size_t(length);
}

waitingRequest WWWconnection::requestState() {
    waitingRequest waiting = waitingRequest::nothing;
    {
        std::lock_guard<std::mutex> guard(socketMutex);
        if (sock != nullptr && sock->getHandle() >= 0) {
            waiting = waitingRequestOn(sock->getHandle(), codesWithoutBody);
        }
    }
    // The marks are looked at after the bytes: a request is marked before any of it is taken, so that the
    // bytes looked at were a request's from its start unless the marks now say that one is being served.
    if (serving) {
        return requestWhole ? waitingRequest::whole : waitingRequest::begun;
    }
    return waiting;
}

bool WWWconnection::isLeaving(int32_t endCode) const {
    std::lock_guard<std::mutex> guard(socketMutex);
    if (sock == nullptr || sock->getHandle() < 0) {
        return true;
    }
    pollfd gone = {sock->getHandle(), POLLRDHUP, 0};
    // A closed peer counts as leaving even when another request of it is still waiting.
    if (::poll(&gone, 1, 0) != 0) {
        return true;
    }
    // The code of a request being served may already be off the socket, so the copy that
    // receiveCode made is compared.
    if (serving) {
        return servingCode == endCode;
    }
    int32_t next;
    waitingRequest state;
    const ssize_t got = peekWaiting(sock->getHandle(), &next, sizeof next, state);
    if (got < 0) {
        return state == waitingRequest::whole;  // closed or failed
    }
    return got == ssize_t(sizeof next) && next == endCode;
}

// Waits with poll alone, then sets the marks under the lock, and takes the four bytes of the code
// last. Reading first would leave a moment in which another thread finds neither the bytes on the
// socket nor the marks, and takes the connection for idle.
bool WWWconnection::receiveCode(int32_t& code, int wait) {
    if (sock == nullptr || broken || sock->getHandle() < 0) {
        return false;
    }
    const int fd = sock->getHandle();
    const int64_t second = std::max(1, socket_t::secondLength());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait, 0) * second);
    auto millisecondsLeft = [deadline] {
        using std::chrono::steady_clock;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        return std::max<int64_t>(left.count(), 0);
    };
    // The request's first bytes, left on the socket until the marks are set.
    for (;;) {
        const int64_t left = millisecondsLeft();
        pollfd p = {fd, POLLIN, 0};
        // poll takes an int of milliseconds, so a longer wait is cut to INT_MAX and the loop goes
        // round again.
        const int ready = ::poll(&p, 1, wait < 0 ? -1 : int(std::min<int64_t>(left, INT_MAX)));
        if (ready > 0) {
            break;
        }
        // A timeout ends the wait only if the time left had fitted into one poll. An interrupted
        // poll is repeated against the same deadline, so signals do not lengthen the wait.
        if ((ready == 0 && left <= INT_MAX) || (ready < 0 && errno != EINTR)) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(socketMutex);
        // The shut-down also makes poll report the socket as readable, so this check is what tells
        // it apart from a new request.
        if (shutForRoom) {
            return false;
        }
        requestWhole = waitingRequestOn(fd, codesWithoutBody) == waitingRequest::whole;
        int32_t next;
        waitingRequest state;
        // Kept as -1 when fewer than four bytes have come, so that isLeaving compares no half-read
        // code.
        servingCode = peekWaiting(fd, &next, sizeof next, state) == ssize_t(sizeof next) ? next : -1;
        serving = true;
    }
    // Rounded up to whole seconds: with 1500 ms left and a second of 1000 ms the read gets 2,
    // where rounding down could turn a remainder into no wait at all.
    const int secondsLeft = wait < 0 ? -1 : int((millisecondsLeft() + second - 1) / second);
    return sock->read(&code, sizeof code, sizeof code, secondsLeft) == std::ptrdiff_t(sizeof code);
}

void WWWconnection::addVariable(const char* name, const char* value) {
    variable* v = freeVariables;
    if (v != nullptr) {
        freeVariables = v->next;
    } else {
        v = new variable;
    }
    v->name = name;
    v->value = value;
    v->hash = elfHash(name);
    // A reference to the bucket's head, so that assigning to it below puts the new variable in
    // front and get finds the last added first.
    variable*& head = buckets[v->hash % variableBuckets];
    v->next = head;
    head = v;
}

const char* WWWconnection::get(const char* name, int n) const {
    unsigned hash = elfHash(name);
    for (const variable* v = buckets[hash % variableBuckets]; v != nullptr; v = v->next) {
        // The count goes down only for entries whose name matches, as the earlier conditions cut
        // the expression short. The hash comparison spares most string comparisons in a shared
        // bucket.
        if (v->hash == hash && strcmp(v->name, name) == 0 && n-- == 0) {
            return v->value;
        }
    }
    return nullptr;
}

// The item is split at "&" and "=" before decoding, so an encoded %26 or %3D stays part of its
// name or value. "a=x+y&b" gives a = "x y" and b = "". The variables point into the text, which
// must outlive them until reset.
const char* WWWconnection::parseVariables(char* text, size_t length) {
    size_t pos = 0;
    while (pos < length) {
        char* item = text + pos;
        char* ampersand = static_cast<char*>(memchr(item, '&', length - pos));
        size_t itemLength = ampersand != nullptr ? size_t(ampersand - item) : length - pos;
        char* name = item;
        char* value = item + itemLength;  // the NUL written below: an empty value
        size_t nameLength = itemLength;
        char* equals = static_cast<char*>(memchr(item, '=', itemLength));
        if (equals != nullptr) {
            nameLength = size_t(equals - item);
            value = equals + 1;
            // With nothing to decode, the NUL falls on the "&" already found, or on text[length]
            // for the last item.
            decodeInPlace(value, itemLength - nameLength - 1);
        } else {
            // Needed besides the NUL that decoding the name writes: "%41" shrinks to "A" with its
            // NUL at index 1, while the empty value points at index 3.
            item[itemLength] = '\0';
        }
        decodeInPlace(name, nameLength);
        addVariable(name, value);
        pos += itemLength + 1;
    }
    pageBase = get("stub");
    return get("page");
}

// Each call moves the mode on, so literal and escaped pieces alternate: starting from literal,
// "<b>", "a<b" and "</b>" give "<b>a&lt;b</b>". Callers who need another order set the mode before
// the call.
WWWconnection& WWWconnection::appendText(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    switch (mode) {
        case literalOutput:
            if (utf8) {
                std::string converted = big5ToUtf8(text);
                append(converted.data(), converted.size());
            } else {
                append(text, strlen(text));
            }
            mode = htmlOutput;
            break;
        case htmlOutput:
            // A text of exactly one blank becomes a non-breaking one; blanks inside longer texts
            // stay plain.
            if (strcmp(text, " ") == 0) {
                append("&nbsp;", 6);
            } else {
                for (const char* p = text; *p != '\0'; p++) {
                    switch (*p) {
                        case '"':
                            append("&quot;", 6);
                            break;
                        case '&':
                            append("&amp;", 5);
                            break;
                        case '<':
                            append("&lt;", 4);
                            break;
                        case '>':
                            append("&gt;", 4);
                            break;
                        default:
                            append(p, 1);
                    }
                }
            }
            mode = literalOutput;
            break;
        case urlOutput: {
            const std::string encoded = urlEncoded(text);
            append(encoded.data(), encoded.size());
            mode = literalOutput;
            break;
        }
    }
    return *this;
}

WWWconnection& WWWconnection::append(const void* data, size_t n) {
    char* at = extendBuffer(n) + replyLength - n;
    // memcpy must not be given a null pointer, even for no bytes, and an empty piece may come with
    // one.
    if (n != 0) {
        memcpy(at, data, n);
    }
    return *this;
}

char* WWWconnection::extendBuffer(size_t n) {
    // Compared as the room left instead of as a sum, which could wrap with the default limit of
    // SIZE_MAX. The min covers a limit set below the present length: the room is then 0. Throwing
    // here leaves the message as it was.
    if (n > replyLimit - std::min(replyLength, replyLimit)) {
        throw dbReplyTooLong();
    }
    dbChargeCopy(n);
    growBuffer(replyBuffer, replyCapacity, replyLength, n);
    replyLength += n;
    return replyBuffer;
}

void WWWconnection::replaceMessage(const void* data, size_t n) {
    replyLength = 0;
    append(data, n);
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
    // A request of one piece leaves in one write, so that it reaches the server whole: one whose code came
    // before the rest would look begun to a server making room for a newcomer, which may shut it down.
    if (replyLength != 0 && replyLength <= size_t(pieceSize)) {
        std::vector<char> request(2 * sizeof(int32_t) + replyLength);
        const int32_t length = int32_t(replyLength);
        memcpy(request.data(), &code, sizeof code);
        memcpy(request.data() + sizeof code, &length, sizeof length);
        memcpy(request.data() + 2 * sizeof(int32_t), replyBuffer, replyLength);
        try {
            // Written whole, as sendRaw writes a piece: the pieces acknowledged are those of longer bodies.
            if (sock == nullptr || broken || !sock->write(request.data(), request.size())) {
                breakConnection();
            }
        } catch (const dbException&) {
            return false;
        }
        replyLength = 0;
        return true;
    }
    try {
        sendRaw(&code, sizeof code);
    } catch (const dbException&) {
        return false;
    }
    return flushMessage();
}

// An empty message counts as sent, so no length word of 0 ever goes out from here.
bool WWWconnection::flushMessage() {
    if (replyLength == 0) {
        return true;
    }
    // The length travels as an int32; a larger message would go out with a wrong length word.
    dbAssert(replyLength <= size_t(INT32_MAX));
    try {
        int32_t length = int32_t(replyLength);
        sendRaw(&length, sizeof length);
        sendRaw(replyBuffer, replyLength);
    } catch (const dbException&) {
        return false;
    }
    replyLength = 0;
    return true;
}

bool WWWconnection::receiveMessage() {
    try {
        int32_t length = 0;
        receiveRaw(&length, sizeof length);
        requestPos = 0;
        failed = false;
        // Checked before any of the body is read. The exception from here is caught below, like
        // that of a failed read.
        if (length < 0 || length > std::min(messageLimit, maxMessageLength)) {
            breakConnection();
        }
        // The buffer grows by the pieces that arrive, never by what the length word claims alone.
        bool inPieces = length > pieceSize;
        // requestPos serves as the filling position during the transfer. A body of 150000 bytes
        // comes as 65536, 65536 and 18928, with an acknowledgement after each one. The pieces are
        // no larger than pieceSize, so receiveRaw sends none of its own.
        while (requestPos < size_t(length)) {
            size_t piece = std::min(size_t(pieceSize), size_t(length) - requestPos);
            char* start = extendInputBuffer(piece);
            // extendInputBuffer has already moved the position behind the piece, so its start lies
            // one piece back.
            receiveRaw(start + requestPos - piece, piece);
            if (inPieces) {
                char ack = 1;
                if (!sock->write(&ack, 1)) {
                    breakConnection();
                }
            }
        }
        requestLength = size_t(length);
    } catch (const dbException&) {
        failReceive();
        return false;
    }
    // Always within the block, as the spare byte behind the capacity is there for it; readString
    // falls back on this NUL.
    requestBuffer[requestLength] = '\0';
    requestPos = 0;
    {
        // A request whose reading a shut-down for room interrupted is not served, however much of it came.
        std::lock_guard<std::mutex> guard(socketMutex);
        if (!shutForRoom) {
            requestWhole = true;
        }
    }
    if (!requestWhole) {
        failReceive();
        return false;
    }
    return true;
}

// Builds a substitute body of 4 + 21 = 25 bytes: the status and the text with its NUL. It fits
// without growing, since a request buffer never has less than initialBufferSize. Clearing failed
// lets the caller read it like any reply, while broken stops further transfers.
void WWWconnection::failReceive() {
    int32_t status = -2;
    memcpy(requestBuffer, &status, sizeof status);
    memcpy(requestBuffer + sizeof status, disconnectedText, sizeof disconnectedText);
    requestLength = sizeof status + sizeof disconnectedText;
    requestBuffer[requestLength] = '\0';
    requestPos = 0;
    failed = false;
    broken = true;
}

void WWWconnection::breakConnection() {
    broken = true;
    raiseSocketError();
}

// Rounded up, so a time still left never becomes 0 seconds: with 2500 ms left and a second of 1000
// ms the result is 3. Readers call this anew for each piece, so the deadline covers a long body as
// a whole.
int WWWconnection::readWait() const {
    if (readDeadline == std::chrono::steady_clock::time_point{}) {
        return readTimeout;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readDeadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return -1;
    }
    const int64_t second = std::max(1, socket_t::secondLength());
    return int(std::min<int64_t>(readTimeout, (left.count() + second - 1) / second));
}

// Returns true or throws; it does not return false. With waitForReader off, bytes go out at once
// or into the client's tail; with it on, they are written and, above pieceSize, acknowledged piece
// by piece.
bool WWWconnection::sendRaw(const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    if (sock == nullptr || broken) {
        breakConnection();
    }
    replyTail& tail = clientData.tail;
    if (!waitForReader) {
        // What the socket does not take now waits in the tail; the pieces of a longer body would wait for
        // their acknowledgements.
        if (n > size_t(pieceSize) || tail.keptBytes() + n > maxTailBytes) {
            breakConnection();
        }
        // Once something waits in the tail, later bytes must queue behind it; sending them
        // directly would put them on the wire ahead of it.
        if (tail.empty()) {
            ssize_t sent;
            do {
                sent = ::send(sock->getHandle(), bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
            } while (sent < 0 && errno == EINTR);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                breakConnection();
            }
            // A socket that takes nothing now leaves -1 here, which becomes 0 so that all the
            // bytes go into the tail.
            sent = std::max<ssize_t>(sent, 0);
            bytes += sent;
            n -= size_t(sent);
        }
        tail.addBytes(bytes, n);
        return true;
    }
    // A tail left from the time when replies did not wait is sent first, to keep the order of the
    // stream.
    if (!tail.empty() &&
        !tail.sendWaiting(sock->getHandle(), win_socket::sendTimeout * std::max(1, socket_t::secondLength()))) {
        breakConnection();
    }
    if (n <= size_t(pieceSize)) {
        if (!sock->write(bytes, n)) {
            breakConnection();
        }
        return true;
    }
    for (size_t done = 0; done < n; done += size_t(pieceSize)) {
        size_t piece = std::min(size_t(pieceSize), n - done);
        char ack;
        // The next piece goes out only after the acknowledgement of this one, the last piece
        // included.
        if (!sock->write(bytes + done, piece) || !readExact(sock, &ack, 1, readWait())) {
            breakConnection();
        }
    }
    return true;
}

bool WWWconnection::sendFile(int fd, int64_t offset, int64_t length) {
    if (!waitForReader && length > 0) {
        // The file goes out from outside the workers as the client reads it, without a copy in memory.
        if (sock == nullptr || broken) {
            breakConnection();
        }
        if (!clientData.tail.addFile(fd, offset, length)) {
            breakConnection();
        }
        return true;
    }
    char piece[8192];
    while (length > 0) {
        ssize_t n;
        do {
            // pread takes the offset itself and leaves the descriptor's own file position alone.
            n = ::pread(fd, piece, size_t(std::min<int64_t>(length, int64_t(sizeof piece))), offset);
        } while (n < 0 && errno == EINTR);
        // End of file and a read error both end the transfer with false, possibly after part of
        // the bytes has gone out.
        if (n <= 0) {
            return false;
        }
        sendRaw(piece, size_t(n));
        offset += n;
        length -= n;
    }
    return true;
}

// The counterpart of sendRaw: above pieceSize it acknowledges each piece after reading it whole.
// It also returns true or throws.
bool WWWconnection::receiveRaw(void* data, size_t n) {
    char* bytes = static_cast<char*>(data);
    if (sock == nullptr || broken) {
        breakConnection();
    }
    if (n <= size_t(pieceSize)) {
        if (!readExact(sock, bytes, n, readWait())) {
            breakConnection();
        }
        return true;
    }
    for (size_t done = 0; done < n; done += size_t(pieceSize)) {
        size_t piece = std::min(size_t(pieceSize), n - done);
        char ack = 1;
        if (!readExact(sock, bytes + done, piece, readWait()) || !sock->write(&ack, 1)) {
            breakConnection();
        }
    }
    return true;
}

char* WWWconnection::extendInputBuffer(size_t n) {
    growBuffer(requestBuffer, requestCapacity, requestPos, n);
    requestPos += n;
    return requestBuffer;
}

// Nothing of the old message is carried over, as the used length is given as 0. The data must not
// lie in the request buffer itself, which growing may free before the copy.
void WWWconnection::replaceReceived(const void* data, size_t n) {
    growBuffer(requestBuffer, requestCapacity, 0, n);
    memcpy(requestBuffer, data, n);
    requestLength = n;
    requestBuffer[requestLength] = '\0';
    requestPos = 0;
    failed = false;
}

// Once failed is set, even a request for 0 bytes is refused, so one read past the end makes the
// later ones of the body fail too. The position does not move on failure.
bool WWWconnection::canRead(size_t n) {
    if (!failed && n <= requestLength - std::min(requestPos, requestLength)) {
        return true;
    }
    failed = true;
    return false;
}

// The zeros on failure are what let readInt4 and the like return 0 without checks of their own;
// callers ask readFailed at the end.
size_t WWWconnection::readBytes(void* data, size_t n) {
    if (!canRead(n)) {
        if (n != 0) {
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

// Returns a pointer into the request buffer, without a copy. From a body of "ab", NUL, "c" the
// first call gives "ab" and moves the position to 3; the second finds no NUL, fails and gives the
// empty text.
char* WWWconnection::readString() {
    if (canRead(0)) {
        char* text = requestBuffer + requestPos;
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

int32_t WWWconnection::readInt4() { return readScalar<int32_t>(*this); }

int16_t WWWconnection::readInt2() { return readScalar<int16_t>(*this); }

int8_t WWWconnection::readInt1() { return readScalar<int8_t>(*this); }

// Reads past the end give 0 and therefore false.
bool WWWconnection::readBool() { return readInt1() != 0; }

float WWWconnection::readReal4() { return readScalar<float>(*this); }

double WWWconnection::readReal8() { return readScalar<double>(*this); }

bool WWWconnection::readByteArray(dbArray<signed char>& bytes) {
    int32_t count = readInt4();
    // When the count itself lies beyond the body, readInt4 gives 0 but leaves failed set, so
    // canRead refuses here as well and the array is not emptied by mistake.
    if (count < 0 || !canRead(size_t(count))) {
        failed = true;
        return false;
    }
    bytes.assign(reinterpret_cast<const signed char*>(requestBuffer + requestPos), size_t(count), true);
    requestPos += size_t(count);
    return true;
}
