// The tables the server keeps of its own beside the stored documents (the orders not complete, the lines of
// the open purchase orders) hold one record an object, found by the object's oid in a hashed field, and one
// record under the null oid that says the table has been filled.
#pragma once

#include <cstdint>

#include "engine/query/typed_cursor.h"

// The record kept for the object, the cursor standing on it; null when there is none. `keyIs` is the
// hashed field as a query names it, with its equals sign ("so=").
template <class Entry>
Entry* keptEntryOf(dbCursor<Entry>& entries, const char* keyIs, oid_t object) {
    int32_t key = int32_t(object);
    dbQuery byKey;
    byKey.assign(keyIs).addInt4(&key);
    return entries.select(byKey) > 0 ? entries.get() : nullptr;
}

// Whether the table holds every object it keeps: its record under the null oid is there.
template <class Entry>
bool isKeptTableFilled(const char* keyIs) {
    dbCursor<Entry> entries;
    return keptEntryOf(entries, keyIs, 0) != nullptr;
}
