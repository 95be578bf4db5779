// The reply shapes of the list command that several lists share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "connection.h"
#include "query.h"
#include "server_database.h"
#include "typed_cursor.h"

// A code list: the int32 count, then the oid, `id` and `name` of every record in `id` order; with `ended`
// one empty text after them.
template <class T, bool ended>
void appendCodeList(WWWconnection& con) {
    dbCursor<T> cursor;
    con.appendInt4(cursor.selectByCondition("order by id"));
    for (T* record = cursor.get(); record != nullptr; record = cursor.next()) {
        con.appendInt4(record->oid);
        con.appendString(record->id);
        con.appendString(record->name);
    }
    if (ended) {
        con.appendString("");
    }
}

// A paged list: the int32 number of records the query selects, then the rows from the 0-based position
// `offset` (a negative one counts as 0), at most `listPageSize` of them but at least one, then one empty
// text. writeRow(con, record) writes one row, which starts with the record's oid as a text.
template <class T, class WriteRow>
void appendPagedList(WWWconnection& con, dbQuery& query, int32_t offset, WriteRow writeRow) {
    quelmCursor<T> cursor;
    const int32_t total = cursor.select(query);
    con.appendInt4(total);
    offset = std::max(offset, 0);
    if (offset < total) {
        int32_t rows = 0;
        for (T* record = cursor.toRow(uint32_t(offset)); record != nullptr; record = cursor.next()) {
            writeRow(con, *record);
            if (++rows >= listPageSize) {
                break;
            }
        }
    }
    con.appendString("");
}
