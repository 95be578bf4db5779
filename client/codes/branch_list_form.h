// The branch list "分店列表": every branch of the chain with its code, name and cash, and the chain's cash
// in all. With its action panel shown it keeps the branches through the branch dialog and sends the
// requests itself; hidden, it is a pick window whose rows its opener fills (the new-order routine's choice
// of the branch a transfer comes from), closed with OK by a double-click on a row.
#pragma once

#include "platform/ui/toolkit.h"

class WWWconnection;
class TBranchForm;
struct Branch;

class TBranchListForm : public TForm {
  public:
    explicit TBranchListForm(TForm* owner);

    WWWconnection* connection = nullptr;

    TPanel actionPanel;
    TButton insertButton;
    TButton updateButton;  // not shown
    TButton deleteButton;
    TButton printButton;
    TButton closeButton;
    TLabel totalAmount;
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction printAction;
    TAction closeAction;
    TAction helpAction;

    // Every branch from the server, and their cash in all.
    void loadList();
    // Adds a branch; "編號已存在." and the dialog again while the server refuses it.
    void insertActionExecute();
    // Changes the branch of the selected row.
    void updateActionExecute();
    // Deletes the branch of the selected row after a question.
    void deleteActionExecute();
    // In either mode.
    void printActionExecute();
    void closeActionExecute();
    void helpActionExecute();
    // Changes the branch in managing mode; picks the row in pick mode.
    void gridDblClick();
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

  private:
    // The selected data row; 0 after "沒有選擇資料." when there is none.
    int selectedRow();
    // The listed branches after the list's first item, the one of the oid chosen (the first item when no
    // listed branch has it).
    void addBranches(TComboBox& list, int32_t chosenOid);
    // The oid of the branch of the chosen item: 0 for the first item.
    int32_t chosenBranch(const TComboBox& list) const;
    // The dialog's record with the warehouse and return branch of its lists, packed after the request head.
    void appendRecord(TBranchForm& dialog, Branch& record);
};
