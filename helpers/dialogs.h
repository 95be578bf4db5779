// The dialog boxes of both programs: an information box, a yes/no question and a one-line prompt.
// Each runs modally on the GUI thread; owner is the window that asks (null: none).
#pragma once

#include "platform/ui/toolkit.h"

#include <functional>
#include <string>

// The yes/no box; the information box is the same form with its No button hidden.
class TYesNoForm : public TForm {
  public:
    explicit TYesNoForm(TForm* owner);

    TLabel msg;
    TButton YesButton;
    TButton NoButton;
    TMemo Memo1;  // hidden; its first line is the information box's button caption
    TActionList ActionList1;
    TAction YesAction;
    TAction NoAction;
    TAction Action1;
    TAction Action2;

    void YesActionExecute();
    void NoActionExecute();
};

class TInputForm : public TForm {
  public:
    explicit TInputForm(TForm* owner);

    TLabel msg;
    TEdit inputText;
    TButton YesButton;
    TButton NoButton;
    TActionList ActionList1;
    TAction YesAction;
    TAction NoAction;

    void YesActionExecute();
    void NoActionExecute();
    void inputTextKeyDown(int& key, TShiftState shift);

  private:
    friend bool askInput(const std::string& prompt, std::string& text, TForm* owner, bool allowEmpty);
    bool allowEmpty = false;
};

void showMessageBox(const std::string& text, TForm* owner = nullptr);
// True only when the box closed with OK (Yes, F4, Y). With yesFirst the focus starts on Yes, else on No.
bool askYesNo(const std::string& text, TForm* owner = nullptr, bool yesFirst = false);
// Asks before a window closes with unsaved work, No first; true to leave it.
bool askLeaveUnsaved(TForm* owner);
// From now on the form asks askLeaveUnsaved before it closes without saving, once the user has changed
// one of its fields; with `saves`, only while it says the form can save (a stored document shown to be
// read has nothing to lose).
void askBeforeClosing(TForm& form, std::function<bool()> saves = {});
// On OK stores the edit's text, untrimmed, in text and returns true. A text of "UpperCase" starts the
// edit empty and turns what is typed to upper case.
bool askInput(const std::string& prompt, std::string& text, TForm* owner = nullptr, bool allowEmpty = false);
