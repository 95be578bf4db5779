// A repeating timer on the GUI thread. Like the forms expect, a new timer is enabled with 1000 ms.
#pragma once

#include <functional>
#include <memory>

class QTimer;

class TTimer {
  public:
    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int interval() const;
    void setInterval(int milliseconds);  // restarts a running timer
    bool enabled() const { return running; }
    void setEnabled(bool enabled);

    std::function<void()> OnTimer;

  private:
    std::unique_ptr<QTimer> timer;
    bool running = true;
};
