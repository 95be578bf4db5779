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

// Product history at a branch: every movement with the closing stock ("B_PRODUCT"), the sales
// ("B_PRODUCT_SO"), the goods-in ("B_PRODUCT_PO") and the stock adjustments ("B_PRODUCT_STOCK").
void productMovementsReport(WWWconnection& con);
void productSalesReport(WWWconnection& con);
void productGoodsInReport(WWWconnection& con);
void productAdjustmentsReport(WWWconnection& con);

// The head office's comparisons of the branches: per product the sales amounts ("SO_A"), profits ("SO_P")
// and quantities with the stock position ("SO_Q"), the quantities with the stock at each branch
// ("SO_Q_ALL"), the money received per payment method ("SO_PAYMENT"), and one product's orders at one
// branch ("SO_PRODUCT").
void salesAmountsReport(WWWconnection& con);
void salesProfitsReport(WWWconnection& con);
void salesQuantitiesReport(WWWconnection& con);
void salesAndStockReport(WWWconnection& con);
void paymentsByBranchReport(WWWconnection& con);
void branchProductOrdersReport(WWWconnection& con);

// Commissions: per employee ("SO_COMMISSION") and one employee's orders and returns
// ("SO_COMMISSION_EMP").
void commissionReport(WWWconnection& con);
void employeeCommissionReport(WWWconnection& con);

// One customer: purchases per product ("SO_CUSTOMER_PRODUCT") and the statements of what is owed
// ("SO_CUSTOMER_AR"), of stored value ("SO_CUSTOMER_COUPON") and of points ("SO_CUSTOMER_MARK").
void customerProductsReport(WWWconnection& con);
void customerOwedReport(WWWconnection& con);
void customerStoredValueReport(WWWconnection& con);
void customerPointsReport(WWWconnection& con);

// Money and goods: the turnover of every branch ("TURNOVER"), the compressed stock list ("STOCK"), the
// sales per category ("SO_CATEGORY"), a branch's stock at a moment ("B_STOCK") and its transfers per
// product ("B_SHIFT").
void chainTurnoverReport(WWWconnection& con);
void stockListReport(WWWconnection& con);
void categorySalesReport(WWWconnection& con);
void stockAtMomentReport(WWWconnection& con);
void branchTransfersReport(WWWconnection& con);

// The month's sales per day and branch ("SO_ANALYSE").
void dailySalesReport(WWWconnection& con);

// The second report function: order details ("B_SO_DETAIL"), orders not complete ("B_SO_NO_COMPLETE"),
// sent SMS messages ("SmsMsg"), income per day ("B_DAILY"), sales per customer ("SO_CUSTOMER") and
// today's takings ("B_TODAY"). True when it served the name; otherwise it reads and appends nothing.
bool branchReport(WWWconnection& con, const char* name);

void customerSummaryReport(WWWconnection& con);

// The sales analysis: the date of the first order ("SO_START") and the sales grouped for a bar chart
// ("SO_ANALYSE_BAR"). True when it served the name; otherwise it reads and appends nothing.
bool salesAnalysisReport(WWWconnection& con, const char* name);
