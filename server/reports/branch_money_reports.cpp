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
    dbCursor<SR> returns;
    returns.select(query);
    quelmCursor<SO> orders;
    quelmCursor<SRItem> returnLines;
    quelmCursor<SItem> orderLines;
    for (SR* sr = returns.get(); sr != nullptr; sr = returns.next()) {
        SO* order = orders.at(sr->so);
        if (order == nullptr || int32_t(order->branch.getOid()) != branch) {
            continue;
        }
        figures.refunds += sr->refund;
        for (uint32_t i = 0; i < sr->items.length(); i++) {
            SRItem* returned = returnLines.at(*sr->items.at(i));
            SItem* sold = returned != nullptr ? orderLines.at(returned->item) : nullptr;
            if (sold != nullptr) {
                figures.cost += returned->quantity * sold->cost;
            }
        }
    }
    return figures;
}

// The sum of quantity times unit price over the lines of the selected goods-in documents.
double goodsInAmount(dbQuery& query) {
    double amount = 0;
    dbCursor<PO> documents;
    documents.select(query);
    quelmCursor<PItem> lines;
    for (PO* document = documents.get(); document != nullptr; document = documents.next()) {
        for (uint32_t i = 0; i < document->pItems.length(); i++) {
            if (PItem* line = lines.at(*document->pItems.at(i))) {
                amount += line->quantity * double(line->price);
            }
        }
    }
    return amount;
}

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
    dbCursor<SO> orders;
    orders.select(paid);
    quelmCursor<PaymentMethod> methods;
    for (SO* order = orders.get(); order != nullptr; order = orders.next()) {
        bool firstIsCash = isCashMethod(methods, order->payment);
        double cash = (firstIsCash ? order->receive1 : 0.0) + (isCashMethod(methods, order->payment2) ? order->receive2 : 0.0);
        if (firstIsCash) {
            paidCash += order->pay;
            storedValueCash += order->couponBuy;
            cash -= double(order->pay) + order->couponBuy;
        }
        salesCash += cash;
    }

    double refunds = returnsOf(branchOid, period).refunds;

    double expenses = 0;
    PeriodQuery expenseQuery("transDate", period);
    expenseQuery.whereOid(" and branch=", branchOid);
    dbCursor<Expense> expenseCursor;
    expenseCursor.select(expenseQuery);
    quelmCursor<ExpenseCategory> categories;
    for (Expense* expense = expenseCursor.get(); expense != nullptr; expense = expenseCursor.next()) {
        ExpenseCategory* category = categories.at(expense->category);
        if (category != nullptr && category->cash) {
            expenses += expense->amount;
        }
    }

    double cashEntries = 0;
    PeriodQuery cashQuery("transDate", period);
    cashQuery.whereOid(" and branch=", branchOid);
    dbCursor<Cash> entries;
    entries.select(cashQuery);
    for (Cash* entry = entries.get(); entry != nullptr; entry = entries.next()) {
        cashEntries += entry->amount;
    }

    for (double value : {salesCash, paidCash, storedValueCash, refunds, expenses, cashEntries, branchCash}) {
        con.appendReal8(value);
    }
}

void branchPaymentReport(WWWconnection& con) {
    int32_t branch = con.readInt4();
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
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
    dbCursor<SO> orders;
    orders.select(paid);
    for (SO* order = orders.get(); order != nullptr; order = orders.next()) {
        bool takenToday = formatDateWithSlashes(order->transDate) == today;
        int32_t first = methods.getOidSlot(order->payment.getOid());
        if (first >= 0) {
            received[first] += order->receive1;
            receivedToday += takenToday ? order->receive1 : 0.0;
        }
        int32_t second = methods.getOidSlot(order->payment2.getOid());
        if (second >= 0) {
            received[second] += order->receive2;
            receivedToday += takenToday ? order->receive2 : 0.0;
        }
    }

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
    int32_t branch = con.readInt4();
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    double salesAmount = 0;
    double salesCost = 0;
    PeriodQuery orderQuery("transDate", period);
    orderQuery.whereOid(" and cancel=false and branch=", branch);
    dbCursor<SO> orders;
    orders.select(orderQuery);
    quelmCursor<SItem> lines;
    for (SO* order = orders.get(); order != nullptr; order = orders.next()) {
        for (uint32_t i = 0; i < order->items.length(); i++) {
            if (SItem* line = lines.at(*order->items.at(i))) {
                salesAmount += line->price;
                salesCost += line->cost * line->quantity;
            }
        }
    }

    ReturnFigures returned = returnsOf(branch, period);

    // Summed exactly and rounded once.
    double expenseSum = 0;
    PeriodQuery expenseQuery("transDate", period);
    expenseQuery.whereOid(" and branch=", branch);
    dbCursor<Expense> expenses;
    expenses.select(expenseQuery);
    for (Expense* expense = expenses.get(); expense != nullptr; expense = expenses.next()) {
        expenseSum += expense->amount;
    }

    double advancedExpenses = 0;
    PeriodQuery advancedQuery("transDate", period);
    advancedQuery.whereOid(" and branch=", branch);
    dbCursor<AExpense> advanced;
    advanced.select(advancedQuery);
    for (AExpense* expense = advanced.get(); expense != nullptr; expense = advanced.next()) {
        advancedExpenses += expense->amount;
    }

    PeriodQuery goodsInQuery("transDate", period);
    goodsInQuery.whereOid(" and cancel=false and branch=", branch);
    double goodsIn = goodsInAmount(goodsInQuery);

    double adjustments = 0;
    PeriodQuery adjustmentQuery("transDate", period);
    adjustmentQuery.whereOid(" and cancel=false and branch=", branch);
    dbCursor<Stock> stockCursor;
    stockCursor.select(adjustmentQuery);
    for (Stock* adjustment = stockCursor.get(); adjustment != nullptr; adjustment = stockCursor.next()) {
        adjustments += adjustment->quantity * adjustment->cost;
    }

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
    con.appendInt4(int32_t(std::lround(expenseSum)));
    con.appendReal8(advancedExpenses);
    con.appendReal8(goodsIn);
    con.appendReal8(adjustments);
    con.appendReal8(unpaid);
    con.appendReal8(stockValue);
}
