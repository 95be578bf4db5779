/*
 * Does the arithmetic and record writes behind stock, average cost, quantities on order and branch
 * cash. Stock changes go through the product's line of the branch, which is made when missing, and
 * through a count that refuses to leave 16 bits. Goods received are matched to waiting purchase
 * lines and remembered as receipts, so that a cancel can return exactly those units. Functions
 * given a Product change it in memory only; writing it is left to the caller, while branch lines,
 * purchase lines and branch cash are written here.
 */
#include "server/rules/stock_moves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/query/stored_cursor.h"
#include "engine/query/work_budget.h"
#include "helpers/order_totals.h"
#include "platform/big5.h"
#include "server/core/employee_rights.h"
#include "server/core/open_purchases.h"
#include "server/rules/rule_checks.h"

namespace {

// The whole number, kept inside int32 (a quantity that is no number moves nothing).
int32_t wholeUnits(double units) {
    if (std::isnan(units)) {
        return 0;
    }
    // Both limits are tested before the cast, since converting a double outside int32 is undefined
    // in C++; infinities end at the limits too.
    if (units >= 2147483647.0) {
        return INT32_MAX;
    }
    if (units <= -2147483648.0) {
        return INT32_MIN;
    }
    return int32_t(units);
}

}  // namespace

int16_t countAfter(int16_t count, int32_t change) {
    // Added in 64 bits, so the sum itself cannot overflow before the test: 32767 and a change of 1
    // give 32768, which is refused.
    const int64_t after = int64_t(count) + change;
    if (after < INT16_MIN || after > INT16_MAX) {
        throw RefusedRequest("數量錯誤.");
    }
    return int16_t(after);
}

// A line of 2.5 takes 3 units from stock and counts as 2 sold; a whole quantity gives the same
// number in both.
int32_t unitsTaken(float quantity) { return wholeUnits(std::ceil(double(quantity))); }

int32_t unitsSold(float quantity) { return wholeUnits(std::floor(double(quantity))); }

BranchInfo* branchLineOf(const Product& product, const dbReference<Branch>& branch, dbCursor<BranchInfo>& lines) {
    for (uint32_t i = 0; i < product.branchInfos.length(); i++) {
        BranchInfo* line = lines.at(*product.branchInfos.at(i));
        if (line->branch == branch) {
            return line;
        }
    }
    return nullptr;
}

BranchInfo newBranchLine(const Product& product, const dbReference<Branch>& branch) {
    BranchInfo line{};
    line.branch = branch;
    // A product without branch lines has nothing to copy, so the new line keeps its initial
    // values.
    if (product.branchInfos.length() != 0) {
        dbCursor<BranchInfo> lines;
        const BranchInfo* first = lines.at(*product.branchInfos.at(0));
        line.bound = first->bound;
        line.price = first->price;
        line.vip = first->vip;
    }
    return line;
}

BranchInfo* stockLineOf(Product& product, const dbReference<Branch>& branch, dbCursor<BranchInfo>& lines) {
    if (BranchInfo* line = branchLineOf(product, branch, lines)) {
        return line;
    }
    const dbReference<BranchInfo> made = insert(newBranchLine(product, branch));
    product.branchInfos.append(made);
    return lines.at(made);
}

void addToBranchStock(Product& product, const dbReference<Branch>& branch, int32_t change) {
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    BranchInfo* line = stockLineOf(product, branch, lines);
    line->quantity = countAfter(line->quantity, change);
    lines.update();
}

bool moveBetweenBranches(Product& product, const dbReference<Branch>& from, const dbReference<Branch>& to,
                         int32_t units) {
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    BranchInfo* source = stockLineOf(product, from, lines);
    if (source->quantity < units) {
        return false;
    }
    source->quantity = countAfter(source->quantity, -units);
    lines.update();
    // Looked up only after the source is written, as both share one cursor. When both branches are
    // the same, 10 units less 4 are written as 6, and the addition starts from that 6 and ends at
    // 10 again.
    BranchInfo* target = stockLineOf(product, to, lines);
    target->quantity = countAfter(target->quantity, units);
    lines.update();
    return true;
}

double averageCostAfter(double averageCost, int16_t quantity, int32_t change, long double unitCost, CostChange kind) {
    const int64_t remaining = int64_t(quantity) + change;
    // Zero remaining units would also divide by zero below.
    if (remaining == 0 || (kind == CostChange::cancelling && remaining < 0)) {
        return averageCost;
    }
    // Ten units at 5 joined by five at 8 give (50 + 40) / 15 = 6; cancelling those five gives (90
    // - 40) / 10 = 5 again.
    const double after = double((quantity * (long double)averageCost + change * unitCost) / remaining);
    return after > 0 ? after : 0;
}

void receiveOnOrder(Product& product, PItem& line) {
    line.receipts.clear();
    // No more comes off order than the product has on order: with 5 on order, a line of 8 takes 5
    // off and the other 3 units only join the stock. A negative figure counts as 0.
    int32_t left = std::clamp(int32_t(product.purchase), 0, int32_t(line.quantity));
    line.offOrder = int16_t(left);
    product.purchase = countAfter(product.purchase, -left);
    if (left == 0) {
        return;
    }
    dbCursor<PurchaseItem> ordered(dbCursorForUpdate);
    // Continuing the example, waiting lines that lack 3 and 4 units receive 3 and 2. The callback
    // returns true while units are left to place; units that find no waiting line stay in offOrder
    // without a receipt.
    receiveWaitingLines(int32_t(line.product.getOid()), [&](const OpenPurchaseLine& open) {
        PurchaseItem* waiting = ordered.at(open.item);
        const int32_t unreceived = int32_t(waiting->quantity) - waiting->received;
        if (unreceived <= 0) {
            return true;
        }
        const int16_t taken = int16_t(std::min(left, unreceived));
        waiting->received = int16_t(waiting->received + taken);
        ordered.update();
        // The list of open purchase lines has to follow the record just written, or the next
        // receipt would work from old figures.
        followPurchaseLine(open.item, *waiting);
        left -= taken;
        line.receipts.append(insert(PurchaseReceipt{open.purchase, open.item, taken}));
        // The purchase line and its entry written and the receipt stored count as records reached.
        dbChargeWork(3 * dbRecordReachedSteps);
        return left > 0;
    });
}

void putBackOnOrder(Product& product, const PItem& line) {
    dbCursor<PurchaseReceipt> receipts;
    // Whether a receipt's order is cancelled is read alone: an order may have many lines.
    dbStoredCursor<Purchase> orders;
    const dbStoredField<Purchase, bool> cancelOf(&Purchase::cancel);
    dbCursor<PurchaseItem> ordered(dbCursorForUpdate);
    // Starts from all that was taken off order; each receipt is subtracted and added again only if
    // its order is still open. With offOrder 5 and receipts of 3 (order cancelled) and 2 (open), 2
    // go back on order. Units without a receipt stay in the sum.
    int32_t back = line.offOrder;
    // The line's list as it is now: the writes below may move what was fetched.
    const std::vector<dbReference<PurchaseReceipt> > received(line.receipts.data(),
                                                              line.receipts.data() + line.receipts.length());
    for (const dbReference<PurchaseReceipt>& ref : received) {
        const PurchaseReceipt receipt = *receipts.at(ref);
        back -= receipt.quantity;
        if (!cancelOf.of(orders.at(receipt.purchase))) {
            PurchaseItem* waiting = ordered.at(receipt.item);
            waiting->received = int16_t(waiting->received - receipt.quantity);
            ordered.update();
            followPurchaseLine(receipt.item, *waiting);
            back += receipt.quantity;
            // The purchase line and its entry written count as records reached.
            dbChargeWork(2 * dbRecordReachedSteps);
        }
    }
    product.purchase = countAfter(product.purchase, std::max(back, 0));
}

void takeOffOrder(Product& product, const PurchaseItem& line) {
    const int32_t unreceived = std::max(int32_t(line.quantity) - line.received, 0);
    // Clamped rather than refused, so this step cannot stop a cancel: 10 on order less 5
    // unreceived leaves 5, and 3 less 5 leaves 0.
    product.purchase = int16_t(std::clamp(int32_t(product.purchase) - unreceived, 0, int32_t(INT16_MAX)));
}

SystemOption systemOptions() {
    dbCursor<SystemOption> options;
    options.selectAll();
    return *options.operator->();
}

bool addToBranchCash(const dbReference<Branch>& branch, double amount) {
    dbCursor<Branch> branches(dbCursorForUpdate);
    if (selectReferenced(branches, branch) == 0) {
        return false;
    }
    // The amount is rounded before it is added and the sum again after, so fractions of a cent do
    // not pile up in the cash.
    branches->cash = toCents(branches->cash + toCents(amount));
    branches.update();
    return true;
}

bool containsText(const char* text, const char* part) {
    const std::string_view whole(text), wanted(part);
    // Steps by whole characters, because the second byte of a Big5 character can equal an ASCII
    // letter or the first byte of another character; a bytewise search would match in the middle
    // of one.
    for (size_t pos = 0; pos < whole.size(); pos += big5CharLength(whole, pos)) {
        if (whole.compare(pos, wanted.size(), wanted) == 0) {
            return true;
        }
    }
    // Reached with an empty part only when the text is empty too; the loop finds an empty part at
    // once in any other text.
    return wanted.empty();
}

bool startsWithText(const char* text, const char* part) { return strncmp(text, part, strlen(part)) == 0; }
