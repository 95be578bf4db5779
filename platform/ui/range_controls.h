// Controls of a number within a range: the progress bar and the up-down arrows beside an edit.
#pragma once

#include "platform/ui/controls.h"

class TEdit;

class TProgressBar : public TWinControl {
  public:
    explicit TProgressBar(TWinControl& parent);

    int min() const;
    int max() const;
    void setRange(int min, int max);
    int position() const;
    void setPosition(int position);
};

// Two arrows that step a number between min and max; an associated edit shows the number.
class TUpDown : public TWinControl {
  public:
    explicit TUpDown(TWinControl& parent);

    int min() const { return low; }
    int max() const { return high; }
    void setRange(int min, int max);
    int position() const { return value; }
    void setPosition(int position);
    int increment() const { return step; }
    void setIncrement(int increment) { step = increment; }
    // Past an end the number goes round to the other end.
    bool wrap() const { return wraps; }
    void setWrap(bool wrap) { wraps = wrap; }
    // The edit that shows the number; the arrows take the right end of its box.
    TEdit* associate() const { return buddy; }
    void setAssociate(TEdit* edit);

    // Steps as a click on the upper (true) or lower arrow does.
    void click(bool up);
    std::function<void()> OnClick;

  private:
    void showPosition();
    int low = 0;
    int high = 100;
    int value = 0;
    int step = 1;
    bool wraps = false;
    TEdit* buddy = nullptr;
};
