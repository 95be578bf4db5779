/*
 * Ends a program whose stop takes too long. A watcher thread polls the signal descriptor and a
 * wake pipe, while other threads report signals or the closing window through the public methods.
 * The mutex guards the shared stop flag, deadline and end flag. Whoever starts the deadline writes
 * to the pipe, so that a poll without a timeout returns and is entered again with the time left.
 */
#include "server/shell/stop_watchdog.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// How long the watcher sleeps between looks at whether it is to end, when it has no pipe to be woken by.
const int unwokenNap = 200;

void drain(int fd, const std::function<void()>& eachByte) {
    char bytes[16];
    ssize_t n;
    while ((n = read(fd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; i++) {
            eachByte();
        }
    }
}

}  // namespace

StopWatchdog::StopWatchdog(int signalDescriptor, std::chrono::milliseconds limit, std::function<void()> askStop,
                           std::function<void(Why)> endNow)
    : limit(limit), askStop(std::move(askStop)), endNow(std::move(endNow)) {
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake[0] = wake[1] = -1;
    }
    watcher = std::thread([this, signalDescriptor] { watch(signalDescriptor); });
}

// The flag is set before the byte is written: in the other order the watcher could drain the byte,
// find the flag still false and sleep on. The pipe is closed only after the join, as the watcher
// polls it.
StopWatchdog::~StopWatchdog() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        finished = true;
    }
    char byte = 1;
    ssize_t ignored = write(wake[1], &byte, 1);
    (void)ignored;
    watcher.join();
    close(wake[0]);
    close(wake[1]);
}

void StopWatchdog::signalled() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (stopAsked) {
            endNow(Why::secondSignal);
        }
        stopAsked = true;
        startLimit();
    }
    // Called with the mutex released, so a callback that leads to stopping() on this thread cannot
    // deadlock.
    askStop();
}

void StopWatchdog::stopping() {
    std::lock_guard<std::mutex> guard(mutex);
    stopAsked = true;
    startLimit();
}

void StopWatchdog::startLimit() {
    // A later call leaves the first deadline standing, so repeated calls cannot extend the limit.
    if (!deadline) {
        deadline = std::chrono::steady_clock::now() + limit;
        char byte = 1;
        ssize_t ignored = write(wake[1], &byte, 1);
        (void)ignored;
    }
}

void StopWatchdog::watch(int signalDescriptor) {
    for (;;) {
        int timeout = wake[0] >= 0 ? -1 : unwokenNap;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (finished) {
                return;
            }
            if (deadline) {
                // Rounded up: with 0.4 ms left this gives 1, so the limit is not taken as passed
                // too early.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    endNow(Why::limitPassed);
                }
                if (timeout < 0 || left.count() < timeout) {
                    timeout = int(std::min<long long>(left.count(), INT_MAX));
                }
            }
        }
        pollfd fds[2] = {{signalDescriptor, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0) {
            continue;  // interrupted; the deadline is looked at again
        }
        if ((fds[1].revents & POLLIN) != 0) {
            drain(wake[0], [] {});
        }
        if ((fds[0].revents & POLLIN) != 0) {
            drain(signalDescriptor, [this] { signalled(); });
        }
    }
}
