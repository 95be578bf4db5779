// The dialog in which employees change their own password: the old one once (when there is one), the
// new one twice.
#pragma once

#include <string>

#include "platform/ui/toolkit.h"

class TPasswordForm : public TForm {
  public:
    explicit TPasswordForm(TForm* owner);

    // On entry the present password; after OK the new one.
    std::string passwordText;

    TLabel oldLabel;
    TEdit oldPassword;
    TLabel newLabel;
    TEdit newPassword;
    TLabel verifyLabel;
    TEdit verifyPassword;
    TButton okButton;
    TButton NoButton;
    // The cancel button's key, Esc.
    TActionList ActionList1;
    TAction cancelAction;

    // The old password is asked only when there is one.
    void FormShow();
    void okButtonClick();
    // Enter moves on to the next edit.
    void oldPasswordKeyPress(int& key);
    // Enter is OK.
    void verifyPasswordKeyDown(int& key);
};
