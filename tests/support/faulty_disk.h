// A disk that fails on the engine's calls to it: a sync that reports an error, a file that cannot grow
// (at once, or part of the way as a disk that fills up does).
#pragma once

#include <atomic>
#include <cstddef>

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
    void heal() {
        syncsLeft = 0;
        reserveError = 0;
    }

    int sync(int fd, void* address, size_t length) override {
        if (syncsLeft > 0 && --syncsLeft == 0) {
            return syncError;
        }
        return dbFileSystemCalls::sync(fd, address, length);
    }
    int reserve(int fd, size_t offset, size_t length) override {
        int code = reserveError;
        if (code == 0) {
            return dbFileSystemCalls::reserve(fd, offset, length);
        }
        if (partway) {
            dbFileSystemCalls::reserve(fd, offset, length / 3);
        }
        return code;
    }

  private:
    std::atomic<int> syncsLeft{0};
    int syncError = 0;
    std::atomic<int> reserveError{0};
    std::atomic<bool> partway{false};
};

}  // namespace testsupport
