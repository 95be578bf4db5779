// Typed cursors: a record buffer of the table's record type over the untyped cursors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/database.h"
#include "engine/core/quelm_database.h"
#include "engine/core/reference.h"
#include "engine/query/cursor.h"
#include "engine/query/query.h"

// Takes the lock that positioning the cursor takes and tells whether the oid names a record of the
// cursor's table, so that no other table's record is read into the cursor's buffer. A cursor whose table
// is bound to no database passes: positioning it fails.
// While the process does not know the table's members (after another process's commit), a hash index of the
// table, and with throughTree a T-tree of a table without one, is asked before they are gathered: the better
// choice for one record.
inline bool dbCursorCanPositionAt(dbAnyCursor& cursor, oid_t oid, bool throughTree = false) {
    if (oid == 0) {
        return false;
    }
    dbTableDescriptor* table = cursor.table;
    dbDatabase* db = cursor.database;
    if (db == nullptr) {
        if (table->database == nullptr || table->database == dbTableDescriptor::perDatabaseCopy()) {
            return true;
        }
        db = table->database;
    }
    if (table->database != db) {  // the database's own copy of the table
        table = db->getTables();
        while (table != nullptr && table->name != cursor.table->name) {
            table = table->nextInDatabase;
        }
        if (table == nullptr) {
            return true;
        }
    }
    dbDatabase::dbLockType lock = cursor.type == dbCursorForUpdate ? dbDatabase::lockExclusive : dbDatabase::lockShared;
    if (!db->beginTransaction(lock)) {
        return false;
    }
    // The members of the table when the process knows them; else an index, before they are gathered.
    return dbKnowsMembersOf(db, table) ? dbIsRecordOf(db, table, oid)
                                       : dbIndexHoldsRecord(db, table, oid, throughTree) || dbIsRecordOf(db, table, oid);
}

// The engine's typed cursor over the records of T's table.
template <class T>
class dbCursor : public dbAnyCursor {
  public:
    explicit dbCursor(int type = dbCursorViewOnly) : dbAnyCursor(dbTableOf<T>(), type, &record) {}

    // The record buffer; throws when the cursor is on no record. Nothing is fetched.
    T* operator->() {
        dbAssert(currentOid != 0);
        return &record;
    }
    // The record buffer, or null when the cursor is on no record.
    T* get() { return currentOid != 0 ? &record : nullptr; }

    // Makes the referenced record the selection and fetches it. Throws for the null reference and for an
    // oid that is no record of T's table.
    T* at(const dbReference<T>& ref) {
        dbAssert(dbCursorCanPositionAt(*this, ref.getOid()));
        positionAt(ref.getOid());
        return &record;
    }
    // Fetches the next selected record; null at the end, where the cursor stays.
    T* next() {
        if (!toNext()) {
            return nullptr;
        }
        fetch();
        return &record;
    }
    dbReference<T> currentReference() const { return dbReference<T>(currentOid); }

    // Each returns the number of records selected.
    int select(dbQuery& query, const void* paramBase = nullptr) {
        return int(dbAnyCursor::select(query, initialType, paramBase));
    }
    int selectByCondition(const char* condition, const void* paramBase = nullptr) {
        return int(dbAnyCursor::selectByCondition(condition, initialType, paramBase));
    }
    int selectAll() { return int(dbAnyCursor::selectAll(initialType)); }

  private:
    T record;
};

// A typed cursor that counts the row of its current record, for paging lists, and that maps the oids of
// its selection to dense slot numbers for reports.
template <class T>
class quelmCursor : public quelmAnyCursor {
  public:
    explicit quelmCursor(int type = dbCursorViewOnly) : quelmAnyCursor(dbTableOf<T>(), type, &record) {}

    T* operator->() {
        dbAssert(currentOid != 0);
        return &record;
    }
    T* get() { return currentOid != 0 ? &record : nullptr; }
    dbReference<T> currentReference() const { return dbReference<T>(currentOid); }

    // Like dbCursor<T>::at, but null, with the cursor unchanged, for the null reference, a freed oid, an
    // object that is no record and a record of another table. The row counter is kept.
    T* at(const dbReference<T>& ref) {
        if (!dbCursorCanPositionAt(*this, ref.getOid())) {
            return nullptr;
        }
        positionAt(ref.getOid());
        return &record;
    }
    // Fetches the next selected record and counts its row; null at the end, where nothing changes.
    T* next() {
        if (!quelmAnyCursor::next()) {
            return nullptr;
        }
        fetch();
        return &record;
    }
    // Fetches the record of the 0-based row; null when the selection has no such row.
    T* toRow(uint32_t row) {
        if (!quelmAnyCursor::toRow(row)) {
            return nullptr;
        }
        fetch();
        return &record;
    }
    // Scans the selection for the reference and fetches it; the row counter then holds its row. Null when
    // it is not selected: the row counter is -1 (0 for an empty selection).
    T* find(dbReference<T> ref) {
        if (!first()) {
            return nullptr;
        }
        do {
            if (currentOid == ref.getOid()) {
                fetch();
                return &record;
            }
        } while (quelmAnyCursor::next());
        rowCounter = -1;
        return nullptr;
    }

    // Each starts counting rows at 0 and returns the number of records selected.
    int select(dbQuery& query) {
        rowCounter = 0;
        return int(dbAnyCursor::select(query, initialType));
    }
    int selectByCondition(const char* condition) {
        rowCounter = 0;
        return int(dbAnyCursor::selectByCondition(condition, initialType));
    }
    int selectAll() {
        rowCounter = 0;
        return int(dbAnyCursor::selectAll(initialType));
    }
    // Keeps the records from the 0-based position `first` on, at most `count` of them (row 0 is the first
    // of them); returns the number the query selects in all.
    int selectWindow(dbQuery& query, uint32_t first, uint32_t count) {
        rowCounter = 0;
        return int(dbAnyCursor::selectWindow(query, initialType, first, count));
    }

    // Keeps the oids of the selection in ascending order and puts the cursor on its first record, fetched.
    // False, with no slots, for an empty selection.
    bool buildOidSlots() {
        oidSlots.clear();
        if (recordCount() < 1) {
            return false;
        }
        oidSlots.reserve(recordCount());
        for (bool on = first(); on; on = quelmAnyCursor::next()) {
            oidSlots.push_back(currentOid);
        }
        if (oidSlots.empty()) {
            return false;
        }
        std::sort(oidSlots.begin(), oidSlots.end());
        first();
        fetch();
        return true;
    }
    // The slot of the oid among those kept by the last buildOidSlots, or -1.
    int32_t getOidSlot(oid_t oid) const {
        auto slot = std::lower_bound(oidSlots.begin(), oidSlots.end(), oid);
        return slot != oidSlots.end() && *slot == oid ? int32_t(slot - oidSlots.begin()) : -1;
    }

  private:
    T record;
    std::vector<oid_t> oidSlots;
};
