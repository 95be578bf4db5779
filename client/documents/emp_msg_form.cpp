#include "client/documents/emp_msg_form.h"

#include "client/documents/document_windows.h"
#include "client/shell/help_pages.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"

TEmpMsgForm::TEmpMsgForm(TForm* owner)
    : TForm(owner), fromLabel(*this), from(*this), toLabel(*this), to(*this), searchButton(*this),
      transDateLabel(*this), transDate(*this), transTimeLabel(*this), transTime(*this), messageLabel(*this),
      message(*this), saveButton(*this), replyButton(*this), cancelButton(*this), printButton(*this),
      ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1), printAction(ActionList1),
      helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("員工信息");
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    auto place = [](TLabel& label, const char* caption, TControl& field, int left, int top, int width) {
        label.setBounds(left, top + 3, 70, 22);
        label.setCaption(caption);
        field.setBounds(left + 70, top, width, 26);
    };
    place(fromLabel, "由員工:", from, 16, 16, 170);
    place(toLabel, "至員工:", to, 280, 16, 170);
    from.setReadOnly(true);
    to.setReadOnly(true);
    to.setText("所有");
    searchButton.setBounds(540, 14, 110, 30);
    searchButton.setCaption("選擇員工");
    searchButton.setEnabled(bool(documentWindows().pickEmployee));
    searchButton.OnClick = [this] { searchButtonClick(); };
    place(transDateLabel, "日期:", transDate, 16, 54, 140);
    transDate.setKind(dtkDate);
    transDate.setEnabled(false);
    place(transTimeLabel, "時間:", transTime, 280, 54, 80);
    transTime.setReadOnly(true);
    dbDateTime now = dbDateTime::current();
    transDate.setDateTime(toTDateTime(now));
    transTime.setText(formatTimeHHMM(now));
    messageLabel.setBounds(16, 92, 70, 22);
    messageLabel.setCaption("信息:");
    message.setBounds(16, 118, 760, 370);

    const struct {
        TAction& action;
        const char* caption;
        int key;
        void (TEmpMsgForm::*handler)();
    } actions[] = {
        {saveAction, "儲存 F2", vkF2, &TEmpMsgForm::saveActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TEmpMsgForm::cancelActionExecute},
        {printAction, "列印 F10", vkF10, &TEmpMsgForm::printActionExecute},
        {helpAction, "說明 F1", vkF1, &TEmpMsgForm::helpActionExecute},
    };
    for (const auto& a : actions) {
        a.action.setCaption(a.caption);
        a.action.setShortCut(shortCut(a.key));
        a.action.OnExecute = [this, handler = a.handler] { (this->*handler)(); };
    }
    saveButton.setBounds(16, 500, 120, 40);
    saveButton.setAction(&saveAction);
    // The answer takes the place of the save.
    replyButton.setBounds(16, 500, 120, 40);
    replyButton.setCaption("回覆");
    replyButton.setVisible(false);
    replyButton.OnClick = [this] { replyButtonClick(); };
    cancelButton.setBounds(146, 500, 120, 40);
    cancelButton.setAction(&cancelAction);
    printButton.setBounds(276, 500, 120, 40);
    printButton.setAction(&printAction);
    int order = 0;
    for (TWinControl* control : {static_cast<TWinControl*>(&message), static_cast<TWinControl*>(&saveButton),
                                 static_cast<TWinControl*>(&replyButton), static_cast<TWinControl*>(&cancelButton),
                                 static_cast<TWinControl*>(&printButton), static_cast<TWinControl*>(&searchButton)})
        control->setTabOrder(order++);
    OnShow = [this] { FormShow(); };
}

void TEmpMsgForm::FormShow()
{
    searchButton.setVisible(saveButton.visible());
    cancelAction.setCaption("退出 Esc");
}

void TEmpMsgForm::saveActionExecute()
{
    if (!saveButton.visible())
        return;
    if (trimmedText(message.text()).empty()) {
        showMessageBox("請輸入信息.", this);
        message.setFocus();
        return;
    }
    setModalResult(mrOk);
}

void TEmpMsgForm::cancelActionExecute() { setModalResult(mrCancel); }

void TEmpMsgForm::replyButtonClick() { setModalResult(mrOk); }

void TEmpMsgForm::printActionExecute()
{
    if (!printButton.visible())
        return;
    TPrintPreviewForm preview(this);
    preview.setTitles(companyName, "員工信息", "");
    preview.drawControls(*this, 30, 120, false);
    preview.showModal();
}

void TEmpMsgForm::searchButtonClick()
{
    const auto& pick = documentWindows().pickEmployee;
    int32_t oid = 0;
    std::string name;
    if (!pick || !pick(*this, *connection, oid, name))
        return;
    receiver = dbReference<Employee>(oid_t(oid));
    to.setText(name);
}

void TEmpMsgForm::helpActionExecute() { openHelpPage("message.htm"); }

void TEmpMsgForm::formToRecord(EmpMsg& record)
{
    textPool.reset();
    record.message = textPool.copyString(message.text().c_str());
    record.transDate = makeDbDateTime(transDate.dateTime());
    record.to = receiver;
    record.version = version;
}

void TEmpMsgForm::recordToForm(const EmpMsg& record)
{
    transDate.setDateTime(toTDateTime(record.transDate));
    transTime.setText(formatTimeHHMM(record.transDate));
    message.setText(record.message);
    receiver = record.to;
    version = record.version;
}
