// Purchase orders, goods-in notes, transfers and stock adjustments. The insert rules check the references
// and number the document (the insert command books the lines), a stock adjustment books itself; the
// delete rules undo a document when it is cancelled, and a cancelled document stays cancelled.
#include <algorithm>
#include <vector>

#include "server/core/open_purchases.h"
#include "server/core/purchase_numbers.h"
#include "server/rules/booked_figures.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/office.h"
#include "tables/purchasing.h"

namespace {

// The lines of a document as they are now: a fetched list may lie where the rule's writes go.
template <class T>
std::vector<dbReference<T> > listed(const dbArray<dbReference<T> >& list) {
    return std::vector<dbReference<T> >(list.data(), list.data() + list.length());
}

}  // namespace

// Numbered after the highest number, 10000 first.
bool Purchase::beforeInsert() {
    cancel = false;
    if (!recordExists(supplier)) {
        return false;
    }
    id = nextPurchaseNumber();
    return true;
}

// What the order has not received is no longer on order, and its lines no longer wait for goods.
bool Purchase::beforeDelete() {
    if (cancel) {
        return false;
    }
    const std::vector<dbReference<PurchaseItem> > refs = listed(items);
    forgetPurchaseLines(refs);
    dbCursor<PurchaseItem> lines;
    dbCursor<Product> products(dbCursorForUpdate);
    for (const dbReference<PurchaseItem>& ref : refs) {
        PurchaseItem* line = lines.at(ref);
        Product* product = products.at(line->product);
        takeOffOrder(*product, *line);
        product->version = int8_t(product->version + 1);
        products.update();
    }
    return true;
}

// Numbered from the receiving branch's counter.
bool PO::beforeInsert() {
    cancel = false;
    dbCursor<Branch> branches(dbCursorForUpdate);
    if (!recordExists(supplier) || selectReferenced(branches, branch) == 0) {
        return false;
    }
    id = takeCounter(branches->poId);
    branches.update();
    return true;
}

// Takes the goods out of the branch again, which must still hold them, and puts on order again what the
// note took off order.
bool PO::beforeDelete() {
    if (cancel) {
        return false;
    }
    dbCursor<PItem> lines;
    dbCursor<Product> products(dbCursorForUpdate);
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    for (const dbReference<PItem>& ref : listed(pItems)) {
        PItem* line = lines.at(ref);
        Product* product = products.at(line->product);
        BranchInfo* stock = stockLineOf(*product, branch, branchLines);
        if (stock->quantity < line->quantity) {
            return false;
        }
        stock->quantity = countAfter(stock->quantity, -int32_t(line->quantity));
        branchLines.update();
        product->averageCost = averageCostAfter(product->averageCost, product->quantity, -int32_t(line->quantity),
                                                (long double)line->price * ratio, CostChange::cancelling);
        product->quantity = countAfter(product->quantity, -int32_t(line->quantity));
        putBackOnOrder(*product, *line);
        product->version = int8_t(product->version + 1);
        products.update();
    }
    return true;
}

// Numbered from the sending branch's counter.
bool Shift::beforeInsert() {
    cancel = false;
    dbCursor<Branch> branches(dbCursorForUpdate);
    if (!recordExists(to) || selectReferenced(branches, from) == 0) {
        return false;
    }
    id = takeCounter(branches->shiftId);
    branches.update();
    return true;
}

// The goods go back from the receiving branch, which must still hold them, to the sending one.
bool Shift::beforeDelete() {
    if (cancel) {
        return false;
    }
    dbCursor<ShItem> lines;
    dbCursor<Product> products(dbCursorForUpdate);
    for (const dbReference<ShItem>& ref : listed(items)) {
        ShItem* line = lines.at(ref);
        if (!moveBetweenBranches(*products.at(line->product), to, from, line->quantity)) {
            return false;
        }
        products.update();
    }
    return true;
}

namespace {

// Moves the adjustment's units into the stock of the product at the branch (out of it, below 0), which
// may not go below 0, and into its average cost at `cost`. False, with nothing written, on a shortage.
bool adjustStock(Product& product, const dbReference<Branch>& branch, int32_t change, double cost, CostChange kind) {
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    BranchInfo* stock = stockLineOf(product, branch, branchLines);
    const int16_t after = countAfter(stock->quantity, change);
    if (after < 0) {
        return false;
    }
    stock->quantity = after;
    branchLines.update();
    product.averageCost = averageCostAfter(product.averageCost, product.quantity, change, cost, kind);
    product.quantity = countAfter(product.quantity, change);
    return true;
}

}  // namespace

// Books the adjustment at the branch, which may not go below zero. Units added are valued at the
// product's average cost (its purchase cost while it has none) and join the average; units removed
// leave at the average. The cancel takes them out, or back, at the same cost.
bool Stock::beforeInsert() {
    cancel = false;
    checkFigures(*this);
    dbCursor<Product> products(dbCursorForUpdate);
    if (selectReferenced(products, product) == 0 || products->noStock || !recordExists(branch)) {
        return false;
    }
    const bool unvalued = products->averageCost == 0 && quantity > 0;
    cost = unvalued ? double(products->purchaseCost) : products->averageCost;
    if (!adjustStock(*products.get(), branch, quantity, cost, CostChange::booking)) {
        return false;
    }
    products.update();
    return true;
}

bool Stock::beforeDelete() {
    if (cancel) {
        return false;
    }
    dbCursor<Product> products(dbCursorForUpdate);
    if (!adjustStock(*products.at(product), branch, -int32_t(quantity), cost, CostChange::cancelling)) {
        return false;
    }
    products.update();
    return true;
}
