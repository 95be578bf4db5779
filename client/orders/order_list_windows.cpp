#include "order_list_windows.h"

#include "change_status_form.h"
#include "main_form.h"
#include "order_list_form.h"
#include "session.h"
#include "shell_windows.h"
#include "touch_form.h"

void installOrderListWindows()
{
    TShellWindows& windows = shellWindows();
    windows.orderList = [](TForm& owner, WWWconnection& connection) {
        TSOListForm list(&owner);
        list.connection = &connection;
        // Cancelling orders is right 4 of the delete mask.
        list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 4));
        prepareBranchList(list.branch);
        list.showModal();
    };
    windows.changeStatus = [](TForm& owner, WWWconnection& connection) {
        TChangeStatusForm change(&owner);
        change.connection = &connection;
        change.showModal();
    };
    windows.touch = [](TForm& owner, WWWconnection& connection) {
        TTouchForm board(&owner);
        board.connection = &connection;
        board.showModal();
    };
}
