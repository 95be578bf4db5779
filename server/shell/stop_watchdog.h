// The stop of the program, watched from its start: the first stop signal asks the window to close and
// starts the time limit; another stop signal, or the limit passed, ends the program at once. It watches
// on a thread of its own, so that a signal counts even while the window's thread waits (for the database
// lock that a request which does not end holds, or in the exit backup) and never reaches the event loop.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class StopWatchdog {
  public:
    enum class Why { secondSignal, limitPassed };

    // Watches the descriptor that turns readable with each stop signal (terminationSignalDescriptor()),
    // reading the signals that the event loop does not read first. askStop runs at the first signal, on
    // the thread that saw it, and hands the stop to the window's thread; endNow runs on any thread and
    // does not return.
    StopWatchdog(int signalDescriptor, std::chrono::milliseconds limit, std::function<void()> askStop,
                 std::function<void(Why)> endNow);
    // Stops watching: the program has stopped.
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

    // A stop signal that the event loop read; from any thread.
    void signalled();
    // The program stops (its window has closed): the limit starts, unless a signal started it already,
    // and a stop signal from now on ends the program at once.
    void stopping();

  private:
    void watch(int signalDescriptor);
    // Under the mutex.
    void startLimit();

    const std::chrono::milliseconds limit;
    const std::function<void()> askStop;
    const std::function<void(Why)> endNow;
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool stopAsked = false;
    int wake[2] = {-1, -1};
    bool finished = false;
    std::thread watcher;
};
