#include "server/core/work_pauses.h"

#include <algorithm>
#include <thread>

namespace {

// Beyond this many employees, those whose refusals no longer count are forgotten.
const size_t keptEmployees = 1024;
// How often a waiting request looks at the clock and at its connection.
const std::chrono::milliseconds lookAgain{50};

// The request served on this thread.
struct RequestWork {
    bool working = false;  // it holds the lock, and its work is timed from `since`
    bool counts = false;   // its work counts as a refusal's
    WorkPauses::Clock::time_point since{};
};
thread_local RequestWork request;

}  // namespace

WorkPauses::Clock::time_point WorkPauses::now() {
    std::function<Clock::time_point()> read;
    {
        std::lock_guard<std::mutex> guard(mutex);
        read = clock;
    }
    return read();
}

void WorkPauses::noteRefusal(int32_t employee, Clock::duration took) {
    const Clock::time_point at = now();
    std::lock_guard<std::mutex> guard(mutex);
    note(employee, at, took);
}

void WorkPauses::note(int32_t employee, Clock::time_point at, Clock::duration took) {
    prune(at);
    Refusals& refusals = employees[employee];
    refusals.times.push_back(at);
    if (refusals.times.size() > size_t(refusalsToPause)) {
        refusals.times.pop_front();
    }
    if (refusals.times.size() == size_t(refusalsToPause) && at - refusals.times.front() <= refusalWindow) {
        // A refusal during a pause lengthens it: the pauses of the employee's sessions add up.
        refusals.pausedUntil = std::max(refusals.pausedUntil, at) + pauseFactor * std::max(took, Clock::duration{});
    }
}

WorkPauses::Clock::time_point WorkPauses::turnOf(int32_t employee) {
    std::lock_guard<std::mutex> guard(mutex);
    auto found = employees.find(employee);
    return found != employees.end() ? found->second.pausedUntil : Clock::time_point{};
}

void WorkPauses::waitTurn(int32_t employee, const std::function<bool()>& givenUp) {
    Clock::time_point turn = turnOf(employee);
    if (now() >= turn) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        waitingRequests++;
    }
    // Looks again at the turn, which later refusals of the employee's other sessions put off.
    for (Clock::time_point at = now(); at < turn && !givenUp(); at = now()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(turn - at, lookAgain));
        turn = turnOf(employee);
    }
    std::lock_guard<std::mutex> guard(mutex);
    waitingRequests--;
}

int WorkPauses::waiting() const {
    std::lock_guard<std::mutex> guard(mutex);
    return waitingRequests;
}

void WorkPauses::beginRequest() { request = RequestWork{}; }

bool WorkPauses::startWork(int32_t employee) {
    const Clock::time_point at = now();
    if (at < turnOf(employee)) {
        return false;
    }
    request.working = true;
    request.since = at;
    return true;
}

void WorkPauses::countTowardPause() { request.counts = true; }

void WorkPauses::endRequest(int32_t employee, bool refused) {
    if (request.working && (refused || request.counts)) {
        const Clock::time_point at = now();
        std::lock_guard<std::mutex> guard(mutex);
        note(employee, at, at - request.since);
    }
    request = RequestWork{};
}

WorkPauses::Request::Request(WorkPauses& pauses, int32_t employee) : pauses(pauses), employee(employee) {
    pauses.beginRequest();
}

void WorkPauses::Request::end(bool refusedForWork) {
    if (!ended) {
        ended = true;
        pauses.endRequest(employee, refusedForWork);
    }
}

void WorkPauses::setClock(std::function<Clock::time_point()> read) {
    std::lock_guard<std::mutex> guard(mutex);
    clock = std::move(read);
}

void WorkPauses::prune(Clock::time_point at) {
    if (employees.size() >= keptEmployees) {
        std::erase_if(employees, [at](const auto& entry) {
            return entry.second.pausedUntil <= at && at - entry.second.times.back() > refusalWindow;
        });
    }
}
