/*
 * Counts failed logins in two in-memory maps, one by id and address and one by id alone, and
 * refuses an id while a lock in either applies. noteFailure prunes both maps and then counts in
 * both, isLocked consults them, and noteSuccess clears only the entry of that id and address. One
 * mutex guards the maps and the clock function.
 */
#include "server/core/login_lockout.h"

namespace {

// Beyond this many entries, those whose failures no longer count are forgotten; beyond the limit, all
// but those locked.
const size_t keptEntries = 4096;
const size_t entryLimit = 65536;

}  // namespace

void LoginLockout::Failures::note(Clock::time_point at, size_t limit) {
    times.push_back(at);
    if (times.size() > limit) {
        times.pop_front();
    }
    // With a limit of 5, failures at minutes 0, 2, 4, 6 and 8 fill the queue; 8 - 0 is within the
    // 10 minutes, so the lock runs to minute 13. A failure noted at minute 9 does not lengthen it,
    // since lockedUntil still lies ahead.
    if (times.size() == limit && at - times.front() <= failureWindow && lockedUntil <= at) {
        lockedUntil = at + lockTime;
    }
}

bool LoginLockout::Failures::matters(Clock::time_point at) const {
    return at < lockedUntil || (!times.empty() && at - times.back() <= failureWindow);
}

template <class Table>
void LoginLockout::prune(Table& table, Clock::time_point at) {
    if (table.size() >= keptEntries) {
        std::erase_if(table, [at](const auto& entry) { return !entry.second.matters(at); });
    }
    if (table.size() >= entryLimit) {
        std::erase_if(table, [at](const auto& entry) { return entry.second.lockedUntil <= at; });
    }
}

bool LoginLockout::isLocked(const std::string& id, const std::string& address,
                           const std::function<bool()>& loggedInFromThere) {
    bool lockedEverywhere;
    {
        std::lock_guard<std::mutex> guard(mutex);
        const Clock::time_point at = now();
        auto fromAddress = failures.find(Key(id, address));
        if (fromAddress != failures.end() && at < fromAddress->second.lockedUntil) {
            return true;
        }
        auto fromAny = ofIds.find(id);
        lockedEverywhere = fromAny != ofIds.end() && at < fromAny->second.lockedUntil;
    }
    // The callback runs once the mutex is released, so a slow look-up holds up no other login, and
    // only when the lock of the id as a whole decides.
    return lockedEverywhere && !loggedInFromThere();
}

void LoginLockout::noteFailure(const std::string& id, const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex);
    const Clock::time_point at = now();
    prune(failures, at);
    prune(ofIds, at);
    failures[Key(id, address)].note(at, failedLoginsToLock);
    ofIds[id].note(at, failedLoginsToLockId);
}

void LoginLockout::noteSuccess(const std::string& id, const std::string& address) {
    std::lock_guard<std::mutex> guard(mutex);
    failures.erase(Key(id, address));
}

void LoginLockout::setClock(std::function<Clock::time_point()> clock) {
    std::lock_guard<std::mutex> guard(mutex);
    now = std::move(clock);
}
