/*
 * Shows a modal message box with a Yes and a No action, each bound to a button and a shortcut key.
 * The constructor leaves Yes hidden and disabled; showWarning switches it on when a confirmation
 * is wanted, then runs the box and turns its modal result into a bool.
 */
#include "server/shell/warning_form.h"

#include <QApplication>

TWarningForm::TWarningForm(TForm* owner)
    : TForm(owner), msg(*this), YesButton(*this), NoButton(*this), ActionList1(*this), YesAction(ActionList1),
      noAction(ActionList1) {
    setCaption("警告信息");
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setClientWidth(420);
    setClientHeight(180);

    msg.setBounds(16, 16, 388, 90);
    msg.setAlignment(taCenter);
    msg.setLayout(tlCenter);
    msg.setWordWrap(true);
    msg.setFontBold(true);

    YesAction.setCaption("是, 確定 F4");
    YesAction.setShortCut(shortCut(vkF4));
    YesAction.OnExecute = [this] { setModalResult(mrOk); };
    noAction.setCaption("不是, 取消 Esc");
    noAction.setShortCut(shortCut(vkEscape));
    noAction.OnExecute = [this] { setModalResult(mrCancel); };
    YesButton.setBounds(70, 124, 130, 36);
    YesButton.setAction(&YesAction);
    YesAction.setVisible(false);
    YesAction.setEnabled(false);
    NoButton.setBounds(220, 124, 130, 36);
    NoButton.setAction(&noAction);
    // A question that can overwrite data starts on No.
    NoButton.setTabOrder(0);
    YesButton.setTabOrder(1);

    OnShow = [this] { FormShow(); };
}

void TWarningForm::FormShow() {
    QApplication::beep();
    if (!YesButton.visible()) {
        noAction.setCaption("關閉 Esc");
        // Without Yes, the remaining button moves to the middle: (420 - 130) / 2 puts it at 145
        // instead of 220.
        NoButton.setLeft((clientWidth() - NoButton.width()) / 2);
    }
}

bool showWarning(const std::string& text, TForm* owner, bool withConfirm) {
    TWarningForm form(owner);
    form.msg.setCaption(text);
    // Set before showModal, because FormShow looks at the visibility of the Yes button to choose
    // the layout.
    form.YesAction.setVisible(withConfirm);
    form.YesAction.setEnabled(withConfirm);
    // Only YesAction sets mrOk, so cancelling counts as not confirmed.
    return form.showModal() == mrOk;
}
