// What the commands of documents and records with lines share: reading line counts, refusals with a
// text, and the cancel of a document.
#pragma once

#include <cstdint>
#include <string>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "server/commands/record_steps.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "server/core/request_reading.h"
#include "server/core/server_database.h"

struct Employee;

// The most lines that a record's request carries (an order's, a stock document's, a discount scheme's):
// above the rows of a sheet of the sales import (65,535 under its title row), which become the lines of
// one order, and far above what the windows' grids take.
constexpr int32_t maxRecordLines = 100000;

// The number of lines that follow in the request; a negative count fails the command like a short
// request. More than maxRecordLines refuse the request (-2, "資料太長.") before a line is read.
inline int32_t readLineCount(WWWconnection& con) {
    const int32_t count = readRequiredInt4(con);
    if (count < 0) {
        throw ShortRequest();
    }
    if (count > maxRecordLines) {
        throw RefusedRequest("資料太長.");
    }
    return count;
}

// Reads `count` records of T from the request; calls handle(record) for each, in request order. One
// buffer serves every record: fields a codec does not carry keep the previous record's values.
template <class T, class Handle>
void readLines(WWWconnection& con, int32_t count, T& buffer, Handle handle) {
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(buffer, con);
        handle(buffer, i);
    }
}

// Undoes everything the command did, then replies the status and the text.
inline void refuse(WWWconnection& con, int32_t status, const std::string& text) {
    serverDatabase().rollback();
    con.appendInt4(status);
    con.appendString(text.c_str());
}

// Marks the document whose `oid` is the key cancelled by the employee logged in on the connection (the
// employee oid that the request carries is read and not trusted), when its delete rule has undone what
// the document did: -1. Otherwise, also when there is none, the transaction is rolled back and the reply
// is -2. True when cancelled; the document and its lines stay.
template <class T>
bool cancelDocument(dbCursor<T>& cursor, int32_t key, WWWconnection& con) {
    if (selectByOid(cursor, key) == 0 || !cursor->beforeDelete()) {
        serverDatabase().rollback();
        con.appendInt4(-2);
        return false;
    }
    cursor->cancel = true;
    readRequiredInt4(con);
    cursor->employee = dbReference<Employee>(oid_t(loggedInEmployee(con)));
    cursor.update();
    con.appendInt4(-1);
    return true;
}

// The delete command's handling of a document table.
template <class T>
void cancelRequestedDocument(WWWconnection& con, int32_t key) {
    dbCursor<T> cursor(dbCursorForUpdate);
    cancelDocument(cursor, key, con);
}
