/*
 * Keeps two tables that find orders by number and by garment tag through a range of 64-bit keys,
 * with the search value in the high half and the order's turn in the low half. fill() builds both
 * from the stored orders and inserts the mark, the record of oid 0, last; followOrderLookups and
 * followLineTag then keep the entries in step, and do nothing without that mark. Both searches go
 * through ordersUnder, which fills the tables first if needed. The mark also hands out the turns,
 * so both tables share one numbering.
 */
#include "server/core/order_lookups.h"

#include <vector>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* NumberedOrder::describe() {
    return dbFieldList(DECLARE_FIELD(NumberedOrder, so), DECLARE_INDEXED_FIELD(NumberedOrder, number, dbIndexed),
                       DECLARE_INDEXED_FIELD(NumberedOrder, of, dbIndexed));
}
DECLARE_TABLE(NumberedOrder, dbServerProgram);

dbFieldDescriptor* TaggedLine::describe() {
    return dbFieldList(DECLARE_FIELD(TaggedLine, item), DECLARE_FIELD(TaggedLine, so),
                       DECLARE_INDEXED_FIELD(TaggedLine, tag, dbIndexed), DECLARE_INDEXED_FIELD(TaggedLine, of, dbIndexed));
}
DECLARE_TABLE(TaggedLine, dbServerProgram);

namespace {

const uint32_t lastTurn = 0xFFFFFFFF;

// Number 5 with turn 3 gives 0x0000000500000003. A high half of 0x80000000 or more makes the key
// negative, yet the keys of one high half still form one unbroken range that rises with the turn.
int64_t keyOf(uint32_t high, uint32_t turn) { return int64_t(uint64_t(high) << 32 | turn); }

uint32_t turnOf(int64_t key) { return uint32_t(uint64_t(key)); }

// The hash of a tag's bytes.
uint32_t hashOf(const char* tag) {
    // This is FNV-1a in 32 bits, wrapping on overflow. The hashes are stored in the keys, so
    // another function would miss the entries already kept until the tables were filled again.
    uint32_t hash = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(tag); *c != '\0'; c++) {
        hash = (hash ^ *c) * 16777619u;
    }
    return hash;
}

bool isFilled() {
    dbCursor<NumberedOrder> entries;
    return keptEntryOf(entries, 0) != nullptr;
}

// The line's entry as the stored line and the turn of its order call for: made, moved or taken out.
void followLine(dbReference<SO> order, uint32_t turn, dbReference<SItem> line) {
    const dbStoredField<SItem, const char*> tagOf(&SItem::barcode);
    dbStoredCursor<SItem> lines;
    const char* stored = lines.at(line);
    // A line that is not found counts as one without a tag, so its entry is removed as well.
    const char* tag = stored != nullptr ? tagOf.of(stored) : "";
    dbCursor<TaggedLine> entries(dbCursorForUpdate);
    TaggedLine* entry = keptEntryOf(entries, line.getOid());
    if (*tag == '\0') {
        if (entry != nullptr) {
            entries.removeCurrent();
        }
        return;
    }
    const int64_t key = keyOf(hashOf(tag), turn);
    if (entry == nullptr) {
        insert(TaggedLine{line, order, key, int32_t(line.getOid())});
    } else if (entry->tag != key || entry->so != order) {
        entry->tag = key;
        entry->so = order;
        entries.update();
    }
}

// The turn of the order; a new order takes the next one.
uint32_t turnOfOrder(dbReference<SO> order, int32_t number) {
    dbCursor<NumberedOrder> entries(dbCursorForUpdate);
    if (NumberedOrder* entry = keptEntryOf(entries, order.getOid())) {
        // An order saved again keeps its turn even when its number has changed, so it keeps its
        // place among the orders.
        const uint32_t turn = turnOf(entry->number);
        if (entry->number != keyOf(uint32_t(number), turn)) {
            entry->number = keyOf(uint32_t(number), turn);
            entries.update();
        }
        return turn;
    }
    // The caller must have checked isFilled(), since the mark is taken to exist here. Its number
    // is the bare next turn: at 8, the new order takes 8 and the mark goes to 9.
    NumberedOrder* mark = keptEntryOf(entries, 0);
    const uint32_t turn = uint32_t(mark->number);
    mark->number += 1;
    entries.update();
    insert(NumberedOrder{order, keyOf(uint32_t(number), turn), int32_t(order.getOid())});
    return turn;
}

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<NumberedOrder>();
    emptyKeptTable<TaggedLine>();
    const dbStoredField<SO, int32_t> numberOf(&SO::id);
    const dbStoredField<SO, dbArray<dbReference<SItem> > > linesOf(&SO::items);
    const dbStoredField<SItem, const char*> tagOf(&SItem::barcode);
    dbStoredCursor<SItem> lines;
    uint32_t turn = 1;
    dbStoredCursor<SO> orders;
    std::vector<TaggedLine> tagged;
    if (orders.selectAll(dbCursorViewOnly) > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next(), turn++) {
            // What the stored order and lines hold is read before anything is inserted, which may move them.
            const dbReference<SO> ref = orders.currentReference();
            const int64_t number = keyOf(uint32_t(numberOf.of(order)), turn);
            const dbArray<dbReference<SItem> > items = linesOf.of(order);
            tagged.clear();
            for (uint32_t i = 0; i < items.length(); i++) {
                const char* line = lines.at(*items.at(i));
                if (line != nullptr && *tagOf.of(line) != '\0') {
                    tagged.push_back({*items.at(i), ref, keyOf(hashOf(tagOf.of(line)), turn), int32_t(items.at(i)->getOid())});
                }
            }
            insert(NumberedOrder{ref, number, int32_t(ref.getOid())});
            for (const TaggedLine& line : tagged) {
                insert(line);
            }
        }
    }
    // Only after the walk is the next turn known: three orders take turns 1 to 3 and the mark
    // holds 4. isFilled() looks for this record, so it must come after the entries it vouches for.
    insert(NumberedOrder{dbReference<SO>(), int64_t(turn), 0});
}

// The orders of the entries whose key lies in the range of the high half, in the order of their turns,
// each once.
template <class Entry>
std::vector<dbReference<SO> > ordersUnder(const char* key, uint32_t high) {
    keepOrderLookupsFilled();
    int64_t first = keyOf(high, 0);
    int64_t last = keyOf(high, lastTurn);
    dbQuery inRange;
    keyRange(inRange, key, &first, &last, true);
    dbStoredCursor<Entry> entries;
    const dbStoredField<Entry, dbReference<SO> > orderOf(&Entry::so);
    std::vector<dbReference<SO> > orders;
    if (entries.select(inRange) > 0) {
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            // The record that says the tables are filled has no order.
            const dbReference<SO> order = orderOf.of(entry);
            // The mark's number is a bare turn with a high half of 0, so a search for number 0
            // meets it. Lines of one order with the same tag share one key and so come next to
            // each other, which is why comparing with the last order found is enough to drop
            // repeats.
            if (order.getOid() != 0 && (orders.empty() || orders.back() != order)) {
                orders.push_back(order);
            }
        }
    }
    return orders;
}

}  // namespace

bool keepOrderLookupsFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

void followOrderLookups(dbReference<SO> order, const std::vector<dbReference<SItem> >& formerLines) {
    if (!isFilled()) {
        return;
    }
    dbCursor<TaggedLine> entries(dbCursorForUpdate);
    // A line dropped from the order is not met by the loop over its present lines below, so its
    // entry has to go here; a line that stays gets its entry anew there.
    for (const dbReference<SItem>& line : formerLines) {
        if (keptEntryOf(entries, line.getOid()) != nullptr) {
            entries.removeCurrent();
        }
    }
    dbCursor<SO> orders;
    const SO* stored = orders.at(order);
    const uint32_t turn = turnOfOrder(order, stored->id);
    for (uint32_t i = 0; i < stored->items.length(); i++) {
        followLine(order, turn, *stored->items.at(i));
    }
}

void followLineTag(dbReference<SO> order, dbReference<SItem> line) {
    if (!isFilled()) {
        return;
    }
    dbCursor<SO> orders;
    followLine(order, turnOfOrder(order, orders.at(order)->id), line);
}

std::vector<dbReference<SO> > ordersNumbered(int32_t number) {
    return ordersUnder<NumberedOrder>("number", uint32_t(number));
}

std::vector<dbReference<SO> > ordersTagged(const char* tag) { return ordersUnder<TaggedLine>("tag", hashOf(tag)); }

void forgetOrderLookups() {
    // The mark goes too, so isFilled() turns false and the follow functions do nothing until the
    // next fill.
    emptyKeptTable<NumberedOrder>();
    emptyKeptTable<TaggedLine>();
}
