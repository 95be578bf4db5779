#include "client/shell/record_list_form.h"

#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

TRecordListForm::TRecordListForm(TForm* owner, const char* table, TStringGrid& grid)
    : TForm(owner), actionPanel(*this), table(table), listGrid(grid)
{
    actionPanel.setAlign(alTop);
    actionPanel.setHeight(41);
    // The list opens on its rows: the arrow keys move through them at once.
    setActiveControl(&listGrid);
}

int TRecordListForm::placePanelButtons(std::initializer_list<TPanelButton> buttons)
{
    int left = 1;
    for (const TPanelButton& b : buttons) {
        b.button.setAction(&b.action);
        b.button.setBounds(left, 1, 90, 39);
        left += 91;
    }
    return left;
}

int TRecordListForm::selectedRow()
{
    int row = listGrid.selection().top;
    if (row >= 1 && row < listGrid.rowCount())
        return row;
    showMessageBox("沒有選擇資料.", this);
    return 0;
}

int32_t TRecordListForm::rowOid(int row) const { return textToInt(listGrid.cell(0, row)); }

void TRecordListForm::insertActionExecute()
{
    if (actionPanel.visible())
        insertRecord();
}

void TRecordListForm::updateActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = selectedRow();
    if (row != 0)
        updateRecord(row);
}

void TRecordListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = selectedRow();
    if (row == 0 || !askYesNo(deleteQuestion(row), this, false))
        return;
    connection->appendString(table);
    connection->appendInt4(rowOid(row));
    connection->sendCommand(deleteCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        loadList();
    else
        showMessageBox(deleteRefusal(row), this);
}

void TRecordListForm::gridDblClick()
{
    if (actionPanel.visible())
        updateActionExecute();
    else if (listGrid.selection().top >= 1)
        setModalResult(mrOk);
}

void TRecordListForm::closeActionExecute() { setModalResult(mrCancel); }

void TRecordListForm::insertThrough(const TRecordEdit& edit)
{
    while (edit.dialog.showModal() == mrOk) {
        // The record is complete before anything goes into the request.
        if (!edit.read())
            continue;
        connection->appendString(table);
        edit.append();
        bool sent = connection->sendCommand(insertCommand);
        bool received = connection->receiveMessage() && sent;
        if (connection->readInt4() >= -1) {
            loadList();
            return;
        }
        showMessageBox(refusalText(*connection, received, insertRefusal), this);
    }
}

bool TRecordListForm::fetchRecord(int32_t oid, const std::function<bool()>& unpack)
{
    if (requestRecord(*connection, table, oid) == statusDone && unpack())
        return true;
    showMessageBox("不能更改.", this);
    return false;
}

void TRecordListForm::updateThrough(const TRecordEdit& edit, int32_t oid, const std::function<void()>& changed)
{
    while (edit.dialog.showModal() == mrOk) {
        if (!edit.read())
            continue;
        int32_t status = sendUpdate(oid, edit.append);
        if (status == statusDone)
            changed();
        if (status == statusDone || status == statusOtherVersion)
            return;
    }
}

int32_t TRecordListForm::sendUpdate(int32_t oid, const std::function<void()>& append)
{
    connection->appendString(table);
    connection->appendInt4(oid);
    append();
    bool sent = connection->sendCommand(updateCommand);
    bool received = connection->receiveMessage() && sent;
    int32_t status = connection->readInt4();
    if (status == statusOtherVersion)
        showMessageBox(otherVersion, this);
    else if (status != statusDone)
        showMessageBox(refusalText(*connection, received, "不能更改."), this);
    return status;
}
