// A burst of strangers: silent connections to the server's port on the loopback, opened at once from
// 127.0.0.2 to 127.0.0.254 in turn (or over the addresses given, as a crowd of strangers is spread:
// strangerAddress), held for a time, then closed. It works in a thread of its own from its making;
// the destructor waits until its connections are closed.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

class connectionBurst {
  public:
    connectionBurst(int port, int count, std::chrono::milliseconds hold, int addresses = 0);
    ~connectionBurst();
    connectionBurst(const connectionBurst&) = delete;
    connectionBurst& operator=(const connectionBurst&) = delete;

    // Waits until its connections are closed; how many of them had come through by then (the others still
    // waited for the server's listen queue).
    int finish();

  private:
    std::atomic<int> connected{0};
    std::thread worker;
};
