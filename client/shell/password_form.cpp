#include "client/shell/password_form.h"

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

    const struct {
        TLabel& label;
        TEdit& edit;
        const char* caption;
    } rows[] = {
        {oldLabel, oldPassword, "舊密碼:"},
        {newLabel, newPassword, "新密碼:"},
        {verifyLabel, verifyPassword, "確認新密碼:"},
    };
    int top = 24;
    for (const auto& row : rows) {
        row.label.setBounds(24, top + 4, 120, 24);
        row.label.setCaption(row.caption);
        row.edit.setBounds(150, top, 220, 30);
        row.edit.setPasswordChar('*');
        top += 46;
    }
    okButton.setBounds(80, 170, 110, 40);
    okButton.setCaption("確定");
    okButton.OnClick = [this] { okButtonClick(); };
    NoButton.setBounds(210, 170, 110, 40);
    cancelAction.setCaption("取消 Esc");
    cancelAction.setShortCut(shortCut(vkEscape));
    cancelAction.OnExecute = [this] { setModalResult(mrCancel); };
    NoButton.setAction(&cancelAction);
    oldPassword.setTabOrder(0);
    newPassword.setTabOrder(1);
    verifyPassword.setTabOrder(2);
    okButton.setTabOrder(3);
    NoButton.setTabOrder(4);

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
