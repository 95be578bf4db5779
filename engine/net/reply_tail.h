// What is left to send of a reply that its client did not take at once: bytes, then the rest of a file,
// in the order they were written. The server keeps it outside its workers and sends it as the client
// reads, so that a client that reads slowly or not at all holds no thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file that replies read from, open once however many replies read it: replies read it at their own offsets,
// so that each client taking one holds its socket alone. Closed when the last reply reading it lets it go.
class sharedReplyFile {
  public:
    // The file open as the descriptor is (the same file of the system: device and node), shared with the replies
    // that read it already; null when it cannot be opened again.
    static std::shared_ptr<const sharedReplyFile> of(int fd);
    ~sharedReplyFile();
    sharedReplyFile(const sharedReplyFile&) = delete;
    sharedReplyFile& operator=(const sharedReplyFile&) = delete;
    int handle() const { return fd; }
    // The replies' files open now, for tests.
    static size_t openCount();

  private:
    explicit sharedReplyFile(int fd) : fd(fd) {}
    int fd;
};

class replyTail {
  public:
    replyTail() = default;
    ~replyTail() { clear(); }
    replyTail(replyTail&& other) noexcept : pieces(std::move(other.pieces)) { other.pieces.clear(); }
    replyTail& operator=(replyTail&& other) noexcept;
    replyTail(const replyTail&) = delete;
    replyTail& operator=(const replyTail&) = delete;

    bool empty() const { return pieces.empty(); }
    // The bytes kept in memory (files not counted).
    size_t keptBytes() const;
    void addBytes(const void* data, size_t n);
    // The length bytes of the file from the offset, read through the file shared by the replies that read it
    // (the caller keeps its descriptor); false when the file cannot be opened again.
    bool addFile(int fd, int64_t offset, int64_t length);
    // Closes the files and forgets the rest.
    void clear();

    enum progress { allSent, more, failed };
    // Sends what the socket takes without waiting, at most about `budget` bytes; `sent` counts them.
    // Failed when the peer has gone or a file ended before its length: the connection must end.
    progress send(int socketFd, size_t budget, size_t& sent);
    // Sends everything, waiting for the peer up to the milliseconds for each step of progress; false when
    // it failed or the peer took nothing for that long.
    bool sendWaiting(int socketFd, int waitMilliseconds);

  private:
    struct piece {
        std::string bytes;  // bytes not yet sent from `done` on, or
        size_t done = 0;
        std::shared_ptr<const sharedReplyFile> file;  // a file from `offset`, `left` bytes of it
        int64_t offset = 0;
        int64_t left = 0;
    };
    std::vector<piece> pieces;  // in the order they go out; empty holds no memory
};
