#include "server/core/login_lockout.h"

namespace {

// Beyond this many ids and addresses, those whose failures no longer count are forgotten; beyond the
// limit, all but those locked.
const size_t keptEntries = 4096;
const size_t entryLimit = 65536;

}  // namespace

bool LoginLockout::isLocked(const std::string& id, const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex);
    auto found = failures.find(Key(id, address));
    return found != failures.end() && now() < found->second.lockedUntil;
}

void LoginLockout::noteFailure(const std::string& id, const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex);
    const Clock::time_point at = now();
    if (failures.size() >= keptEntries) {
        forgetOld(at);
    }
    if (failures.size() >= entryLimit) {
        std::erase_if(failures, [at](const auto& entry) { return entry.second.lockedUntil <= at; });
    }
    Failures& entry = failures[Key(id, address)];
    entry.times.push_back(at);
    if (entry.times.size() > size_t(failedLoginsToLock)) {
        entry.times.pop_front();
    }
    if (entry.times.size() == size_t(failedLoginsToLock) && at - entry.times.front() <= failureWindow &&
        entry.lockedUntil <= at) {
        entry.lockedUntil = at + lockTime;
    }
}

void LoginLockout::noteSuccess(const std::string& id, const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex);
    failures.erase(Key(id, address));
}

void LoginLockout::setClock(std::function<Clock::time_point()> clock) {
    std::lock_guard<std::mutex> guard(mutex);
    now = std::move(clock);
}

void LoginLockout::forgetOld(Clock::time_point at) {
    for (auto entry = failures.begin(); entry != failures.end();) {
        const Failures& f = entry->second;
        const bool counts = at < f.lockedUntil || (!f.times.empty() && at - f.times.back() <= failureWindow);
        entry = counts ? std::next(entry) : failures.erase(entry);
    }
}
