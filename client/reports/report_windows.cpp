/*
 * Supplies the openers through which the main window, the order list and report forms start report
 * windows. installReportWindows has to run before those openers are used.
 */
#include "client/reports/report_windows.h"

#include "client/orders/order_services.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/customer_statement.h"
#include "client/reports/sale_import_form.h"
#include "client/reports/sale_report_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

TReportWindows& reportWindows()
{
    // Built on the first call and shared by later ones, so an opener installed through one
    // reference is seen through the others.
    static TReportWindows windows;
    return windows;
}

void installReportWindows()
{
    shellWindows().branchReport = [](TForm& owner, WWWconnection& connection) {
        TBranchReportForm form(&owner);
        // "營業簡報" with function right 10.
        form.profitLose.setVisible(hasRight(loginEmployee.permission, 10));
        form.connection = &connection;
        prepareBranchList(form.branch);
        form.showModal();
    };
    shellWindows().customerStatement = showCustomerStatement;
    reportWindows().saleChart = showSaleChart;
    orderServices().saleImport = showSaleImport;
}
