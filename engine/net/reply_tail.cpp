/*
 * Queues the unsent rest of a reply as memory and file pieces and pushes it to a socket in order.
 * send works from the front until the budget is used, the socket is full or something fails, and
 * keeps exact positions so that the next call resumes there; sendWaiting repeats it with poll in
 * between. Files come from a process-wide table under one mutex, which maps device and node to a
 * weak reference, so replies reading the same file share one descriptor and the last one closes
 * it.
 */
#include "engine/net/reply_tail.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace {

// A file is read in pieces of this size to be sent.
constexpr size_t fileChunk = 65536;

// Sends what the socket takes now: the count, 0 when it takes nothing, -1 when it failed.
ssize_t sendNow(int fd, const char* data, size_t n) {
    for (;;) {
        // MSG_DONTWAIT keeps even a blocking socket from holding the thread, and MSG_NOSIGNAL
        // turns a vanished peer into EPIPE instead of a SIGPIPE that could end the process.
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

// The files that replies read now, by device and node.
std::mutex sharedFilesMutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const sharedReplyFile>>& sharedFiles() {
    // Never deleted, so a reply let go while the program exits still finds the map.
    static auto* files = new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const sharedReplyFile>>();
    return *files;
}

}  // namespace

std::shared_ptr<const sharedReplyFile> sharedReplyFile::of(int fd) {
    struct stat about {};
    if (::fstat(fd, &about) != 0) {
        return nullptr;
    }
    const std::pair<dev_t, ino_t> key{about.st_dev, about.st_ino};
    std::lock_guard<std::mutex> guard(sharedFilesMutex);
    auto& files = sharedFiles();
    if (const auto at = files.find(key); at != files.end()) {
        // The lock yields null when the last reply has let go but its deleter still waits for the
        // mutex; the file is then opened anew and the entry replaced below.
        if (std::shared_ptr<const sharedReplyFile> open = at->second.lock()) {
            return open;
        }
    }
    // The duplicate outlives the caller's descriptor. The two share one file position, which pread
    // neither uses nor moves.
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
        return nullptr;
    }
    // The last reply that lets it go closes it and forgets it (unless another has opened the file since).
    std::shared_ptr<const sharedReplyFile> opened(new sharedReplyFile(kept), [key](const sharedReplyFile* file) {
        {
            std::lock_guard<std::mutex> forgetting(sharedFilesMutex);
            auto& open = sharedFiles();
            if (const auto at = open.find(key); at != open.end() && at->second.expired()) {
                open.erase(at);
            }
        }
        delete file;
    });
    files[key] = opened;
    return opened;
}

sharedReplyFile::~sharedReplyFile() { ::close(fd); }

size_t sharedReplyFile::openCount() {
    std::lock_guard<std::mutex> guard(sharedFilesMutex);
    return size_t(std::count_if(sharedFiles().begin(), sharedFiles().end(),
                                [](const auto& file) { return !file.second.expired(); }));
}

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
        n += p.file == nullptr ? p.bytes.size() - p.done : 0;
    }
    return n;
}

void replyTail::addBytes(const void* data, size_t n) {
    if (n == 0) {
        return;
    }
    // Appending leaves `done` valid even when this piece is already partly sent.
    if (!pieces.empty() && pieces.back().file == nullptr) {
        pieces.back().bytes.append(static_cast<const char*>(data), n);
        return;
    }
    piece p;
    p.bytes.assign(static_cast<const char*>(data), n);
    pieces.push_back(std::move(p));
}

bool replyTail::addFile(int fd, int64_t offset, int64_t length) {
    // A piece with nothing left would make pread return 0, which send takes for a file cut short.
    if (length <= 0) {
        return true;
    }
    piece p;
    p.file = sharedReplyFile::of(fd);
    if (p.file == nullptr) {
        return false;
    }
    p.offset = offset;
    p.left = length;
    pieces.push_back(std::move(p));
    return true;
}

void replyTail::clear() { pieces.clear(); }

replyTail::progress replyTail::send(int socketFd, size_t budget, size_t& sent) {
    sent = 0;
    static thread_local char chunk[fileChunk];
    // The budget is checked only between steps: with 100000 and a long file, two chunks of 65536
    // can go, 131072 in all.
    while (!pieces.empty() && sent < budget) {
        piece& p = pieces.front();
        ssize_t n;
        if (p.file == nullptr) {
            n = sendNow(socketFd, p.bytes.data() + p.done, p.bytes.size() - p.done);
            if (n > 0) {
                p.done += size_t(n);
            }
        } else {
            const size_t want = size_t(std::min<int64_t>(p.left, int64_t(fileChunk)));
            ssize_t got;
            do {
                got = ::pread(p.file->handle(), chunk, want, p.offset);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                return failed;  // the file ended before the length its reply announced
            }
            // What the socket does not take is read again next time, since the offset moves only
            // by the count sent.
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
        if ((p.file == nullptr && p.done == p.bytes.size()) || (p.file != nullptr && p.left == 0)) {
            pieces.erase(pieces.begin());
        }
    }
    return pieces.empty() ? allSent : more;
}

bool replyTail::sendWaiting(int socketFd, int waitMilliseconds) {
    for (;;) {
        size_t sent = 0;
        // With no budget limit, `more` can only mean that the socket is full.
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
