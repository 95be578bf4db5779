// The benchmark's own forwarder of a far line (this kernel has no netem): it takes the IP packets that one
// end's tun device gives and hands them to the other end's, each way after a fixed delay and at a fixed rate,
// as a line of that rate and round trip would. What the line cannot send at once waits in a queue of
// queueBytes at most (a router's buffer); what comes beyond it is dropped. It works in a thread of its own
// from its making until its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

class packetForwarder {
  public:
    packetForwarder(int serverTun, int shopTun, int64_t bitsPerSecond, std::chrono::microseconds oneWay,
                    size_t queueBytes);
    ~packetForwarder();
    packetForwarder(const packetForwarder&) = delete;
    packetForwarder& operator=(const packetForwarder&) = delete;

    // Every packet dropped while cut, as over a line that is down.
    void cut(bool down) { dropping = down; }

  private:
    void run();

    const int ends[2];
    const int64_t bitsPerSecond;
    const std::chrono::microseconds oneWay;
    const size_t queueBytes;
    std::atomic<bool> dropping{false};
    std::atomic<bool> stopping{false};
    std::thread worker;  // last, so that it starts once the others are made
};
