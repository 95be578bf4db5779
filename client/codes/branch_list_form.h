// The branch list "分店列表": every branch of the chain with its code, name and cash, and the chain's cash
// in all. It keeps the branches through the branch dialog; as a chooser its opener fills its rows (the
// new-order routine's choice of the branch a transfer comes from).
#pragma once

#include "client/shell/record_list_form.h"
#include "platform/ui/toolkit.h"

class TBranchForm;
struct Branch;

class TBranchListForm : public TRecordListForm {
  public:
    explicit TBranchListForm(TForm* owner);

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
    void loadList() override;
    // In either mode.
    void printActionExecute();
    void helpActionExecute();
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

  protected:
    // Adds a branch; "編號已存在." and the dialog again while the server refuses it.
    void insertRecord() override;
    // Changes the branch of the row; the list again once it is changed.
    void updateRecord(int row) override;
    std::string deleteQuestion(int row) override;
    std::string deleteRefusal(int row) override;

  private:
    // The listed branches after the list's first item, the one of the oid chosen (the first item when no
    // listed branch has it).
    void addBranches(TComboBox& list, int32_t chosenOid);
    // The oid of the branch of the chosen item: 0 for the first item.
    int32_t chosenBranch(const TComboBox& list) const;
    // The dialog's record with the warehouse and return branch of its lists, packed after the request head.
    void appendRecord(TBranchForm& dialog, Branch& record);
};
