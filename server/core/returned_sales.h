// What the stored returns took back of the orders. A return may take back of each line of its order no more
// than the returns before left, and refund no more than they left of what was paid; the server keeps a table
// of its own with one entry an order that goods were returned from (the returns stored against it and what
// they refunded) and one entry an order line returned from (the units taken back of it), each under the oid of
// the order or the line, so that a return reads what the returns before took of its own order and lines
// alone, whatever the returns of the chain hold. The insert and the delete of a return tell the table;
// clearing the business data, which removes the orders and keeps the returns, empties it. The server's start
// fills it when it is not filled (kept_table.h): empty for a new database, from every return for one written
// before the table was kept.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/orders.h"
#include "tables/returns.h"

// What the returns took of an order or of one of its lines; a record of the oid 0 says that the table holds
// every return.
struct ReturnedSale {
    int32_t of;        // the oid of the order or of the order line (kept_table.h)
    int32_t units;     // of a line: the units returned of it
    int32_t returns;   // of an order: the returns stored against it
    double refunded;   // of an order: what they refunded

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The oids of the order's lines: a return of the order takes back of these alone.
std::unordered_set<oid_t> linesOfOrder(const SO& order);

// Fills the table when it does not hold every return; true when it did. The filling is the upkeep of every
// later request, and its work is counted in no request's budget.
bool keepReturnedSalesFilled();

// The returns stored against the order and what they refunded; fills the table first when it has not been.
struct ReturnsOfOrder {
    int32_t returns = 0;
    double refunded = 0;
};
ReturnsOfOrder returnsOf(dbReference<SO> order);

// The units the returns took back of the order line; fills the table first when it has not been.
int32_t unitsReturnedOf(dbReference<SItem> line);

// The return, stored with its lines, is counted (sign 1), or, before it is deleted, no longer (sign -1).
// Under the command's exclusive transaction; nothing is done while the table has not been filled.
void followReturn(const SR& sale, int sign);

// The orders are gone (the business data cleared): no return took anything of those to come. The table
// holds every return from then on.
void forgetReturnedSales();
