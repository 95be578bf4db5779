#include "bench/door_forwarder.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>

namespace {

typedef std::chrono::steady_clock lineClock;

struct packet {
    lineClock::time_point due;  // when it comes out at the far end
    std::string bytes;
};

// One way of the line: the packets on it in the order they go, and when the line is free to send the next.
struct lineWay {
    std::deque<packet> onTheLine;
    lineClock::time_point sendingUntil{};
};

}  // namespace

packetForwarder::packetForwarder(int serverTun, int shopTun, int64_t bitsPerSecond, std::chrono::microseconds oneWay,
                                 size_t queueBytes)
    : ends{serverTun, shopTun},
      bitsPerSecond(bitsPerSecond),
      oneWay(oneWay),
      queueBytes(queueBytes),
      worker([this] { run(); }) {}

packetForwarder::~packetForwarder() {
    stopping = true;
    worker.join();
}

void packetForwarder::run() {
    for (int fd : ends) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // The time the line takes to send a byte, and the longest a packet may wait for the line.
    const auto perByte = std::chrono::duration<double>(8.0 / double(bitsPerSecond));
    const auto longestWait = std::chrono::duration_cast<lineClock::duration>(perByte * double(queueBytes));
    lineWay ways[2];  // 0: from the server to the shop; 1: back
    char buffer[65536];
    while (!stopping) {
        auto now = lineClock::now();
        auto next = now + std::chrono::milliseconds(50);
        for (const lineWay& way : ways) {
            if (!way.onTheLine.empty()) {
                next = std::min(next, way.onTheLine.front().due);
            }
        }
        pollfd looks[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
        const auto wait =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(next - now, lineClock::duration{}));
        timespec timeout{time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        ppoll(looks, 2, &timeout, nullptr);
        for (int from = 0; from < 2; from++) {
            if ((looks[from].revents & POLLIN) == 0) {
                continue;
            }
            lineWay& way = ways[from];
            for (int taken = 0; taken < 256; taken++) {
                const ssize_t n = read(ends[from], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                now = lineClock::now();
                if (dropping) {
                    continue;
                }
                const auto start = std::max(now, way.sendingUntil);
                if (start - now > longestWait) {
                    continue;  // the router's buffer is full
                }
                way.sendingUntil = start + std::chrono::duration_cast<lineClock::duration>(perByte * double(n));
                way.onTheLine.push_back({way.sendingUntil + oneWay, std::string(buffer, size_t(n))});
            }
        }
        now = lineClock::now();
        for (int from = 0; from < 2; from++) {
            lineWay& way = ways[from];
            while (!way.onTheLine.empty() && way.onTheLine.front().due <= now) {
                const std::string& bytes = way.onTheLine.front().bytes;
                [[maybe_unused]] ssize_t written = write(ends[1 - from], bytes.data(), bytes.size());
                way.onTheLine.pop_front();
            }
        }
    }
}
