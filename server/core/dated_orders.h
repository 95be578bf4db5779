// The orders under their branch and date: the server keeps a table of its own with one entry an order, whose
// key is the branch and the date together, so that a branch's orders of a period are read alone, oldest
// first, instead of every order of the branch over its whole history. The commands that insert an order or
// save it again tell the table. The server's start fills it when it is not filled (kept_table.h): empty for
// a new database, from every order for one written before the table was kept.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/reference.h"
#include "tables/datetime.h"
#include "tables/declare.h"
#include "tables/orders.h"

// One order; a record without an order says that the table holds every order.
struct DatedOrder {
    dbReference<SO> so;
    int64_t branchDate;  // the order's branch (by its oid) in the high half, its date's stamp in the low one

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// An order saved again may change its branch and its date: before the command changes the stored order,
// its entry is taken out, found under the branch and date stored until then; once the order is stored, as
// after an insert, it is put in under its branch and date. Under the command's exclusive transaction;
// nothing is done while the table has not been filled.
void takeOutDatedOrder(dbReference<SO> order);
void followDatedOrder(dbReference<SO> order);

// Fills the table when it does not hold every order; true when it did.
bool keepDatedOrdersFilled();

// Calls visit(stored order, reference) for each order of the branch dated from `from` to `to`, both
// included, oldest first (orders of the same second in no set order), cancelled ones among them; fills the
// table first when it has not been. The stored order is as the database holds it (dbStoredCursor).
void forEachDatedOrder(int32_t branch, const dbDateTime& from, const dbDateTime& to,
                       const std::function<void(const char* order, dbReference<SO> ref)>& visit);
