// The second report function: the reports of the branch report form that list orders one by one or day by
// day, today's takings, and the customer summary.
#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "engine/query/stored_cursor.h"
#include "server/core/open_orders.h"
#include "server/core/order_figures.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "server/reports/sales_summary.h"
#include "tables/customers.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"

namespace {

// "B_SO_DETAIL": the orders taken in the period, each with its lines, totals and payments.
void salesDetailReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    PeriodQuery query("transDate", period);
    query.whereOid(" and cancel=false and branch=", branch).inDateOrder();
    quelmCursor<Branch> branches;
    quelmCursor<Customer> customers;
    LinesOf<SItem> linesOf;
    quelmCursor<Product> products;
    quelmCursor<PaymentMethod> methods;
    forEachSelected<SO>(query, [&](SO& order, dbReference<SO>) {
        appendText(con, dateTimeText(order.transDate));
        appendText(con, orderNumberText(branches, order));
        con.appendString(nameOf(customers, order.customer));
        const std::vector<SItem>& lines = linesOf.of(order.items);
        con.appendInt4(int32_t(lines.size()));
        double quantity = 0;
        double amount = 0;
        for (const SItem& line : lines) {
            Product* product = products.at(line.product);
            con.appendString(product != nullptr ? product->id : "");
            appendText(con, std::string(product != nullptr ? product->name : "") + " " + line.productBrand + " " +
                                line.productColor);
            appendText(con, shortAmountText(line.quantity));
            appendText(con, amountText(unitPrice(line)));
            appendText(con, amountText(line.price));
            quantity += line.quantity;
            amount += line.price;
        }
        appendText(con, shortAmountText(quantity));
        appendText(con, amountText(orderSale(order, amount)));
        if (order.receive1 > 0) {
            con.appendString(nameOf(methods, order.payment));
            appendText(con, amountText(order.receive1));
        }
        if (order.receive2 > 0) {
            con.appendString(nameOf(methods, order.payment2));
            appendText(con, amountText(order.receive2));
        }
        if (order.ar > 0) {
            con.appendString("尚欠");
            appendText(con, amountText(order.ar));
        }
        con.appendString("");
    });
    con.appendString("");
}

// "B_SO_NO_COMPLETE": the branch's orders, newest first, of which some lines are at the first status and
// some are past it, with the lines still at the first status. The period is read but not used.
void incompleteOrdersReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod unused;
    if (!readOidAndPeriod(con, branch, unused)) {
        return;
    }
    // The orders not complete are kept apart from the others (server/core/open_orders.h): of the branch's
    // only those are read, and each is tested again on its stored record and lines.
    const dbStoredField<SO, dbReference<Branch> > branchOf(&SO::branch);
    const dbStoredField<SO, dbDateTime> takenOf(&SO::transDate);
    dbStoredCursor<SO> storedOrders;
    std::vector<std::pair<int32_t, oid_t> > listed;  // the date's stamp and the order
    for (oid_t oid : openOrdersOf(branch)) {
        const char* order = storedOrders.at(dbReference<SO>(oid));
        if (order != nullptr && int32_t(branchOf.of(order).getOid()) == branch && isOpenOrder(order)) {
            listed.emplace_back(takenOf.of(order).getStamp(), oid);
        }
    }
    newestFirstAsTheDateIndexWalks(listed);

    quelmCursor<SO> orders;
    quelmCursor<Branch> branches;
    quelmCursor<Customer> customers;
    LinesOf<SItem> linesOf;
    quelmCursor<Product> products;
    std::vector<SItem> waiting;
    for (const auto& [stamp, oid] : listed) {
        const SO& order = *orders.at(dbReference<SO>(oid));
        waiting.clear();
        const std::vector<SItem>& lines = linesOf.of(order.items);
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(waiting),
                     [](const SItem& line) { return line.status == 0; });
        appendText(con, dateTimeText(order.transDate));
        appendText(con, orderNumberText(branches, order));
        con.appendString(nameOf(customers, order.customer));
        con.appendInt4(int32_t(waiting.size()));
        for (const SItem& line : waiting) {
            Product* product = products.at(line.product);
            con.appendString(product != nullptr ? product->id : "");
            con.appendString(product != nullptr ? product->name : "");
            con.appendString(line.productBrand);
            con.appendString(line.productColor);
        }
    }
    con.appendString("");
}

// "SmsMsg": the SMS messages sent in the period, newest first.
void smsLogReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    PeriodQuery query("transDate", period);
    query.newestFirst();
    forEachSelected<SmsMsg>(query, [&con](SmsMsg& message, dbReference<SmsMsg>) {
        appendText(con, formatDateWithSlashes(message.transDate) + " " + formatTimeHHMM(message.transDate));
        con.appendString(message.tel);
        con.appendString(message.msg);
    });
    con.appendString("");
}

// "B_DAILY": per day on which the branch took an order or received a payment, in date order, the laundry
// washed by weight (pounds, lines, amount), the other lines' amount, what the orders took with their urgent
// surcharges, and the money received, cash and not.
void dailyIncomeReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    struct dayFigures {
        dbDateTime day;
        double weight = 0;
        double byWeightLines = 0;
        double byWeightAmount = 0;
        double otherAmount = 0;
        double sales = 0;  // what the orders took (orderSale)
        double cash = 0;
        double nonCash = 0;
    };
    // By the local date, as year, month and day in one number.
    std::map<int32_t, dayFigures> days;
    auto figuresOf = [&days](const dbDateTime& date) -> dayFigures& {
        dayFigures& figures = days[date.year() * 10000 + date.month() * 100 + date.day()];
        if (figures.day.getStamp() == -1) {
            figures.day = date;
        }
        return figures;
    };

    PeriodQuery taken("transDate", period);
    taken.whereOid(" and cancel=false and branch=", branch);
    LinesOf<SItem> lines;
    ByWeightTest kinds;
    forEachSelected<SO>(taken, [&](SO& order, dbReference<SO>) {
        dayFigures& figures = figuresOf(order.transDate);
        const std::vector<SItem>& items = lines.of(order.items);
        figures.sales += orderSale(order, items);
        for (const SItem& line : items) {
            if (kinds.isByWeight(line)) {
                figures.weight += line.quantity;
                figures.byWeightLines += 1;
                figures.byWeightAmount += line.price;
            } else {
                figures.otherAmount += line.price;
            }
        }
    });

    PeriodQuery paid("payDate", period);
    paid.whereOid(" and cancel=false and branch=", branch);
    quelmCursor<PaymentMethod> methods;
    forEachSelected<SO>(paid, [&](SO& order, dbReference<SO>) {
        dayFigures& figures = figuresOf(order.payDate);
        (isCashMethod(methods, order.payment) ? figures.cash : figures.nonCash) += order.receive1;
        (isCashMethod(methods, order.payment2) ? figures.cash : figures.nonCash) += order.receive2;
    });

    for (const auto& [key, figures] : days) {
        appendText(con, formatDate(figures.day));
        for (double value : {figures.weight, figures.byWeightLines, figures.byWeightAmount, figures.otherAmount,
                             figures.sales, figures.cash, figures.nonCash}) {
            appendText(con, shortAmountText(value));
        }
    }
    con.appendString("");
}

// "B_TODAY": today's takings of the branch, the same figures as the web sales summary of today.
void todayReport(WWWconnection& con) {
    int32_t branch = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    dbDateTime from = dbDateTime::currentDate();
    dbDateTime till = from;
    setTimeOfDay(till, "23:59");
    // The summary takes 0 for the whole chain; the report has no such branch and shows zeros.
    SalesSummary today = branch != 0 ? computeSalesSummary(from, till, oid_t(uint32_t(branch))) : SalesSummary();
    const struct {
        const char* label;
        std::string value;
    } pairs[] = {
        {"日期", formatDateWithSlashes(from)},
        {"磅洗總額", amountText(today.laundryAmount)},
        {"磅洗單數", std::to_string(today.laundryLines)},
        {"其他總額", amountText(today.otherAmount)},
        {"其他單數", std::to_string(today.otherLines)},
        {"是日總額", amountText(today.sales)},
        {"是日收取", amountText(today.receivedSameDay)},
        {"新增尚欠", amountText(today.newOwed)},
        {"尚欠已付", amountText(today.owedPaid)},
        {"累計尚欠", amountText(today.totalOwed)},
        {"是日總收", amountText(today.dayReceived())},
        {"現金付款", amountText(today.cash)},
        {"非現金付款", amountText(today.nonCash)},
    };
    for (const auto& pair : pairs) {
        con.appendString(pair.label);
        appendText(con, pair.value);
    }
    con.appendString("");
}

const NamedReport branchReports[] = {
    {"B_SO_DETAIL", salesDetailReport},
    {"B_SO_NO_COMPLETE", incompleteOrdersReport},
    {"SmsMsg", smsLogReport},
    {"B_DAILY", dailyIncomeReport},
    {"SO_CUSTOMER", customerSummaryReport},
    {"B_TODAY", todayReport},
};

}  // namespace

bool branchReport(WWWconnection& con, const char* name) { return serveNamedReport(branchReports, con, name); }
