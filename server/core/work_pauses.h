// The employees whose requests keep being refused for their work. Every command holds the database's one
// lock while it works, so work that is refused is everyone's wait: from the second refusal of an
// employee's requests within refusalWindow on, each makes that employee's next requests, on every
// session, wait pauseFactor times as long as the refused request worked under the lock before they are
// served (its wait for the lock does not count). Such requests therefore hold the lock at most a tenth of
// the time, however they are repeated, from however many sessions of the employee, and whether the work
// ran out of budget or its client went away. A request that carries a document larger than the windows
// make counts as a refusal too, whether it is stored or refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

class WorkPauses {
  public:
    typedef std::chrono::steady_clock Clock;

    static constexpr int refusalsToPause = 2;
    static constexpr std::chrono::minutes refusalWindow{10};
    static constexpr int pauseFactor = 9;

    // A request of the employee was refused for its work after it had worked for the time.
    void noteRefusal(int32_t employee, Clock::duration took);
    // Returns once the employee's requests may be served again, or at once when givenUp says so (it is
    // asked as the wait goes on).
    void waitTurn(int32_t employee, const std::function<bool()>& givenUp);
    // When the employee's requests may be served again; the clock's epoch when they are not paused.
    Clock::time_point turnOf(int32_t employee);
    // The requests now waiting out a pause.
    int waiting() const;

    // The request served on this thread, from beginRequest to endRequest. Its work is timed from the moment
    // it holds the database's lock: startWork, called then, starts the timing, and is false while the
    // employee's requests are paused (the request came before the pause began); the request then gives the
    // lock up, waits its turn and starts again.
    void beginRequest();
    bool startWork(int32_t employee);
    // The request carries a document larger than the windows make: its work counts as a refusal's,
    // whether it is stored or refused.
    static void countTowardPause();
    // The request ends, refused for its work or not.
    void endRequest(int32_t employee, bool refused);

    // The request served on this thread, begun when the object is made and ended once: by end(), or, as
    // not refused for its work, when the object goes (a failure that ends the connection). However the
    // request ends, its work counts when it was refused for it or when the request counts toward the
    // pause.
    class Request {
      public:
        Request(WorkPauses& pauses, int32_t employee);
        ~Request() { end(false); }
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

        void end(bool refusedForWork);

      private:
        WorkPauses& pauses;
        const int32_t employee;
        bool ended = false;
    };

    // The clock the refusals and the pauses go by; tests move it on.
    void setClock(std::function<Clock::time_point()> clock);

  private:
    struct Refusals {
        std::deque<Clock::time_point> times;  // the latest, at most refusalsToPause
        Clock::time_point pausedUntil{};
    };

    Clock::time_point now();
    // The refusal at the time; the caller holds the mutex.
    void note(int32_t employee, Clock::time_point at, Clock::duration took);
    // Forgets the employees whose refusals no longer count, when the table has grown.
    void prune(Clock::time_point at);

    mutable std::mutex mutex;
    std::map<int32_t, Refusals> employees;
    int waitingRequests = 0;
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
};
