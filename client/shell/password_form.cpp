/*
 * Lays out a modal password dialog and checks its edits before it may close with OK. The caller
 * puts the present password into passwordText before showing the form; FormShow hides the
 * old-password row when that text is empty, and okButtonClick overwrites it with the new password
 * once both checks pass. Enter steps down through the edits and in the last one runs the same
 * check as the OK button.
 */
#include "client/shell/password_form.h"

#include "client/shell/form_layout.h"
#include "helpers/dialogs.h"

TPasswordForm::TPasswordForm(TForm* owner)
    : TForm(owner), oldLabel(*this), oldPassword(*this), newLabel(*this), newPassword(*this), verifyLabel(*this),
      verifyPassword(*this), okButton(*this), NoButton(*this), ActionList1(*this), cancelAction(ActionList1)
{
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setCaption("更改密碼");
    setFontName("新細明體");
    setFontHeight(18);
    setClientWidth(400);
    setClientHeight(230);

    placeFields({.labelWidth = 120, .gap = 6, .labelDrop = 4, .labelHeight = 24, .fieldHeight = 30}, {
        {oldLabel, "舊密碼:", oldPassword, 24, 24, 220},
        {newLabel, "新密碼:", newPassword, 24, 70, 220},
        {verifyLabel, "確認新密碼:", verifyPassword, 24, 116, 220},
    });
    for (TEdit* password : {&oldPassword, &newPassword, &verifyPassword})
        password->setPasswordChar('*');
    placeControls({
        {okButton, 80, 170, 110, 40, "確定"},
        {NoButton, 210, 170, 110, 40},
    });
    okButton.OnClick = [this] { okButtonClick(); };
    cancelAction.setCaption("取消 Esc");
    cancelAction.setShortCut(shortCut(vkEscape));
    cancelAction.OnExecute = [this] { setModalResult(mrCancel); };
    // The action supplies this button's caption and click as well as the Esc key, so placeControls
    // gives it no caption.
    NoButton.setAction(&cancelAction);
    setTabOrders({&oldPassword, &newPassword, &verifyPassword, &okButton, &NoButton});

    oldPassword.OnKeyDown = [this](int& key, TShiftState) { oldPasswordKeyPress(key); };
    newPassword.OnKeyDown = [this](int& key, TShiftState) { oldPasswordKeyPress(key); };
    verifyPassword.OnKeyDown = [this](int& key, TShiftState) { verifyPasswordKeyDown(key); };
    OnShow = [this] { FormShow(); };
}

void TPasswordForm::FormShow()
{
    bool askOld = !passwordText.empty();
    oldLabel.setVisible(askOld);
    oldPassword.setVisible(askOld);
}

void TPasswordForm::okButtonClick()
{
    if (newPassword.text() != verifyPassword.text()) {
        showMessageBox("兩個新密碼不相同.", this);
        return;
    }
    // Without a present password there is nothing to compare, and FormShow has hidden the edit.
    if (!passwordText.empty() && oldPassword.text() != passwordText) {
        showMessageBox("舊密碼錯誤.", this);
        return;
    }
    passwordText = newPassword.text();
    setModalResult(mrOk);
}

void TPasswordForm::oldPasswordKeyPress(int& key)
{
    if (key != vkReturn)
        return;
    // Zeroing the key marks Enter as handled. One handler serves the two upper edits and picks its
    // target by which has the focus.
    key = 0;
    (oldPassword.focused() ? newPassword : verifyPassword).setFocus();
}

void TPasswordForm::verifyPasswordKeyDown(int& key)
{
    if (key != vkReturn)
        return;
    key = 0;
    okButtonClick();
}
