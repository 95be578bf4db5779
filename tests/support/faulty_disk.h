// A disk that fails on the engine's calls to it: a sync that reports an error, a file that cannot grow
// (at once, or part of the way as a disk that fills up does), a disk with only so much room left.
#pragma once

#include <errno.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/file.h"

namespace testsupport {

// Fails the n-th sync from now, or every reservation, with the given error; otherwise the system's calls.
// In place while the object lives.
class FaultyDisk : public dbFileSystemCalls {
  public:
    FaultyDisk() { install(this); }
    ~FaultyDisk() override { install(nullptr); }

    void failSync(int nth, int code) {
        syncsLeft = nth;
        syncError = code;
    }
    void failReserve(int code) {
        reserveError = code;
        partway = false;
    }
    // Each reservation grows the file by a third of what it asks for, then fails: a disk that fills up
    // on the way.
    void failReservePartway(int code) {
        reserveError = code;
        partway = true;
    }
    // The disk has room for the file up to `size` bytes: a reservation that reaches further gets the part
    // up to there and fails with ENOSPC, as a disk that fills on the way. It tells the room the file has
    // left up to there as free, and `overstated` bytes more (a disk that tells more than it gives).
    void limitFileSize(size_t size, size_t overstated = 0) {
        overstatedRoom = overstated;
        sizeLimit = size;
    }
    void heal() {
        syncsLeft = 0;
        reserveError = 0;
        sizeLimit = noLimit;
    }

    int sync(int fd, void* address, size_t length) override {
        if (syncsLeft > 0 && --syncsLeft == 0) {
            return syncError;
        }
        return dbFileSystemCalls::sync(fd, address, length);
    }
    int reserve(int fd, size_t offset, size_t length) override {
        int code = reserveError;
        const size_t limit = sizeLimit;
        if (code == 0 && offset + length > limit) {
            if (offset < limit) {
                dbFileSystemCalls::reserve(fd, offset, limit - offset);
            }
            return ENOSPC;
        }
        if (code == 0) {
            return dbFileSystemCalls::reserve(fd, offset, length);
        }
        if (partway) {
            dbFileSystemCalls::reserve(fd, offset, length / 3);
        }
        return code;
    }
    // None while reservations fail.
    size_t freeRoom(int fd) override {
        if (reserveError != 0) {
            return 0;
        }
        const size_t limit = sizeLimit;
        if (limit == noLimit) {
            return dbFileSystemCalls::freeRoom(fd);
        }
        struct stat st;
        const size_t size = fstat(fd, &st) == 0 ? size_t(st.st_size) : limit;
        return (limit > size ? limit - size : 0) + overstatedRoom;
    }

  private:
    static constexpr size_t noLimit = SIZE_MAX;
    std::atomic<int> syncsLeft{0};
    int syncError = 0;
    std::atomic<int> reserveError{0};
    std::atomic<bool> partway{false};
    std::atomic<size_t> sizeLimit{noLimit};
    std::atomic<size_t> overstatedRoom{0};
};

}  // namespace testsupport
