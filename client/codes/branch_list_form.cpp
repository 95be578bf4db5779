/*
 * Fills a grid with the chain's branches as the server sends them, sums their cash, and opens the
 * branch dialog to add or change one. The base list form drives the work and calls the overrides
 * here for loading, inserting, updating and the texts of a deletion. Row 0 is the heading and
 * column 0 holds each branch's oid, from which a chosen row is turned back into a record. The same
 * rows also fill the dialog's branch lists, where an item's position stands for its grid row, so
 * the grid must not be reloaded between filling a list and reading its choice.
 */
#include "client/codes/branch_list_form.h"

#include <string>

#include "client/documents/branch_form.h"
#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_cell.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/record_edits.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/office.h"

// The base class is initialized before the members, so it is handed grid before the grid's own
// constructor has run.
TBranchListForm::TBranchListForm(TForm* owner)
    : TRecordListForm(owner, "Branch", grid), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), printButton(actionPanel), closeButton(actionPanel), totalAmount(actionPanel),
      grid(*this), ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1),
      deleteAction(ActionList1), printAction(ActionList1), closeAction(ActionList1), helpAction(ActionList1)
{
    setCaption("分店列表");
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);

    // The insert, update, delete and close handlers are inherited; print and help are this form's
    // own. Help has a key but no button.
    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TBranchListForm::insertActionExecute, &insertButton},
        {updateAction, "更改 F3", vkF3, &TBranchListForm::updateActionExecute, &updateButton},
        {deleteAction, "刪除 F4", vkF4, &TBranchListForm::deleteActionExecute, &deleteButton},
        {printAction, "列印 F10", vkF10, &TBranchListForm::printActionExecute, &printButton},
        {closeAction, "關閉 Esc", vkEscape, &TBranchListForm::closeActionExecute, &closeButton},
        {helpAction, "說明 F1", vkF1, &TBranchListForm::helpActionExecute},
    });
    placeButtonGrid(panelButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});
    placeControls({{totalAmount, 476, 11, 300, 22}});

    grid.setAlign(alClient);
    grid.setColCount(4);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(20);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    // The oid column is one pixel wide: out of sight, yet its cells are read back to find the
    // record of a row.
    setGridColumns(grid, {{"ID", 1}, {"編號", 100}, {"名稱", 300}, {"現金", 100}});
    stretchWidestColumn(grid);
    grid.OnDblClick = [this] { gridDblClick(); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
}

// The fields are read in the order in which the server writes them: the count, then oid, code,
// name and cash for each branch. When the request fails, the heading stays alone and the total is
// 0.
void TBranchListForm::loadList()
{
    // The heading is fixed only while rows stand below it, so it is released before the grid
    // shrinks to one row and fixed again at the end.
    grid.setFixedRows(0);
    grid.setRowCount(1);
    double total = 0;
    connection->appendString("Branch");
    if (connection->sendCommand(listCommand) && connection->receiveMessage()) {
        int32_t count = connection->readInt4();
        for (int32_t row = 1; row <= count; ++row) {
            int32_t oid = connection->readInt4();
            std::string id = connection->readString();
            std::string name = connection->readString();
            std::string cash = connection->readString();
            // Tested before the row is added, so a message cut short leaves the whole rows before
            // it and no half-filled one.
            if (connection->readFailed())
                break;
            grid.setRowCount(row + 1);
            grid.setCell(0, row, std::to_string(oid));
            grid.setCell(1, row, id);
            grid.setCell(2, row, name);
            grid.setCell(3, row, cash);
            // The total of the figures as shown, at the decimals the server wrote them with.
            try {
                // A cash text that is no number is still shown in its row but adds nothing to the
                // total.
                total += textToFloat(cash);
            } catch (const EConvertError&) {
            }
        }
    }
    totalAmount.setCaption("總現金: " + formatAmount(total));
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setRow(1);
    }
}

// Expects the list to hold its one leading item already, since chosenBranch takes the item's
// position as the grid row. With that item first is 1, and the branch of row 3 becomes item 1 + 3
// - 1 = 3. An oid of 0, or one that is not listed, chooses item 0.
void TBranchListForm::addBranches(TComboBox& list, int32_t chosenOid)
{
    int first = list.itemCount();
    int chosen = 0;
    for (int row = 1; row < grid.rowCount(); ++row) {
        list.addItem(grid.cell(2, row));
        if (chosenOid != 0 && textToInt(grid.cell(0, row)) == chosenOid)
            chosen = first + row - 1;
    }
    list.setItemIndex(chosen);
}

int32_t TBranchListForm::chosenBranch(const TComboBox& list) const
{
    int item = list.itemIndex();
    // The first item and a list without a choice (a negative index) both give 0; the upper bound
    // keeps the index within the grid.
    return item > 0 && item < grid.rowCount() ? textToInt(grid.cell(0, item)) : 0;
}

void TBranchListForm::appendRecord(TBranchForm& dialog, Branch& record)
{
    // The form is written first and the two branch oids after it, because only this form's grid
    // can turn a list position into an oid.
    dialog.formToRecord(record);
    record.wBranch = chosenBranch(dialog.wBranch);
    record.srBranch = chosenBranch(dialog.srBranch);
    record.pack(*connection);
}

void TBranchListForm::insertRecord()
{
    TBranchForm dialog(this);
    dialog.connection = connection;
    addBranches(dialog.wBranch, 0);
    // The record is built inside the callback, so each request starts from an empty one with no
    // cash.
    insertThrough({dialog, [] { return true; }, [&] {
                       Branch record{};
                       record.cash = 0;
                       appendRecord(dialog, record);
                   }});
}

// Works on the record fetched from the server, not on the texts of the grid. The dialog is written
// over that same record, so what the dialog leaves alone goes back as it was fetched. Without the
// record no dialog opens.
void TBranchListForm::updateRecord(int row)
{
    TBranchForm dialog(this);
    dialog.connection = connection;
    int32_t oid = rowOid(row);
    Branch record{};
    if (!fetchRecord(oid, [&] { return record.unpack(*connection); }))
        return;
    addBranches(dialog.wBranch, record.wBranch);
    addBranches(dialog.srBranch, record.srBranch);
    dialog.recordToForm(record);
    // Documents numbered while the dialog was open have moved the counters on.
    auto followStored = [&] {
        Branch stored{};
        if (edits().fetch(oid, [&] { return stored.unpack(*connection); }))
            dialog.followCounters(stored);
        // True even when the second fetch fails: the counters then stay as the dialog has them and
        // the update is not held back.
        return true;
    };
    updateThrough({dialog, followStored, [&] { appendRecord(dialog, record); }}, oid, [this] { loadList(); });
}

std::string TBranchListForm::deleteQuestion(int row) { return "刪除資料 '" + grid.cell(2, row) + "' 嗎?"; }

std::string TBranchListForm::deleteRefusal(int row) { return "無法刪除 '" + grid.cell(2, row); }

void TBranchListForm::printActionExecute()
{
    // One row is the heading alone, so there is nothing to print.
    if (grid.rowCount() <= 1) {
        showMessageBox("No record.", this);
        return;
    }
    TPrintPreviewForm preview(this);
    preview.GmPreview1.setOrientation(printOrientation(grid));
    preview.setTitles(companyName, caption(), totalAmount.caption());
    preview.addGrid(50, 130, grid, 2);
    preview.showModal();
}

void TBranchListForm::helpActionExecute() { openHelpPage("setting.htm"); }

void TBranchListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    drawListCell(grid, canvas, col, row, rect, 3);
}
