#include "server/core/sold_products.h"

#include <algorithm>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* SoldProduct::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(SoldProduct, productDate, dbIndexed),
                       DECLARE_INDEXED_FIELD(SoldProduct, of, dbIndexed));
}
DECLARE_TABLE(SoldProduct, dbServerProgram);

namespace {

// The key of a product and a date: the stamp's sign bit and its other bits turned over, so that the keys of
// one product run from the newest date to the oldest, earlier than 1970 included.
int64_t keyOf(int32_t product, int32_t stamp) {
    return int64_t(uint64_t(uint32_t(product)) << 32 | (uint32_t(stamp) ^ 0x7FFFFFFFu));
}

int32_t stampOf(int64_t key) { return int32_t(uint32_t(uint64_t(key)) ^ 0x7FFFFFFFu); }

// The keys of the stored order: one for each product of its stored lines, none when it is cancelled.
std::vector<int64_t> keysOf(const char* storedOrder) {
    const dbStoredField<SO, bool> cancelOf(&SO::cancel);
    const dbStoredField<SO, dbDateTime> dateOf(&SO::transDate);
    const dbStoredField<SO, dbArray<dbReference<SItem> > > itemsOf(&SO::items);
    const dbStoredField<SItem, dbReference<Product> > productOf(&SItem::product);
    std::vector<int64_t> keys;
    if (cancelOf.of(storedOrder)) {
        return keys;
    }
    const int32_t stamp = dateOf.of(storedOrder).getStamp();
    const dbArray<dbReference<SItem> > items = itemsOf.of(storedOrder);
    dbStoredCursor<SItem> lines;
    for (uint32_t i = 0; i < items.length(); i++) {
        if (const char* line = lines.at(*items.at(i))) {
            const int64_t key = keyOf(int32_t(productOf.of(line).getOid()), stamp);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
            }
        }
    }
    return keys;
}

bool isFilled() {
    dbCursor<SoldProduct> entries;
    return keptEntryOf(entries, 0) != nullptr;
}

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<SoldProduct>();
    dbStoredCursor<SO> orders;
    if (orders.selectByCondition("cancel=false") > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            // The stored order and lines are read before anything is inserted, which may move them.
            const int32_t oid = int32_t(orders.currentReference().getOid());
            for (int64_t key : keysOf(order)) {
                insert(SoldProduct{key, oid});
            }
        }
    }
    insert(SoldProduct{0, 0});
}

// Adds the order of each entry in the key's range, in the keys' order, to `found`, `count` entries at the
// most (none for 0: all of them); the key of the last entry read, 0 when there was none.
int64_t addOrdersUnder(int64_t first, int64_t last, uint32_t count, std::vector<std::pair<int32_t, oid_t> >& found) {
    dbQuery inRange;
    keyRange(inRange, "productDate", &first, &last, true);
    dbStoredCursor<SoldProduct> entries;
    if (count != 0) {
        entries.limit = count;
    }
    const dbStoredField<SoldProduct, int64_t> keyOfEntry(&SoldProduct::productDate);
    const dbStoredField<SoldProduct, int32_t> orderOf(&SoldProduct::of);
    int64_t lastKey = 0;
    if (entries.select(inRange) > 0) {
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            // The record that says the table is filled has no order.
            if (const int32_t order = orderOf.of(entry); order != 0) {
                lastKey = keyOfEntry.of(entry);
                found.emplace_back(stampOf(lastKey), oid_t(uint32_t(order)));
            }
        }
    }
    return lastKey;
}

}  // namespace

void followSoldProducts(dbReference<SO> order) {
    if (order.getOid() == 0 || !isFilled()) {
        return;
    }
    dbStoredCursor<SO> orders;
    const char* stored = orders.at(order);
    const std::vector<int64_t> keys = stored != nullptr ? keysOf(stored) : std::vector<int64_t>();
    const int32_t oid = int32_t(order.getOid());
    followKeptEntries<SoldProduct>(
        oid, keys, [](const SoldProduct& entry) { return entry.productDate; },
        [oid](int64_t key) { return SoldProduct{key, oid}; });
}

bool keepSoldProductsFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

std::vector<std::pair<int32_t, oid_t> > newestOrdersSelling(int32_t product, uint32_t count) {
    keepSoldProductsFilled();
    std::vector<std::pair<int32_t, oid_t> > found;
    if (count == 0) {
        return found;
    }
    const int64_t newest = keyOf(product, INT32_MAX);
    const int64_t oldest = keyOf(product, INT32_MIN);
    const int64_t lastKey = addOrdersUnder(newest, oldest, count, found);
    if (found.size() == count) {
        // The orders of the last one's second that the page did not reach come too.
        const int32_t lastSecond = stampOf(lastKey);
        std::erase_if(found, [lastSecond](const auto& order) { return order.first == lastSecond; });
        addOrdersUnder(lastKey, lastKey, 0, found);
    }
    return found;
}

void forgetSoldProducts() { emptyKeptTable<SoldProduct>(); }
