// Hash index: chains from the hash of a field's value to the records that hold it, kept in the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/class.h"
#include "engine/core/file.h"

class dbDatabase;
class dbExprNode;

// The cursor end of an index search: the query's filter and the selection the found records join.
class dbIndexSink {
  public:
    // Appends the record to the selection; false once the cursor's limit is reached.
    virtual bool addToSelection(oid_t oid) = 0;
    // Appends the n records in their order, as addToSelection one after the other would.
    virtual bool addRunToSelection(const oid_t* oids, size_t n) {
        for (size_t i = 0; i < n; i++) {
            if (!addToSelection(oids[i])) {
                return false;
            }
        }
        return true;
    }
    // Whether the record satisfies the condition.
    virtual bool evaluateCondition(const dbExprNode* condition, oid_t oid) = 0;

  protected:
    ~dbIndexSink() = default;
};

// What a search through a hash index or a T-tree looks for and where the records go.
// A key is the address of its bytes: the value in the field's type, or the text or raw bytes themselves.
// A hash search uses the low key alone.
struct dbSearchContext {
    dbDatabase* db;
    dbIndexSink* cursor;
    const dbExprNode* condition;  // filter for each candidate, null: none
    const void* lowKey;           // null: no lower bound
    int lowMode;                  // 1 inclusive, 0 exclusive
    const void* highKey;          // null: no upper bound
    int highMode;                 // 1 inclusive, 0 exclusive
    int type;                     // stored type code of the field
    size_t storedSize;
    dbRawComparator comparator;   // the field's comparator: hash keys other than texts, raw binary tree keys
    size_t storedOffset;
    int probes;
    uint32_t rows;                // the table's record count: a hash chain of more items leads back
};

// The header and the items of a hash index are objects of the file: see file.h.

class dbHashIndex {
  public:
    static const uint32_t initialSize = 16383;
    static constexpr const char* damaged = "Database file was corrupted: invalid hash index";

    // The hash of a key: h = h * 31 + byte over its bytes.
    static uint32_t hashCode(const void* key, size_t length) { return dbHashCode(key, length); }

    // A new empty index sized for the expected number of rows; returns its header oid.
    static oid_t create(dbDatabase* db, size_t expectedRows);
    // Adds the record; the table doubles first while it is smaller than the growth bound and more
    // than two thirds of its chains are in use (bound 0: never).
    static void insert(dbDatabase* db, oid_t hashOid, oid_t recordOid, int type, size_t keySize,
                       size_t keyOffset, size_t growthBound);
    // Removes the record's item; the record must be in the index.
    static void remove(dbDatabase* db, oid_t hashOid, oid_t recordOid, int type, size_t keySize,
                       size_t keyOffset);
    // Hands every record whose key equals the context's low key and that passes its filter to the
    // cursor, in chain order, until the cursor refuses one. A chain longer than the context's rows, an
    // index of no chains or an object of another kind where the index names one of its own refuses the
    // search (dbException, `damaged`).
    static void find(dbDatabase* db, oid_t hashOid, dbSearchContext& sc);
    // Whether the chain of the key the record holds names the record among its first maxItems items. The
    // caller has made sure that the key lies within the record.
    static bool holds(dbDatabase* db, oid_t hashOid, oid_t recordOid, int type, size_t keySize, size_t keyOffset,
                      size_t maxItems);
    // Frees every item; the size and the bucket pages stay.
    static void clear(dbDatabase* db, oid_t hashOid);
    // Frees every item, every bucket page and the header; a damaged index refuses the file (`damaged`).
    static void drop(dbDatabase* db, oid_t hashOid);

  private:
    // A new page-aligned zeroed bucket area of (size + 1) entries behind nPages consecutive oids.
    static void placeBucketPages(dbDatabase* db, oid_t firstOid, offs_t pos, size_t nPages);
    // Doubles the table: every item moves to the head of its chain in a new bucket area.
    static void grow(dbDatabase* db, oid_t hashOid);
};
