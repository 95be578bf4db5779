// The reply shapes of the list command that several lists share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/net/connection.h"
#include "engine/query/query.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"

// The int32 number of records the query selects, then the oid, `id` and `name` of each in the query's order.
template <class T>
void appendCodeRows(WWWconnection& con, dbQuery& query) {
    dbCursor<T> cursor;
    con.appendInt4(cursor.select(query));
    for (T* record = cursor.get(); record != nullptr; record = cursor.next()) {
        con.appendInt4(record->oid);
        con.appendString(record->id);
        con.appendString(record->name);
    }
}

// A code list: the int32 count, then the oid, `id` and `name` of every record in `id` order; with `ended`
// one empty text after them.
template <class T, bool ended>
void appendCodeList(WWWconnection& con) {
    dbQuery query("order by id");
    appendCodeRows<T>(con, query);
    if (ended) {
        con.appendString("");
    }
}

// A paged list: the int32 number of records the query selects, then the rows from the 0-based position
// `offset` (a negative one counts as 0), at most `listPageSize` of them but at least one, then one empty
// text. writeRow(con, record) writes one row, which starts with the record's oid as a text. When the
// page has rows, beforeRows(cursor) writes what comes between the total and the rows; it may walk the
// selection.
template <class T, class WriteRow, class BeforeRows>
void appendPagedList(WWWconnection& con, dbQuery& query, int32_t offset, WriteRow writeRow, BeforeRows beforeRows) {
    quelmCursor<T> cursor;
    const int32_t total = cursor.select(query);
    con.appendInt4(total);
    offset = std::max(offset, 0);
    if (offset < total) {
        beforeRows(cursor);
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

// Without anything between the total and the rows, the selection keeps the page's records alone.
template <class T, class WriteRow>
void appendPagedList(WWWconnection& con, dbQuery& query, int32_t offset, WriteRow writeRow) {
    quelmCursor<T> cursor;
    offset = std::max(offset, 0);
    const int32_t total = cursor.selectWindow(query, uint32_t(offset), uint32_t(std::max<int32_t>(listPageSize, 1)));
    con.appendInt4(total);
    if (offset < total) {
        int32_t rows = 0;
        for (T* record = cursor.toRow(0); record != nullptr; record = cursor.next()) {
            writeRow(con, *record);
            if (++rows >= listPageSize) {
                break;
            }
        }
    }
    con.appendString("");
}
