// Failed logins of one login id from one address, counted for the counter programs and the web login
// together: after failedLoginsToLock of them within failureWindow, that id is refused from that address
// for lockTime, whatever password comes.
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
    static constexpr std::chrono::minutes failureWindow{10};
    static constexpr std::chrono::minutes lockTime{5};

    // True while the id is refused from the address.
    bool isLocked(const std::string& id, const std::string& address);
    // A refused login of the id from the address.
    void noteFailure(const std::string& id, const std::string& address);
    // A login that passed: the id's failures from the address are forgotten.
    void noteSuccess(const std::string& id, const std::string& address);

    // The clock the counts go by; tests move it on.
    void setClock(std::function<Clock::time_point()> clock);

  private:
    struct Failures {
        std::deque<Clock::time_point> times;  // the latest, at most failedLoginsToLock
        Clock::time_point lockedUntil{};
    };
    typedef std::pair<std::string, std::string> Key;

    // Forgets what no longer counts, when the table has grown.
    void forgetOld(Clock::time_point now);

    std::mutex mutex;
    std::map<Key, Failures> failures;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};
