/*
 * Maps the clock file once per process and reads the moment anew from the mapping at each call;
 * without a mapping it asks the system clock.
 */
#include "platform/wall_clock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// The moment in the file that the environment names, mapped as it is shared; null when there is none.
int64_t* setMoment() {
    // Runs at the first call only, so the variable has to be set before it; a failure is kept as
    // null too.
    static int64_t* const moment = []() -> int64_t* {
        const char* path = getenv(wallClockVariable);
        if (path == nullptr || *path == '\0') {
            return nullptr;
        }
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        struct stat info;
        void* mapped = fstat(fd, &info) == 0 && info.st_size >= off_t(sizeof(int64_t))
                           ? mmap(nullptr, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        // The mapping stays valid without the descriptor.
        close(fd);
        return mapped == MAP_FAILED ? nullptr : static_cast<int64_t*>(mapped);
    }();
    return moment;
}

}  // namespace

time_t wallClockNow() {
    if (int64_t* moment = setMoment()) {
        // Atomic, so that a moment another process is just changing is read whole.
        return time_t(std::atomic_ref<int64_t>(*moment).load(std::memory_order_relaxed));
    }
    return time(nullptr);
}
