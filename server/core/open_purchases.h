// The lines of the open purchase orders by their product. A goods-in receives against the open purchase
// orders' lines of its product, oldest order first; the server keeps a table of its own with one entry a
// line of a purchase order not cancelled, under the line's product while the line still waits for goods,
// so that a goods-in reads the lines of its product alone instead of every line of every open order. The
// commands and rules that store or cancel a purchase order, or that receive goods against its lines or
// put them back on order, tell the table. A database written before the table was kept gets it filled
// from every open purchase order the first time a goods-in reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/purchasing.h"

// One line of an open purchase order; a record without a line says that the table holds every such line.
struct OpenPurchaseLine {
    dbReference<PurchaseItem> item;
    dbReference<Purchase> purchase;
    int32_t product;  // the line's, by its oid, while it waits for goods; 0 once it has received them all
    int32_t id;       // the order's number: the oldest order, the lowest number, receives first
    int32_t line;     // the line's place among its order's lines

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The purchase order, now stored with its lines, was inserted: its lines join the table. Under the
// command's exclusive transaction, as every change below; nothing is done while the table has not been
// filled.
void followNewPurchase(dbReference<Purchase> order);

// The purchase order with these lines is cancelled: its lines leave the table.
void forgetPurchaseLines(const std::vector<dbReference<PurchaseItem> >& lines);

// The line, as it is now stored, received goods or gave them back (a goods-in cancelled): it waits for
// goods while it has received less than it ordered.
void followPurchaseLine(dbReference<PurchaseItem> ref, const PurchaseItem& line);

// The lines of the open purchase orders that wait for goods of the product, oldest order first and each
// order's lines in their order; fills the table first when it has not been.
std::vector<OpenPurchaseLine> waitingPurchaseLines(int32_t product);
