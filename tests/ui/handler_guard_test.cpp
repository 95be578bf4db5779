// Handlers that fail, scripted modal runs (nested, with timers, with the standard dialogs) and the way
// keys and the focus reach a form's handlers.
#include "engine/core/database.h"
#include "helpers/dialogs.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/ui_script.h"
#include "tests/support/test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Drops scripts that were not used, even if an assertion leaves the test early, so they cannot
// answer a modal run of the next test. The tests declare it first, which makes it the last local
// to be destroyed.
struct ScriptsCleared {
    ~ScriptsCleared() { clearModalScripts(); }
};

// Answers every message box that comes, keeping its text.
struct MessageBoxes {
    std::vector<std::string> texts;
    // Queues one answer for each box expected. It must be called after the form's own script has
    // been queued, as scripts are handed out in order. The lambdas keep this pointer, so the
    // object has to outlive the runs.
    void expect(int count)
    {
        for (int i = 0; i < count; ++i)
            queueModalScript([this](TForm& form) {
                auto& box = dynamic_cast<TYesNoForm&>(form);
                texts.push_back(box.msg.caption());
                sendKey(form, vkF4);
            });
    }
};

class CounterForm : public TForm {
  public:
    // ActionList1 is declared before the two actions because they register with it as they are
    // built. F3 runs badAction, which a test fills in, and F2 closes the form with mrOk.
    CounterForm() : TForm(nullptr), amount(*this), addButton(*this), ActionList1(*this), badAction(ActionList1), okAction(ActionList1)
    {
        setBounds(0, 0, 300, 160);
        amount.setBounds(10, 10, 100, 24);
        addButton.setBounds(10, 50, 80, 30);
        badAction.setShortCut(shortCut(vkF3));
        okAction.setShortCut(shortCut(vkF2));
        okAction.OnExecute = [this] { setModalResult(mrOk); };
    }

    TEdit amount;
    TButton addButton;
    TActionList ActionList1;
    TAction badAction;
    TAction okAction;
};

// It does not derive from std::exception, so there is no what() to read; its text can be had only
// through a describer that knows the type.
struct NotAStdException {
    const char* text;
};

TEST(HandlerGuard, AFailingHandlerShowsItsTextOnceAndTheFormGoesOn)
{
    // The static makes the registration happen once per process, even when the test is repeated.
    static bool described = [] {
        addExceptionDescriber([](std::exception_ptr error, std::string& text) {
            try {
                // The stored exception can only be examined by throwing it again. Returning false
                // says that this describer does not know the type.
                std::rethrow_exception(error);
            } catch (const NotAStdException& e) {
                text = e.text;
                return true;
            } catch (...) {
                return false;
            }
        });
        return true;
    }();
    ASSERT_TRUE(described);
    ScriptsCleared cleared;
    // In each row, arm installs a handler that throws the text and fire sets it off the way a user
    // would. The handlers keep only the pointer, which is enough because the text is a literal.
    const struct {
        const char* way;
        std::function<void(CounterForm&, const char*)> arm;
        std::function<void(CounterForm&)> fire;
    } cases[] = {
        {"action short-cut",
         [](CounterForm& f, const char* text) { f.badAction.OnExecute = [text] { throw std::runtime_error(text); }; },
         [](CounterForm& f) { sendKey(f, vkF3); }},
        {"button click",
         [](CounterForm& f, const char* text) { f.addButton.OnClick = [text] { throw std::invalid_argument(text); }; },
         [](CounterForm& f) { f.addButton.click(); }},
        {"key handler",
         [](CounterForm& f, const char* text) {
             // Only Enter throws. The script sends F2 afterwards with the focus still in this
             // edit, and that key has to get through to close the form.
             f.amount.OnKeyDown = [text](int& key, TShiftState) {
                 if (key == vkReturn)
                     throw NotAStdException{text};
             };
         },
         [](CounterForm& f) {
             f.amount.setFocus();
             sendKey(f, vkReturn);
         }},
        {"engine error",
         [](CounterForm& f, const char* text) { f.badAction.OnExecute = [text] { throw dbException(0, text); }; },
         [](CounterForm& f) { sendKey(f, vkF3); }},
        {"text change",
         [](CounterForm& f, const char* text) { f.amount.OnChange = [text] { throw std::runtime_error(text); }; },
         [](CounterForm& f) {
             f.amount.setFocus();
             // One character means one change, hence one message box.
             typeText(f, "7");
         }},
    };
    for (const auto& c : cases) {
        CounterForm form;
        c.arm(form, "數目錯誤: 1,0x0");
        MessageBoxes boxes;
        // fire() returns only after the message box has been answered by the next script. The form
        // must then still be open with no result, and F2 must still work, which the mrOk below
        // confirms.
        queueModalScript([&](TForm&) {
            c.fire(form);
            EXPECT_EQ(form.modalResult(), mrNone) << c.way;
            sendKey(form, vkF2);
        });
        boxes.expect(1);
        EXPECT_EQ(form.showModal(), mrOk) << c.way;
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"數目錯誤: 1,0x0"}) << c.way;
        // A box that never came would leave its script waiting in the queue.
        EXPECT_EQ(pendingModalScripts(), 0) << c.way;
    }
}

TEST(HandlerGuard, AnExceptionOfAHandlerCalledByAHandlerIsShownOnceByTheOuterGuard)
{
    ScriptsCleared cleared;
    CounterForm form;
    int after = 0;
    form.badAction.OnExecute = [] { throw std::runtime_error("內層"); };
    form.addButton.OnClick = [&] {
        form.badAction.execute();  // a direct call: not guarded again
        // Not reached: the exception passes straight through this handler to the guard around the
        // button's click, which shows it once.
        ++after;
    };
    MessageBoxes boxes;
    queueModalScript([&](TForm&) { form.addButton.click(); });
    boxes.expect(1);
    form.showModal();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"內層"});
    EXPECT_EQ(after, 0);
}

TEST(HandlerGuard, TimersShowAndCloseEventsAreGuarded)
{
    ScriptsCleared cleared;
    CounterForm form;
    TTimer timer;
    // Held back until the form's script starts it, so that its message cannot come before the one
    // of OnShow.
    timer.setEnabled(false);
    timer.setInterval(5);
    timer.OnTimer = [&] {
        // Stopped before the throw; otherwise it would fire again 5 ms later and open boxes for
        // which no script is queued.
        timer.setEnabled(false);
        throw std::runtime_error("計時");
    };
    form.OnShow = [] { throw std::runtime_error("顯示"); };
    form.OnClose = [] { throw std::runtime_error("關閉"); };
    MessageBoxes boxes;
    // The runs take their scripts as they start: the form, the box of OnShow, the box of the timer
    // while the form's script waits, the box of OnClose.
    queueModalScript([&](TForm&) {
        timer.setEnabled(true);
        // The text of OnShow is already there, so the second one is the timer's. Waiting for it
        // keeps the form open long enough for the timer to fire.
        EXPECT_TRUE(processEventsUntil([&] { return boxes.texts.size() == 2; }, testsupport::deadlineMilliseconds));
    });
    boxes.expect(3);
    form.showModal();
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"顯示", "計時", "關閉"}));
}

TEST(ModalRuns, EndingThemClosesEveryOpenDialogAndOpensNoNewOneUntilTheyHaveReturned)
{
    ScriptsCleared cleared;
    TForm outer(nullptr);
    TForm inner(&outer);
    TForm later(nullptr);
    int innerResult = mrNone;
    int laterResult = mrNone;
    bool laterShown = false;
    // Real runs, the inner one opened from the outer one's OnShow, as the program is asked to end.
    outer.OnShow = [&] {
        // Queued so that the inner run starts from the outer one's event loop and not from within
        // its OnShow.
        queueCall(outer, [&] {
            innerResult = inner.showModal();
            // Called after the inner run was ended but while the outer one has still to return. It
            // gives mrCancel at once, without showing the form or calling OnShow.
            laterResult = later.showModal();
        });
    };
    inner.OnShow = [&] { queueCall(inner, [] { endModalRuns(); }); };
    later.OnShow = [&] { laterShown = true; };
    EXPECT_EQ(outer.showModal(), mrCancel);
    EXPECT_EQ(innerResult, mrCancel);
    EXPECT_EQ(laterResult, mrCancel);
    EXPECT_FALSE(laterShown);
    EXPECT_FALSE(outer.widget()->isVisible());
    EXPECT_FALSE(inner.widget()->isVisible());

    // With every run returned, forms run again; with none running, ending them changes nothing.
    endModalRuns();
    queueModalScript([](TForm& form) { form.setModalResult(mrOk); });
    EXPECT_EQ(later.showModal(), mrOk);
    EXPECT_TRUE(laterShown);
}

TEST(ModalScripts, NestedRunsEachFollowTheirOwnScript)
{
    ScriptsCleared cleared;
    CounterForm outer;
    CounterForm inner;
    std::vector<std::string> steps;
    int innerResult = mrNone;
    // The inner run happens inside the outer script's F3: sendKey() returns only when inner has
    // closed, and F2 then ends outer. That nesting gives the order of the steps checked below.
    outer.badAction.OnExecute = [&] {
        steps.push_back("open inner");
        innerResult = inner.showModal();
        steps.push_back("inner closed");
    };
    queueModalScript([&](TForm& form) {
        EXPECT_EQ(&form, &outer);
        steps.push_back("outer");
        sendKey(form, vkF3);
        sendKey(form, vkF2);
    });
    queueModalScript([&](TForm& form) {
        EXPECT_EQ(&form, &inner);
        steps.push_back("inner");
        form.setModalResult(mrYes);
    });
    EXPECT_EQ(outer.showModal(), mrOk);
    EXPECT_EQ(innerResult, mrYes);
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "open inner", "inner", "inner closed"}));
    EXPECT_EQ(pendingModalScripts(), 0);

    // Queued scripts go before the standing one, which serves every later run.
    int standing = 0;
    setModalScript([&](TForm&) { ++standing; });
    queueModalScript([](TForm& form) { form.setModalResult(mrRetry); });
    EXPECT_EQ(inner.showModal(), mrRetry);
    // The standing script sets no result, so the run ends with mrCancel when the script returns.
    EXPECT_EQ(inner.showModal(), mrCancel);
    EXPECT_EQ(inner.showModal(), mrCancel);
    EXPECT_EQ(standing, 2);
}

TEST(ModalScripts, ATimerFiresInsideAScriptedRun)
{
    ScriptsCleared cleared;
    CounterForm form;
    TTimer timer;
    timer.setInterval(20);
    int fired = 0;
    timer.OnTimer = [&] {
        // The timer stops itself at the third tick, so the exact count can be checked afterwards.
        if (++fired == 3) {
            timer.setEnabled(false);
            form.amount.setText("三次");
        }
    };
    queueModalScript([&](TForm&) {
        EXPECT_TRUE(processEventsUntil([&] { return fired >= 3; }, testsupport::deadlineMilliseconds));
        // Another 50 ms covers more than two intervals of 20 ms, time enough for a timer that had
        // not stopped to show itself.
        processEvents(50);
    });
    form.showModal();
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(form.amount.text(), "三次");
}

TEST(ModalScripts, StandardDialogsAnswerTheirScripts)
{
    ScriptsCleared cleared;
    TSaveDialog save;
    save.filter = "Excel File|*.xls";
    save.defaultExt = "xls";
    // The script gets the dialog object itself, so what it writes there is what the caller reads
    // afterwards. Its return value becomes the result of execute().
    queueDialogScript([](TCommonDialog& dialog) {
        auto& d = dynamic_cast<TSaveDialog&>(dialog);
        EXPECT_EQ(d.filter, "Excel File|*.xls");
        d.fileName = "/tmp/報表.xls";
        return true;
    });
    EXPECT_TRUE(save.execute());
    EXPECT_EQ(save.fileName, "/tmp/報表.xls");

    TFontDialog fonts;
    fonts.font.name = "細明體";
    queueDialogScript([](TCommonDialog& dialog) {
        auto& d = dynamic_cast<TFontDialog&>(dialog);
        EXPECT_EQ(d.font.name, "細明體");
        d.font.height = 27;
        d.font.setBold(true);
        d.font.color = clRed;
        return true;
    });
    EXPECT_TRUE(fonts.execute());
    EXPECT_EQ(fonts.font.height, 27);
    EXPECT_TRUE(fonts.font.bold());
    EXPECT_EQ(fonts.font.color, TColor(clRed));

    TColorDialog colors;
    // False plays the part of the user cancelling; the colour keeps its starting value, black.
    queueDialogScript([](TCommonDialog&) { return false; });
    EXPECT_FALSE(colors.execute());
    EXPECT_EQ(colors.color, TColor(clBlack));

    // A dialog without a script of its own while a standing script drives the forms: cancelled.
    setModalScript([](TForm&) {});
    TOpenDialog open;
    EXPECT_FALSE(open.execute());
}

// A form whose entry sees keys after the form's preview.
class PreviewForm : public TForm {
  public:
    PreviewForm() : TForm(nullptr), first(*this), second(*this)
    {
        setBounds(0, 0, 300, 160);
        first.setBounds(10, 10, 100, 24);
        second.setBounds(10, 50, 100, 24);
    }
    TEdit first;
    TEdit second;
};

TEST(Keys, PreviewKeyPressAndTheFocusReachTheHandlersInOrder)
{
    ScriptsCleared cleared;
    PreviewForm form;
    std::vector<std::string> seen;
    form.setKeyPreview(true);
    // With the preview on, the form sees a key before the control in focus does. Setting it to 0
    // ends its way there, so Page Down, code 34, appears as "form down" with no "edit down" after
    // it.
    form.OnKeyDown = [&](int& key, TShiftState) {
        seen.push_back("form down " + std::to_string(key));
        if (key == vkNext)
            key = 0;
    };
    form.OnKeyPress = [&](char& key) { seen.push_back(std::string("form press ") + key); };
    form.first.OnKeyDown = [&](int& key, TShiftState) { seen.push_back("edit down " + std::to_string(key)); };
    // The edit can drop or change a character after the form has seen it: '!' is removed and 'a'
    // becomes 'A', which leaves "A" as the text.
    form.first.OnKeyPress = [&](char& key) {
        if (key == '!')
            key = 0;
        else if (key >= 'a' && key <= 'z')
            key = char(key - 'a' + 'A');
        else if (key == '\r')
            seen.push_back("edit enter");
    };
    form.first.OnEnter = [&] { seen.push_back("enter first"); };
    form.first.OnExit = [&] { seen.push_back("exit first"); };
    form.second.OnEnter = [&] { seen.push_back("enter second"); };
    queueModalScript([&](TForm&) {
        typeText(form, "a!");
        sendKey(form, vkNext);
        sendKey(form, vkReturn);
        form.second.setFocus();
        processEvents();
    });
    form.showModal();
    EXPECT_EQ(form.first.text(), "A");
    // The letter comes as key 65 and then as the character 'a', whereas typeText() sends '!' as a
    // character only. Enter gives both, key 13 and '\r'. The exit of the first edit is reported
    // before the second one is entered.
    EXPECT_EQ(seen, (std::vector<std::string>{"enter first", "form down 65", "edit down 65", "form press a",
                                              "form press !", "form down 34", "form down 13",
                                              "edit down 13", "form press \r", "edit enter", "exit first",
                                              "enter second"}));
}

TEST(Cursor, TheHourglassShowsWhileItLives)
{
    EXPECT_FALSE(hourGlassShown());
    {
        THourGlass outer;
        {
            THourGlass inner;
        }
        // The end of the inner one must not restore the cursor while the outer one still lives.
        EXPECT_TRUE(hourGlassShown());
    }
    EXPECT_FALSE(hourGlassShown());
}

}  // namespace

namespace {

// The form of a real modal run that is showing now, by its caption.
TForm* shownForm(const std::string& caption)
{
    // Goes through Qt's top-level windows and keeps those that belong to a TForm. The result is
    // null while no visible form has the caption, so a caller waiting for a dialog has to ask
    // again.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TForm*>(TControl::of(window)))
            if (window->isVisible() && form->caption() == caption)
                return form;
    return nullptr;
}

TEST(ModalScripts, TheFontDialogKeepsTheFaceAndWeightItDoesNotChange)
{
    ScriptsCleared cleared;
    TFontDialog dialog;
    // A weight of 600 is neither the regular 400 nor the bold 700, so it would be lost if the
    // dialog kept only whether the font is bold.
    dialog.font = TFont{"細明體", 11, 600, false, false, false, clWindowText, {}};
    // A real run, answered by a timer: only the colour and the underline change.
    TTimer answer;
    answer.setInterval(20);
    answer.OnTimer = [&] {
        TForm* form = shownForm("字型");
        // The dialog is not open yet; the next tick tries again.
        if (!form)
            return;
        answer.setEnabled(false);
        for (TControl* control : form->components()) {
            // The colour list is recognised by its entry 9 being red, because the form's controls
            // have no names to search for here.
            if (auto* box = dynamic_cast<TComboBox*>(control); box && box->item(9) == "紅色")
                box->setItemIndex(9);
            if (auto* check = dynamic_cast<TCheckBox*>(control); check && check->caption() == "底線")
                check->setChecked(true);
        }
        form->setModalResult(mrOk);
    };
    // No script is queued, so this is a real modal run. The timer ticks inside its event loop and
    // gives the answer.
    ASSERT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.font, (TFont{"細明體", 11, 600, false, true, false, clRed, {}}));
}

}  // namespace

namespace {

TEST(HandlerGuard, QueuedCallsRunLaterGuardedAndNotAfterTheirControl)
{
    std::vector<std::string> shown;
    // Collects the texts so that no message box opens. The lambda refers to the local vector, so
    // the handler has to be replaced before the test ends.
    setExceptionHandler([&](const std::string& text) { shown.push_back(text); });
    int runs = 0;
    {
        CounterForm form;
        queueCall(form.amount, [&] {
            ++runs;
            throw std::runtime_error("稍後");
        });
        {
            TEdit gone(form);
            // This edit is destroyed before the events are processed, and its call goes with it.
            // Had the call still run, runs would be 11 and not 1.
            queueCall(gone, [&] { runs += 10; });
        }
        // queueCall() only stores the call; nothing runs until the events are processed.
        EXPECT_EQ(runs, 0);
        processEvents(20);
    }
    // Gives the tests that follow a handler that shows the text in a message box, which is what
    // their scripts wait for.
    setExceptionHandler([](const std::string& text) { showMessageBox(text); });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shown, std::vector<std::string>{"稍後"});
}

}  // namespace
