// The lists of the office's entries (cash, expenses, advanced expenses, collection requests): each entry a
// record of one branch, added and changed through its dialog and deleted from the list. This keeps how
// they do it, and the branch rule of the office: an employee of one branch sees another branch's entry
// without its save button and cannot delete it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "client/documents/document_list_form.h"

// What sets one office list apart in its record actions.
struct TOfficeEntryRules {
    // The grid column of the entry's branch; -1: the list keeps no branch rule.
    int branchColumn = 2;
    // A new entry's dialog branch follows the list's choice (else the first branch).
    bool dialogBranchFollowsList = true;
    // The delete question names the text of this column, then says questionEnd.
    int questionColumn = 3;
    const char* questionEnd = "' 嗎?";
};

template <class Record, class Dialog>
class TOfficeEntryList : public TDocumentListForm {
  public:
    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;

  protected:
    TOfficeEntryList(TForm* owner, const char* caption, const char* table, std::initializer_list<TGridColumn> columns,
                     TListDate dates, TOfficeEntryRules rules = {})
        : TDocumentListForm(owner, caption, table, columns, dates), rules(rules)
    {
    }

    // Fills what a new entry's dialog needs beyond its branches.
    virtual void prepareNew(Dialog& /*dialog*/) {}
    // Fills what the dialog of a fetched entry needs beyond its fields and branches.
    virtual void prepareShown(Dialog& /*dialog*/, const Record& /*record*/) {}
    // Sets what the dialog does not: the branch chosen in it and the logged-in employee.
    virtual void completeRecord(Record& record, const Dialog& dialog) const
    {
        record.branch = dbReference<Branch>(oid_t(branchOidAt(dialog.branch.itemIndex() + 1)));
        record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    }
    // The page after an entry was added or changed.
    virtual void showEntry(int32_t oid) { showSaved(oid); }

  private:
    // The logged-in employee belongs to a branch other than the entry's.
    bool ofAnotherBranch(int32_t entryBranch) const
    {
        return rules.branchColumn >= 0 && loginEmployee.branch.getOid() != 0 &&
               oid_t(entryBranch) != loginEmployee.branch.getOid();
    }

    const TOfficeEntryRules rules;
};

template <class Record, class Dialog>
void TOfficeEntryList<Record, Dialog>::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    Dialog dialog(this);
    dialog.connection = connection;
    dialog.employee.setText(loginEmployeeName);
    fillDialogBranches(dialog.branch, rules.dialogBranchFollowsList);
    prepareNew(dialog);
    if (auto oid = insertThrough<Record>(dialog, [&](Record& record) { completeRecord(record, dialog); }))
        showEntry(*oid);
}

template <class Record, class Dialog>
void TOfficeEntryList<Record, Dialog>::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = chosenRow();
    if (row == 0)
        return;
    int32_t oid = rowOid(row);
    Dialog dialog(this);
    dialog.connection = connection;
    Record record;
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法更改.", this);
        return;
    }
    int32_t entryBranch = int32_t(record.branch.getOid());
    dialog.recordToForm(record);
    if (ofAnotherBranch(entryBranch))
        dialog.saveButton.setVisible(false);
    prepareShown(dialog, record);
    fillDialogBranches(dialog.branch, rules.dialogBranchFollowsList);
    selectDialogBranch(dialog.branch, entryBranch);
    if (updateThrough<Record>(oid, dialog, [&](Record& changed) { completeRecord(changed, dialog); }))
        showEntry(oid);
}

template <class Record, class Dialog>
void TOfficeEntryList<Record, Dialog>::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    deleteSelected({[this](int row) { return "刪除資料 '" + grid.cell(rules.questionColumn, row) + rules.questionEnd; },
                    [this](int row) { return "無法刪除 '" + grid.cell(3, row) + "'"; }, rules.branchColumn});
}
