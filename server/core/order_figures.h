// How the figures of money are made of orders, returns and expenses, in one place for every list and
// report: what an order takes, and what moved a branch's cash over a period.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "server/core/report_support.h"
#include "tables/office.h"
#include "tables/orders.h"

// The amounts of an order's lines.
double linesAmount(const std::vector<SItem>& lines);

// What an order takes for its work: the amounts of its lines and its urgent surcharge. Every figure that
// totals orders (an order's total, the sales of a day, of a branch or of a customer) is made of this;
// figures of products and categories, and the analyses of lines, take the lines alone.
inline double orderSale(const SO& order, double linesAmount) { return linesAmount + order.urgentAmount; }
inline double orderSale(const SO& order, const std::vector<SItem>& lines) {
    return orderSale(order, linesAmount(lines));
}

// The money an order put into its branch's cash: each of its two payments made with a cash method.
double cashTakenBy(quelmCursor<PaymentMethod>& methods, const SO& order);

// What moved a branch's cash over a period besides its cash entries. The orders count on the day they
// were taken, with what they took in cash by then; of an order whose first payment is cash, the old debt
// paid and the stored value bought are kept apart from its sales.
struct BranchCashMoves {
    double sales = 0;        // cash taken by the orders not cancelled, less the two below
    double debtsPaid = 0;    // `pay`
    double storedValue = 0;  // `couponBuy`
    double refunds = 0;      // paid out for the returns of the period against the branch's orders
    double expenses = 0;     // the expenses of categories paid from the cash

    // The cash the branch took in over the period, less what it paid out for returns and expenses.
    double income() const { return sales + debtsPaid + storedValue - refunds - expenses; }
};
BranchCashMoves branchCashMoves(int32_t branch, const ReportPeriod& period);
