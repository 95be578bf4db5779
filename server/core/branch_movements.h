// The goods that moved at each branch under the product and the date. The reports of the stock that has
// not sold or moved at a branch since a date ask, for each product in stock, for its newest sale at the
// branch (and its newest goods-in or transfer there); the server keeps a table of its own with one entry
// for each document and each product of its lines at each branch it touches, whose key holds the branch,
// the product, the kind of movement and the document's date, newest first, so that the newest movement of a
// product at a branch is one entry of the index instead of a walk through the branch's history. Cancelled
// documents keep their entries. The commands that insert an order, a goods-in or a transfer, or save an
// order again, tell the table. The server's start fills it when it is not filled (kept_table.h): empty for a
// new database, from every such document for one written before the table was kept.
#pragma once

#include <cstdint>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/orders.h"
#include "tables/purchasing.h"

// One document, one branch it touches and one product of its lines; a record of the document 0 says that
// the table holds every document.
struct BranchMovement {
    // The branch's oid, the product's oid, 'S' for a sale or 'M' for a goods-in or transfer, and the
    // document's date turned over (the newest lowest), each in fixed-width hexadecimal.
    const char* key = "";
    int32_t of = 0;  // the document's oid (kept_table.h); several entries of one document share it

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The document was inserted or saved again: its entries follow its branches, its lines and its date.
// Under the command's exclusive transaction; nothing is done while the table has not been filled.
void followBranchMovements(dbReference<SO> order);
void followBranchMovements(dbReference<PO> goodsIn);
void followBranchMovements(dbReference<Shift> transfer);

// Fills the table when it does not hold every document; true when it did. The filling is the upkeep of
// every later request, and its work is counted in no request's budget.
bool keepBranchMovementsFilled();

// The stamp of the newest date of the product's sales at the branch and, with `anyMovement`, of its
// goods-in and transfers from or to it too, cancelled documents among them; 0 when there is none or the
// newest lies before 1970. Fills the table first when it has not been.
int32_t lastMovementAt(int32_t branch, int32_t product, bool anyMovement);

// The documents are gone (the business data cleared): the table is emptied, to be filled again by the clear.
void forgetBranchMovements();
