// The lines of the open purchase orders by their product. A goods-in receives against the open purchase
// orders' lines of its product, oldest order first; the server keeps a table of its own with one entry a
// line of a purchase order not cancelled, so that a goods-in reads the lines it receives against and no
// others. Each entry has its own place in one ordered key: the line's product in the high half while the
// line waits for goods (0 once it has received them all), and in the low half the line's turn, numbered as
// the lines were ordered, an order's lines in their order. A product's waiting lines thus follow one
// another oldest first, and no two entries share a key, so that an entry is moved or taken out without a
// walk through others, however many lines the product and the chain have. The commands and rules that
// store or cancel a purchase order, or that receive goods against its lines or put them back on order,
// tell the table. The server's start fills it when it is not filled (kept_table.h): empty for a new
// database, from every open purchase order for one written before the table was kept, or that kept it in
// another way.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/purchasing.h"

// One line of an open purchase order; a record without a line says that the table holds every such line,
// and its place is minus the turn of the next line ordered.
struct OpenPurchaseLine {
    dbReference<PurchaseItem> item;
    dbReference<Purchase> purchase;
    int64_t place;  // the waiting line's product, by its oid, in the high half (0 once received in full); its turn
    int32_t of;      // the line's oid (kept_table.h)

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Fills the table when it does not hold every line (a database that has not kept it, or has kept it in
// another way); true when it did. The filling is the upkeep of every later request, and its work is counted
// in no request's budget.
bool keepPurchaseLinesFilled();

// The purchase order, now stored with its lines, was inserted: its lines join the table, the newest. Under
// the command's exclusive transaction, as every change below; nothing is done while the table has not been
// filled.
void followNewPurchase(dbReference<Purchase> order);

// The purchase order with these lines is cancelled: its lines leave the table.
void forgetPurchaseLines(const std::vector<dbReference<PurchaseItem> >& lines);

// The line, as it is now stored, received goods or gave them back (a goods-in cancelled): it waits for
// goods while it has received less than it ordered.
void followPurchaseLine(dbReference<PurchaseItem> ref, const PurchaseItem& line);

// Hands the lines of the open purchase orders that wait for goods of the product to take(), oldest order
// first and each order's lines in their order, until take() returns false or none is left; take() may
// receive a line in full (followPurchaseLine). The table is read a few lines at a time, in as many reads
// as the lines handed over double, so that the work grows with those lines alone. Fills the table first
// when it has not been.
void receiveWaitingLines(int32_t product, const std::function<bool(const OpenPurchaseLine&)>& take);
