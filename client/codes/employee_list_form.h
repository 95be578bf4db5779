// The employee list "員工資料列表": the logins of the counter program, all of them or those of one
// branch, with their code, branch and name. With its action panel shown it keeps the employees through the
// employee dialog and sends the requests itself; hidden (and the branch filter with it), it is a picker of
// every employee, closed with OK by a double-click on a row.
#pragma once

#include "platform/ui/toolkit.h"

class WWWconnection;
class TEmployeeForm;
struct Employee;

class TEmployeeListForm : public TForm {
  public:
    explicit TEmployeeListForm(TForm* owner);

    WWWconnection* connection = nullptr;

    TPanel actionPanel;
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
    void loadList();
    // Adds an employee; "編號已存在." and the dialog again while the server refuses it.
    void insertActionExecute();
    // Changes the employee of the selected row and shows what was typed in its row. A change of the
    // logged-in employee's own rights applies at once.
    void updateActionExecute();
    // Deletes the employee of the selected row after a question.
    void deleteActionExecute();
    void closeActionExecute();
    void helpActionExecute();
    // Changes the employee in managing mode; picks the row in pick mode.
    void gridDblClick();
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

  private:
    // The selected data row; 0 after "沒有選擇資料." when there is none.
    int selectedRow();
    // The items of the branch filter in the dialog's branch list, the branch of the oid chosen ("所有"
    // for 0, or for a branch no longer listed).
    void fillDialogBranches(TEmployeeForm& dialog, int32_t chosenOid);
    // The dialog's record with the branch of its list, packed after the request head.
    void appendRecord(TEmployeeForm& dialog, Employee& record);
};
