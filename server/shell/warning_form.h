// The warning box of database maintenance: a message, and a confirm button when one is asked for.
#pragma once

#include <string>

#include "platform/ui/toolkit.h"

class TWarningForm : public TForm {
  public:
    explicit TWarningForm(TForm* owner);

    TLabel msg;
    TButton YesButton;  // hidden unless a confirmation is asked for
    TButton NoButton;
    TActionList ActionList1;
    TAction YesAction;
    TAction noAction;

    void FormShow();
};

// Shows the text; with withConfirm the user may confirm. True when confirmed.
bool showWarning(const std::string& text, TForm* owner, bool withConfirm);
