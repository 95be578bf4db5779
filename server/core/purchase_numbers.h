// The highest number of the purchase orders. A new purchase order is numbered after the highest number
// stored; the server keeps that number in a table of its own, so that numbering reads one record instead of
// sorting every purchase order of the chain. The insert of a purchase order tells the table the number it
// stored. The server's start fills it when it is not filled (kept_table.h): with no number for a new
// database, from every purchase order for one written before the table was kept.
#pragma once

#include <cstdint>

#include "tables/declare.h"

// The one record: the highest number, when a purchase order holds one. Without the record the table has
// not been filled.
struct PurchaseNumbering {
    int32_t highest;
    bool numbered;  // some purchase order holds a number

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The number of the next purchase order: the one after the highest, 10000 for the first; fills the table
// first when it has not been.
int32_t nextPurchaseNumber();

// A purchase order of the number was stored. Under the command's exclusive transaction; nothing is done
// while the table has not been filled.
void followPurchaseNumber(int32_t number);

// Fills the table when it has not been; true when it did. The filling is the upkeep of every later
// request, and its work is counted in no request's budget.
bool keepPurchaseNumberingFilled();
