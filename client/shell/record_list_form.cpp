/*
 * Runs adding, changing and deleting for one table's list, leaving the loading, the dialog and the
 * texts of a row to the derived list. An action looks at the panel and the selected row, then
 * hands over to the derived insertRecord or updateRecord, for which insertThrough, fetchRecord and
 * updateThrough stand ready. The requests go through a TRecordEdits that edits() makes anew for
 * each call. Since edits() dereferences `connection`, it must be set before the first request.
 */
#include "client/shell/record_list_form.h"

#include "client/shell/record_edits.h"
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

int TRecordListForm::selectedRow()
{
    // Row 0 is no data row, so 0 can mean "none". With a rowCount of 4, rows 1 to 3 pass; 0 or 4
    // brings the message.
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
    // The row is tested first, so no question is built for row 0, which selectedRow has already
    // reported.
    if (row == 0 || !askYesNo(deleteQuestion(row), this, false))
        return;
    // A refused delete leaves the grid as it is, so deleteRefusal can still read the row.
    if (edits().remove(rowOid(row)) == statusDone)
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

TRecordEdits TRecordListForm::edits() { return TRecordEdits(*this, *connection, table, {insertRefusal, otherVersion}); }

void TRecordListForm::insertThrough(const TRecordEdit& edit)
{
    if (edits().insertThrough([&edit] { return edit.dialog.showModal() == mrOk; }, edit.read, edit.append))
        loadList();
}

bool TRecordListForm::fetchRecord(int32_t oid, const std::function<bool()>& unpack)
{
    if (edits().fetch(oid, unpack))
        return true;
    showMessageBox("不能更改.", this);
    return false;
}

void TRecordListForm::updateThrough(const TRecordEdit& edit, int32_t oid, const std::function<void()>& changed)
{
    if (edits().updateThrough([&edit] { return edit.dialog.showModal() == mrOk; }, oid, edit.read, edit.append))
        changed();
}

int32_t TRecordListForm::sendUpdate(int32_t oid, const std::function<void()>& append)
{
    return edits().sendUpdate(oid, append);
}
