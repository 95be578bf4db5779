// What the document rules and commands share when they move stock, costs and money: the product's line
// of a branch, stock counts kept in 16 bits, the whole units an order line moves, the chain's options.
#pragma once

#include <cstdint>

#include "engine/core/reference.h"
#include "engine/query/typed_cursor.h"
#include "tables/office.h"
#include "tables/products.h"
#include "tables/purchasing.h"

// Counts kept for statistics (the month's sales) are 16-bit: sums and differences wrap as 16-bit values.
inline int16_t plus16(int16_t count, int32_t change) { return int16_t(uint16_t(uint32_t(count) + uint32_t(change))); }

// A stock count or a quantity on order after the change. A count that would leave its 16 bits refuses
// the request ("數量錯誤."): stock never wraps.
int16_t countAfter(int16_t count, int32_t change);


// Counters of a branch: the current value for the new document, the counter one higher.
inline int32_t takeCounter(int32_t& counter) {
    const int32_t value = counter;
    counter = int32_t(uint32_t(counter) + 1);
    return value;
}

// An order line's quantity may have decimals (weighed laundry) while counts are whole. A line moves one
// whole number fixed by its quantity alone: it takes the quantity rounded up from the stock and adds it
// rounded down to the month's sales, and cancelling the line gives back exactly these numbers.
int32_t unitsTaken(float quantity);
int32_t unitsSold(float quantity);

// The product's line of the branch: the first of its branch lines that names the branch, the cursor on
// it; null when the product has none.
BranchInfo* branchLineOf(const Product& product, const dbReference<Branch>& branch, dbCursor<BranchInfo>& lines);

// A new line of the branch for the product, stock 0, with the minimum stock and the prices of the
// product's first line.
BranchInfo newBranchLine(const Product& product, const dbReference<Branch>& branch);

// The product's line of the branch, the cursor on it; a product without one gets a new line (stock 0),
// which the caller stores with the product. Stock moved into or out of a branch is always on its line,
// so the product's stock stays the sum of its lines.
BranchInfo* stockLineOf(Product& product, const dbReference<Branch>& branch, dbCursor<BranchInfo>& lines);

// Adds the change to the stock of the product's line of the branch and writes it; the caller writes the
// product.
void addToBranchStock(Product& product, const dbReference<Branch>& branch, int32_t change);

// Moves the units from the product's line of one branch to its line of the other (the same line for the
// same branch); its total stays. False, with nothing written, when the first holds less.
bool moveBetweenBranches(Product& product, const dbReference<Branch>& from, const dbReference<Branch>& to,
                         int32_t units);

// The average cost of `quantity` units at `averageCost` after `change` units at `unitCost` join them (or
// leave them, for a negative change). It stays as it was when no unit would remain, and when a
// cancelled document would leave less than one unit: the figure of the units that are gone then means
// nothing, and later costs and profits must not drop to it. It never goes below 0.
enum class CostChange { booking, cancelling };
double averageCostAfter(double averageCost, int16_t quantity, int32_t change, long double unitCost, CostChange kind);

// A product's quantity on order is what the open purchase orders have not yet received, whatever the
// order of bookings and cancels. A goods-in line receives its units against the open orders' lines of
// its product, oldest order first, each up to what that line still waits for; it lists those receipts and
// keeps in `offOrder` all it took off order. Of the open lines it reads those of its product that it
// receives against, and hardly more (open_purchases.h), which follow what it received, as they follow what
// a cancel puts back.
void receiveOnOrder(Product& product, PItem& line);
// The cancel of a goods-in line: what it received of orders still open is on order again (a cancelled
// order has nothing on order), and so is what it took off before receipts were kept.
void putBackOnOrder(Product& product, const PItem& line);
// The cancel of a purchase order: what its lines have not received leaves the quantity on order.
void takeOffOrder(Product& product, const PurchaseItem& line);

// The single record of system options; the engine's error when there is none.
SystemOption systemOptions();

// Adds the amount, to the cent, to the branch's cash and writes it; false when no branch has the
// reference's oid.
bool addToBranchCash(const dbReference<Branch>& branch, double amount);

// The text holds the Big5 text `part` starting on a character of its own.
bool containsText(const char* text, const char* part);

// The text starts with the Big5 text `part`.
bool startsWithText(const char* text, const char* part);
