// The touch keypads: digits (TNumPadForm) and a discount picked from fixed rates (TDiscountPadForm). The
// caller creates one, may hide keys, runs it modally and, on mrOk, reads the text of num.
#pragma once

#include "platform/ui/toolkit.h"

#include <memory>
#include <vector>

class TNumPadForm : public TForm {
  public:
    explicit TNumPadForm(TForm* owner);

    TEdit num;
    TButton Button10, Button11, Button12;  // 7 8 9
    TButton Button7, Button8, Button9;     // 4 5 6
    TButton Button1, Button4, Button5;     // 1 2 3
    TButton Button2, Button3, Button6;     // 0 00 .
    TButton BitBtn1;                       // clear
    TButton Button13;                      // -
    TButton NoButton;
    TButton YesButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction clearAction;

    // The one handler of the thirteen keys: the key's caption goes into num. With the "00" key hidden the
    // pad takes one key and closes.
    void keyClick(const TButton& key);
    void numKeyDown(int& key, TShiftState shift);
};

class TDiscountPadForm : public TForm {
  public:
    explicit TDiscountPadForm(TForm* owner);

    // The discount keys in rows, each answering its percentage.
    struct DiscountKey {
        std::unique_ptr<TButton> button;
        int percent;
    };
    std::vector<DiscountKey> discountKeys;
    TButton NoButton;
    TButton YesButton;
    TEdit num;  // hidden; the answer
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction clearAction;

    void discountClick(int percent);
};
