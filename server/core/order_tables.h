// What the server's own tables of orders share (OpenOrder, DatedOrder): each keeps its order in a field
// `so`, and a record without an order says that the table holds every order it should.
#pragma once

#include "engine/query/typed_cursor.h"

// The record of the order in the table (the one that says it is filled for the null order); the cursor
// stands on it. Null when there is none.
template <class T>
T* orderEntryOf(dbCursor<T>& entries, oid_t order) {
    int32_t key = int32_t(order);
    dbQuery byOrder;
    byOrder.assign("so=").addInt4(&key);
    return entries.select(byOrder) > 0 ? entries.get() : nullptr;
}

// Whether the table holds every order it should.
template <class T>
bool isOrderTableFilled() {
    dbCursor<T> entries;
    return orderEntryOf(entries, 0) != nullptr;
}
