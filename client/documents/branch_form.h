// The branch dialog "分店資料": a branch's code and name, the prefixes and next numbers of its documents,
// its receipt layouts and pick-up days, and its cash as the server keeps it. The branch list fills the
// warehouse and return-branch lists, sets those two fields itself and sends the record.
#pragma once

#include <cstdint>

#include "client/documents/setting_dialog_form.h"
#include "engine/core/array.h"

class WWWconnection;
struct Branch;

class TBranchForm : public TSettingDialogForm {
  public:
    explicit TBranchForm(TForm* owner);

    WWWconnection* connection = nullptr;  // the list's, set by the list

    TLabel idLabel;
    TEdit id;  // upper case
    TLabel nameLabel;
    TEdit name;
    TLabel soLabel;
    TEdit so;  // hidden, as the other prefixes and counters but those of the orders
    TLabel soIdLabel;
    TEdit soId;
    TLabel dryLabel;
    TEdit dry;
    TLabel dryIdLabel;
    TEdit dryId;
    TLabel poLabel;
    TEdit po;
    TLabel poIdLabel;
    TEdit poId;
    TLabel shiftLabel;
    TEdit shift;
    TLabel shiftIdLabel;
    TEdit shiftId;
    TLabel srLabel;
    TEdit sr;
    TLabel srIdLabel;
    TEdit srId;
    TLabel cashLabel;
    TEdit cash;  // shown only
    TLabel soSetupLabel;
    TComboBox soSetup;
    TLabel srSetupLabel;
    TComboBox srSetup;  // hidden
    TCheckBox warehouse;  // hidden
    TLabel wBranchLabel;
    TComboBox wBranch;  // hidden; "沒有", then the branches the list appends
    TLabel srBranchLabel;
    TComboBox srBranch;  // hidden; "不能退貨", then the branches the list appends
    TLabel dayLabel;
    TEdit day;
    TLabel weightDayLabel;
    TEdit weightDay;

    // The server's receipt layouts in both layout lists: those the record names chosen, else the first.
    void FormShow();
    // Every field but the warehouse and the return branch, which the list sets. With no layouts to choose
    // from, the record keeps the layouts it had.
    void formToRecord(Branch& record);
    void recordToForm(const Branch& record);

    // The counters the user left as shown take the numbers the branch has reached since; the stored
    // branch is given.
    void followCounters(const Branch& stored);

  protected:
    // A name, the counters and days as whole numbers the record holds, and no counter below the one shown.
    bool accepted() override;

  private:
    dbArray<int> layoutOids;  // behind the items of both layout lists
    // Of the record shown (0: none, as for a new branch).
    int32_t soSetupOid = 0;
    int32_t srSetupOid = 0;
    double shownCash = 0;
    // The counters of the record shown, in the order of branchCounters (0 for a new branch).
    int32_t shownCounters[5] = {};
    // The field of each counter, in the same order.
    TEdit& counterField(size_t counter);
};
