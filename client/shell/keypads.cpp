#include "client/shell/keypads.h"

#include <string>

#include "client/shell/escape_key.h"

namespace {

void placeKey(TButton& button, int left, int top, const char* caption) {
    button.setBounds(left, top, 100, 40);
    button.setCaption(caption);
    button.setFontName("Courier New");
    button.setFontBold(true);
    button.setFontHeight(16);
}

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

    num.setBounds(8, 24, 441, 28);
    num.setFontName("Courier New");
    num.setFontBold(true);
    num.setFontHeight(19);
    num.setText("0");
    num.setTabOrder(0);
    num.OnKeyDown = [this](int& key, TShiftState shift) { numKeyDown(key, shift); };

    struct Key {
        TButton& button;
        int left, top;
        const char* caption;
    };
    const Key keys[] = {
        {Button10, 10, 72, "7"},  {Button11, 120, 72, "8"},  {Button12, 230, 72, "9"},
        {Button7, 10, 128, "4"},  {Button8, 120, 128, "5"},  {Button9, 230, 128, "6"},
        {Button1, 10, 184, "1"},  {Button4, 120, 184, "2"},  {Button5, 230, 184, "3"},
        {Button2, 10, 240, "0"},  {Button3, 120, 240, "00"}, {Button6, 230, 240, "."},
        {Button13, 346, 128, "-"},
    };
    for (const Key& key : keys) {
        placeKey(key.button, key.left, key.top, key.caption);
        key.button.OnClick = [this, &button = key.button] { keyClick(button); };
    }

    setUpActions(*this, saveAction, cancelAction, clearAction, num);
    BitBtn1.setBounds(346, 72, 100, 40);
    BitBtn1.setAction(&clearAction);
    NoButton.setBounds(346, 184, 100, 40);
    NoButton.setAction(&cancelAction);
    YesButton.setBounds(346, 240, 100, 40);
    YesButton.setAction(&saveAction);
}

void TNumPadForm::keyClick(const TButton& button) {
    std::string key = button.caption();
    std::string t = num.text();
    if (key == "-") {
        if (!t.empty() && t[0] == '-') {
            num.setText(t.substr(1));
        } else if (t != "0") {
            num.setText("-" + t);
        }
        return;
    }
    if (key == "." && t.find('.') != std::string::npos) {
        return;
    }
    num.setText(t == "0" ? key : t + key);
    if (!Button3.visible()) {
        setModalResult(mrOk);
    }
}

void TNumPadForm::numKeyDown(int& key, TShiftState) {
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
        int percent = rate.percent;
        button->OnClick = [this, percent] { discountClick(percent); };
        discountKeys.push_back({std::move(button), percent});
    }

    num.setVisible(false);
    num.setText("0");
    setUpActions(*this, saveAction, cancelAction, clearAction, num);
    NoButton.setBounds(346, 120, 100, 40);
    NoButton.setAction(&cancelAction);
    YesButton.setBounds(346, 176, 100, 40);
    YesButton.setAction(&saveAction);
}

void TDiscountPadForm::discountClick(int percent) {
    num.setText(std::to_string(percent));
    setModalResult(mrOk);
}
