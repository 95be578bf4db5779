// Work repeated in a thread of its own: first at a time, then at every interval after it, until the work
// says that it has done all it had to, or the repetition is stopped.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "bench/door_wire.h"

class repeatedWork {
  public:
    repeatedWork(benchClock::time_point first, benchClock::duration interval, std::function<bool()> work)
        : worker([this, first, interval, work = std::move(work)] {
              std::unique_lock<std::mutex> lock(mutex);
              for (auto next = first; !changed.wait_until(lock, next, [this] { return stopped; }); next += interval) {
                  lock.unlock();
                  const bool more = work();
                  lock.lock();
                  if (!more) {
                      break;
                  }
              }
          }) {}
    ~repeatedWork() { stop(); }
    repeatedWork(const repeatedWork&) = delete;
    repeatedWork& operator=(const repeatedWork&) = delete;

    // No more rounds; waits for the one in progress.
    void stop() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopped = true;
        }
        changed.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    std::thread worker;  // last, so that it starts once the others are made
};
