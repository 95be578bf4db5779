// The bounds a reader keeps of the stored records it reads. The open proves the whole file (every record's
// size, every text and array inside its record, every chain and index) and the engine's own writes keep it so;
// a reader takes a body of a record only through these, which check it against the record's size at the cost
// of a comparison or two, so that a record damaged all the same refuses the request with dbException and is
// never read beyond its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/database.h"
#include "engine/core/file.h"

constexpr const char* dbRecordDamaged = "Database file was corrupted: invalid record";

// Refuses the request: what it reads of the file is not what the file holds when it is whole.
[[noreturn, gnu::cold, gnu::noinline]] inline void dbRefuseDamaged(const char* message) {
    throw dbException(dbDatabase::InternalError, message);
}

// The size of a stored record, its header included: its first word.
inline uint32_t dbStoredRecordSize(const char* record) {
    uint32_t size;
    memcpy(&size, record, sizeof size);
    return size;
}

// The {size, offset} pair of a text at `pair`, its offset counted from `base`, which lies `room` bytes before
// the end of its record: the text and its NUL lie within them.
inline dbVarying dbStoredTextPair(const char* base, size_t room, const char* pair) {
    dbVarying text;
    memcpy(&text, pair, sizeof text);
    if (text.size == 0 || text.offs > room || text.size > room - text.offs || base[text.offs + text.size - 1] != '\0') {
        dbRefuseDamaged(dbRecordDamaged);
    }
    return text;
}

// The text itself.
inline const char* dbStoredText(const char* base, size_t room, const char* pair) {
    return base + dbStoredTextPair(base, room, pair).offs;
}

// The {count, offset} pair of an array at `pair`, as dbStoredTextPair: its elements of `elementSize` bytes
// lie within the room.
inline dbVarying dbStoredArray(const char* pair, size_t room, size_t elementSize) {
    dbVarying array;
    memcpy(&array, pair, sizeof array);
    if (array.offs > room || uint64_t(array.size) * elementSize > room - array.offs) {
        dbRefuseDamaged(dbRecordDamaged);
    }
    return array;
}

// A walk along the chain of a table's records from the first: a link that leads back would go round for
// ever, and is found as the walk reaches more records than the table counts.
class dbChainWalk {
  public:
    explicit dbChainWalk(const dbTable* table) : firstRow(table->firstRow), left(table->nRows) {}

    // The first record, 0 for none.
    oid_t first() { return reach(firstRow); }
    // The record after the stored one, 0 at the end.
    oid_t next(const char* record) {
        dbRecord header;
        memcpy(&header, record, sizeof header);
        return reach(header.next);
    }

  private:
    oid_t reach(oid_t oid) {
        if (oid != 0) {
            if (left == 0) {
                dbRefuseDamaged(dbDatabase::recordChainDamaged);
            }
            left -= 1;
        }
        return oid;
    }

    oid_t firstRow;
    uint32_t left;
};
