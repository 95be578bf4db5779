// What is left to send of a reply that its client did not take at once: bytes, then the rest of a file,
// in the order they were written. The server keeps it outside its workers and sends it as the client
// reads, so that a client that reads slowly or not at all holds no thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>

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
    // The length bytes of the file from the offset; the tail owns the descriptor from now on.
    void addFile(int fd, int64_t offset, int64_t length);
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
        int fd = -1;  // a file from `offset`, `left` bytes of it
        int64_t offset = 0;
        int64_t left = 0;
    };
    std::vector<piece> pieces;  // in the order they go out; empty holds no memory
};
