// The touch keypads driven as a user would: key buttons, F-keys and Enter in modal runs.
#include "client/shell/keypads.h"
#include "platform/ui/ui_script.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Clears the modal script at the end of the scope, even when an assertion leaves the test early.
// The scripts refer to a pad on the stack and must not outlive it.
struct ScopedModalScript {
    explicit ScopedModalScript(TModalScript script) { setModalScript(std::move(script)); }
    ~ScopedModalScript() { setModalScript({}); }
};

// Finds a key by what it shows, since the button names do not follow the digits. An unknown
// caption throws, which fails the test instead of returning a null reference.
TButton& keyOf(TNumPadForm& pad, const std::string& caption) {
    for (TButton* button : {&pad.Button10, &pad.Button11, &pad.Button12, &pad.Button7, &pad.Button8, &pad.Button9,
                            &pad.Button1, &pad.Button4, &pad.Button5, &pad.Button2, &pad.Button3, &pad.Button6,
                            &pad.Button13}) {
        if (button->caption() == caption) {
            return *button;
        }
    }
    throw std::runtime_error("no key " + caption);
}

// A lone "0" is replaced by the next key and takes no minus sign, but "00" is an entry like others
// and becomes "-000". A second point is ignored, and a second minus removes the first.
TEST(NumPad, KeysBuildTheNumber) {
    const struct {
        std::vector<std::string> keys;
        std::vector<std::string> texts;  // num after each key
    } cases[] = {
        {{"5", "00", ".", ".", "-", "-"}, {"5", "500", "500.", "500.", "-500.", "500."}},
        {{"-", ".", "7"}, {"0", ".", ".7"}},
        {{"00", "0", "-"}, {"00", "000", "-000"}},
    };
    for (const auto& c : cases) {
        TNumPadForm pad(nullptr);
        EXPECT_EQ(pad.caption(), "數目輸入");
        EXPECT_EQ(pad.num.text(), "0");
        for (size_t i = 0; i < c.keys.size(); i++) {
            keyOf(pad, c.keys[i]).click();
            EXPECT_EQ(pad.num.text(), c.texts[i]) << "after key " << i << " " << c.keys[i];
        }
    }
}

// Cancelling leaves the typed "9" in the field, so a caller has to go by the modal result and not
// by the text. F5 sets the field back to "0" without closing.
TEST(NumPad, ClosingKeys) {
    const struct {
        const char* name;
        std::function<void(TNumPadForm&)> answer;
        int result;
        const char* num;
    } cases[] = {
        {"F4", [](TNumPadForm& p) { keyOf(p, "8").click(); sendKey(p, vkF4); }, mrOk, "8"},
        {"Enter", [](TNumPadForm& p) { keyOf(p, "9").click(); sendKey(p, vkReturn); }, mrOk, "9"},
        {"F12", [](TNumPadForm& p) { keyOf(p, "9").click(); sendKey(p, vkF12); }, mrCancel, "9"},
        {"F5 then F4", [](TNumPadForm& p) { keyOf(p, "9").click(); sendKey(p, vkF5); sendKey(p, vkF4); }, mrOk, "0"},
        {"done button", [](TNumPadForm& p) { p.YesButton.click(); }, mrOk, "0"},
    };
    for (const auto& c : cases) {
        TNumPadForm pad(nullptr);
        // The script has to be set before showModal, which blocks until the script closes the pad.
        ScopedModalScript script([&](TForm&) { c.answer(pad); });
        EXPECT_EQ(pad.showModal(), c.result) << c.name;
        EXPECT_EQ(pad.num.text(), c.num) << c.name;
    }
}

TEST(NumPad, WithoutTheDoubleZeroKeyOneDigitAnswers) {
    TNumPadForm pad(nullptr);
    // With these buttons hidden, a single digit enters itself and closes the pad with mrOk, with
    // no key to confirm it.
    for (TButton* hidden : {&pad.Button3, &pad.Button6, &pad.Button13, &pad.BitBtn1}) {
        hidden->setVisible(false);
    }
    ScopedModalScript script([&](TForm&) { keyOf(pad, "7").click(); });
    EXPECT_EQ(pad.showModal(), mrOk);
    EXPECT_EQ(pad.num.text(), "7");
}

// A rate key fills in its rate and closes the pad at once. F4 without a choice also gives mrOk,
// with "0" in the field.
TEST(DiscountPad, RatesAndKeys) {
    const struct {
        const char* name;
        std::function<void(TDiscountPadForm&)> answer;
        int result;
        const char* num;
    } cases[] = {
        {"原價", [](TDiscountPadForm& p) { p.discountKeys[13].button->click(); }, mrOk, "100"},
        {"85折", [](TDiscountPadForm& p) { p.discountKeys[2].button->click(); }, mrOk, "85"},
        {"F4 at once", [](TDiscountPadForm& p) { sendKey(p, vkF4); }, mrOk, "0"},
        {"F12", [](TDiscountPadForm& p) { sendKey(p, vkF12); }, mrCancel, "0"},
    };
    for (const auto& c : cases) {
        TDiscountPadForm pad(nullptr);
        // The cases pick their keys by index, so the captions are checked first to tie 13 and 2 to
        // the rates meant.
        EXPECT_EQ(pad.discountKeys[13].button->caption(), "原價");
        EXPECT_EQ(pad.discountKeys[2].button->caption(), "85折");
        ScopedModalScript script([&](TForm&) { c.answer(pad); });
        EXPECT_EQ(pad.showModal(), c.result) << c.name;
        EXPECT_EQ(pad.num.text(), c.num) << c.name;
    }
}

}  // namespace
