// The money of one branch: its cash since a day, what it received by payment method, and the summary of
// its turnover.
#include <cmath>
#include <vector>

#include "server/core/order_figures.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "server/reports/turnover.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// The figures of the one branch: the others count nowhere.
BranchPosition onlyBranch(int32_t branch) {
    // The oid is captured by value because the returned function outlives this call. The chosen
    // branch gets position 0, the single row of figures asked for, and every other branch gets -1.
    return [branch](const dbReference<Branch>& ref) { return int32_t(ref.getOid()) == branch ? 0 : -1; };
}

// The sum of the amounts of the branch's cash entries of the period.
double cashEntriesOf(int32_t branch, const ReportPeriod& period) {
    double sum = 0;
    PeriodQuery query("transDate", period);
    query.whereOid(" and branch=", branch);
    forEachSelected<Cash>(query, [&sum](Cash& entry, dbReference<Cash>) { sum += entry.amount; });
    return sum;
}

// The counter program waits for a reply: a branch that does not exist gets the refusal.
const char* const noBranchText = "找不到分店.";

}  // namespace

void branchCashReport(WWWconnection& con) {
    int32_t branchOid = con.readInt4();
    ReportPeriod period;
    period.from = readDateTime(con);
    // The request sends only the first day; the period runs up to now.
    period.to = dbDateTime::current();
    if (con.readFailed()) {
        return;
    }
    quelmCursor<Branch> branches;
    Branch* branch = branches.at(dbReference<Branch>(oid_t(uint32_t(branchOid))));
    // Tested before anything is written, so the refusal does not follow half a reply.
    if (branch == nullptr) {
        throw RefusedRequest(noBranchText);
    }
    double branchCash = branch->cash;
    BranchCashMoves moves = branchCashMoves(branchOid, period);
    double cashEntries = cashEntriesOf(branchOid, period);

    // The seven figures go out without labels, so their order here is what tells the reader which
    // is which.
    for (double value : {moves.sales, moves.debtsPaid, moves.storedValue, moves.refunds, moves.expenses, cashEntries,
                         branchCash}) {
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
    // Maps each method's oid to its slot, which the loops below use as the index into received; it
    // has to follow the selection.
    methods.buildOidSlots();
    std::vector<double> received(count);

    // An amount whose method leads nowhere counts in no row, today's neither.
    std::string today = formatDateWithSlashes(dbDateTime::current());
    // Counts money for orders dated today, whatever day it was paid: the query selects by payDate,
    // the comparison uses transDate.
    double receivedToday = 0;
    PeriodQuery paid("payDate", period);
    paid.whereOid(" and cancel=false and branch=", branch);
    forEachSelected<SO>(paid, [&](SO& order, dbReference<SO>) {
        // Comparing the formatted dates leaves the time of day out.
        bool takenToday = formatDateWithSlashes(order.transDate) == today;
        // An order can be paid in two parts. If both name the same method, 100 and 50 add up to
        // 150 in its row.
        for (auto [method, amount] : {std::pair{order.payment, order.receive1}, std::pair{order.payment2, order.receive2}}) {
            int32_t slot = methods.getOidSlot(method.getOid());
            // Both sums are guarded by the same test, so receivedToday never holds an amount that
            // the total lacks and the subtraction at the end stays consistent.
            if (slot >= 0) {
                received[slot] += amount;
                receivedToday += takenToday ? amount : 0.0;
            }
        }
    });

    // Counts the methods and the total row; the two rows about today that follow are not in it.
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
    // With 500 received, 300 of it for today's orders, the last three rows show 500, 300 and 200.
    appendText(con, amountText(total - receivedToday));
}

void branchTurnoverReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    // Asks for one branch only, so the result's first element is the whole answer.
    TurnoverFigures figures = turnoverOf(period, 1, onlyBranch(branch), branch)[0];
    // Asked once and applied to each figure that goes through costFigure; sales, returns and both
    // kinds of expenses are sent as they are.
    const bool costs = seesCosts(con);
    con.appendReal8(figures.sales);
    con.appendReal8(costFigure(costs, figures.salesCost));
    con.appendReal8(figures.returns);
    con.appendReal8(costFigure(costs, figures.returnsCost));
    // Summed exactly and rounded once.
    con.appendInt4(int32_t(std::lround(figures.expenses)));
    con.appendReal8(figures.advancedExpenses);
    con.appendReal8(costFigure(costs, figures.goodsIn));
    con.appendReal8(costFigure(costs, figures.adjustments));
    con.appendReal8(costFigure(costs, figures.unpaidGoodsIn));
    con.appendReal8(costFigure(costs, figures.stockValue));
}
