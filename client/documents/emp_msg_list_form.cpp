/*
 * Shows the messages of a date range beside the employees now logged in, and drives the message
 * dialog for writing, changing and answering. The base class does the paging and the requests; the
 * overrides here add the text condition, the employee at the head of the request and the reading
 * of the logged-in employees at its tail. New messages and answers both end in send, while changes
 * to one's own message go through updateThrough and are patched into the grid. The grid's column
 * numbers are used directly, so they must follow the constructor's column list.
 */
#include "client/documents/emp_msg_list_form.h"

#include <cstdlib>

#include "client/documents/emp_msg_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/query_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"

// The later code counts on this order: column 2 is the sender, 3 the receiver and 4 the text.
TEmpMsgListForm::TEmpMsgListForm(TForm* owner)
    : TDocumentListForm(owner, "信息列表", "EmpMsg",
                        {{"ID", 1}, {"日期", 80}, {"由員工", 80}, {"至員工", 80}, {"信息", 460}}, TListDate::date),
      messageLabel(searchPanel), message(searchPanel), ownMsg(searchPanel), online(*this)
{
    helpPage = "message.htm";
    lastPrintedTextColumn = -1;
    updateAction.setCaption("檢視 F3");
    updateButton.setVisible(false);
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});

    // The last three days and today.
    fromDate.setDateTime(toTDateTime(dbDateTime(time_t(dbDateTime::current().getStamp() - 3 * 24 * 3600))));
    // Sets the start back to midnight so that the first day counts whole: opened on the 10th at
    // 15:00, the range begins on the 7th at 00:00.
    dbDateTime start = makeDbDateTime(fromDate.dateTime());
    setTimeOfDay(start, "00:00");
    fromDate.setDateTime(toTDateTime(start));
    branchLabel.setVisible(false);
    branch.setVisible(false);
    placeFields(searchFields, {
        {messageLabel, "信息:", message, 370, 8, 220, 0, 44},
    });
    placeControls({{ownMsg, 650, 10, 200, 22, "只列出自己有關的信息"}});
    message.OnKeyPress = [this](char& key) { idKeyPress(message, key); };
    setHandlers(*this, {{ownMsg.OnClick, &TEmpMsgListForm::searchButtonClick}});

    online.setAlign(alRight);
    online.setWidth(128);
    online.setColCount(2);
    online.setRowCount(1);
    online.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    online.setCell(0, 0, "ID");
    // One pixel wide, so the oid is practically unseen, yet writeMessage reads it from here.
    online.setColWidth(0, 1);
    online.setCell(1, 0, "在線員工");
    online.setColWidth(1, 100);
    online.setStretchCol(1);
    online.OnDblClickCell = [this](int col, int row) { onlineDblClick(col, row); };
}

std::string TEmpMsgListForm::condition() const
{
    // Blanks alone count as no search. The leading " and " lets the result be joined to a
    // condition that already stands.
    std::string text(trimmedText(message.text()));
    return text.empty() ? std::string() : " and " + likeText("message", text);
}

void TEmpMsgListForm::appendRequestHead()
{
    // The sign carries the filter: employee 57 sends 57 for every message that concerns him and
    // -57 with the box ticked.
    connection->appendInt4(ownMsg.checked() ? -loginEmployee.oid : loginEmployee.oid);
}

void TEmpMsgListForm::readPageTail(bool received)
{
    // The messages are only looked at; none stands selected.
    grid.clearRowSelect();
    // Emptied before the test, so a failed request leaves the heading alone and no outdated names.
    online.setRowCount(1);
    if (!received)
        return;
    // The tail is a run of oid and name pairs closed by an empty oid; a failed read ends the loop
    // too.
    for (;;) {
        std::string oid = connection->readString();
        if (oid.empty() || connection->readFailed())
            break;
        // Read even for the employee himself, who is skipped below, or the next oid would be read
        // from the wrong place.
        std::string name = connection->readString();
        if (std::atoi(oid.c_str()) == loginEmployee.oid)
            continue;
        int row = online.rowCount();
        online.setRowCount(row + 1);
        online.setCell(0, row, oid);
        online.setCell(1, row, name);
    }
    // The heading can be fixed only once there is a row beneath it.
    if (online.rowCount() > 1) {
        online.setFixedRows(1);
        online.setRow(1);
    }
}

std::vector<std::string> TEmpMsgListForm::printTitles() const { return {companyName, caption(), ""}; }

void TEmpMsgListForm::send(TEmpMsgForm& dialog)
{
    // The dialog's formToRecord leaves the sender open, so it is set here for each record sent.
    auto oid = insertThrough<EmpMsg>(dialog, [](EmpMsg& record) {
        record.from = dbReference<Employee>(oid_t(loginEmployee.oid));
    });
    if (oid)
        showSaved(*oid);
}

void TEmpMsgListForm::insertActionExecute()
{
    if (actionPanel.visible())
        writeMessage(0);
}

void TEmpMsgListForm::onlineDblClick(int col, int row)
{
    // Row 0 is the heading and must not get through: writeMessage would take 0 as a message to
    // everybody.
    if (!actionPanel.visible() || row < 1 || row >= online.rowCount() || col < 0 || col >= online.colCount())
        return;
    writeMessage(row);
}

void TEmpMsgListForm::writeMessage(int onlineRow)
{
    // With row 0 the dialog keeps its defaults, the text "所有" and a null receiver.
    TEmpMsgForm dialog(this);
    dialog.from.setText(loginEmployeeName);
    dialog.connection = connection;
    if (onlineRow > 0) {
        dialog.receiver = dbReference<Employee>(oid_t(std::atoi(online.cell(0, onlineRow).c_str())));
        dialog.to.setText(online.cell(1, onlineRow));
    }
    send(dialog);
}

void TEmpMsgListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = chosenRow();
    if (row == 0)
        return;
    int32_t oid = rowOid(row);
    std::string sender = grid.cell(2, row);
    TEmpMsgForm dialog(this);
    dialog.connection = connection;
    dialog.from.setText(sender);
    dialog.to.setText(grid.cell(3, row));
    EmpMsg record;
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法更改.", this);
        return;
    }
    dialog.recordToForm(record);
    // Kept apart because it becomes the receiver if the message is answered.
    dbReference<Employee> author = record.from;

    if (author.getOid() == oid_t(loginEmployee.oid)) {
        auto own = [](EmpMsg& changed) { changed.from = dbReference<Employee>(oid_t(loginEmployee.oid)); };
        if (updateThrough<EmpMsg>(oid, dialog, own)) {
            // Only the receiver and the text are patched in the row, which spares a reload of the
            // page.
            grid.setCell(3, row, dialog.to.text());
            grid.setCell(4, row, dialog.message.text());
        }
        return;
    }

    // Another's message can only be answered.
    dialog.saveButton.setVisible(false);
    dialog.replyButton.setVisible(true);
    // With the save button hidden F2 does nothing, so mrOk can only come from the reply button.
    if (dialog.showModal() != mrOk)
        return;
    // The same dialog now becomes the answer: today's date, the reader as sender and the former
    // author as receiver.
    dbDateTime now = dbDateTime::current();
    dialog.transDate.setDateTime(toTDateTime(now));
    dialog.transTime.setText(formatTimeHHMM(now));
    dialog.from.setText(loginEmployeeName);
    dialog.to.setText(sender);
    dialog.receiver = author;
    // The line break in front leaves the first line free for the answer, above the dashes and the
    // quoted message.
    dialog.message.setText("\r\n" + std::string(30, '-') + "\r\n回覆 " + sender + " 以下的信息:\r\n" +
                           dialog.message.text());
    // Must precede send: while the save button is hidden saveActionExecute refuses and FormShow
    // hides the employee picker.
    dialog.saveButton.setVisible(true);
    dialog.replyButton.setVisible(false);
    send(dialog);
}

void TEmpMsgListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = chosenRow();
    if (row == 0)
        return;
    std::string receiverText = grid.cell(3, row);
    if (!askYesNo("刪除給予 '" + receiverText + "' 的信息嗎?", this, false))
        return;
    if (deleteRecord(rowOid(row), true) == statusDone) {
        // Starts again at the first page, not at the one where the deleted row stood.
        offset = 0;
        loadList();
    } else {
        showMessageBox("無法刪除給予 '" + receiverText + "' 的信息", this);
    }
}
