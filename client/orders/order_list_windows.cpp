#include "client/orders/order_list_windows.h"

#include "client/orders/change_status_form.h"
#include "client/orders/order_list_form.h"
#include "client/orders/touch_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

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
