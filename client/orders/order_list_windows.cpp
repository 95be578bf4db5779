/*
 * Gives the main window its openers for the order list, the order picker, the status change and
 * the touch board. Each builds its form as a local of the call, hands it the caller's connection
 * and runs it modally, so nothing of the form outlives the call. The picker alone returns a
 * result: the oid of the chosen order, or 0 when none was chosen. It can also answer without
 * showing its window.
 */
#include "client/orders/order_list_windows.h"

#include "client/orders/change_status_form.h"
#include "client/orders/order_list_form.h"
#include "client/orders/touch_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "helpers/number_text.h"
#include "tables/datetime.h"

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
    windows.pickOrder = [](TForm& owner, WWWconnection& connection, const std::string& number) -> int32_t {
        TSOListForm list(&owner);
        list.connection = &connection;
        list.actionPanel.setVisible(false);
        list.choosing = true;
        // Picked, the orders of the employee's branch (fixed), else of every branch; by number, the orders
        // of every branch with that number.
        if (number.empty())
            prepareBranchList(list.branch);
        // The orders of the last year: to be picked, from today's start; by number, from now.
        const int32_t year = 365 * 86400;
        // Both starts lie 365 days of seconds back; the plain picker counts from midnight, so the
        // whole first day is included.
        dbDateTime from = number.empty() ? dbDateTime::currentDate() : dbDateTime::current();
        list.fromDate.setDateTime(toTDateTime(dbDateTime(time_t(from.getStamp() - year))));
        bool chosen = false;
        if (!number.empty()) {
            list.id.setText(number);
            list.load();
            // Two rows are the title and one order: a number with a single match is selected here
            // and the window is skipped. No match or several leave the choice to the user.
            if (list.grid.rowCount() == 2) {
                list.grid.clearRowSelect();
                list.grid.setRow(1);
                list.grid.setRowSelected(1, true);
                chosen = true;
            }
        }
        if (!chosen && list.showModal() != mrOk)
            return 0;
        // A selected row goes before the grid's current row; row 0 holds the titles and is refused
        // below.
        int row = list.grid.selectedRowCount() > 0 ? list.grid.selectedRow(0) : list.grid.row();
        if (row < 1 || row >= list.grid.rowCount())
            return 0;
        // A cell without a number counts as nothing chosen.
        try {
            return textToInt(list.grid.cell(0, row));
        } catch (const EConvertError&) {
            return 0;
        }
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
