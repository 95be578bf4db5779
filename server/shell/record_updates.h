// Changing every record of a table in place, in the caller's exclusive transaction.
#pragma once

#include "engine/query/typed_cursor.h"

// Calls change on each record of table T and stores it.
template <class T, class F>
void updateEvery(F change) {
    dbCursor<T> records(dbCursorForUpdate);
    if (records.selectAll() == 0) {
        return;
    }
    do {
        change(*records.get());
        records.update();
    } while (records.next() != nullptr);
}
