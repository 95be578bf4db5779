// TCP sockets over the BSD socket interface.
#include "engine/net/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Real milliseconds in one second of the time-outs and connect delays below; at 10, a time-out of
// 3 lasts 30 ms. lingerSeconds is not scaled by it.
std::atomic<int> secondMillis{1000};

constexpr std::size_t maxHostLength = 255;
constexpr int lingerSeconds = 10;
constexpr int listenerSendBuffer = 1048576;


// Splits "host:port"; false for a missing colon, a host of 256 characters or more, or a port that
// is not a decimal number up to 65535.
bool splitAddress(const char* address, std::string& host, unsigned short& port) {
    if (address == nullptr) {
        return false;
    }
    const char* colon = std::strchr(address, ':');
    if (colon == nullptr || static_cast<std::size_t>(colon - address) > maxHostLength) {
        return false;
    }
    const char* digits = colon + 1;
    std::size_t n = std::strlen(digits);
    // Five digits at most keep the value under 100000, so it cannot overflow: "8080" grows as 8,
    // 80, 808, 8080, while "70000" passes here and fails the range check.
    if (n == 0 || n > 5) {
        return false;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < n; i++) {
        if (digits[i] < '0' || digits[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    if (value > 65535) {
        return false;
    }
    host.assign(address, colon);
    port = static_cast<unsigned short>(value);
    return true;
}

// Whether kind 0 picks the local channel for the address.
bool isLocalAddress(const char* address) {
    const char* colon = std::strchr(address, ':');
    if (colon == nullptr) {
        return true;
    }
    std::string host(address, colon);
    if (host == "localhost") {
        return true;
    }
    char name[HOST_NAME_MAX + 1];
    if (gethostname(name, sizeof name) == 0) {
        name[HOST_NAME_MAX] = '\0';
        return host == name;
    }
    return false;
}

std::int64_t millisecondsOf(int seconds) {
    return static_cast<std::int64_t>(secondMillis.load()) * seconds;
}

// Gives the connected socket its send time-out.
bool limitSends(int fd) {
    std::int64_t ms = millisecondsOf(win_socket::sendTimeout);
    // 2500 ms becomes 2 seconds and 500000 microseconds. The limit stays as set here even if the
    // second's length changes later.
    timeval limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

std::int64_t monotonicMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepFor(std::int64_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Errors that a pending connection can bring to accept; the listener itself is fine.
bool isTransientAcceptError(int error) {
    switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        // EAGAIN lands here too, which lets accept see it and go to poll instead of spinning.
        default:
            return false;
    }
}

// A blocking connect that a signal interrupted goes on in the background: wait for its outcome.
int finishInterruptedConnect(int fd) {
    pollfd p{fd, POLLOUT, 0};
    // The socket turns writable once the attempt has ended either way, and SO_ERROR then holds its
    // error, or 0 for success.
    while (poll(&p, 1, -1) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
        return errno;
    }
    return error;
}

}  // namespace

void socket_t::setSecondLength(int milliseconds) {
    secondMillis = milliseconds;
}

int socket_t::secondLength() { return secondMillis; }

// The caller gets an object even when the connection failed and learns the outcome from its state
// and error code.
std::unique_ptr<socket_t> socket_t::connectTo(const char* address, int kind, int attempts, int delay) {
    if (kind == socketLocalKind || (kind == socketAnyKind && address != nullptr && isLocalAddress(address))) {
        // The local channel is not built: asking for it is an invalid access mode.
        auto s = std::make_unique<win_socket>(address);
        s->errorCode = win_socket::invalidAccessMode;
        return s;
    }
    auto s = std::make_unique<win_socket>(address);
    s->connect(attempts, delay);
    return s;
}

std::unique_ptr<socket_t> socket_t::openListener(const char* address, int kind, int queueLength) {
    if (kind != socketTcpKind) {
        auto s = std::make_unique<win_socket>(address);
        s->errorCode = win_socket::invalidAccessMode;
        return s;
    }
    return win_socket::openListener(address, queueLength);
}

win_socket::win_socket(const char* address) : address(address != nullptr ? address : "") {}

win_socket::win_socket(int acceptedHandle) : handle(acceptedHandle) {
    state = stateOpen;
}

win_socket::~win_socket() {
    close();
}

std::unique_ptr<socket_t> win_socket::openListener(const char* address, int queueLength) {
    auto s = std::make_unique<win_socket>(address);
    s->listen(queueLength);
    return s;
}

// Closes what the object held first, so that it can be opened again without losing a descriptor.
// The handle and state are set only after all the steps have succeeded; a failure leaves the
// object closed with its error code.
bool win_socket::listen(int queueLength) {
    close();
    std::string host;
    unsigned short port;
    if (!splitAddress(address.c_str(), host, port)) {
        errorCode = badAddress;
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Both ":80" and "localhost:80" listen on all interfaces, not just on the loopback one.
    if (host.empty() || strcasecmp(host.c_str(), "localhost") == 0) {
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            errorCode = badAddress;
            return false;
        }
        sa.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    // The listener never blocks: an accept waits for its client in poll, so that one that went before it was
    // taken cannot hold the thread.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        errorCode = errno;
        return false;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // What every accepted connection carries, it takes from its listener as the system makes it: it sends
    // without delay, has the large send buffer of a session, and is reset when it is closed (a client closed
    // before a worker took it leaves nothing behind); one that a worker takes lingers (prepareForWorker).
    const linger lingering{1, 0};
    const int sendBuffer = listenerSendBuffer;
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0) {
        errorCode = errno;
        ::close(fd);
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, queueLength) != 0) {
        errorCode = errno;
        ::close(fd);
        return false;
    }
    handle = fd;
    state = stateOpen;
    errorCode = ok;
    return true;
}

// Each pass tries the host's addresses in turn. Only a refused connection leads on to the next
// address or pass; another error ends the call at once. With attempts 3, delay 2 and a second of
// 1000 ms, a host that keeps refusing gets three passes with two sleeps of 2000 ms between them;
// attempts of 1 or less give one pass.
bool win_socket::connect(int attempts, int delay) {
    close();
    std::string host;
    unsigned short port;
    if (!splitAddress(address.c_str(), host, port)) {
        errorCode = badAddress;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        errorCode = badAddress;
        return false;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hosts(found, freeaddrinfo);
    while (true) {
        for (addrinfo* a = hosts.get(); a != nullptr; a = a->ai_next) {
            sockaddr_in sa = *reinterpret_cast<sockaddr_in*>(a->ai_addr);
            sa.sin_port = htons(port);
            // Each try takes a new socket, because the state of one whose connect failed is not
            // specified.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                errorCode = errno;
                return false;
            }
            int error = 0;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                error = errno == EINTR ? finishInterruptedConnect(fd) : errno;
            }
            if (error == ECONNREFUSED) {
                ::close(fd);
                continue;
            }
            int on = 1;
            if (error == 0 && (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 || !limitSends(fd))) {
                error = errno;
            }
            if (error != 0) {
                errorCode = error;
                ::close(fd);
                return false;
            }
            handle = fd;
            state = stateOpen;
            errorCode = ok;
            return true;
        }
        if (--attempts <= 0) {
            errorCode = connectionFailed;
            return false;
        }
        if (delay > 0) {
            sleepFor(millisecondsOf(delay));
        }
    }
}

// Returns 1 when a recv may go ahead, 0 when the deadline has passed and -1 on an error, with the
// code set. Without a time limit it answers 1 at once and leaves the waiting to the blocking recv.
int win_socket::waitReadable(bool timed, std::int64_t deadline) {
    if (!timed) {
        return 1;
    }
    while (true) {
        // Counted anew in each round, so signals do not stretch the wait. The floor of 0 matters:
        // a negative time would make poll wait for ever, while 0 still notices data that is
        // already there, so a time-out of 0 works as a check.
        std::int64_t ms = std::max<std::int64_t>(0, deadline - monotonicMilliseconds());
        pollfd p{handle, POLLIN, 0};
        int rc = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
        if (rc > 0) {
            return 1;
        }
        if (rc < 0 && errno != EINTR) {
            errorCode = errno;
            return -1;
        }
        // poll takes an int, so a longer wait goes in slices; the end of a slice is not the end of
        // the wait.
        if (rc == 0 && ms <= INT_MAX) {
            return 0;
        }
    }
}

// Gathers at least minSize bytes, taking up to maxSize when more has come. With 4 and 10, a first
// recv of 3 bytes goes round again for up to 7 more. One deadline covers the whole call, and a
// negative timeout means none. maxSize must be above 0 and no less than minSize: a recv of 0 bytes
// returns 0, which is taken as the peer's close.
std::ptrdiff_t win_socket::read(void* buffer, std::size_t minSize, std::size_t maxSize, int timeout) {
    if (state != stateOpen) {
        errorCode = notOpened;
        return -1;
    }
    errorCode = ok;
    bool timed = timeout >= 0;
    std::int64_t deadline = monotonicMilliseconds() + millisecondsOf(timed ? timeout : 0);
    char* bytes = static_cast<char*>(buffer);
    std::size_t count = 0;
    while (true) {
        int ready = waitReadable(timed, deadline);
        if (ready < 0) {
            return -1;
        }
        if (ready == 0) {
            // A time-out is not an error here: the code stays ok, and a count below minSize is the
            // sign of it.
            return static_cast<std::ptrdiff_t>(count);
        }
        ssize_t n = ::recv(handle, bytes + count, maxSize - count, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            errorCode = errno;
            return -1;
        }
        if (n == 0) {
            errorCode = brokenPipe;
            return -1;
        }
        count += static_cast<std::size_t>(n);
        if (count >= minSize) {
            return static_cast<std::ptrdiff_t>(count);
        }
    }
}

// Takes one byte at a time so that nothing after the terminator is consumed; it stays in the
// socket for the next read. A buffer of 4 holds "abc" and its terminator, while "abcd" fails with
// EMSGSIZE once its four letters are taken. After a failure the buffer may lack a terminator.
bool win_socket::readString(char* buffer, std::size_t bufferSize, int timeout) {
    if (state != stateOpen) {
        errorCode = notOpened;
        return false;
    }
    errorCode = ok;
    bool timed = timeout >= 0;
    std::int64_t deadline = monotonicMilliseconds() + millisecondsOf(timed ? timeout : 0);
    std::size_t count = 0;
    while (true) {
        if (count == bufferSize) {
            errorCode = EMSGSIZE;
            return false;
        }
        int ready = waitReadable(timed, deadline);
        if (ready < 0) {
            return false;
        }
        if (ready == 0) {
            errorCode = ETIMEDOUT;
            return false;
        }
        ssize_t n = ::recv(handle, buffer + count, 1, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            errorCode = errno;
            return false;
        }
        if (n == 0) {
            errorCode = brokenPipe;
            return false;
        }
        if (buffer[count++] == '\0') {
            return true;
        }
    }
}

bool win_socket::write(const void* buffer, std::size_t size) {
    if (state != stateOpen) {
        errorCode = notOpened;
        return false;
    }
    errorCode = ok;
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        // One send may take only part, so the loop goes on from there. When the send time-out runs
        // out with nothing taken, this fails with EAGAIN. The caller is not told how much went out
        // before a failure.
        ssize_t n = ::send(handle, bytes, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            errorCode = errno;
            return false;
        }
        if (n == 0) {
            errorCode = brokenPipe;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool win_socket::writeString(const char* text) {
    // The terminator goes too, as readString stops on it.
    return write(text, std::strlen(text) + 1);
}

void win_socket::getErrorText(char* buffer, std::size_t bufferSize) const {
    errorText(errorCode, buffer, bufferSize);
}

void win_socket::errorText(int code, char* buffer, std::size_t bufferSize) {
    if (bufferSize == 0) {
        return;
    }
    const char* text = nullptr;
    char unknown[40];
    switch (code) {
        case ok:
            text = "ok";
            break;
        case notOpened:
            text = "socket not opened";
            break;
        case badAddress:
            text = "bad address";
            break;
        case connectionFailed:
            text = "exceed limit of attempts of connection to server";
            break;
        case brokenPipe:
            text = "connection is broken";
            break;
        case invalidAccessMode:
            text = "invalid access mode";
            break;
        default:
            // Positive codes not named above are looked up as errno values; strerrordesc_np gives
            // null for one it does not know.
            text = code > 0 ? strerrordesc_np(code) : nullptr;
            if (text == nullptr) {
                std::snprintf(unknown, sizeof unknown, "unknown error code %u", static_cast<unsigned>(code));
                text = unknown;
            }
    }
    std::snprintf(buffer, bufferSize, "%s", text);
}

// Waits for a client by alternating acceptOne with poll, since the listener itself does not block.
// A client that left between the two only brings another EAGAIN and another wait.
std::unique_ptr<socket_t> win_socket::accept() {
    for (;;) {
        std::unique_ptr<socket_t> accepted = acceptOne();
        if (accepted != nullptr) {
            if (!accepted->prepareForWorker()) {
                errorCode = errno;
                return nullptr;
            }
            return accepted;
        }
        if (errorCode != EAGAIN) {
            return accepted;
        }
        pollfd waiting{handle, POLLIN, 0};
        // poll skips a negative descriptor, so without this test a listener closed meanwhile would
        // leave the thread waiting for ever.
        if (waiting.fd < 0) {
            errorCode = notOpened;
            return nullptr;
        }
        if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) {
            errorCode = errno;
            return nullptr;
        }
    }
}

// Takes a client that is already there; with none there, it returns null and error is EAGAIN. The
// connection is not prepared here, so until prepareForWorker is called it is still reset on close.
std::unique_ptr<socket_t> win_socket::acceptWaiting(int& error) {
    std::unique_ptr<socket_t> accepted = acceptOne();
    error = accepted != nullptr ? 0 : errorCode > 0 ? int(errorCode) : EBADF;
    return accepted;
}

std::unique_ptr<socket_t> win_socket::acceptOne() {
    if (state != stateOpen) {
        errorCode = notOpened;
        return nullptr;
    }
    int fd;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The new socket is blocking although the listener is not, as Linux does not pass O_NONBLOCK
    // on; read and write count on that.
    while ((fd = ::accept4(handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC)) < 0) {
        if (!isTransientAcceptError(errno)) {
            // Another thread may have closed the listener during the call; that is told as
            // notOpened, not as the errno it caused.
            errorCode = state == stateOpen ? errno : static_cast<int>(notOpened);
            return nullptr;
        }
        length = sizeof peer;
    }
    if (state != stateOpen) {
        ::close(fd);
        errorCode = notOpened;
        return nullptr;
    }
    errorCode = ok;
    auto accepted = std::make_unique<win_socket>(fd);
    if (length >= sizeof peer && peer.sin_family == AF_INET) {
        accepted->peer = uint64_t(ntohl(peer.sin_addr.s_addr)) + 1;
    }
    return accepted;
}

bool win_socket::prepareForWorker() {
    // Replaces the reset taken from the listener: close now waits up to 10 seconds for unsent data
    // to go out.
    const linger lingering{1, lingerSeconds};
    return setsockopt(handle, SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering) == 0 && limitSends(handle);
}

bool win_socket::cancelAccept() {
    // Shutting a listener down makes an accept blocked on it return at once.
    int fd = handle;
    // Comes before close, because on Linux closing a descriptor does not wake a thread that waits
    // on it.
    if (state == stateOpen && fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
    return close();
}

// Ends both directions and wakes a thread blocked in recv, but keeps the descriptor until close.
// The state changes first, so later reads and writes fail with notOpened; on a socket that is not
// open it does nothing and returns true.
bool win_socket::shutdown() {
    if (state == stateOpen) {
        state = stateShutDown;
        if (::shutdown(handle, SHUT_RDWR) != 0) {
            errorCode = errno;
            return false;
        }
    }
    errorCode = ok;
    return true;
}

bool win_socket::close() {
    if (state == stateClosed) {
        return true;
    }
    state = stateClosed;
    // The exchange gives the descriptor to one caller only, so two threads closing together cannot
    // close a number that the system has already given to something else.
    int fd = handle.exchange(-1);
    if (fd >= 0 && ::close(fd) != 0) {
        errorCode = errno;
        return false;
    }
    errorCode = ok;
    return true;
}

std::string win_socket::getPeerName() {
    if (state != stateOpen) {
        errorCode = notOpened;
        return std::string();
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        errorCode = errno;
        return std::string();
    }
    if (sa.sin_family != AF_INET) {
        errorCode = EAFNOSUPPORT;
        return std::string();
    }
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    errorCode = ok;
    return text;
}
