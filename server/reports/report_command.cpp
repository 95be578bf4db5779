#include "report_command.h"

#include <cstring>

#include "connection.h"
#include "reports.h"
#include "server_database.h"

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
    {"B_SO", branchSalesReport},
    {"B_SO_Product", branchSalesLinesReport},
    {"B_SO_UPDATE", loweredPricesReport},
    {"B_TURNOVER", branchTurnoverReport},
    {"PO_A", goodsInByBranchReport},
    {"Purchase", purchaseReport},
    {"SUPPLIER", supplierGoodsInReport},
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
    if (!serveNamedReport(ownReports, con, name)) {
        branchReport(con, name);
    }
    return true;
}
