// The report bodies of the report command. Each reads its parameters from the request (the name has been
// read), computes the report and appends its reply; a request shorter than its parameters gets no reply.
#pragma once

#include <span>

class WWWconnection;

struct NamedReport {
    const char* name;
    void (*serve)(WWWconnection& con);
};

// Serves the report whose name equals the name byte for byte; false when the table has none.
bool serveNamedReport(std::span<const NamedReport> reports, WWWconnection& con, const char* name);

// Sales of a branch: per product ("B_SO"), every order line ("B_SO_Product"), lowered prices
// ("B_SO_UPDATE"), stock not sold ("B_NOSALE") or not moved ("B_NOACTION") since a date.
void branchSalesReport(WWWconnection& con);
void branchSalesLinesReport(WWWconnection& con);
void loweredPricesReport(WWWconnection& con);
void noSaleReport(WWWconnection& con);
void noActionReport(WWWconnection& con);

// Money of a branch: cash since a day ("B_CASH"), receipts by payment method ("B_PAYMENT"), the
// turnover summary ("B_TURNOVER").
void branchCashReport(WWWconnection& con);
void branchPaymentReport(WWWconnection& con);
void branchTurnoverReport(WWWconnection& con);

// Purchasing: short stock at a branch ("B_LACK"), over the chain ("B_LACK_ALL") and against the month's
// sales ("B_LACK_SALE"), products on order ("Purchase"), goods-in per product of a branch ("B_PO"), per
// product and branch ("PO_A") and per product of a supplier ("SUPPLIER").
void lackReport(WWWconnection& con);
void lackAllReport(WWWconnection& con);
void lackSaleReport(WWWconnection& con);
void purchaseReport(WWWconnection& con);
void branchGoodsInReport(WWWconnection& con);
void goodsInByBranchReport(WWWconnection& con);
void supplierGoodsInReport(WWWconnection& con);

// The second report function: order details ("B_SO_DETAIL"), orders not complete ("B_SO_NO_COMPLETE"),
// sent SMS messages ("SmsMsg"), income per day ("B_DAILY"), sales per customer ("SO_CUSTOMER") and
// today's takings ("B_TODAY"). True when it served the name; otherwise it reads and appends nothing.
bool branchReport(WWWconnection& con, const char* name);

void customerSummaryReport(WWWconnection& con);
