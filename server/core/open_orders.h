// The orders not complete: not cancelled, with some lines still at the first status and some past it.
// The server keeps them in a table of their own, each under its branch and its oid in one ordered key, so
// that the list of a branch's orders not complete reads those orders alone instead of the branch's whole
// history, and so that no two entries share a key: an order that is completed, however old, leaves the
// table without a walk through the others of its branch. Every command that saves an order, changes the
// statuses of its lines or cancels it tells the table. The server's start fills it when it is not filled
// (kept_table.h): empty for a new database, from every order for one written before the table was kept, or
// that kept it in another way.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/office.h"
#include "tables/orders.h"

// One order not complete; a record without an order, under the key -1, says that the table holds every
// such order.
struct OpenOrder {
    dbReference<SO> so;
    int64_t branchOrder;  // the order's branch, by its oid, in the high half, the order's oid in the low one
    int32_t of;           // the order's oid (kept_table.h)

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Whether the stored order (as the database holds it) is not complete: not cancelled, and of its lines
// that are stored some at the first status and some past it.
bool isOpenOrder(const char* storedOrder);

// The order was inserted, saved again, had statuses changed or was cancelled: the table follows it. Under
// the command's exclusive transaction; nothing is done while the table has not been filled.
void followOpenOrder(dbReference<SO> order);

// Fills the table when it does not hold every order not complete; true when it did. The filling is the
// upkeep of every later request, and its work is counted in no request's budget.
bool keepOpenOrdersFilled();

// The oids of the branch's orders not complete, in no order; fills the table first when it has not been
// (the filling is the upkeep of every later request: its work is counted in no request's budget). A listed
// order may since have been removed: its oid names no order any more.
std::vector<oid_t> openOrdersOf(int32_t branch);

// Empties the table with the orders (the business data cleared: the clear fills it again).
void forgetOpenOrders();
