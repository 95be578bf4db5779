/*
 * Builds the modal boxes in code and wraps each in a blocking function that returns the answer. A
 * wrapper creates its form on the stack, adjusts its public controls, runs showModal and reads the
 * modal result, so mrOk is the only result that counts as consent. The buttons and the shortcut
 * keys go through the same actions, which only set that result. At program start this code also
 * registers the message box as the place where failed handlers report their errors.
 */
#include "helpers/dialogs.h"

#include "engine/core/database.h"
#include "helpers/text_trim.h"
#include "platform/ui/handler_guard.h"

namespace {

// A handler that fails shows its error in the message box; a database error by its own text.
const bool messageBoxShowsErrors = [] {
    // The constant exists only for the side effect of its initializer: both registrations run
    // during static initialization.
    setExceptionHandler([](const std::string& text) { showMessageBox(text); });
    addExceptionDescriber([](std::exception_ptr error, std::string& text) {
        try {
            std::rethrow_exception(error);
        } catch (const dbException& e) {
            // A database error without a message text still shows something, its error code.
            text = e.getMsg() ? e.getMsg() : "資料庫錯誤 " + std::to_string(e.getErrCode());
            return true;
        } catch (...) {
            // Reports that this describer does not know the error, with text left untouched.
            return false;
        }
    });
    return true;
}();

}  // namespace

TYesNoForm::TYesNoForm(TForm* owner)
    : TForm(owner), msg(*this), YesButton(*this), NoButton(*this), Memo1(*this), ActionList1(*this),
      YesAction(ActionList1), NoAction(ActionList1), Action1(ActionList1), Action2(ActionList1)
{
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setCaption("信息");
    setFontName("新細明體");
    setFontHeight(19);
    setClientWidth(559);
    setClientHeight(220);

    msg.setBounds(32, 24, 489, 113);
    msg.setAlignment(taCenter);
    msg.setWordWrap(true);
    msg.setFontBold(true);
    msg.setFontHeight(16);
    msg.setFontColor(clBlack);

    YesAction.setCaption("是 F4 (&Y)");
    YesAction.setShortCut(shortCut(vkF4));
    YesAction.OnExecute = [this] { YesActionExecute(); };
    NoAction.setCaption("否 Esc (&N)");
    NoAction.setShortCut(shortCut(vkEscape));
    NoAction.OnExecute = [this] { NoActionExecute(); };
    // Two further actions without a button, so that plain Y and N answer as well as F4 and Esc.
    Action1.setShortCut(shortCut('Y'));
    Action1.OnExecute = [this] { YesActionExecute(); };
    Action2.setShortCut(shortCut('N'));
    Action2.OnExecute = [this] { NoActionExecute(); };

    YesButton.setBounds(157, 155, 120, 33);
    YesButton.setAction(&YesAction);
    NoButton.setBounds(293, 155, 120, 33);
    NoButton.setAction(&NoAction);
    // No comes first in the tab order, so a hasty key press does not confirm; askYesNo changes
    // this for yesFirst.
    NoButton.setTabOrder(0);
    YesButton.setTabOrder(1);

    Memo1.setVisible(false);
    Memo1.setText("確定");
}

void TYesNoForm::YesActionExecute() { setModalResult(mrOk); }
void TYesNoForm::NoActionExecute() { setModalResult(mrNo); }

TInputForm::TInputForm(TForm* owner)
    : TForm(owner), msg(*this), inputText(*this), YesButton(*this), NoButton(*this), ActionList1(*this),
      YesAction(ActionList1), NoAction(ActionList1)
{
    setBorderStyle(bsSizeable);
    setPosition(poScreenCenter);
    setCaption("輸入字串");
    setFontName("新細明體");
    setFontHeight(20);
    setBounds(0, 0, 606, 286);

    msg.setBounds(24, 26, 551, 51);
    msg.setAlignment(taCenter);
    msg.setLayout(tlCenter);
    msg.setWordWrap(true);
    msg.setFontBold(true);
    msg.setFontHeight(19);
    msg.setCaption("請輸入字串:");

    inputText.setBounds(44, 86, 511, 28);
    inputText.OnKeyDown = [this](int& key, TShiftState shift) { inputTextKeyDown(key, shift); };

    YesAction.setCaption("確定 F4");
    YesAction.setShortCut(shortCut(vkF4));
    YesAction.OnExecute = [this] { YesActionExecute(); };
    NoAction.setCaption("取消 Esc");
    NoAction.setShortCut(shortCut(vkEscape));
    NoAction.OnExecute = [this] { NoActionExecute(); };

    YesButton.setBounds(174, 150, 125, 50);
    YesButton.setAction(&YesAction);
    NoButton.setBounds(314, 150, 125, 50);
    NoButton.setAction(&NoAction);
    inputText.setTabOrder(0);
    NoButton.setTabOrder(1);
    YesButton.setTabOrder(2);
}

void TInputForm::YesActionExecute()
{
    // Without allowEmpty a blank text keeps the box open, so askInput then cannot return true with
    // nothing but blanks.
    if (!allowEmpty && trimmedText(inputText.text()).empty())
        return;
    setModalResult(mrOk);
}

void TInputForm::NoActionExecute() { setModalResult(mrCancel); }

void TInputForm::inputTextKeyDown(int& key, TShiftState)
{
    if (key != vkReturn)
        return;
    // Clearing the key marks Enter as handled, so the edit does not process it further.
    key = 0;
    // Enter accepts only a text that is not blank, whatever allowEmpty says; an empty answer takes
    // F4 or the button.
    if (!trimmedText(inputText.text()).empty())
        setModalResult(mrOk);
}

void showMessageBox(const std::string& text, TForm* owner)
{
    TYesNoForm box(owner);
    box.msg.setCaption(text);
    box.NoButton.setVisible(false);
    box.YesButton.setCaption(box.Memo1.line(0));
    // Centres the remaining button: (559 - 120) / 2 is about 220.
    box.YesButton.setLeft(220);
    box.showModal();
}

bool askYesNo(const std::string& text, TForm* owner, bool yesFirst)
{
    TYesNoForm box(owner);
    box.msg.setCaption(text);
    // A short text sits lower, at 40 instead of 24. size() counts bytes, so in UTF-8 a Chinese
    // text stays below 50 only up to 16 characters.
    if (text.size() < 50)
        box.msg.setTop(40);
    if (yesFirst)
        box.YesButton.setTabOrder(0);
    return box.showModal() == mrOk;
}

bool askLeaveUnsaved(TForm* owner) { return askYesNo("洗衣單未儲存, 離開嗎?", owner, false); }

void askBeforeClosing(TForm& form, std::function<bool()> saves)
{
    // The handler holds the form by reference, which is valid because the form itself owns the
    // handler. The order of the tests matters: without typed changes neither saves nor the
    // question runs, and the question appears only when saves is absent or returns true.
    form.OnCloseQuery = [&form, saves = std::move(saves)] {
        return !form.typedChanges() || (saves && !saves()) || askLeaveUnsaved(&form);
    };
}

bool askInput(const std::string& prompt, std::string& text, TForm* owner, bool allowEmpty)
{
    TInputForm form(owner);
    form.msg.setCaption(prompt);
    // This value is a mode switch and not a default text, so it is never put into the edit.
    if (text == "UpperCase")
        form.inputText.setCharCase(ecUpperCase);
    else
        form.inputText.setText(text);
    form.allowEmpty = allowEmpty;
    // On cancel the caller's text keeps its old value.
    if (form.showModal() != mrOk)
        return false;
    text = form.inputText.text();
    return true;
}
