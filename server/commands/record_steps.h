// The generic steps of the record commands: fetch, store, change and remove one record of a table by
// its `oid`, with the table's rules. Every refusal rolls the command's transaction back.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "engine/query/query.h"
#include "engine/query/typed_cursor.h"
#include "server/core/referrals.h"
#include "server/core/request_reading.h"
#include "server/core/server_database.h"
#include "server/rules/rule_checks.h"

// Selects the record of T whose `oid` field is the key (selectReferenced); the number selected, 0 or 1.
template <class T>
int selectByOid(dbCursor<T>& cursor, int32_t key) {
    return selectReferenced(cursor, dbReference<T>(oid_t(uint32_t(key))));
}

// Replies -1 and the record whose `oid` is the key, or -2. True when found; the cursor is then on it.
template <class T>
bool getRecord(dbCursor<T>& cursor, int32_t key, WWWconnection& con) {
    if (selectByOid(cursor, key) == 0) {
        con.appendInt4(-2);
        return false;
    }
    con.appendInt4(-1);
    cursor->pack(con);
    return true;
}

// Unpacks the request's record into the buffer, runs the insert rule and stores the record with its new
// oid in its `oid` field; replies the oid, or -2 when the rule refuses. True when stored; the buffer's
// `oid` then holds the new oid.
template <class T>
bool insertRecord(T& record, WWWconnection& con) {
    unpackRequired(record, con);
    if (!record.beforeInsert()) {
        serverDatabase().rollback();
        con.appendInt4(-2);
        return false;
    }
    record.oid = 0;
    dbReference<T> ref = insert(record);
    int32_t oid = int32_t(ref.getOid());
    dbCursor<T> stored(dbCursorForUpdate);
    stored.at(ref)->oid = oid;
    stored.update();
    countNewReferrals(*stored.get());
    record.oid = oid;
    con.appendInt4(oid);
    return true;
}

// Stores the request's record over the one whose `oid` is the key: -4 when there is none, -3 when the
// request's `version` is not the stored one, -2 when the update rule refuses, else -1 with `version` one
// higher (255 wraps to 0). The stored `oid` stays whatever the request carries. True when stored.
template <class T>
bool updateRecord(dbCursor<T>& cursor, int32_t key, WWWconnection& con) {
    if (selectByOid(cursor, key) == 0) {
        con.appendInt4(-4);
        return false;
    }
    const int8_t storedVersion = cursor->version;
    const int32_t storedOid = cursor->oid;
    const ReferredBy<T> referred = referredBy(*cursor.get());
    unpackRequired(*cursor.get(), con);
    if (cursor->version != storedVersion) {
        con.appendInt4(-3);
        return false;
    }
    cursor->oid = storedOid;
    if (!cursor->beforeUpdate()) {
        serverDatabase().rollback();
        con.appendInt4(-2);
        return false;
    }
    cursor->version = int8_t(uint8_t(storedVersion) + 1);
    cursor.update();
    countReferrals(referred, referredBy(*cursor.get()));
    con.appendInt4(-1);
    return true;
}

// Removes the record whose `oid` is the key when its delete rule agrees: -1; else, or when there is none,
// the transaction is rolled back and the reply is -2. True when removed. The server's count of what the
// documents refer to, which the rules read, is stored first when the delete fills it, so that a refusal
// does not undo the filling.
template <class T>
bool deleteRecord(dbCursor<T>& cursor, int32_t key, WWWconnection& con) {
    if (keepReferralsFilled()) {
        serverDatabase().commit();
    }
    if (selectByOid(cursor, key) == 0 || !cursor->beforeDelete()) {
        serverDatabase().rollback();
        con.appendInt4(-2);
        return false;
    }
    countRemovedReferrals(*cursor.get());
    cursor.removeCurrent();
    con.appendInt4(-1);
    return true;
}
