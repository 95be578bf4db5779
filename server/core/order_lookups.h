// The orders by their number and the order lines by the garment tag they carry. A status change finds its
// order by the ticket's number or by a tag, and the order list looks an order up by its number; the server
// keeps a table of its own for each, so that they read the orders of that number or of that tag alone
// instead of every order of the chain. Each order has a turn, numbered as the orders were stored, which is
// the order a walk through every order meets them in: in both tables it follows the number or the tag in
// the entries' key, so that the orders of one number, and the lines of one tag, come in that order, and no
// two orders share a key. The commands that insert an order, save it again, give a line its tag or take it
// away tell the tables (a cancelled order keeps its number and its tags). The server's start fills them when
// they are not filled (kept_table.h): empty for a new database, from every order for one written before the
// tables were kept.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/orders.h"

// One order under its number; a record without an order, of the oid 0, says that the tables hold every
// order and every tagged line, and holds the turn of the next order stored in place of a number.
struct NumberedOrder {
    dbReference<SO> so;
    int64_t number;  // the order's number in the high half, its turn in the low one
    int32_t of;      // the order's oid (kept_table.h)

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// One line of an order that carries a garment tag, under its tag.
struct TaggedLine {
    dbReference<SItem> item;
    dbReference<SO> so;
    int64_t tag;  // a hash of the tag in the high half, the turn of the line's order in the low one
    int32_t of;   // the line's oid (kept_table.h)

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Fills the tables when they do not hold every order; true when they did. The filling is the upkeep of
// every later request, and its work is counted in no request's budget.
bool keepOrderLookupsFilled();

// The order, stored with its number and its lines, was inserted or saved again: it comes under its number,
// and its lines under their tags; the lines it had before (saved again) leave. Under the command's
// exclusive transaction, as every change below; nothing is done while the tables have not been filled.
void followOrderLookups(dbReference<SO> order, const std::vector<dbReference<SItem> >& formerLines = {});

// The line of the order was given a tag, or its tag was taken away.
void followLineTag(dbReference<SO> order, dbReference<SItem> line);

// The orders numbered so, cancelled ones among them, in the order they were stored; fills the tables
// first when they have not been.
std::vector<dbReference<SO> > ordersNumbered(int32_t number);

// The orders of which a line may carry the tag (each line's tag is to be compared: two tags may share a
// hash), cancelled ones among them, in the order they were stored; fills the tables first when they have
// not been.
std::vector<dbReference<SO> > ordersTagged(const char* tag);

// The orders are gone (the business data cleared): the tables are emptied, to be filled again by the clear.
void forgetOrderLookups();
