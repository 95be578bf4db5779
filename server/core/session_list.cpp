/*
 * Keeps one row per connection under a mutex and tells a listener when rows change. The methods
 * that change rows release the mutex before calling changed(), which takes it again to copy the
 * listener and then calls the copy without it.
 */
#include "server/core/session_list.h"

#include <algorithm>

int SessionList::countOthers(const WWWconnection* connection) const {
    std::lock_guard<std::mutex> guard(mutex);
    return int(std::count_if(list.begin(), list.end(),
                             [connection](const SessionRow& row) { return row.connection != connection; }));
}

void SessionList::add(SessionRow row) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A second login on one connection replaces its row, so countOthers counts connections and
        // not logins.
        std::erase_if(list, [&row](const SessionRow& r) { return r.connection == row.connection; });
        list.push_back(std::move(row));
    }
    changed();
}

bool SessionList::remove(const WWWconnection* connection) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (std::erase_if(list, [connection](const SessionRow& r) { return r.connection == connection; }) == 0) {
            return false;
        }
    }
    changed();
    return true;
}

void SessionList::removeOthersIf(const WWWconnection* connection, const std::function<bool(const SessionRow&)>& pick) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The pick runs with the mutex held, so it must not call back into this list.
        if (std::erase_if(list, [connection, &pick](const SessionRow& r) { return r.connection != connection && pick(r); }) ==
            0) {
            return;
        }
    }
    changed();
}

int SessionList::size() const {
    std::lock_guard<std::mutex> guard(mutex);
    return int(list.size());
}

std::vector<SessionRow> SessionList::rows() const {
    std::lock_guard<std::mutex> guard(mutex);
    return list;
}

void SessionList::setChangeListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(mutex);
    onChange = std::move(listener);
}

void SessionList::changed() {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The copy stays callable if setChangeListener replaces the original meanwhile; a replaced
        // listener may still get one late call.
        listener = onChange;
    }
    if (listener) {
        listener();
    }
}
