// The orders not cancelled under each product of their lines and their date. The order-line dialog asks,
// each time a clerk picks a product, for that product's newest sales; the server keeps a table of its own
// with one entry for each order not cancelled and each product of its lines, whose key holds the product
// and the order's date, newest first, so that the dialog reads one page of the product's orders instead of
// walking the chain's orders from the newest back. The commands that insert an order, save it again or
// cancel it tell the table. The server's start fills it when it is not filled (kept_table.h): empty for a
// new database, from every order for one written before the table was kept.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/orders.h"

// One order and one product of its lines; a record of the order 0 says that the table holds every order.
struct SoldProduct {
    int64_t productDate;  // the product's oid in the high half, the order's date in the low one, newest lowest
    int32_t of;           // the order's oid (kept_table.h); several entries of one order share it

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The order was inserted, saved again or cancelled: its entries follow its lines and its date, none while it
// is cancelled or gone. Under the command's exclusive transaction; nothing is done while the table has not
// been filled.
void followSoldProducts(dbReference<SO> order);

// Fills the table when it does not hold every order; true when it did. The filling is the upkeep of every
// later request, and its work is counted in no request's budget.
bool keepSoldProductsFilled();

// The newest orders not cancelled with a line of the product, `count` of them (fewer when there are not as
// many), and with them every other such order of the second of the last: each order's date as its stamp
// and its oid, in no set order. Fills the table first when it has not been.
std::vector<std::pair<int32_t, oid_t> > newestOrdersSelling(int32_t product, uint32_t count);

// The orders are gone (the business data cleared): the table is emptied, to be filled again by the clear.
void forgetSoldProducts();
