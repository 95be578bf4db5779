#include "server/core/open_purchases.h"

#include <algorithm>
#include <utility>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* OpenPurchaseLine::describe() {
    return dbFieldList(DECLARE_FIELD(OpenPurchaseLine, item), DECLARE_FIELD(OpenPurchaseLine, purchase),
                       DECLARE_INDEXED_FIELD(OpenPurchaseLine, place, dbIndexed),
                       DECLARE_INDEXED_FIELD(OpenPurchaseLine, of, dbIndexed));
}
DECLARE_TABLE(OpenPurchaseLine, dbServerProgram);

namespace {

// A line's turn takes the low half of its place.
constexpr int64_t lastTurn = 0xFFFFFFFF;

int64_t placeOf(int32_t product, int64_t turn) { return int64_t(uint64_t(uint32_t(product)) << 32 | uint64_t(turn)); }

// The product for which the stored line waits, 0 once it has received all it ordered.
int32_t waitingProduct(const PurchaseItem& line) {
    return line.received < line.quantity ? int32_t(line.product.getOid()) : 0;
}

// The table's record of the purchase line, the cursor standing on it; null when there is none.
OpenPurchaseLine* entryOf(dbCursor<OpenPurchaseLine>& entries, oid_t item) { return keptEntryOf(entries, item); }

// The record that says the table is filled, which holds the next turn (below 0); an earlier build's, which
// holds none, is no such record.
OpenPurchaseLine* markOf(dbCursor<OpenPurchaseLine>& entries) {
    return keptTableMark(entries, [](const OpenPurchaseLine& mark) { return mark.place < 0; });
}

bool isFilled() {
    dbCursor<OpenPurchaseLine> entries;
    return markOf(entries) != nullptr;
}

// Puts the lines of the order in the table, from the turn on; the turn after them.
int64_t addLinesOf(dbReference<Purchase> order, int64_t turn) {
    dbCursor<Purchase> orders;
    const Purchase* stored = orders.at(order);
    // The order's list as it is now: the inserts below may move what the cursor fetched.
    const std::vector<dbReference<PurchaseItem> > items(stored->items.data(), stored->items.data() + stored->items.length());
    dbCursor<PurchaseItem> lines;
    for (const dbReference<PurchaseItem>& item : items) {
        insert(OpenPurchaseLine{item, order, placeOf(waitingProduct(*lines.at(item)), turn++), int32_t(item.getOid())});
    }
    return turn;
}

// Puts every line of the purchase orders not cancelled in the table, the orders by their numbers (the
// oldest, the lowest number, first), then the record that says it is filled. The lines are numbered
// from 1: no more lines than the file holds objects are ever stored.
void fill() {
    const dbUnboundedWork upkeep;
    std::vector<std::pair<int32_t, oid_t> > open;  // the numbers and oids of the orders
    dbStoredCursor<Purchase> orders;
    const dbStoredField<Purchase, int32_t> idOf(&Purchase::id);
    if (orders.selectByCondition("cancel=false") > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            open.emplace_back(idOf.of(order), orders.currentReference().getOid());
        }
    }
    std::sort(open.begin(), open.end());
    int64_t turn = 1;
    for (const auto& order : open) {
        turn = addLinesOf(dbReference<Purchase>(order.second), turn);
    }
    insert(OpenPurchaseLine{dbReference<PurchaseItem>(), dbReference<Purchase>(), -turn, 0});
}

}  // namespace

bool keepPurchaseLinesFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

void followNewPurchase(dbReference<Purchase> order) {
    dbCursor<OpenPurchaseLine> entries(dbCursorForUpdate);
    OpenPurchaseLine* mark = markOf(entries);
    dbCursor<Purchase> orders;
    if (mark == nullptr || orders.at(order)->cancel) {
        return;
    }
    const int64_t turn = -mark->place;
    const int64_t next = turn + int64_t(orders->items.length());
    if (next - 1 > lastTurn) {
        // The turns are spent: the table is filled again, numbered anew.
        entries.reset();
        emptyKeptTable<OpenPurchaseLine>();
        fill();
        return;
    }
    mark->place = -next;
    entries.update();
    addLinesOf(order, turn);
}

void forgetPurchaseLines(const std::vector<dbReference<PurchaseItem> >& lines) {
    if (!isFilled()) {
        return;
    }
    dbCursor<OpenPurchaseLine> entries(dbCursorForUpdate);
    for (const dbReference<PurchaseItem>& item : lines) {
        if (item.getOid() != 0 && entryOf(entries, item.getOid()) != nullptr) {
            entries.removeCurrent();
        }
    }
}

void followPurchaseLine(dbReference<PurchaseItem> ref, const PurchaseItem& line) {
    if (ref.getOid() == 0 || !isFilled()) {
        return;
    }
    dbCursor<OpenPurchaseLine> entries(dbCursorForUpdate);
    OpenPurchaseLine* entry = entryOf(entries, ref.getOid());
    if (entry == nullptr) {
        return;
    }
    const int64_t place = placeOf(waitingProduct(line), entry->place & lastTurn);
    if (entry->place != place) {
        entry->place = place;
        entries.update();
    }
}

void receiveWaitingLines(int32_t product, const std::function<bool(const OpenPurchaseLine&)>& take) {
    keepPurchaseLinesFilled();
    if (product == 0) {
        return;
    }
    int64_t from = placeOf(product, 0);
    int64_t last = placeOf(product, lastTurn);
    dbQuery waiting;
    keyRange(waiting, "place", &from, &last, true);
    dbCursor<OpenPurchaseLine> entries;
    for (uint32_t batch = 4;; batch = std::min(batch * 2, uint32_t(1024))) {
        entries.limit = batch;
        const int found = entries.select(waiting);
        for (const OpenPurchaseLine* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            const OpenPurchaseLine line = *entry;  // take() may move it
            from = line.place + 1;
            if (!take(line)) {
                return;
            }
        }
        if (uint32_t(found) < batch) {
            return;
        }
    }
}
