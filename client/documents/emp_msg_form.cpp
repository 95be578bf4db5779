/*
 * Runs the dialog for one message and closes with mrOk or mrCancel; sending is left to the caller.
 * The caller sets the connection, the names and the receiver, may load a message with
 * recordToForm, shows the dialog and collects the result with formToRecord. The visible button
 * sets the mode: with the save button shown the message can be written, with the reply button
 * shown it can only be read and answered. The receiver is kept twice, as a reference that is sent
 * and as a text that is shown, so both have to change together.
 */
#include "client/documents/emp_msg_form.h"

#include "client/documents/document_windows.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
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

    placeFields({.labelWidth = 70}, {
        {fromLabel, "由員工:", from, 16, 16, 170, psReadOnly},
        {toLabel, "至員工:", to, 280, 16, 170, psReadOnly},
        {transDateLabel, "日期:", transDate, 16, 54, 140, psDisabled},
        {transTimeLabel, "時間:", transTime, 280, 54, 80, psReadOnly},
    });
    placeControls({
        {searchButton, 540, 14, 110, 30, "選擇員工"},
        {messageLabel, 16, 92, 70, 22, "信息:"},
        {message, 16, 118, 760, 370},
        {saveButton, 16, 500, 120, 40},
        // The answer takes the place of the save.
        {replyButton, 16, 500, 120, 40, "回覆", psHidden},
        {cancelButton, 146, 500, 120, 40},
        {printButton, 276, 500, 120, 40},
    });
    // Matches the null receiver a new dialog starts with, which means every employee.
    to.setText("所有");
    // Tested once, so the opener must be installed before the dialog is created.
    searchButton.setEnabled(bool(documentWindows().pickEmployee));
    transDate.setKind(dtkDate);
    // One reading of the clock fills both fields, so date and time agree even around midnight.
    dbDateTime now = dbDateTime::current();
    transDate.setDateTime(toTDateTime(now));
    transTime.setText(formatTimeHHMM(now));

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TEmpMsgForm::saveActionExecute, &saveButton},
        {cancelAction, "取消 Esc", vkEscape, &TEmpMsgForm::cancelActionExecute, &cancelButton},
        {printAction, "列印 F10", vkF10, &TEmpMsgForm::printActionExecute, &printButton},
        {helpAction, "說明 F1", vkF1, &TEmpMsgForm::helpActionExecute},
    });
    setHandlers(*this, {
        {searchButton.OnClick, &TEmpMsgForm::searchButtonClick},
        {replyButton.OnClick, &TEmpMsgForm::replyButtonClick},
    });
    setTabOrders({&message, &saveButton, &replyButton, &cancelButton, &printButton, &searchButton});
    OnShow = [this] { FormShow(); };
}

void TEmpMsgForm::FormShow()
{
    // Follows the save button as it stands when the dialog is shown, so the caller must switch the
    // buttons before showModal.
    searchButton.setVisible(saveButton.visible());
    cancelAction.setCaption("退出 Esc");
}

void TEmpMsgForm::saveActionExecute()
{
    // F2 belongs to the action, not to the button, so it has to be stopped here while the button
    // is hidden. Otherwise it would close another's message with mrOk, which the list takes for a
    // wish to answer.
    if (!saveButton.visible())
        return;
    // Trimming serves only this test; formToRecord takes the text as typed.
    if (trimmedText(message.text()).empty()) {
        showMessageBox("請輸入信息.", this);
        message.setFocus();
        return;
    }
    setModalResult(mrOk);
}

void TEmpMsgForm::cancelActionExecute() { setModalResult(mrCancel); }

// Gives the same result as saving; the caller tells the two apart by the button it had made
// visible.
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
    // Without a choice the former receiver and its name both stay.
    if (!pick || !pick(*this, *connection, oid, name))
        return;
    receiver = dbReference<Employee>(oid_t(oid));
    to.setText(name);
}

void TEmpMsgForm::helpActionExecute() { openHelpPage("message.htm"); }

void TEmpMsgForm::formToRecord(EmpMsg& record)
{
    // The record's text points into this pool, so it is good only until the next formToRecord or
    // the end of the form.
    textPool.reset();
    record.message = textPool.copyString(message.text().c_str());
    // The time field is for show and is not read back.
    record.transDate = makeDbDateTime(transDate.dateTime());
    record.to = receiver;
    // The version recordToForm took from the record, or 0 for a message that was never loaded.
    record.version = version;
}

// Leaves the two name fields alone: the record holds references to the employees, so the caller
// fills in the names.
void TEmpMsgForm::recordToForm(const EmpMsg& record)
{
    transDate.setDateTime(toTDateTime(record.transDate));
    transTime.setText(formatTimeHHMM(record.transDate));
    message.setText(record.message);
    receiver = record.to;
    version = record.version;
}
