#include "server/reports/report_command.h"

#include <cstring>

#include "engine/net/connection.h"
#include "server/core/employee_rights.h"
#include "server/core/request_reading.h"
#include "server/reports/reports.h"

namespace {

// The report command's own reports, in the order they are tried.
const NamedReport ownReports[] = {
    {"B_CASH", branchCashReport},
    {"B_LACK", lackReport},
    {"B_LACK_ALL", lackAllReport},
    {"B_LACK_SALE", lackSaleReport},
    {"B_NOACTION", noActionReport},
    {"B_NOSALE", noSaleReport},
    {"B_PAYMENT", branchPaymentReport},
    {"B_PO", branchGoodsInReport},
    {"B_PRODUCT", productMovementsReport},
    {"B_PRODUCT_PO", productGoodsInReport},
    {"B_PRODUCT_SO", productSalesReport},
    {"B_PRODUCT_STOCK", productAdjustmentsReport},
    {"B_SO", branchSalesReport},
    {"B_SO_Product", branchSalesLinesReport},
    {"B_SO_UPDATE", loweredPricesReport},
    {"B_SHIFT", branchTransfersReport},
    {"B_STOCK", stockAtMomentReport},
    {"B_TURNOVER", branchTurnoverReport},
    {"PO_A", goodsInByBranchReport},
    {"Purchase", purchaseReport},
    {"SO_A", salesAmountsReport},
    {"SO_ANALYSE", dailySalesReport},
    {"SO_CATEGORY", categorySalesReport},
    {"SO_CUSTOMER_PRODUCT", customerProductsReport},
    {"SO_CUSTOMER_AR", customerOwedReport},
    {"SO_CUSTOMER_COUPON", customerStoredValueReport},
    {"SO_CUSTOMER_MARK", customerPointsReport},
    {"SO_COMMISSION", commissionReport},
    {"SO_COMMISSION_EMP", employeeCommissionReport},
    {"SO_PAYMENT", paymentsByBranchReport},
    {"SO_P", salesProfitsReport},
    {"SO_PRODUCT", branchProductOrdersReport},
    {"SO_Q", salesQuantitiesReport},
    {"SO_Q_ALL", salesAndStockReport},
    {"STOCK", stockListReport},
    {"SUPPLIER", supplierGoodsInReport},
    {"TURNOVER", chainTurnoverReport},
};

// The reports of one branch, each with the number of int32 parameters before its branch's oid. An
// employee of one branch asks for the reports of his branch alone ("B_STOCK" of 0, every branch, not at
// all). "SO_PRODUCT" names its branch by name: the report checks it once found.
struct BranchReport {
    const char* name;
    size_t before;
};
const BranchReport branchReports[] = {
    {"B_CASH", 0},
    {"B_DAILY", 0},
    {"B_LACK", 0},
    {"B_NOACTION", 0},
    {"B_NOSALE", 0},
    {"B_PAYMENT", 0},
    {"B_PO", 0},
    {"B_PRODUCT", 1},
    {"B_PRODUCT_PO", 1},
    {"B_PRODUCT_SO", 1},
    {"B_PRODUCT_STOCK", 1},
    {"B_SHIFT", 0},
    {"B_SO", 0},
    {"B_SO_DETAIL", 0},
    {"B_SO_NO_COMPLETE", 0},
    {"B_SO_Product", 0},
    {"B_SO_UPDATE", 0},
    {"B_STOCK", 0},
    {"B_TODAY", 0},
    {"B_TURNOVER", 0},
};

// Refuses (RefusedRequest with "沒有權限.") a branch report of a branch that the employee does not work
// for; the parameters are left to the report to read.
void requireReportBranch(const WWWconnection& con, const char* name) {
    for (const BranchReport& report : branchReports) {
        if (strcmp(report.name, name) != 0) {
            continue;
        }
        int32_t branch = 0;
        const size_t at = con.getRequestPosition() + report.before * sizeof branch;
        if (at + sizeof branch <= con.getRequestLength()) {
            memcpy(&branch, con.getRequestBuffer() + at, sizeof branch);
        }
        if (!worksFor(con, branch)) {
            throw RefusedRequest(noRightText);
        }
        return;
    }
}

}  // namespace

bool serveNamedReport(std::span<const NamedReport> reports, WWWconnection& con, const char* name) {
    for (const NamedReport& report : reports) {
        if (strcmp(report.name, name) == 0) {
            report.serve(con);
            return true;
        }
    }
    return false;
}

bool reportCommand(WWWconnection& con) {
    con.receiveMessage();
    const char* name = con.readString();
    lockForRequest(con);
    requireRight(con, reportCommandCode, name);
    requireReportBranch(con, name);
    if (!serveNamedReport(ownReports, con, name) && !branchReport(con, name)) {
        salesAnalysisReport(con, name);
    }
    return true;
}
