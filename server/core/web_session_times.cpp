/*
 * Keeps each session's last use under one mutex, so that checking a session and renewing it are
 * one step for concurrent requests.
 */
#include "server/core/web_session_times.h"

void WebSessionTimes::started(int32_t session) {
    std::lock_guard<std::mutex> guard(mutex);
    lastUse[session] = now();
}

bool WebSessionTimes::use(int32_t session) {
    std::lock_guard<std::mutex> guard(mutex);
    auto found = lastUse.find(session);
    if (found == lastUse.end()) {
        return false;
    }
    const Clock::time_point at = now();
    // A session idle for exactly 30 minutes is still renewed; only a longer pause ends it.
    if (at - found->second > idleLimit) {
        lastUse.erase(found);
        return false;
    }
    found->second = at;
    return true;
}

void WebSessionTimes::end(int32_t session) {
    std::lock_guard<std::mutex> guard(mutex);
    lastUse.erase(session);
}

void WebSessionTimes::setClock(std::function<Clock::time_point()> clock) {
    std::lock_guard<std::mutex> guard(mutex);
    now = std::move(clock);
}
