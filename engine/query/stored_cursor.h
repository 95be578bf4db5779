// A cursor over a table's records that fetches none of them: it gives each record as the database stores
// it, and the reader takes the few fields it needs with dbStoredField. What it gives stays valid while
// the transaction lasts and changes no record.
#pragma once

#include "engine/core/reference.h"
#include "engine/core/stored_field.h"
#include "engine/query/cursor.h"
#include "engine/query/query.h"
#include "engine/query/typed_cursor.h"

template <class T>
class dbStoredCursor : public dbAnyCursor {
  public:
    dbStoredCursor() : dbAnyCursor(dbTableOf<T>(), dbCursorViewOnly, nullptr) {}

    // Selects the records and stands on the first; returns the number selected.
    int select(dbQuery& query) { return int(dbAnyCursor::select(query, dbCursorViewOnly)); }
    int selectByCondition(const char* condition) { return int(dbAnyCursor::selectByCondition(condition, dbCursorViewOnly)); }

    // The record the cursor stands on, null when none.
    const char* get() const { return currentOid != 0 ? database->getRow(currentOid) : nullptr; }
    // Moves to the next selected record and gives it; null at the end, where the cursor stays.
    const char* next() { return toNext() ? database->getRow(currentOid) : nullptr; }
    // Makes the referenced record the selection and gives it. Null, with the cursor unchanged, for the null
    // reference, a freed oid, an object that is no record and a record of another table.
    const char* at(const dbReference<T>& ref) {
        if (!dbCursorCanPositionAt(*this, ref.getOid())) {
            return nullptr;
        }
        positionAt(ref.getOid());
        return database->getRow(currentOid);
    }
    dbReference<T> currentReference() const { return dbReference<T>(currentOid); }
};
