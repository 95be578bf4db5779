// Purchase orders, goods-in notes, transfers and stock adjustments. The insert rules check the references
// and number the document (the insert command books the lines), a stock adjustment books itself; the
// delete rules undo a document when it is cancelled, and a cancelled document stays cancelled.
#include <vector>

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
    dbCursor<Purchase> purchases;
    id = purchases.selectByCondition("order by id desc") == 0 ? 10000 : int32_t(uint32_t(purchases->id) + 1);
    return true;
}

// The goods are no longer on order.
bool Purchase::beforeDelete() {
    if (cancel) {
        return false;
    }
    dbCursor<PurchaseItem> lines;
    dbCursor<Product> products(dbCursorForUpdate);
    for (const dbReference<PurchaseItem>& ref : listed(items)) {
        PurchaseItem* line = lines.at(ref);
        Product* product = products.at(line->product);
        product->purchase = plus16(product->purchase, -int32_t(line->quantity));
        if (product->purchase < 0) {
            product->purchase = 0;
        }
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

// Takes the goods out of the branch again, which must still hold them, and puts them back on order.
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
        if (BranchInfo* stock = branchLineOf(*product, branch, branchLines)) {
            if (stock->quantity < line->quantity) {
                return false;
            }
            stock->quantity = plus16(stock->quantity, -int32_t(line->quantity));
            branchLines.update();
        }
        product->averageCost = averageCostAfter(product->averageCost, product->quantity, -int32_t(line->quantity),
                                                (long double)line->price * ratio, CostChange::cancelling);
        product->quantity = plus16(product->quantity, -int32_t(line->quantity));
        product->purchase = plus16(product->purchase, line->quantity);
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
    dbCursor<Product> products;
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    for (const dbReference<ShItem>& ref : listed(items)) {
        ShItem* line = lines.at(ref);
        Product* product = products.at(line->product);
        for (const dbReference<BranchInfo>& stockRef : listed(product->branchInfos)) {
            BranchInfo* stock = branchLines.at(stockRef);
            if (stock->branch == to) {
                if (stock->quantity < line->quantity) {
                    return false;
                }
                stock->quantity = plus16(stock->quantity, -int32_t(line->quantity));
                branchLines.update();
            }
            if (stock->branch == from) {
                stock->quantity = plus16(stock->quantity, line->quantity);
                branchLines.update();
            }
        }
    }
    return true;
}

// Books the adjustment at the branch, which may not go below zero, and values it at the product's
// average cost (its purchase cost while it has none).
bool Stock::beforeInsert() {
    cancel = false;
    dbCursor<Product> products(dbCursorForUpdate);
    if (selectReferenced(products, product) == 0 || products->noStock || !recordExists(branch)) {
        return false;
    }
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    if (BranchInfo* stock = branchLineOf(*products.get(), branch, branchLines)) {
        const int16_t after = plus16(stock->quantity, quantity);
        if (after < 0) {
            return false;
        }
        stock->quantity = after;
        branchLines.update();
    }
    cost = products->averageCost != 0 ? products->averageCost : double(products->purchaseCost);
    products->quantity = plus16(products->quantity, quantity);
    products.update();
    return true;
}

bool Stock::beforeDelete() {
    if (cancel) {
        return false;
    }
    dbCursor<Product> products(dbCursorForUpdate);
    Product* stocked = products.at(product);
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    if (BranchInfo* stock = branchLineOf(*stocked, branch, branchLines)) {
        const int16_t after = plus16(stock->quantity, -int32_t(quantity));
        if (after < 0) {
            return false;
        }
        stock->quantity = after;
        branchLines.update();
    }
    stocked->averageCost =
        averageCostAfter(stocked->averageCost, stocked->quantity, -int32_t(quantity), cost, CostChange::cancelling);
    stocked->quantity = plus16(stocked->quantity, -int32_t(quantity));
    products.update();
    return true;
}
