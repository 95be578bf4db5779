// Money and goods of the chain: the turnover of every branch, the stock list, the sales per product
// category, a branch's stock at a moment, and a branch's transfers per product.
#include <unordered_map>
#include <vector>

#include "helpers/zlib_stream.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "server/reports/stock_changes.h"
#include "server/reports/turnover.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// The slot of the category of each product, remembered per product; -1 for a product or category that
// leads nowhere or is not among the categories.
class CategorySlots {
  public:
    // Keeps a reference to the caller's cursor, which must outlive this object and have its oid
    // slots built before the first call of of().
    explicit CategorySlots(quelmCursor<ProductCategory>& categories) : categories(categories) {}

    // A result of -1 is remembered too, so a product that leads nowhere is looked up once, not
    // again for each of its lines.
    int32_t of(const dbReference<Product>& ref) {
        auto known = slots.find(ref.getOid());
        if (known != slots.end()) {
            return known->second;
        }
        Product* product = products.at(ref);
        int32_t slot = product != nullptr ? categories.getOidSlot(product->category.getOid()) : -1;
        slots.emplace(ref.getOid(), slot);
        return slot;
    }

  private:
    quelmCursor<ProductCategory>& categories;
    quelmCursor<Product> products;
    std::unordered_map<oid_t, int32_t> slots;
};

}  // namespace

// Sends the number of branches, their names and then ten figures for each branch. Names and
// figures follow the same positions, and that order is what ties a figure to its branch.
void chainTurnoverReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    // Tested before anything is appended, so a request that could not be read adds nothing to the
    // reply.
    if (con.readFailed()) {
        return;
    }
    TableOrder<Branch> branches;
    con.appendInt4(int32_t(branches.size()));
    for (size_t position = 0; position < branches.size(); position++) {
        appendText(con, branches.nameAt(position));
    }
    // No single branch is passed, so the default of 0 reads the documents of all branches;
    // positionOf then sorts them into the rows named above.
    std::vector<TurnoverFigures> figures = turnoverOf(
        period, branches.size(), [&branches](const dbReference<Branch>& ref) { return branches.positionOf(ref); });
    const bool costs = seesCosts(con);
    for (const TurnoverFigures& f : figures) {
        // The figures go out without labels, so their order and number are part of the reply's
        // format. Those built on costs pass through costFigure with the user's right, and so keep
        // their place in the row.
        for (double value : {f.sales, costFigure(costs, f.salesCost), f.returns, costFigure(costs, f.returnsCost),
                             f.expenses, f.advancedExpenses, costFigure(costs, f.goodsIn),
                             costFigure(costs, f.adjustments), costFigure(costs, f.unpaidGoodsIn),
                             costFigure(costs, f.stockValue)}) {
            con.appendReal8(value);
        }
    }
}

// One row for each product with stock above 0, by category and name. An empty string where the
// next category name would stand closes the list, and the reply is compressed once it is complete.
void stockListReport(WWWconnection& con) {
    dbCursor<Product> products;
    products.selectByCondition("order by category,name");
    const bool costs = seesCosts(con);
    quelmCursor<ProductCategory> categories;
    for (Product* product = products.get(); product != nullptr; product = products.next()) {
        if (product->quantity <= 0) {
            continue;
        }
        con.appendString(nameOf(categories, product->category));
        con.appendString(product->name);
        con.appendInt2(product->quantity);
        // A user without the right to costs gets 0 here, not a shorter row, so the layout stays
        // the same.
        con.appendReal4(costs ? float((long double)product->quantity * product->averageCost) : 0.0f);
    }
    con.appendString("");
    compressReply(con);
}

// Sales of the period per category, less the returns of the same period. Both passes add into the
// same sums, indexed by the category's slot, before the first row is written.
void categorySalesReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    quelmCursor<ProductCategory> categories;
    categories.selectByCondition("order by name");
    // The slots must exist before CategorySlots asks for them. If they cannot be built, the reply
    // is the closing empty string alone.
    if (!categories.buildOidSlots()) {
        con.appendString("");
        return;
    }
    size_t count = size_t(categories.recordCount());
    CategorySlots categoryOf(categories);
    auto slotOf = [&categoryOf](const dbReference<Product>& product) { return categoryOf.of(product); };
    SalesSums sums(count);
    PeriodQuery sold("transDate", period);
    sold.where(" and cancel=false");
    addSoldLines(sold, sums, slotOf);
    // Returns take back what was returned.
    PeriodQuery returned("transDate", period);
    // The test accepts whatever order it is given, so the returns are not narrowed by their order
    // here.
    takeBackReturns(returned, sums, [](const SO*) { return true; }, slotOf);

    const bool costs = seesCosts(con);
    for (ProductCategory* category = categories.toRow(0); category != nullptr; category = categories.next()) {
        oid_t oid = categories.currentReference().getOid();
        // Rows come in name order while the sums are indexed by slot, so the slot is asked for by
        // the row's oid.
        int32_t slot = categories.getOidSlot(oid);
        // The net quantity decides: with 5 sold and 5 returned, a category is left out like one
        // that sold nothing.
        if (sums.quantity[slot] == 0) {
            continue;
        }
        appendDecimal(con, oid);
        con.appendString(category->name);
        appendText(con, shortAmountText(sums.quantity[slot]));
        appendText(con, amountText(sums.amount[slot]));
        appendText(con, shortAmountText(costFigure(costs, sums.cost[slot])));
        // The profit is held back along with the cost, since amount less profit would give the
        // cost away: 120 sold with a profit of 40 means a cost of 80.
        appendText(con, shortAmountText(costFigure(costs, sums.amount[slot] - sums.cost[slot])));
    }
    con.appendString("");
}

// Starts from the present stock and adds the undo of the later movements. The request holds the
// branch (0 for all), the category (0 for all), whether to list products without stock, and the
// moment, and must be read in that order.
void stockAtMomentReport(WWWconnection& con) {
    int32_t branch = con.readInt4();
    int32_t category = con.readInt4();
    bool listAll = con.readInt1() != 0;
    dbDateTime moment = readDateTime(con);
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    bool any = false;
    if (category != 0) {
        dbQuery ofCategory;
        // The query is given the address of category, which therefore has to stay alive and
        // unchanged until the query has run.
        ofCategory.assign("category=").addInt4(&category).append(dbQueryElement::textElement, " order by name");
        any = products.selectOrEnd(con, ofCategory);
    } else {
        any = products.selectOrEnd(con, "order by category,name");
    }
    if (!any) {
        return;
    }

    // The present stock, at the branch or over all branches, valued at average cost. Products that keep
    // no stock are left as they are.
    std::vector<int32_t> present(products.size(), 0);
    std::vector<double> value(products.size(), 0);
    std::vector<bool> kept(products.size(), false);
    quelmCursor<BranchInfo> infos;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        size_t slot = size_t(products.slot());
        int32_t quantity = product->quantity;
        if (branch != 0) {
            BranchInfo* info = branchInfoOf(infos, *product, branch);
            // A product without a record for the branch has no stock there, so it starts from 0
            // and not from the chain's total.
            quantity = info != nullptr ? info->quantity : 0;
        }
        present[slot] = quantity;
        value[slot] = product->averageCost * quantity;
        kept[slot] = !product->noStock;
    }
    std::vector<StockUndo> undo =
        stockUndoAfter(moment, branch, products.size(), [&](const dbReference<Product>& ref) {
            int32_t slot = products.slotOf(ref);
            // Products outside the selection, or that keep no stock, get -1. Their undo stays 0
            // and the present figures pass through.
            return slot >= 0 && kept[size_t(slot)] ? slot : -1;
        });

    const bool costs = seesCosts(con);
    quelmCursor<ProductCategory> categories;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        size_t slot = size_t(products.slot());
        // With 7 in stock now, 3 sold and 5 received since the moment, the undo is 3 - 5 = -2 and
        // the stock then was 5.
        int16_t quantity = int16_t(present[slot] + undo[slot].quantity);
        if (quantity <= 0 && !listAll) {
            continue;
        }
        con.appendString(idOrBlank(*product));
        con.appendInt2(quantity);
        con.appendString(nameOf(categories, product->category));
        con.appendString(product->name);
        con.appendReal4(float(costFigure(costs, value[slot] + undo[slot].value)));
    }
    con.appendString("");
}

// Adds up, per product, what one branch sent out or took in during the period, depending on the
// flag in the request. Cancelled transfers do not count, and products whose sum is 0 get no row.
void branchTransfersReport(WWWconnection& con) {
    int32_t branch = con.readInt4();
    bool outgoing = con.readInt1() != 0;
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    if (!products.selectOrEnd(con, "order by name")) {
        return;
    }
    std::vector<double> quantity(products.size());
    PeriodQuery query("transDate", period);
    query.whereOid(outgoing ? " and cancel=false and from=" : " and cancel=false and to=", branch);
    LinesOf<ShItem> lines;
    forEachSelected<Shift>(query, [&](Shift& transfer, dbReference<Shift>) {
        for (const ShItem& line : lines.of(transfer.items)) {
            int32_t slot = products.slotOf(line.product);
            // A product that is not in the index has no place in the sums, so its line is skipped.
            if (slot >= 0) {
                quantity[slot] += line.quantity;
            }
        }
    });
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        double q = quantity[products.slot()];
        if (q == 0) {
            continue;
        }
        con.appendString(idOrBlank(*product));
        con.appendString(product->name);
        appendText(con, shortAmountText(q));
    }
    con.appendString("");
}
