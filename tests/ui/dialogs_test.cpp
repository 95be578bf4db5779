/*
 * Opens the question, message and text-input boxes and answers them from scripts, checking what
 * they show and what they return. A ScopedModalScript is set up first; the call that opens the box
 * then runs the script with the form, which the script casts to its real type, inspects and
 * answers by key, typing or click. Findings come back through captured locals or through
 * expectations inside the script. A run also ends when its script returns without an answer.
 */
#include "helpers/dialogs.h"
#include "platform/ui/ui_script.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Installs a script that serves every modal run while the object lives. The destructor replaces it
// with an empty one, so no later run calls a lambda whose captured locals are gone.
struct ScopedModalScript {
    explicit ScopedModalScript(TModalScript script) { setModalScript(std::move(script)); }
    ~ScopedModalScript() { setModalScript({}); }
};

// How a test answers a box: a key, or the title-bar button.
struct Answer {
    const char* name;
    std::function<void(TForm&)> give;
};

// The key code is captured by value because the Answer is used after this call has returned.
Answer key(const char* name, int k) { return {name, [k](TForm& f) { sendKey(f, k); }}; }

const Answer closeButton{"title-bar button", [](TForm& f) { f.widget()->close(); }};

TEST(Dialogs, AskYesNoMovesShortTextsDown)
{
    // Six times four characters of two bytes each make 48 bytes. One more Latin letter gives 49
    // and one more Chinese character 50, so the limit is shown to count bytes and not characters.
    std::string chinese24;
    for (int i = 0; i < 6; ++i)
        chinese24 += "是否繼續";
    const struct {
        std::string text;
        int top;
    } cases[] = {
        {std::string(49, 'a'), 40},
        {std::string(50, 'a'), 24},
        {"a" + chinese24, 40},   // 49 bytes
        {"呢" + chinese24, 24},  // 50 bytes
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a script that never ran fails the test.
        int top = -1;
        std::string shown;
        ScopedModalScript script([&](TForm& form) {
            auto& box = dynamic_cast<TYesNoForm&>(form);
            top = box.msg.top();
            shown = box.msg.caption();
        });
        askYesNo(c.text);
        EXPECT_EQ(top, c.top) << c.text.size() << " bytes";
        EXPECT_EQ(shown, c.text);
    }
}

TEST(Dialogs, AskYesNoAnswers)
{
    // Each answer other than Enter is tried with the focus on the opposite button, so it is the
    // key that decides. Enter presses the focused button and is therefore tried both ways.
    const struct {
        Answer answer;
        bool yesFirst;
        bool result;
    } cases[] = {
        {key("F4", vkF4), false, true},        {key("Y", 'Y'), false, true},
        {key("N", 'N'), true, false},          {key("Esc", vkEscape), true, false},
        {key("Enter", vkReturn), false, false}, {key("Enter", vkReturn), true, true},
        {closeButton, true, false},
    };
    for (const auto& c : cases) {
        ScopedModalScript script([&](TForm& form) {
            auto& box = dynamic_cast<TYesNoForm&>(form);
            EXPECT_EQ(box.caption(), "信息");
            EXPECT_EQ(box.YesButton.caption(), "是 F4 (&Y)");
            EXPECT_EQ(box.NoButton.caption(), "否 Esc (&N)");
            c.answer.give(form);
        });
        EXPECT_EQ(askYesNo("是否繼續呢?", nullptr, c.yesFirst), c.result) << c.answer.name << " " << c.yesFirst;
    }
}

TEST(Dialogs, AskYesNoFocusStartsOnNoUnlessYesFirst)
{
    for (bool yesFirst : {false, true}) {
        ScopedModalScript script([&](TForm& form) {
            auto& box = dynamic_cast<TYesNoForm&>(form);
            EXPECT_EQ(box.activeControl(), yesFirst ? &box.YesButton : &box.NoButton);
        });
        askYesNo("?", nullptr, yesFirst);
    }
}

TEST(Dialogs, MessageBoxShowsOneCentredOkButtonAndAnyAnswerDismissesIt)
{
    const Answer answers[] = {key("F4", vkF4),     key("Enter", vkReturn), key("Esc", vkEscape),
                              key("Y", 'Y'),       key("N", 'N'),          closeButton};
    for (const auto& answer : answers) {
        int runs = 0;
        ScopedModalScript script([&](TForm& form) {
            ++runs;
            auto& box = dynamic_cast<TYesNoForm&>(form);
            EXPECT_EQ(box.msg.caption(), "清除已成功執行.");
            // The message box is the question box with No hidden and Yes renamed and moved.
            EXPECT_FALSE(box.NoButton.visible());
            EXPECT_EQ(box.YesButton.caption(), "確定");
            EXPECT_EQ(box.YesButton.left(), 220);
            EXPECT_EQ(box.activeControl(), &box.YesButton);
            answer.give(form);
            // Checked inside the script because the run would end after it anyway, even if the key
            // had done nothing.
            EXPECT_NE(form.modalResult(), mrNone) << answer.name;
        });
        showMessageBox("清除已成功執行.");
        EXPECT_EQ(runs, 1);
    }
}

TEST(Dialogs, AskInputEnterNeedsATextButF4OnlyWhenEmptyIsRefused)
{
    for (bool allowEmpty : {false, true}) {
        // Blanks alone count as empty. Enter refuses them in both modes, while F4 accepts them if
        // allowEmpty is set.
        std::string text = "  ";
        ScopedModalScript script([&](TForm& form) {
            auto& input = dynamic_cast<TInputForm&>(form);
            EXPECT_EQ(input.caption(), "輸入字串");
            EXPECT_EQ(input.msg.caption(), "員工編號:");
            EXPECT_EQ(input.activeControl(), &input.inputText);
            sendKey(form, vkReturn);
            EXPECT_EQ(form.modalResult(), mrNone);
            sendKey(form, vkF4);
            if (!allowEmpty) {
                EXPECT_EQ(form.modalResult(), mrNone);
                input.YesButton.click();
                EXPECT_EQ(form.modalResult(), mrNone);
                sendKey(form, vkEscape);
            }
        });
        // The result equals allowEmpty: F4 confirmed the box in one mode and Esc cancelled it in
        // the other.
        EXPECT_EQ(askInput("員工編號:", text, nullptr, allowEmpty), allowEmpty);
        EXPECT_EQ(text, "  ");
    }
}

TEST(Dialogs, AskInputReturnsTheTextWithItsBlanks)
{
    for (int answerKey : {vkReturn, vkF4}) {
        std::string text = "x";
        ScopedModalScript script([&](TForm& form) {
            auto& input = dynamic_cast<TInputForm&>(form);
            EXPECT_EQ(input.inputText.text(), "x");
            input.inputText.setText("");
            typeText(form, " 王 b ");
            sendKey(form, answerKey);
        });
        EXPECT_TRUE(askInput("?", text));
        EXPECT_EQ(text, " 王 b ");
    }
}

TEST(Dialogs, AskInputUpperCaseStartsEmptyAndRaisesWhatIsTyped)
{
    // This starting text acts as a switch: the box opens empty and raises the letters typed,
    // leaving digits and Chinese characters alone.
    std::string text = "UpperCase";
    ScopedModalScript script([](TForm& form) {
        auto& input = dynamic_cast<TInputForm&>(form);
        EXPECT_EQ(input.inputText.text(), "");
        typeText(form, "ab1中c");
        EXPECT_EQ(input.inputText.text(), "AB1中C");
        sendKey(form, vkF4);
    });
    EXPECT_TRUE(askInput("?", text));
    EXPECT_EQ(text, "AB1中C");
}

TEST(Dialogs, AskInputCancelKeepsTheText)
{
    for (const Answer& answer : {key("Esc", vkEscape), closeButton}) {
        std::string text = "old";
        ScopedModalScript script([&](TForm& form) {
            // What was typed stays in the box; the caller's string is written only when the box is
            // confirmed.
            typeText(form, "new");
            answer.give(form);
        });
        EXPECT_FALSE(askInput("?", text)) << answer.name;
        EXPECT_EQ(text, "old");
    }
}

}  // namespace
