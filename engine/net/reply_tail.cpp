#include "engine/net/reply_tail.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A file is read in pieces of this size to be sent.
constexpr size_t fileChunk = 65536;

// Sends what the socket takes now: the count, 0 when it takes nothing, -1 when it failed.
ssize_t sendNow(int fd, const char* data, size_t n) {
    for (;;) {
        const ssize_t sent = ::send(fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            return sent;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

}  // namespace

replyTail& replyTail::operator=(replyTail&& other) noexcept {
    if (this != &other) {
        clear();
        pieces = std::move(other.pieces);
        other.pieces.clear();
    }
    return *this;
}

size_t replyTail::keptBytes() const {
    size_t n = 0;
    for (const piece& p : pieces) {
        n += p.bytes.size() - p.done;
    }
    return n;
}

void replyTail::addBytes(const void* data, size_t n) {
    if (n == 0) {
        return;
    }
    if (!pieces.empty() && pieces.back().fd < 0) {
        pieces.back().bytes.append(static_cast<const char*>(data), n);
        return;
    }
    piece p;
    p.bytes.assign(static_cast<const char*>(data), n);
    pieces.push_back(std::move(p));
}

void replyTail::addFile(int fd, int64_t offset, int64_t length) {
    if (length <= 0) {
        ::close(fd);
        return;
    }
    piece p;
    p.fd = fd;
    p.offset = offset;
    p.left = length;
    pieces.push_back(std::move(p));
}

void replyTail::clear() {
    for (piece& p : pieces) {
        if (p.fd >= 0) {
            ::close(p.fd);
        }
    }
    pieces.clear();
}

replyTail::progress replyTail::send(int socketFd, size_t budget, size_t& sent) {
    sent = 0;
    static thread_local char chunk[fileChunk];
    while (!pieces.empty() && sent < budget) {
        piece& p = pieces.front();
        ssize_t n;
        if (p.fd < 0) {
            n = sendNow(socketFd, p.bytes.data() + p.done, p.bytes.size() - p.done);
            if (n > 0) {
                p.done += size_t(n);
            }
        } else {
            const size_t want = size_t(std::min<int64_t>(p.left, int64_t(fileChunk)));
            ssize_t got;
            do {
                got = ::pread(p.fd, chunk, want, p.offset);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                return failed;  // the file ended before the length its reply announced
            }
            n = sendNow(socketFd, chunk, size_t(got));
            if (n > 0) {
                p.offset += n;
                p.left -= n;
            }
        }
        if (n < 0) {
            return failed;
        }
        if (n == 0) {
            return more;
        }
        sent += size_t(n);
        if ((p.fd < 0 && p.done == p.bytes.size()) || (p.fd >= 0 && p.left == 0)) {
            if (p.fd >= 0) {
                ::close(p.fd);
            }
            pieces.erase(pieces.begin());
        }
    }
    return pieces.empty() ? allSent : more;
}

bool replyTail::sendWaiting(int socketFd, int waitMilliseconds) {
    for (;;) {
        size_t sent = 0;
        const progress p = send(socketFd, SIZE_MAX, sent);
        if (p != more) {
            return p == allSent;
        }
        pollfd writable = {socketFd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&writable, 1, waitMilliseconds);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return false;
        }
    }
}
