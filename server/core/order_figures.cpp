/*
 * Adds up money from stored orders, returns and expenses. The branch figures come from three
 * passes over one period, each selecting records by their own transDate and adding into one
 * BranchCashMoves, while cursors on payment methods, orders and categories look up what each
 * record refers to.
 */
#include "server/core/order_figures.h"

#include "tables/returns.h"

double linesAmount(const std::vector<SItem>& lines) {
    double amount = 0;
    for (const SItem& line : lines) {
        amount += line.price;
    }
    return amount;
}

double cashTakenBy(quelmCursor<PaymentMethod>& methods, const SO& order) {
    return (isCashMethod(methods, order.payment) ? double(order.receive1) : 0.0) +
           (isCashMethod(methods, order.payment2) ? double(order.receive2) : 0.0);
}

BranchCashMoves branchCashMoves(int32_t branch, const ReportPeriod& period) {
    BranchCashMoves moves;
    PeriodQuery taken("transDate", period);
    taken.whereOid(" and cancel=false and branch=", branch);
    quelmCursor<PaymentMethod> methods;
    forEachSelected<SO>(taken, [&](SO& order, dbReference<SO>) {
        double cash = cashTakenBy(methods, order);
        // The split leaves the sum unchanged: with receive1 100 in cash, pay 30 and couponBuy 20,
        // sales gets 50 and the three still add up to 100. When only the second payment is cash,
        // nothing is split off.
        if (isCashMethod(methods, order.payment)) {
            moves.debtsPaid += order.pay;
            moves.storedValue += order.couponBuy;
            cash -= double(order.pay) + order.couponBuy;
        }
        moves.sales += cash;
    });

    // The refund of a return leaves the cash of its order's branch.
    PeriodQuery returned("transDate", period);
    quelmCursor<SO> orders;
    forEachSelected<SR>(returned, [&](SR& sr, dbReference<SR>) {
        // The branch is read from the order, so a return whose order is not found is left out.
        SO* order = orders.at(sr.so);
        if (order != nullptr && int32_t(order->branch.getOid()) == branch) {
            moves.refunds += sr.refund;
        }
    });

    PeriodQuery spent("transDate", period);
    spent.whereOid(" and branch=", branch);
    quelmCursor<ExpenseCategory> categories;
    forEachSelected<Expense>(spent, [&](Expense& expense, dbReference<Expense>) {
        ExpenseCategory* category = categories.at(expense.category);
        if (category != nullptr && category->cash) {
            moves.expenses += expense.amount;
        }
    });
    return moves;
}
