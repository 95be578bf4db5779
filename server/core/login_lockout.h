// Failed logins of one login id, counted for the counter programs and the web login together: after
// failedLoginsToLock of them from one address within failureWindow, that id is refused from that address
// for lockTime, whatever password comes; after failedLoginsToLockId of them from any addresses within
// failureWindow, it is refused for lockTime from every address but those it has logged in from (which the
// database keeps, login_addresses.h): guesses from elsewhere never keep an employee out at the counter he
// works at.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class LoginLockout {
  public:
    typedef std::chrono::steady_clock Clock;

    static constexpr int failedLoginsToLock = 5;
    static constexpr int failedLoginsToLockId = 20;
    static constexpr std::chrono::minutes failureWindow{10};
    static constexpr std::chrono::minutes lockTime{5};

    // True while the id is refused from the address; loggedInFromThere tells, when asked, whether the id has
    // logged in from the address.
    bool isLocked(const std::string& id, const std::string& address, const std::function<bool()>& loggedInFromThere);
    // A refused login of the id from the address.
    void noteFailure(const std::string& id, const std::string& address);
    // A login that passed: the id's failures from the address are forgotten (those from any address
    // still count).
    void noteSuccess(const std::string& id, const std::string& address);

    // The clock the counts go by; tests move it on.
    void setClock(std::function<Clock::time_point()> clock);

  private:
    struct Failures {
        std::deque<Clock::time_point> times;  // the latest, at most the number that locks
        Clock::time_point lockedUntil{};

        // Counts a failure; the limit-th within failureWindow locks for lockTime.
        void note(Clock::time_point at, size_t limit);
        // True while the failures lock or still count.
        bool matters(Clock::time_point at) const;
    };
    typedef std::pair<std::string, std::string> Key;

    // Forgets what no longer counts, when a table has grown.
    template <class Table>
    static void prune(Table& table, Clock::time_point now);

    std::mutex mutex;
    std::map<Key, Failures> failures;         // of an id from an address
    std::map<std::string, Failures> ofIds;  // of an id from any address
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};
