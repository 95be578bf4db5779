#include "engine/query/internal/remembered_orders.h"

#include <algorithm>

#include "engine/core/class.h"
#include "engine/query/cursor.h"
#include "engine/query/query.h"

bool dbRememberedOrders::canRemember(const dbTableDescriptor* table, const dbOrderByNode* order) {
    for (const dbOrderByNode* k = order; k != nullptr; k = k->next) {
        const dbFieldDescriptor* fd = k->field;
        if (k->expression != nullptr || fd == nullptr || fd->storedType == dbTypeArray ||
            fd->storedType == dbTypeStructure) {
            return false;
        }
        // A field of the first level: its change is seen by the update's comparison of the columns.
        bool firstLevel = false;
        const dbFieldDescriptor* column = table->columnList;
        do {
            firstLevel = column == fd;
            column = column->nextSibling;
        } while (!firstLevel && column != table->columnList);
        if (!firstLevel) {
            return false;
        }
    }
    return true;
}

dbRememberedOrders& dbRememberedOrders::of(dbDatabase* db) {
    std::unique_ptr<dbProcessMemo>& memo = db->selectionMemo();
    if (memo == nullptr) {
        memo = std::make_unique<dbRememberedOrders>();
    }
    return static_cast<dbRememberedOrders&>(*memo);
}

std::vector<dbRememberedOrders::key> dbRememberedOrders::keysOf(const dbOrderByNode* order) {
    std::vector<key> keys;
    for (const dbOrderByNode* k = order; k != nullptr; k = k->next) {
        keys.push_back({k->field, k->ascending});
    }
    return keys;
}

dbRememberedOrders::entry* dbRememberedOrders::find(const dbTableDescriptor* table, const std::vector<key>& keys) {
    for (entry& e : entries) {
        if (e.table == table && e.keys == keys) {
            return &e;
        }
    }
    return nullptr;
}

bool dbRememberedOrders::recall(dbAnyCursor* cursor, const dbOrderByNode* order) {
    std::lock_guard<std::mutex> guard(mutex);
    entry* e = find(cursor->table, keysOf(order));
    if (e == nullptr || e->commitCount != cursor->database->getCommitCount() ||
        e->changeStamp != cursor->table->changeStamp) {
        return false;
    }
    // A window asked for is taken alone.
    size_t first = std::min<size_t>(cursor->windowFirst, e->oids.size());
    size_t count = std::min<size_t>(cursor->windowSize, e->oids.size() - first);
    cursor->selection.add(e->oids.data() + first, count);
    cursor->windowTotal = uint32_t(e->oids.size());
    return true;
}

void dbRememberedOrders::remember(dbAnyCursor* cursor, dbOrderByNode* order) {
    for (dbOrderByNode* k = order; k != nullptr; k = k->next) {
        k->field->watched.store(true, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<key> keys = keysOf(order);
    entry* e = find(cursor->table, keys);
    if (e == nullptr) {
        entries.push_back({cursor->table, keys, 0, 0, false, {}});
        e = &entries.back();
    }
    e->commitCount = cursor->database->getCommitCount();
    e->changeStamp = cursor->table->changeStamp;
    e->rememberedWhileModified = cursor->database->isModified();
    e->oids.clear();
    e->oids.reserve(cursor->selection.count);
    for (dbSelection::segment* seg = cursor->selection.firstSegment; seg != nullptr; seg = seg->next) {
        e->oids.insert(e->oids.end(), seg->oids, seg->oids + seg->count);
    }
}

void dbRememberedOrders::committed(uint32_t before) {
    std::lock_guard<std::mutex> guard(mutex);
    for (entry& e : entries) {
        if (e.commitCount == before) {
            e.commitCount = before + 1;
            e.rememberedWhileModified = false;
        }
    }
}

void dbRememberedOrders::rolledBack(uint32_t before) {
    std::lock_guard<std::mutex> guard(mutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [before](const entry& e) { return e.commitCount == before && e.rememberedWhileModified; }),
                  entries.end());
    for (entry& e : entries) {
        if (e.commitCount == before) {
            e.commitCount = before + 1;
        }
    }
}
