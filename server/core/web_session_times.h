// The web sessions' times of use: the web login hands a session out, each page uses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// When each web session of this run was last used. A session ends after idleLimit without use; the
// sessions of an earlier run end with it (the server empties `LoginSession` at its start).
class WebSessionTimes {
  public:
    typedef std::chrono::steady_clock Clock;
    static constexpr std::chrono::minutes idleLimit{30};

    // The web login handed the session out now.
    void started(int32_t session);
    // True when the session was used within the limit; it then counts as used now. A session idle for
    // longer is forgotten, and so stays ended.
    bool use(int32_t session);
    // The session ends now.
    void end(int32_t session);

    // The clock the times go by; tests move it on.
    void setClock(std::function<Clock::time_point()> clock);

  private:
    std::mutex mutex;
    std::map<int32_t, Clock::time_point> lastUse;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};
