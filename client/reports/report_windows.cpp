#include "client/reports/report_windows.h"

#include "client/orders/order_services.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/customer_statement.h"
#include "client/reports/product_report_form.h"
#include "client/reports/report_form.h"
#include "client/reports/sale_import_form.h"
#include "client/reports/sale_report_form.h"
#include "client/reports/supplier_report_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

namespace {

// "報表" of the settings menu.
void openReport(TForm& owner, WWWconnection& connection)
{
    TReportForm form(&owner);
    form.connection = &connection;
    form.showModal();
}

// "供應商採購" of the supplier form opens the report on its supplier, the goods received shown at once;
// "供應商報表" of the branch report on none.
void openSupplierReport(TForm& owner, WWWconnection& connection, int32_t supplierOid, const std::string& name)
{
    TSupplierReportForm form(&owner);
    form.connection = &connection;
    if (supplierOid != 0) {
        form.supplierOid = supplierOid;
        form.name.setText(name);
        form.queryButtonClick();
    }
    form.showModal();
}

// "貨品報表" of the product dialog opens the history of its product at the employee's branch, shown at once
// and the product fixed; "貨品進銷" of the branch report opens it for a product still to be chosen at the
// branch chosen there, the branch list as it is there.
void openProductReport(TForm& owner, WWWconnection& connection, int32_t productOid, const std::string& name)
{
    TProductReportForm form(&owner);
    form.connection = &connection;
    auto* branchReport = dynamic_cast<TBranchReportForm*>(&owner);
    if (productOid == 0 && branchReport != nullptr) {
        for (int i = 0; i < branchReport->branch.itemCount(); ++i)
            form.branch.addItem(branchReport->branch.item(i));
        form.branch.setItemIndex(branchReport->branch.itemIndex());
        form.branch.setEnabled(branchReport->branch.enabled());
    } else {
        prepareBranchList(form.branch);
    }
    if (productOid != 0) {
        form.searchButton.setVisible(false);
        form.productOid = productOid;
        form.name.setText(name);
        form.queryButtonClick();
    }
    form.showModal();
}

}  // namespace

TReportWindows& reportWindows()
{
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
    shellWindows().report = openReport;
    shellWindows().supplierReport = openSupplierReport;
    shellWindows().productReport = openProductReport;
    reportWindows().saleChart = showSaleChart;
    orderServices().saleImport = showSaleImport;
}
