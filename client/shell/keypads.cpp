/*
 * Runs two modal number windows that hand back their answer as the text of num, with mrOk or
 * mrCancel as the result. Both go through setUpActions, so F4 confirms, F12 and Esc cancel and F5
 * puts the text back to 0 in either. The digit pad builds num key by key until it is confirmed,
 * while a discount key writes its percentage and closes at once.
 */
#include "client/shell/keypads.h"

#include <string>

#include "client/shell/escape_key.h"
#include "client/shell/form_layout.h"

namespace {

// The handlers keep references to the form and its num, so both must outlive the actions; as
// members of one form they do.
void setUpActions(TForm& form, TAction& save, TAction& cancel, TAction& clear, TEdit& num) {
    save.setCaption("完成 F4");
    save.setShortCut(shortCut(vkF4));
    save.OnExecute = [&form] { form.setModalResult(mrOk); };
    cancel.setCaption("取消 F12");
    cancel.setShortCut(shortCut(vkF12));
    cancel.OnExecute = [&form] { form.setModalResult(mrCancel); };
    clear.setCaption("清除 F5");
    clear.setShortCut(shortCut(vkF5));
    clear.OnExecute = [&num] { num.setText("0"); };
    // Esc cancels too, as in every window.
    closeOnEscape(form, [&form] { form.setModalResult(mrCancel); });
}

}  // namespace

TNumPadForm::TNumPadForm(TForm* owner)
    : TForm(owner), num(*this), Button10(*this), Button11(*this), Button12(*this), Button7(*this), Button8(*this),
      Button9(*this), Button1(*this), Button4(*this), Button5(*this), Button2(*this), Button3(*this), Button6(*this),
      BitBtn1(*this), Button13(*this), NoButton(*this), YesButton(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), clearAction(ActionList1) {
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setCaption("數目輸入");
    setBounds(0, 0, 469, 356);

    placeControls({{num, 8, 24, 441, 28, "0", 0, 0}});
    num.setFontName("Courier New");
    num.setFontBold(true);
    num.setFontHeight(19);
    num.OnKeyDown = [this](int& key, TShiftState shift) { numKeyDown(key, shift); };

    // The captions are also the input: keyClick adds a key's caption to num, so a changed caption
    // changes what is typed.
    placeButtonGrid({.left = 10, .top = 72, .columns = 3, .columnStep = 110, .rowStep = 56, .width = 100, .height = 40},
                    {
                        {Button10, "7"}, {Button11, "8"}, {Button12, "9"},
                        {Button7, "4"}, {Button8, "5"}, {Button9, "6"},
                        {Button1, "1"}, {Button4, "2"}, {Button5, "3"},
                        {Button2, "0"}, {Button3, "00"}, {Button6, "."},
                    });
    // Three of these rows carry no caption, as their buttons are given actions further down.
    placeControls({
        {Button13, 346, 128, 100, 40, "-"},
        {BitBtn1, 346, 72, 100, 40},
        {NoButton, 346, 184, 100, 40},
        {YesButton, 346, 240, 100, 40},
    });
    for (TButton* key : {&Button10, &Button11, &Button12, &Button7, &Button8, &Button9, &Button1, &Button4, &Button5,
                         &Button2, &Button3, &Button6, &Button13}) {
        key->setFontName("Courier New");
        key->setFontBold(true);
        key->setFontHeight(16);
        // The pointer is captured by value because the loop variable is gone by the time of a
        // click.
        key->OnClick = [this, key] { keyClick(*key); };
    }

    setUpActions(*this, saveAction, cancelAction, clearAction, num);
    BitBtn1.setAction(&clearAction);
    NoButton.setAction(&cancelAction);
    YesButton.setAction(&saveAction);
}

// The sign key toggles a leading minus and returns early, so it does not close a pad that takes
// one key. A second decimal point is dropped the same way.
void TNumPadForm::keyClick(const TButton& button) {
    std::string key = button.caption();
    std::string t = num.text();
    if (key == "-") {
        if (!t.empty() && t[0] == '-') {
            num.setText(t.substr(1));
        } else if (t != "0") {
            // "12" becomes "-12" and the next press gives "12" again; a plain "0" gets no sign.
            num.setText("-" + t);
        }
        return;
    }
    if (key == "." && t.find('.') != std::string::npos) {
        return;
    }
    // A lone "0" is replaced rather than extended: "0" then 7 gives "7", while "7" then 5 gives
    // "75".
    num.setText(t == "0" ? key : t + key);
    if (!Button3.visible()) {
        setModalResult(mrOk);
    }
}

void TNumPadForm::numKeyDown(int& key, TShiftState) {
    // Enter confirms as F4 does; the key is zeroed to mark it as handled.
    if (key == vkReturn) {
        key = 0;
        setModalResult(mrOk);
    }
}

TDiscountPadForm::TDiscountPadForm(TForm* owner)
    : TForm(owner), NoButton(*this), YesButton(*this), num(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), clearAction(ActionList1) {
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setCaption("數目輸入");
    setBounds(0, 0, 469, 270);

    // Each rate is the share of the price still paid, so "85折" carries 85 and "原價", the full
    // price, 100.
    const struct {
        const char* caption;
        int percent, left, top;
    } rates[] = {
        {"95折", 95, 10, 8},   {"9折", 90, 120, 8},   {"85折", 85, 230, 8},   {"8折", 80, 342, 8},
        {"75折", 75, 10, 64},  {"7折", 70, 120, 64},  {"65折", 65, 230, 64},  {"6折", 60, 342, 64},
        {"55折", 55, 10, 120}, {"5折", 50, 120, 120}, {"4折", 40, 230, 120},  {"3折", 30, 10, 176},
        {"2折", 20, 120, 176}, {"原價", 100, 230, 176},
    };
    for (const auto& rate : rates) {
        auto button = std::make_unique<TButton>(*this);
        button->setBounds(rate.left, rate.top, 100, 40);
        button->setCaption(rate.caption);
        // Copied to a local so that each button's handler holds its own percentage after the loop
        // ends.
        int percent = rate.percent;
        button->OnClick = [this, percent] { discountClick(percent); };
        discountKeys.push_back({std::move(button), percent});
    }

    num.setVisible(false);
    num.setText("0");
    setUpActions(*this, saveAction, cancelAction, clearAction, num);
    placeControls({
        {NoButton, 346, 120, 100, 40},
        {YesButton, 346, 176, 100, 40},
    });
    NoButton.setAction(&cancelAction);
    YesButton.setAction(&saveAction);
}

void TDiscountPadForm::discountClick(int percent) {
    num.setText(std::to_string(percent));
    setModalResult(mrOk);
}
