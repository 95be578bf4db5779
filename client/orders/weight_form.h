// The weighing dialog "取重量表": reads the scale every 300 ms and shows a reading once it agrees with the
// two before it, or takes the weight on the keypad when there is no scale or it cannot be read.
#pragma once

#include <cstdint>

#include "platform/ui/toolkit.h"

class TWeightForm : public TForm {
  public:
    // Reads the scale port of this counter's device settings; no settings row means no scale.
    explicit TWeightForm(TForm* owner);

    TLabel name;    // the product, set by the caller
    TLabel Label5;  // "重量/件數:"; a click opens the keypad
    TALEdit weight;
    TEdit price;   // hidden; set by the caller
    TEdit amount;  // hidden; weight x price
    TPanel Panel1;
    TButton yesButton;
    TButton noButton;
    TTimer Timer1;
    TActionList ActionList1;
    TAction YesAction;
    TAction NoAction;

    int8_t scalePort = 0;
    double readings[3] = {0, 0, 0};
    int32_t readingCount = 0;

    void Timer1Timer();
    void Label5Click();
    void YesActionExecute();
    void NoActionExecute();

  private:
    // The keypad on the weight; restartTimer: reading goes on when it is cancelled.
    void keyWeight(bool restartTimer);
    void computeAmount(double value);
};
