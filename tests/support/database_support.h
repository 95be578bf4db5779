// Helpers of the engine's tests that work on a database at the level of records: tables without
// descriptors, rows holding a text, and the database object's own state.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/array.h"
#include "engine/core/database.h"

namespace testsupport {

// The lock counters of a database's monitor at one moment.
struct LockCounters {
    uint32_t readerCount;
    uint32_t writerCount;
    uint32_t waitingReaders;
    uint32_t waitingWriters;
    uint32_t upgradeWaiting;
    uint32_t userCount;
    uint32_t commitCount;
};

// A database whose monitor and file header a test may look at.
class TestDatabase : public dbDatabase {
  public:
    using dbDatabase::dbDatabase;
    // Read under the monitor's section, as the engine's threads write them.
    LockCounters state() {
        dbMonitorSection section(this);
        return {monitor->readerCount,    monitor->writerCount, monitor->waitingReaders, monitor->waitingWriters,
                monitor->upgradeWaiting, monitor->userCount,   monitor->commitCount};
    }
    uint32_t commitCount() { return state().commitCount; }
    const dbFileHeader* fileHeader() const { return header; }
};

// A table record without fields, in the metatable's chain (the caller holds the exclusive lock).
// Its name is "Rows" and its oid; its rows are a record header and whatever follows it.
inline oid_t createTable(dbDatabase& db) {
    const std::string name = "Rows" + std::to_string(db.getIndexSize());
    oid_t table = db.allocateRecord(dbMetaTableId, sizeof(dbTable) + name.size() + 1);
    char* record = db.getWritableRow(table);
    memset(record + sizeof(dbRecord), 0, sizeof(dbTable) - sizeof(dbRecord));
    dbTable& header = *reinterpret_cast<dbTable*>(record);
    header.name = {uint32_t(name.size() + 1), uint32_t(sizeof(dbTable))};
    header.fields = {0, uint32_t(sizeof(dbTable))};
    header.fixedSize = sizeof(dbRecord);
    memcpy(record + sizeof(dbTable), name.c_str(), name.size() + 1);
    return table;
}

// A row holding the text, at least `size` bytes long.
inline oid_t insertRow(dbDatabase& db, oid_t table, const std::string& payload, size_t size = 0) {
    size = std::max(size, sizeof(dbRecord) + payload.size() + 1);
    oid_t oid = db.allocateRecord(table, size);
    memcpy(db.getWritableRow(oid) + sizeof(dbRecord), payload.c_str(), payload.size() + 1);
    return oid;
}

inline std::string rowText(dbDatabase& db, oid_t oid) { return db.getRow(oid) + sizeof(dbRecord); }

inline const dbTable& tableRecord(dbDatabase& db, oid_t table) {
    return *reinterpret_cast<const dbTable*>(db.getRow(table));
}

// The texts of a table's rows in chain order.
inline std::string rowTexts(dbDatabase& db, oid_t table) {
    std::string texts;
    for (oid_t oid = tableRecord(db, table).firstRow; oid != 0;
         oid = reinterpret_cast<const dbRecord*>(db.getRow(oid))->next) {
        texts += (texts.empty() ? "" : ",") + rowText(db, oid);
    }
    return texts;
}

// The bytes of a byte-array field, such as a stored font or picture.
inline std::string bytesOf(const dbArray<signed char>& field) {
    return std::string(reinterpret_cast<const char*>(field.data()), field.length());
}

// The numbers and switches of a record, each as the bytes of a double, to compare records field by field.
template <typename... Number>
std::string numberBytes(Number... n) {
    const double numbers[] = {double(n)...};
    return std::string(reinterpret_cast<const char*>(numbers), sizeof numbers);
}

}  // namespace testsupport
