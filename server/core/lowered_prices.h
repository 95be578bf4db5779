// The log of lowered prices by order. An order saved again with a line at a lower price logs the change
// (`SOUpdate`), and the branch report of lowered prices lists the changes of the branch's orders of a
// period. The server keeps a table of its own with one entry a logged change under its order and its turn
// (the changes numbered as they were logged, the order a walk through the log meets them in), so that the
// report reads the changes of its orders alone instead of the whole log. The order save tells the table of
// each change it logs. The server's start fills it when it is not filled (kept_table.h): empty for a new
// database, from the log for one written before the table was kept.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/orders.h"

// One logged change; a record without a change says that the table holds every change that names an order,
// and holds minus the turn of the next change logged.
struct LoweredPrice {
    dbReference<SOUpdate> change;
    int64_t orderTurn;  // the order's oid in the high half, the change's turn in the low one

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The change was logged: it comes under its order, after the changes before it. Under the command's
// exclusive transaction; nothing is done while the table has not been filled.
void followLoweredPrice(dbReference<SOUpdate> change);

// Fills the table when it does not hold every logged change, or an earlier build filled it; true when it
// did. The filling first sets apart the changes that an earlier build's clear of the business data left
// naming the orders it removed, whose oids later orders may have taken: they name no order and no lines
// from then on. The filling is the upkeep of every later request, and its work is counted in no request's
// budget.
bool keepLoweredPricesFilled();

// The changes logged of the order, each with its turn, in the order they were logged; fills the table
// first when it has not been.
std::vector<std::pair<uint32_t, dbReference<SOUpdate> > > loweredPricesOf(dbReference<SO> order);

// The log names no order any more (the business data cleared): the table is emptied, to be filled again by
// the clear.
void forgetLoweredPrices();
