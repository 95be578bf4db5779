#include "server/reports/report_command.h"

#include <cstring>

#include "engine/net/connection.h"
#include "server/core/employee_rights.h"
#include "server/core/server_database.h"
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
    serverDatabase().lock();
    requireRight(con, reportCommandCode, name);
    if (!serveNamedReport(ownReports, con, name) && !branchReport(con, name)) {
        salesAnalysisReport(con, name);
    }
    return true;
}
