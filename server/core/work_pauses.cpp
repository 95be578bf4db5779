#include "server/core/work_pauses.h"

#include <algorithm>
#include <thread>

namespace {

// Beyond this many employees, those whose refusals no longer count are forgotten.
const size_t keptEmployees = 1024;
// How often a waiting request looks at the clock and at its connection.
const std::chrono::milliseconds lookAgain{50};

}  // namespace

void WorkPauses::noteRefusal(int32_t employee, Clock::duration took) {
    std::lock_guard<std::mutex> guard(mutex);
    const Clock::time_point at = now();
    prune(at);
    Refusals& refusals = employees[employee];
    refusals.times.push_back(at);
    if (refusals.times.size() > size_t(refusalsToPause)) {
        refusals.times.pop_front();
    }
    if (refusals.times.size() == size_t(refusalsToPause) && at - refusals.times.front() <= refusalWindow) {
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
    std::function<Clock::time_point()> clock;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (now() >= turn) {
            return;
        }
        waitingRequests++;
        clock = now;
    }
    // Looks again at the turn, which later refusals of the employee's other sessions put off.
    while (clock() < turn && !givenUp()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(turn - clock(), lookAgain));
        turn = turnOf(employee);
        std::lock_guard<std::mutex> guard(mutex);
        clock = now;
    }
    std::lock_guard<std::mutex> guard(mutex);
    waitingRequests--;
}

int WorkPauses::waiting() const {
    std::lock_guard<std::mutex> guard(mutex);
    return waitingRequests;
}

void WorkPauses::setClock(std::function<Clock::time_point()> clock) {
    std::lock_guard<std::mutex> guard(mutex);
    now = std::move(clock);
}

void WorkPauses::prune(Clock::time_point at) {
    if (employees.size() >= keptEmployees) {
        std::erase_if(employees, [at](const auto& entry) {
            return entry.second.pausedUntil <= at && at - entry.second.times.back() > refusalWindow;
        });
    }
}
