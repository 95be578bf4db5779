/*
 * Fills the shell's table of window openers with lambdas that build the document lists, the
 * message list and the system options dialog. The modal lists live on their lambda's stack, get
 * their rights and branch choices first and are then given the connection and shown by showList.
 * The message list is only built and handed back. The rights are read from loginEmployee at each
 * opening, so the login has to come before that, not before the installation.
 */
#include "client/documents/document_windows.h"

#include "client/documents/a_expense_list_form.h"
#include "client/documents/cash_list_form.h"
#include "client/documents/emp_msg_list_form.h"
#include "client/documents/expense_list_form.h"
#include "client/documents/supplier_list_form.h"
#include "client/documents/system_option_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

// The static is built at the first call, so an installer can use it however early it runs.
TDocumentWindows& documentWindows()
{
    static TDocumentWindows windows;
    return windows;
}

namespace {

// Insert, update and delete by one right of the three masks.
void giveRights(TDocumentListForm& list, int right)
{
    // One bit number serves all three masks here: 1 for the expenses, 2 for the cash, as in the
    // tables of the employee form.
    list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, right));
    list.updateAction.setEnabled(hasRight(loginEmployee.updatePermission, right));
    list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, right));
}

template <class List>
void showList(List& list, WWWconnection& connection)
{
    list.connection = &connection;
    list.showModal();
}

}  // namespace

void installDocumentWindows()
{
    TShellWindows& windows = shellWindows();
    windows.cashList = [](TForm& owner, WWWconnection& connection) {
        TCashListForm list(&owner);
        giveRights(list, 2);
        prepareBranchList(list.branch);
        showList(list, connection);
    };
    windows.expenseList = [](TForm& owner, WWWconnection& connection) {
        TExpenseListForm list(&owner);
        giveRights(list, 1);
        prepareBranchList(list.branch);
        showList(list, connection);
    };
    windows.aExpenseList = [](TForm& owner, WWWconnection& connection) {
        TAExpenseListForm list(&owner);
        prepareBranchList(list.branch, false);
        showList(list, connection);
    };
    windows.supplierList = [](TForm& owner, WWWconnection& connection) {
        // giveRights does not fit the supplier list, whose bits differ from mask to mask:
        // inserting asks bit 6, deleting bit 7.
        TSupplierListForm list(&owner);
        // The list itself leaves adding and changing off without the purchasing part's edit form.
        list.insertAction.setEnabled(list.insertAction.enabled() && hasRight(loginEmployee.insertPermission, 6));
        list.updateAction.setEnabled(list.updateAction.enabled() && hasRight(loginEmployee.updatePermission, 4));
        list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 7));
        showList(list, connection);
    };
    // Returned without being shown; the caller owns the form and must drop it before the
    // connection goes.
    windows.empMsgList.create = [](TForm& owner, WWWconnection& connection) -> std::unique_ptr<TForm> {
        auto list = std::make_unique<TEmpMsgListForm>(&owner);
        list->connection = &connection;
        list->deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 5));
        return list;
    };
    // The cast holds only for a form that came from create above.
    windows.empMsgList.loadList = [](TForm& list) { static_cast<TEmpMsgListForm&>(list).loadList(); };
    windows.systemOptions = [](TForm& owner, WWWconnection&, SystemOption& options) {
        TSystemOptionForm dialog(&owner);
        dialog.recordToForm(options);
        // The options are written only after OK; false tells the caller that they are unchanged.
        if (dialog.showModal() != mrOk)
            return false;
        dialog.formToRecord(options);
        return true;
    };
}
