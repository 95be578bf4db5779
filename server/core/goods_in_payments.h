// The goods-in notes not cancelled under their payment date. The turnover reports sum what the notes not
// paid yet owe the suppliers (a note never paid, or to be paid later than now); the server keeps a table
// of its own with one entry a note not cancelled under its payment date and its turn (the notes numbered as
// they were stored), so that the reports read the notes that are not paid alone instead of every note of
// the chain. The commands that store a note, set its payment date or cancel it tell the table. The server's
// start fills it when it is not filled (kept_table.h): empty for a new database, from every note for one
// written before the table was kept.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/reference.h"
#include "tables/datetime.h"
#include "tables/declare.h"
#include "tables/purchasing.h"

// One note not cancelled; a record without a note, of the oid 0, says that the table holds every such note,
// and holds the turn of the next note stored.
struct GoodsInPayment {
    dbReference<PO> note;
    int64_t payTurn;  // the payment date in the high half, the note's turn in the low one
    int32_t of;       // the note's oid (kept_table.h)

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The note was stored, had its payment date set or was cancelled: its entry follows it, none while it is
// cancelled. Under the command's exclusive transaction; nothing is done while the table has not been filled.
void followGoodsInPayment(dbReference<PO> note);

// Fills the table when it does not hold every note not cancelled; true when it did. The filling is the
// upkeep of every later request, and its work is counted in no request's budget.
bool keepGoodsInPaymentsFilled();

// The notes not cancelled whose payment date is the stamp 0 (never paid) or later than the moment, in the
// order they were stored; fills the table first when it has not been.
std::vector<dbReference<PO> > goodsInUnpaidAt(const dbDateTime& moment);

// The notes are gone (the business data cleared): the table is emptied, to be filled again by the clear.
void forgetGoodsInPayments();
