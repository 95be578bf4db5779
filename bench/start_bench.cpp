// The server's start on a grown chain, cold and warm: the report benchmark's chain of N orders stored in a
// folder (made once and kept there for the next runs), started as the program starts it (ServerCore::start,
// which returns once the server listens; the chain's daily backup is off, so that the start ends there).
// A cold start follows the eviction of the database file from the system's page cache (its changes written
// first, then POSIX_FADV_DONTNEED, and the pages the cache still holds counted through mincore, which must
// be none), so that its every byte comes from the disk, as after a reboot; a warm start follows a start of
// the same file. Beside them, the cold read of the same file from the first byte to the last in 128 KB
// pieces, as cat reads it. Prints the median of the rounds, with the fastest and slowest.
// Usage: start_bench folder [rounds] [chain sizes...]   (defaults 5, then 100000 1000000)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/free_port.h"
#include "bench/report_bench_data.h"
#include "bench/report_bench_load.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/local_settings.h"

namespace {

typedef std::chrono::steady_clock benchClock;

// The core's stop as the program makes it: the listeners stop and the database closes and is let go.
void stop(ServerCore& core) {
    core.stopServing();
    serverDatabase().close();
    core.databaseFileLock().release();
}

// The chain of the orders in its folder, stored once: the start that stores it fills the server's own
// tables at its next start, which the first start of each measure pays.
std::string chainFolder(const std::string& top, size_t orders) {
    const std::string folder = top + "/chain-" + std::to_string(orders);
    if (std::filesystem::exists(folder + "/SudoraNet.kor")) {
        return folder;
    }
    std::filesystem::create_directories(folder + ".new");
    std::fprintf(stderr, "Generating and storing %zu orders in %s...\n", orders, folder.c_str());
    {
        ServerCore core(folder + ".new", freePort());
        if (!core.start()) {
            throw std::runtime_error("the server did not start: " + core.failureMessage());
        }
        loadEngine(makeReportBenchData(orders));
        serverDatabase().lock();
        dbCursor<BackupRecord> backups(dbCursorForUpdate);
        backups.selectAll();
        backups->everyday = false;
        backups.update();
        serverDatabase().commit();
        stop(core);
    }
    std::filesystem::rename(folder + ".new", folder);
    return folder;
}

// Writes the file's changes to the disk and drops its pages from the page cache; false when the cache
// still holds any.
bool evict(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + file);
    }
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat st;
    fstat(fd, &st);
    const size_t size = size_t(st.st_size);
    size_t cached = 0;
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
        std::vector<unsigned char> pages((size + 4095) / 4096);
        mincore(view, size, pages.data());
        for (unsigned char page : pages) {
            cached += page & 1;
        }
        munmap(view, size);
    }
    ::close(fd);
    return cached == 0;
}

double secondsOf(const std::function<void()>& work) {
    const auto started = benchClock::now();
    work();
    return std::chrono::duration<double>(benchClock::now() - started).count();
}

double timedStart(const std::string& folder) {
    ServerCore core(folder, ServerCore::anyFreePort);
    const double seconds = secondsOf([&core] {
        if (!core.start() || core.listeningPort() == 0) {
            throw std::runtime_error("the server did not start: " + core.failureMessage());
        }
    });
    stop(core);
    return seconds;
}

double timedRead(const std::string& file) {
    return secondsOf([&file] {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(128 * 1024);
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    });
}

struct spread {
    double median, fastest, slowest;
};

spread spreadOf(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.front(), seconds.back()};
}

void evicted(const std::string& file) {
    if (!evict(file)) {
        throw std::runtime_error("the page cache keeps pages of " + file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: start_bench folder [rounds] [chain sizes...]\n");
        return 2;
    }
    const std::string top = argv[1];
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    std::vector<size_t> sizes;
    for (int i = 3; i < argc; i++) {
        sizes.push_back(size_t(atol(argv[i])));
    }
    if (sizes.empty()) {
        sizes = {100000, 1000000};
    }
    try {
        std::printf("| orders | file | cold start | warm start | cold read of the file | cold start ÷ cold read |\n");
        std::printf("|---:|---:|---:|---:|---:|---:|\n");
        for (size_t orders : sizes) {
            const std::string folder = chainFolder(top, orders);
            const std::string file = folder + "/SudoraNet.kor";
            timedStart(folder);  // the server's own tables filled, as at the chain's first start
            std::vector<double> cold, warm, reads;
            for (int round = 0; round < rounds; round++) {
                evicted(file);
                cold.push_back(timedStart(folder));
                warm.push_back(timedStart(folder));
                evicted(file);
                reads.push_back(timedRead(file));
            }
            const spread c = spreadOf(cold), w = spreadOf(warm), r = spreadOf(reads);
            std::printf("| %zu | %.0f MB | %.2f s (%.2f to %.2f) | %.2f s (%.2f to %.2f) | %.2f s (%.2f to %.2f) | %.1f |\n",
                        orders, double(std::filesystem::file_size(file)) / 1e6, c.median, c.fastest, c.slowest,
                        w.median, w.fastest, w.slowest, r.median, r.fastest, r.slowest, c.median / r.median);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
