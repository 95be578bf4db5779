// The turnover of branches over a period: what they sold, took back, spent, received and adjusted, with
// the goods-in still unpaid and the value of their stock now. The branch report shows one branch, the
// head office every branch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "server/core/report_support.h"

struct TurnoverFigures {
    double sales = 0;             // what the orders taken took (orderSale)
    double salesCost = 0;         // the cost of those lines
    double returns = 0;           // refunds of the returns against the branch's orders
    double returnsCost = 0;       // each returned quantity at the unit cost of its order line
    double expenses = 0;
    double advancedExpenses = 0;
    double goodsIn = 0;           // quantity times unit price of the goods received
    double adjustments = 0;       // quantity times unit cost of the stock adjustments
    double unpaidGoodsIn = 0;     // goods-in of any date not paid by now
    double stockValue = 0;        // the stock there now, where above 0, at average cost
};

// The position of a branch among those whose figures are gathered, or -1: its documents count nowhere.
using BranchPosition = std::function<int32_t(const dbReference<Branch>&)>;

// Adds the returns of the period to the figures of the branches of their orders.
void addReturnsOfPeriod(const ReportPeriod& period, const BranchPosition& positionOf,
                        std::vector<TurnoverFigures>& figures);

// The figures of `branches` branches, each at its position. Cancelled documents count nowhere. With
// `onlyBranch` not 0 the documents of that branch alone are read (the position of every other is -1).
std::vector<TurnoverFigures> turnoverOf(const ReportPeriod& period, size_t branches, const BranchPosition& positionOf,
                                        int32_t onlyBranch = 0);
