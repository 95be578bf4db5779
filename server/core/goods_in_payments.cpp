/*
 * Keeps a table of notes keyed by payment stamp and turn, and answers from it which notes are
 * unpaid at a moment. fill() rebuilds it from the stored notes and followGoodsInPayment() carries
 * one changed note over to its entry; both read a note through paymentOf(), so they agree on which
 * ones belong. The record under the oid 0 joins them: it marks the table as filled and holds the
 * next turn to give out.
 */
#include "server/core/goods_in_payments.h"

#include <algorithm>
#include <utility>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* GoodsInPayment::describe() {
    return dbFieldList(DECLARE_FIELD(GoodsInPayment, note), DECLARE_INDEXED_FIELD(GoodsInPayment, payTurn, dbIndexed),
                       DECLARE_INDEXED_FIELD(GoodsInPayment, of, dbIndexed));
}
DECLARE_TABLE(GoodsInPayment, dbServerProgram);

namespace {

// The highest turn a key can hold, so that a range ending at it takes in every turn of its last
// date.
const uint32_t lastTurn = 0xFFFFFFFF;

// The key of a payment date and a turn: the stamp's sign bit turned over, so that the keys follow the
// dates' order, earlier than 1970 included.
int64_t keyOf(int32_t stamp, uint32_t turn) { return int64_t(uint64_t(uint32_t(stamp) ^ 0x80000000u) << 32 | turn); }

uint32_t turnOf(int64_t key) { return uint32_t(uint64_t(key)); }

bool isFilled() {
    dbCursor<GoodsInPayment> entries;
    return keptEntryOf(entries, 0) != nullptr;
}

// Whether the stored note (null: none) keeps an entry, not cancelled, and the stamp of its payment date.
struct NotePayment {
    bool kept = false;
    int32_t paid = 0;
};

NotePayment paymentOf(const char* storedNote) {
    const dbStoredField<PO, bool> cancelOf(&PO::cancel);
    const dbStoredField<PO, dbDateTime> payDateOf(&PO::payDate);
    // A cancelled note gives the same result as a missing one, so callers test `kept` before they
    // use `paid`.
    if (storedNote == nullptr || cancelOf.of(storedNote)) {
        return {};
    }
    return {true, payDateOf.of(storedNote).getStamp()};
}

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<GoodsInPayment>();
    uint32_t turn = 1;
    std::vector<GoodsInPayment> entries;
    dbStoredCursor<PO> notes;
    if (notes.selectAll(dbCursorViewOnly) > 0) {
        for (const char* note = notes.get(); note != nullptr; note = notes.next()) {
            if (const NotePayment payment = paymentOf(note); payment.kept) {
                const dbReference<PO> ref = notes.currentReference();
                entries.push_back({ref, keyOf(payment.paid, turn++), int32_t(ref.getOid())});
            }
        }
    }
    for (const GoodsInPayment& entry : entries) {
        insert(entry);
    }
    // The mark goes in last and holds the plain next turn, not a date key: after three entries
    // with the turns 1, 2 and 3 it holds 4.
    insert(GoodsInPayment{dbReference<PO>(), int64_t(turn), 0});
}

// Adds the notes of the entries whose payment dates lie from `from` to `to`, each with its turn.
void addNotesPaidIn(int32_t from, int32_t to, std::vector<std::pair<uint32_t, dbReference<PO> > >& found) {
    int64_t first = keyOf(from, 0);
    int64_t last = keyOf(to, lastTurn);
    dbQuery inRange;
    keyRange(inRange, "payTurn", &first, &last, false);
    dbStoredCursor<GoodsInPayment> entries;
    const dbStoredField<GoodsInPayment, dbReference<PO> > noteOf(&GoodsInPayment::note);
    const dbStoredField<GoodsInPayment, int64_t> keyOfEntry(&GoodsInPayment::payTurn);
    if (entries.select(inRange) > 0) {
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            // The record that says the table is filled has no note.
            if (const dbReference<PO> note = noteOf.of(entry); note.getOid() != 0) {
                found.emplace_back(turnOf(keyOfEntry.of(entry)), note);
            }
        }
    }
}

}  // namespace

void followGoodsInPayment(dbReference<PO> note) {
    // The oid 0 is the mark's own key, so a null note must not reach the lookups below.
    if (note.getOid() == 0 || !isFilled()) {
        return;
    }
    dbStoredCursor<PO> notes;
    const NotePayment payment = paymentOf(notes.at(note));
    dbCursor<GoodsInPayment> entries(dbCursorForUpdate);
    GoodsInPayment* entry = keptEntryOf(entries, note.getOid());
    if (!payment.kept) {
        if (entry != nullptr) {
            entries.removeCurrent();
        }
        return;
    }
    if (entry != nullptr) {
        // The turn outlives a change of date: a note with the turn 7 keeps 7 under its new key.
        const int64_t key = keyOf(payment.paid, turnOf(entry->payTurn));
        if (entry->payTurn != key) {
            entry->payTurn = key;
            entries.update();
        }
        return;
    }
    // Puts the cursor on the mark, which is what update() then writes. A mark of 4 gives the note
    // the turn 4 and becomes 5.
    GoodsInPayment* mark = keptEntryOf(entries, 0);
    const uint32_t turn = uint32_t(mark->payTurn);
    mark->payTurn += 1;
    entries.update();
    insert(GoodsInPayment{note, keyOf(payment.paid, turn), int32_t(note.getOid())});
}

bool keepGoodsInPaymentsFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

std::vector<dbReference<PO> > goodsInUnpaidAt(const dbDateTime& moment) {
    keepGoodsInPaymentsFilled();
    std::vector<std::pair<uint32_t, dbReference<PO> > > found;
    const int32_t now = moment.getStamp();
    // For the moment 1000 the two ranges are the stamp 0 and 1001 onwards. At -1 the second range
    // starts at 0 itself, so asking for 0 here as well would return the never-paid notes twice.
    if (now >= 0) {
        addNotesPaidIn(0, 0, found);
    }
    // At INT32_MAX no later stamp exists, and now + 1 would overflow.
    if (now < INT32_MAX) {
        addNotesPaidIn(now + 1, INT32_MAX, found);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<dbReference<PO> > notes;
    for (const auto& [turn, note] : found) {
        notes.push_back(note);
    }
    return notes;
}

void forgetGoodsInPayments() { emptyKeptTable<GoodsInPayment>(); }
