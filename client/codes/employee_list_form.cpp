/*
 * Lists employees in a grid, filtered by branch, and sends additions and changes to the server
 * through the employee dialog. Showing the form refills the branch box and loads the list; a
 * change of the box loads it again. The filter, the dialog's branch box and the packed record
 * share one numbering: item 0 is "所有" and item n stands for entry n - 1 of branchIds. A changed
 * record is written into its row without loading the list again, and a change to the logged-in
 * employee also updates the session's rights.
 */
#include "client/codes/employee_list_form.h"

#include <string>

#include "client/documents/employee_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_cell.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/office.h"

// The base class receives the grid before that member is constructed, so its constructor may do no
// more than keep the reference. The action panel belongs to the base and already exists when the
// buttons are made on it.
TEmployeeListForm::TEmployeeListForm(TForm* owner)
    : TRecordListForm(owner, "Employee", grid), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), closeButton(actionPanel), branchLabel(actionPanel), branch(actionPanel),
      grid(*this), ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1),
      deleteAction(ActionList1), closeAction(ActionList1), helpAction(ActionList1)
{
    setCaption("員工資料列表");
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);

    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TEmployeeListForm::insertActionExecute, &insertButton},
        {updateAction, "更改 F3", vkF3, &TEmployeeListForm::updateActionExecute, &updateButton},
        {deleteAction, "刪除 F4", vkF4, &TEmployeeListForm::deleteActionExecute, &deleteButton},
        {closeAction, "關閉 Esc", vkEscape, &TEmployeeListForm::closeActionExecute, &closeButton},
        {helpAction, "說明 F1", vkF1, &TEmployeeListForm::helpActionExecute},
    });
    placeButtonGrid(panelButtons, {{insertButton}, {updateButton}, {deleteButton}, {closeButton}});
    placeControls({
        {branchLabel, 385, 11, 45, 22, "分店:"},
        {branch, 435, 8, 180, 26},
    });
    // Only listed items can be chosen, so the item index alone tells which branch is meant.
    branch.setStyle(csDropDownList);
    branch.OnChange = [this] { branchChange(); };

    grid.setAlign(alClient);
    grid.setColCount(4);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(20);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    // The oid column is one pixel wide, out of the user's way, but code that needs the record
    // behind a row reads it from there.
    setGridColumns(grid, {{"ID", 1}, {"編號", 100}, {"分店", 100}, {"名稱", 300}});
    stretchWidestColumn(grid);
    grid.OnDblClick = [this] { gridDblClick(); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    OnShow = [this] { FormShow(); };
}

// The box is filled before loadList runs, since loadList takes its condition from the chosen item.
// Without a main window "所有" is the only item.
void TEmployeeListForm::FormShow()
{
    branch.clearItems();
    branch.addItem("所有");
    if (MainForm != nullptr)
        addBranchNames(branch);
    branch.setItemIndex(0);
    loadList();
}

void TEmployeeListForm::branchChange() { loadList(); }

// Sends the table name and a condition, then reads a count and, for each record, oid, code, branch
// name and name in that order. A failed request leaves just the title row.
void TEmployeeListForm::loadList()
{
    // The title row is released before the row count drops to 1, so that the grid is never left
    // with all its rows fixed.
    grid.setFixedRows(0);
    grid.setRowCount(1);
    int item = branch.itemIndex();
    std::string condition;
    // With branchIds 3, 7 and item 2 chosen, the condition is "branch=7". Item 0, or an item
    // beyond the ids, leaves the condition empty.
    if (item >= 1 && size_t(item) <= branchIds.length())
        condition = "branch=" + std::to_string(*branchIds.at(size_t(item - 1)));
    connection->appendString("Employee");
    connection->appendString(condition.c_str());
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return;
    int32_t count = connection->readInt4();
    for (int32_t row = 1; row <= count; ++row) {
        int32_t oid = connection->readInt4();
        std::string id = connection->readString();
        std::string branchName = connection->readString();
        std::string name = connection->readString();
        // The check stands before the row is added, so a record cut short never shows up half
        // filled.
        if (connection->readFailed())
            break;
        grid.setRowCount(row + 1);
        grid.setCell(0, row, std::to_string(oid));
        grid.setCell(1, row, id);
        grid.setCell(2, row, branchName);
        grid.setCell(3, row, name);
    }
    // The title is fixed only when a record follows it; the selection then starts on the first
    // record.
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setRow(1);
    }
}

// Copies the items in the same order, so that an index in the dialog's box means the same branch
// as in the filter. With branchIds 3, 7 and chosenOid 7, item 2 is chosen, as entry 1 holds 7.
void TEmployeeListForm::fillDialogBranches(TEmployeeForm& dialog, int32_t chosenOid)
{
    dialog.branch.clearItems();
    int chosen = 0;
    for (int item = 0; item < branch.itemCount(); ++item) {
        dialog.branch.addItem(branch.item(item));
        if (item >= 1 && chosenOid != 0 && size_t(item) <= branchIds.length() &&
            *branchIds.at(size_t(item - 1)) == chosenOid)
            chosen = item;
    }
    dialog.branch.setItemIndex(chosen);
}

void TEmployeeListForm::appendRecord(TEmployeeForm& dialog, Employee& record)
{
    dialog.formToRecord(record);
    // The branch is taken from the box by index, after formToRecord; item 0 becomes a reference
    // with oid 0.
    int item = dialog.branch.itemIndex();
    int32_t branchOid = item >= 1 && size_t(item) <= branchIds.length() ? *branchIds.at(size_t(item - 1)) : 0;
    record.branch = dbReference<Branch>(oid_t(branchOid));
    record.pack(*connection);
}

void TEmployeeListForm::insertRecord()
{
    TEmployeeForm dialog(this);
    fillDialogBranches(dialog, 0);
    // The packing step builds a new Employee whenever it is called, so a repeated attempt carries
    // nothing over from the one before.
    insertThrough({dialog, [] { return true; }, [&] {
                       Employee record;
                       appendRecord(dialog, record);
                   }});
}

void TEmployeeListForm::updateRecord(int row)
{
    TEmployeeForm dialog(this);
    int32_t oid = rowOid(row);
    Employee record;
    // If the record cannot be fetched, the dialog does not open.
    if (!fetchRecord(oid, [&] { return record.unpack(*connection); }))
        return;
    dialog.recordToForm(record);
    fillDialogBranches(dialog, int32_t(record.branch.getOid()));
    // The fetched record is packed again, so whatever the dialog does not set goes back as it was
    // read. The row is rewritten in place and is not taken out here when its new branch falls
    // outside the filter.
    updateThrough({dialog, [] { return true; }, [&] { appendRecord(dialog, record); }}, oid, [&] {
        grid.setCell(1, row, dialog.id.text());
        grid.setCell(2, row, dialog.branch.text());
        grid.setCell(3, row, dialog.name.text());
        // appendRecord has filled record from the dialog, so the rights copied below are the
        // changed ones.
        if (oid == loginEmployee.oid) {
            // The logged-in employee's own rights apply at once: the main window's buttons now, the
            // windows opened later as they open.
            loginEmployee.permission = record.permission;
            loginEmployee.insertPermission = record.insertPermission;
            loginEmployee.updatePermission = record.updatePermission;
            loginEmployee.deletePermission = record.deletePermission;
            if (MainForm != nullptr)
                MainForm->setRights();
        }
    });
}

std::string TEmployeeListForm::deleteQuestion(int row) { return "刪除資料編號 '" + grid.cell(1, row) + "' 嗎?"; }

std::string TEmployeeListForm::deleteRefusal(int row) { return "無法刪除編號 '" + grid.cell(1, row) + "'"; }

void TEmployeeListForm::helpActionExecute() { openHelpPage("setting.htm"); }

void TEmployeeListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    drawListCell(grid, canvas, col, row, rect, grid.colCount());
}
