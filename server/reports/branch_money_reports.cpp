// The money of one branch: its cash since a day, what it received by payment method, and the summary of
// its turnover.
#include <cmath>
#include <vector>

#include "customers.h"
#include "office.h"
#include "orders.h"
#include "purchasing.h"
#include "report_support.h"
#include "reports.h"
#include "returns.h"

namespace {

// The refunds of the returns of the period against the branch's orders; with the costs, the cost of the
// goods returned (each returned quantity times the unit cost of its order line).
struct ReturnFigures {
    double refunds = 0;
    double cost = 0;
};

ReturnFigures returnsOf(int32_t branch, const ReportPeriod& period) {
    ReturnFigures figures;
    PeriodQuery query("transDate", period);
    quelmCursor<SO> orders;
    LinesOf<SRItem> returnLines;
    quelmCursor<SItem> orderLines;
    forEachSelected<SR>(query, [&](SR& sr, dbReference<SR>) {
        SO* order = orders.at(sr.so);
        if (order == nullptr || int32_t(order->branch.getOid()) != branch) {
            return;
        }
        figures.refunds += sr.refund;
        for (const SRItem& returned : returnLines.of(sr.items)) {
            if (SItem* sold = orderLines.at(returned.item)) {
                figures.cost += returned.quantity * sold->cost;
            }
        }
    });
    return figures;
}

// The sum of quantity times unit price over the lines of the selected goods-in documents.
double goodsInAmount(dbQuery& query) {
    double amount = 0;
    LinesOf<PItem> lines;
    forEachSelected<PO>(query, [&](PO& document, dbReference<PO>) {
        for (const PItem& line : lines.of(document.pItems)) {
            amount += line.quantity * double(line.price);
        }
    });
    return amount;
}

// The sum of the amounts of the branch's records of the period; `counts` picks the records.
template <class T, class Counts>
double amountOf(int32_t branch, const ReportPeriod& period, Counts counts) {
    double sum = 0;
    PeriodQuery query("transDate", period);
    query.whereOid(" and branch=", branch);
    forEachSelected<T>(query, [&](T& record, dbReference<T>) {
        if (counts(record)) {
            sum += record.amount;
        }
    });
    return sum;
}

constexpr auto everyRecord = [](const auto&) { return true; };

}  // namespace

void branchCashReport(WWWconnection& con) {
    int32_t branchOid = con.readInt4();
    ReportPeriod period;
    period.from = readDateTime(con);
    period.to = dbDateTime::current();
    if (con.readFailed()) {
        return;
    }
    quelmCursor<Branch> branches;
    Branch* branch = branches.at(dbReference<Branch>(oid_t(uint32_t(branchOid))));
    if (branch == nullptr) {
        return;
    }
    double branchCash = branch->cash;

    // The cash that the orders booked into the branch: what they received with cash methods, on the day
    // they were paid. Of the orders whose first payment is cash, the amounts paid and the stored value
    // bought are shown apart; the sales cash is the rest.
    double salesCash = 0;
    double paidCash = 0;
    double storedValueCash = 0;
    PeriodQuery paid("payDate", period);
    paid.whereOid(" and cancel=false and branch=", branchOid);
    quelmCursor<PaymentMethod> methods;
    forEachSelected<SO>(paid, [&](SO& order, dbReference<SO>) {
        bool firstIsCash = isCashMethod(methods, order.payment);
        double cash = (firstIsCash ? order.receive1 : 0.0) + (isCashMethod(methods, order.payment2) ? order.receive2 : 0.0);
        if (firstIsCash) {
            paidCash += order.pay;
            storedValueCash += order.couponBuy;
            cash -= double(order.pay) + order.couponBuy;
        }
        salesCash += cash;
    });

    double refunds = returnsOf(branchOid, period).refunds;
    quelmCursor<ExpenseCategory> categories;
    double expenses = amountOf<Expense>(branchOid, period, [&categories](const Expense& expense) {
        ExpenseCategory* category = categories.at(expense.category);
        return category != nullptr && category->cash;
    });
    double cashEntries = amountOf<Cash>(branchOid, period, everyRecord);

    for (double value : {salesCash, paidCash, storedValueCash, refunds, expenses, cashEntries, branchCash}) {
        con.appendReal8(value);
    }
}

void branchPaymentReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    quelmCursor<PaymentMethod> methods;
    int32_t count = methods.selectByCondition("order by id");
    methods.buildOidSlots();
    std::vector<double> received(count);

    // An amount whose method leads nowhere counts in no row, today's neither.
    std::string today = formatDateWithSlashes(dbDateTime::current());
    double receivedToday = 0;
    PeriodQuery paid("payDate", period);
    paid.whereOid(" and cancel=false and branch=", branch);
    forEachSelected<SO>(paid, [&](SO& order, dbReference<SO>) {
        bool takenToday = formatDateWithSlashes(order.transDate) == today;
        for (auto [method, amount] : {std::pair{order.payment, order.receive1}, std::pair{order.payment2, order.receive2}}) {
            int32_t slot = methods.getOidSlot(method.getOid());
            if (slot >= 0) {
                received[slot] += amount;
                receivedToday += takenToday ? amount : 0.0;
            }
        }
    });

    con.appendInt4(count + 1);
    double total = 0;
    for (PaymentMethod* method = methods.toRow(0); method != nullptr; method = methods.next()) {
        int32_t slot = methods.getOidSlot(methods.currentReference().getOid());
        con.appendString(method->name);
        appendText(con, amountText(received[slot]));
        total += received[slot];
    }
    con.appendString("總數");
    appendText(con, amountText(total));
    con.appendString("今日數");
    appendText(con, amountText(receivedToday));
    con.appendString("非今日數");
    appendText(con, amountText(total - receivedToday));
}

void branchTurnoverReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    double salesAmount = 0;
    double salesCost = 0;
    PeriodQuery orderQuery("transDate", period);
    orderQuery.whereOid(" and cancel=false and branch=", branch);
    LinesOf<SItem> lines;
    forEachSelected<SO>(orderQuery, [&](SO& order, dbReference<SO>) {
        for (const SItem& line : lines.of(order.items)) {
            salesAmount += line.price;
            salesCost += line.cost * line.quantity;
        }
    });

    ReturnFigures returned = returnsOf(branch, period);
    // Summed exactly and rounded once.
    double expenses = amountOf<Expense>(branch, period, everyRecord);
    double advancedExpenses = amountOf<AExpense>(branch, period, everyRecord);

    PeriodQuery goodsInQuery("transDate", period);
    goodsInQuery.whereOid(" and cancel=false and branch=", branch);
    double goodsIn = goodsInAmount(goodsInQuery);

    double adjustments = 0;
    PeriodQuery adjustmentQuery("transDate", period);
    adjustmentQuery.whereOid(" and cancel=false and branch=", branch);
    forEachSelected<Stock>(adjustmentQuery, [&adjustments](Stock& adjustment, dbReference<Stock>) {
        adjustments += adjustment.quantity * adjustment.cost;
    });

    // Goods-in not paid yet: never paid (stamp 0), or to be paid later than now.
    dbDateTime notPaid(time_t(0));
    dbDateTime now = dbDateTime::current();
    dbQueryExpression neverPaid = dbDateTime::equalExpr("payDate", &notPaid);
    dbQueryExpression paidLater = dbDateTime::greaterThanExpr("payDate", &now);
    dbQuery unpaidQuery;
    unpaidQuery.assign("cancel=false and (")
        .appendExpression(neverPaid)
        .append(dbQueryElement::textElement, " or ")
        .appendExpression(paidLater)
        .append(dbQueryElement::textElement, ")  and branch=")
        .addInt4(&branch);
    double unpaid = goodsInAmount(unpaidQuery);

    double stockValue = 0;
    dbCursor<Product> products;
    products.selectAll();
    quelmCursor<BranchInfo> infos;
    for (Product* product = products.get(); product != nullptr; product = products.next()) {
        BranchInfo* info = branchInfoOf(infos, *product, branch);
        if (info != nullptr && info->quantity > 0) {
            stockValue += info->quantity * product->averageCost;
        }
    }

    con.appendReal8(salesAmount);
    con.appendReal8(salesCost);
    con.appendReal8(returned.refunds);
    con.appendReal8(returned.cost);
    con.appendInt4(int32_t(std::lround(expenses)));
    con.appendReal8(advancedExpenses);
    con.appendReal8(goodsIn);
    con.appendReal8(adjustments);
    con.appendReal8(unpaid);
    con.appendReal8(stockValue);
}
