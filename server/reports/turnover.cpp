/*
 * Gathers the turnover figures of branches into one vector, indexed by the position that the
 * caller's positionOf gives. Each kind of document is read in its own pass and adds to its own
 * figure; a record whose position is negative is dropped. Most passes follow the period, but
 * unpaid goods-in and stock value describe the present whatever the period is. Returns have a
 * function of their own, because their branch has to be found through the order.
 */
#include "server/reports/turnover.h"

#include "server/core/goods_in_payments.h"
#include "server/core/order_figures.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// The sum of quantity times unit price over the lines of a goods-in document.
double goodsInAmount(LinesOf<PItem>& lines, const PO& document) {
    double amount = 0;
    for (const PItem& line : lines.of(document.pItems)) {
        amount += line.quantity * double(line.price);
    }
    return amount;
}

// Keeps the query to the records of the branch, when one is given.
PeriodQuery& ofBranch(PeriodQuery& query, int32_t branch) {
    // Appends to the caller's own query and hands it back, so the call can stand directly in the
    // argument of forEachSelected.
    return branch != 0 ? query.whereOid(" and branch=", branch) : query;
}

// Adds the amount of each record of the period to its branch's figure.
template <class T>
void addAmounts(const ReportPeriod& period, int32_t branch, const BranchPosition& positionOf,
                std::vector<TurnoverFigures>& figures, double TurnoverFigures::*figure) {
    // The member pointer names the figure to add to, so one template serves both kinds of expense.
    // No cancel condition is set for these records.
    PeriodQuery query("transDate", period);
    forEachSelected<T>(ofBranch(query, branch), [&](T& record, dbReference<T>) {
        int32_t position = positionOf(record.branch);
        if (position >= 0) {
            figures[size_t(position)].*figure += record.amount;
        }
    });
}

}  // namespace

// The branch is that of the order, not one taken from the return, so the query cannot be narrowed
// to a branch; positionOf alone keeps other branches out.
void addReturnsOfPeriod(const ReportPeriod& period, const BranchPosition& positionOf,
                        std::vector<TurnoverFigures>& figures) {
    PeriodQuery query("transDate", period);
    quelmCursor<SO> orders;
    LinesOf<SRItem> returnLines;
    quelmCursor<SItem> orderLines;
    forEachSelected<SR>(query, [&](SR& sr, dbReference<SR>) {
        SO* order = orders.at(sr.so);
        int32_t position = order != nullptr ? positionOf(order->branch) : -1;
        if (position < 0) {
            // Leaves the lambda for this return only; the pass goes on with the next one.
            return;
        }
        TurnoverFigures& branch = figures[size_t(position)];
        branch.returns += sr.refund;
        for (const SRItem& returned : returnLines.of(sr.items)) {
            // If the order line is not found, the refund above still counts but no cost is taken
            // back for it.
            if (SItem* sold = orderLines.at(returned.item)) {
                branch.returnsCost += returned.quantity * sold->cost;
            }
        }
    });
}

// The caller must keep onlyBranch and positionOf in step: the first narrows the queries, the
// second still decides where, and whether, a record counts.
std::vector<TurnoverFigures> turnoverOf(const ReportPeriod& period, size_t branches, const BranchPosition& positionOf,
                                        int32_t onlyBranch) {
    std::vector<TurnoverFigures> figures(branches);

    PeriodQuery orderQuery("transDate", period);
    orderQuery.where(" and cancel=false");
    LinesOf<SItem> lines;
    forEachSelected<SO>(ofBranch(orderQuery, onlyBranch), [&](SO& order, dbReference<SO>) {
        int32_t position = positionOf(order.branch);
        if (position < 0) {
            return;
        }
        // The lines are fetched once for each order and serve both its sale and its cost.
        const std::vector<SItem>& items = lines.of(order.items);
        figures[size_t(position)].sales += orderSale(order, items);
        for (const SItem& line : items) {
            figures[size_t(position)].salesCost += soldCost(line);
        }
    });

    addReturnsOfPeriod(period, positionOf, figures);
    addAmounts<Expense>(period, onlyBranch, positionOf, figures, &TurnoverFigures::expenses);
    addAmounts<AExpense>(period, onlyBranch, positionOf, figures, &TurnoverFigures::advancedExpenses);

    LinesOf<PItem> goodsLines;
    PeriodQuery goodsInQuery("transDate", period);
    goodsInQuery.where(" and cancel=false");
    forEachSelected<PO>(ofBranch(goodsInQuery, onlyBranch), [&](PO& document, dbReference<PO>) {
        int32_t position = positionOf(document.branch);
        if (position >= 0) {
            figures[size_t(position)].goodsIn += goodsInAmount(goodsLines, document);
        }
    });

    PeriodQuery adjustmentQuery("transDate", period);
    adjustmentQuery.where(" and cancel=false");
    forEachSelected<Stock>(ofBranch(adjustmentQuery, onlyBranch), [&](Stock& adjustment, dbReference<Stock>) {
        int32_t position = positionOf(adjustment.branch);
        if (position >= 0) {
            // The quantity is signed, so a shortage lowers the figure: -2 at cost 15 adds -30.
            figures[size_t(position)].adjustments += adjustment.quantity * adjustment.cost;
        }
    });

    // Goods-in not paid yet: never paid (stamp 0), or to be paid later than now; the notes come from the
    // server's table of the notes by payment date (goods_in_payments.h), in the order they were stored.
    quelmCursor<PO> notes;
    for (const dbReference<PO>& note : goodsInUnpaidAt(dbDateTime::current())) {
        const PO& document = *notes.at(note);
        // The list of unpaid notes is asked for by time alone, so the branch is tested here, where
        // the other passes leave it to the query.
        const bool ofBranch = onlyBranch == 0 || int32_t(document.branch.getOid()) == onlyBranch;
        int32_t position = ofBranch ? positionOf(document.branch) : -1;
        if (position >= 0) {
            figures[size_t(position)].unpaidGoodsIn += goodsInAmount(goodsLines, document);
        }
    }

    // The first record of a product for a branch holds its stock there.
    std::vector<oid_t> valuedFor(branches, 0);
    dbCursor<Product> products;
    products.selectAll();
    quelmCursor<BranchInfo> infos;
    for (Product* product = products.get(); product != nullptr; product = products.next()) {
        oid_t productOid = products.currentReference().getOid();
        for (uint32_t i = 0; i < product->branchInfos.length(); i++) {
            BranchInfo* info = infos.at(*product->branchInfos.at(i));
            int32_t position = info != nullptr ? positionOf(info->branch) : -1;
            // Each position remembers the last product counted there, which is enough because the
            // products are walked one at a time. If product 40 has two records for a branch, the
            // first stores 40 and the second finds it and is skipped.
            if (position < 0 || valuedFor[size_t(position)] == productOid) {
                continue;
            }
            // Set before the quantity is tested, so a first record with a stock of 0 or less still
            // shuts out later ones for the same branch.
            valuedFor[size_t(position)] = productOid;
            if (info->quantity > 0) {
                figures[size_t(position)].stockValue += info->quantity * product->averageCost;
            }
        }
    }
    return figures;
}
