// The employee list "員工資料列表": the logins of the counter program, all of them or those of one
// branch, with their code, branch and name. It keeps the employees through the employee dialog; as a
// chooser (the branch filter hidden with the action panel) it lists every employee.
#pragma once

#include "client/shell/record_list_form.h"
#include "platform/ui/toolkit.h"

class TEmployeeForm;
struct Employee;

class TEmployeeListForm : public TRecordListForm {
  public:
    explicit TEmployeeListForm(TForm* owner);

    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton closeButton;
    TLabel branchLabel;
    TComboBox branch;  // "所有", then the main window's branches
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction closeAction;
    TAction helpAction;

    // The branch filter again at "所有", and the list for it.
    void FormShow();
    void branchChange();
    // The employees of the branch chosen, or all.
    void loadList() override;
    void helpActionExecute();
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

  protected:
    // Adds an employee; "編號已存在." and the dialog again while the server refuses it.
    void insertRecord() override;
    // Changes the employee of the row and shows what was typed in its row. A change of the logged-in
    // employee's own rights applies at once.
    void updateRecord(int row) override;
    std::string deleteQuestion(int row) override;
    std::string deleteRefusal(int row) override;

  private:
    // The items of the branch filter in the dialog's branch list, the branch of the oid chosen ("所有"
    // for 0, or for a branch no longer listed).
    void fillDialogBranches(TEmployeeForm& dialog, int32_t chosenOid);
    // The dialog's record with the branch of its list, packed after the request head.
    void appendRecord(TEmployeeForm& dialog, Employee& record);
};
