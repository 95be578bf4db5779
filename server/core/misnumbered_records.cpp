/*
 * Finds records by the number stored in their `oid` field where it differs from their object id.
 * fill walks each table that has such a field, inserts an entry for each mismatch under a key made
 * of table and number, and ends with a mark under the key 0. misnumberedRecords has the table
 * filled if the mark is absent, then turns the table's name into its oid and reads the entries
 * under the key.
 */
#include "server/core/misnumbered_records.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/record_bounds.h"
#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"
#include "server/core/server_database.h"

dbFieldDescriptor* MisnumberedRecord::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(MisnumberedRecord, key, dbIndexed), DECLARE_FIELD(MisnumberedRecord, record));
}
DECLARE_TABLE(MisnumberedRecord, dbServerProgram);

namespace {

// The number goes through uint32_t so that a negative one does not spread its sign over the
// table's half: table 5 with number -1 gives 0x00000005FFFFFFFF.
int64_t keyOf(oid_t table, int32_t number) { return int64_t(uint64_t(table) << 32 | uint32_t(number)); }

// The entries of the key.
std::vector<oid_t> recordsUnder(int64_t key) {
    dbQuery underKey;
    underKey.assign("key=").append(dbQueryElement::int8Parameter, &key);
    dbCursor<MisnumberedRecord> entries;
    std::vector<oid_t> records;
    if (entries.select(underKey) > 0) {
        do {
            records.push_back(oid_t(entries->record));
        } while (entries.next() != nullptr);
    }
    return records;
}

// The table's `oid` field: an int32 of its own records; null when it has none.
const dbFieldDescriptor* oidFieldOf(const dbTableDescriptor& table) {
    for (const dbFieldDescriptor* fd = table.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        if (strcmp(fd->name, "oid") == 0 && fd->storedType == dbTypeInt4) {
            return fd;
        }
    }
    return nullptr;
}

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<MisnumberedRecord>();
    for (dbTableDescriptor* table = serverDatabase().getTables(); table != nullptr; table = table->nextInDatabase) {
        const dbFieldDescriptor* oidField = oidFieldOf(*table);
        if (oidField == nullptr) {
            continue;
        }
        dbAnyCursor records(table, dbCursorViewOnly, nullptr);
        if (records.selectAll(dbCursorViewOnly) == 0) {
            continue;
        }
        do {
            const char* stored = serverDatabase().getRow(records.currentOid);
            int32_t number;
            // A stored record too short to hold the whole field is passed over; `continue` in a do
            // loop still evaluates toNext(), so the walk moves on.
            if (dbStoredRecordSize(stored) < size_t(oidField->storedOffset) + sizeof number) {
                continue;
            }
            memcpy(&number, stored + oidField->storedOffset, sizeof number);
            if (oid_t(uint32_t(number)) != records.currentOid) {
                // The entry goes to a table that has no `oid` field itself, so these inserts never
                // add to the table being walked.
                insert(MisnumberedRecord{keyOf(table->tableOid, number), int32_t(records.currentOid)});
            }
        } while (records.toNext());
    }
    insert(MisnumberedRecord{0, 0});
}

}  // namespace

bool keepMisnumberedRecordsFilled() {
    if (!recordsUnder(0).empty()) {
        return false;
    }
    fill();
    return true;
}

std::vector<oid_t> misnumberedRecords(const char* table, int32_t number) {
    keepMisnumberedRecordsFilled();
    for (const dbTableDescriptor* t = serverDatabase().getTables(); t != nullptr; t = t->nextInDatabase) {
        if (strcmp(t->name, table) == 0) {
            return recordsUnder(keyOf(t->tableOid, number));
        }
    }
    return {};
}
