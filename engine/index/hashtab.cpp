// Hash index: a table of chains of items in bucket pages, every object of it an object of the file.
#include "engine/index/internal/hashtab.h"

#include <cstring>

#include "engine/core/database.h"
#include "engine/core/record_bounds.h"

namespace {

const size_t chainsPerPage = dbHandlesPerPage;

size_t bucketPageCount(uint32_t size) { return (size_t(size) + 1) / chainsPerPage; }

// The object that the oid names, which the index holds to be one of the kind. The open proves every object
// of every index; what reaches a reader all the same refuses the request.
const char* objectOf(dbDatabase* db, oid_t oid, offs_t marker) {
    if ((db->getIndexEntry(oid) & (dbFreeHandleMarker | dbFlagsMask)) != marker) {
        dbRefuseDamaged(dbHashIndex::damaged);
    }
    return db->getObject(oid);
}

// The header: a table of no chains has no chain for any key.
const dbHashTable* header(dbDatabase* db, oid_t hashOid) {
    const dbHashTable* table = reinterpret_cast<const dbHashTable*>(objectOf(db, hashOid, dbHashTableMarker));
    if (table->size == 0) {
        dbRefuseDamaged(dbHashIndex::damaged);
    }
    return table;
}

const oid_t* bucketPage(dbDatabase* db, oid_t firstBucketPage, uint32_t chain) {
    return reinterpret_cast<const oid_t*>(objectOf(db, firstBucketPage + chain / chainsPerPage, dbPageObjectMarker));
}

oid_t* writableBucketPage(dbDatabase* db, oid_t firstBucketPage, uint32_t chain) {
    return reinterpret_cast<oid_t*>(db->getWritablePage(firstBucketPage + chain / chainsPerPage));
}

// An item freed is no longer one: a chain that leads back to an item already freed stops there.
const dbHashTableItem* item(dbDatabase* db, oid_t oid) {
    return reinterpret_cast<const dbHashTableItem*>(objectOf(db, oid, dbHashTableItemMarker));
}

// Counts the items a walk reaches; more than `limit` means the walk has gone round.
class walkLimit {
  public:
    explicit walkLimit(size_t limit) : left(limit) {}
    void step() {
        if (left == 0) {
            dbRefuseDamaged(dbHashIndex::damaged);
        }
        left -= 1;
    }

  private:
    size_t left;
};

dbHashTableItem* writableItem(dbDatabase* db, oid_t oid) {
    return reinterpret_cast<dbHashTableItem*>(db->getWritablePage(oid));
}

dbHashTable* writableTable(dbDatabase* db, oid_t hashOid) {
    return reinterpret_cast<dbHashTable*>(db->getWritablePage(hashOid));
}

// Hash of a stored record's key: a text without its NUL, else the field's bytes.
uint32_t recordHash(dbDatabase* db, oid_t recordOid, int type, size_t keySize, size_t keyOffset) {
    const char* rec = db->getRow(recordOid);
    if (type == dbTypeString) {
        dbVarying text = dbStoredTextPair(rec, dbStoredRecordSize(rec), rec + keyOffset);
        return dbHashIndex::hashCode(rec + text.offs, text.size - 1);
    }
    return dbHashIndex::hashCode(rec + keyOffset, keySize);
}

// Frees every item of every chain; with zeroPages the bucket pages are emptied as well. With `checked`
// each page and item is first checked as a placed object of its kind and a damaged index refuses the file:
// an item freed is no longer live, so a chain that leads back to it, or into a chain freed before, stops.
void freeItems(dbDatabase* db, const dbHashTable* table, bool zeroPages, bool checked = false) {
    auto check = [db, checked](oid_t oid, offs_t marker, size_t size) {
        if (checked && !db->isPlacedObject(oid, marker, size)) {
            db->failDamaged(dbHashIndex::damaged);
        }
    };
    size_t nPages = bucketPageCount(table->size);
    for (size_t p = 0; p < nPages; p++) {
        oid_t pageOid = table->firstBucketPage + oid_t(p);
        check(pageOid, dbPageObjectMarker, dbPageSize);
        const oid_t* entries = reinterpret_cast<const oid_t*>(objectOf(db, pageOid, dbPageObjectMarker));
        for (size_t j = 0; j < chainsPerPage; j++) {
            for (oid_t itemOid = entries[j]; itemOid != 0;) {
                check(itemOid, dbHashTableItemMarker, sizeof(dbHashTableItem));
                oid_t next = item(db, itemOid)->next;
                db->freeObject(itemOid);
                itemOid = next;
            }
        }
        if (zeroPages) {
            memset(db->getWritablePage(pageOid), 0, dbPageSize);
        }
    }
}

}  // namespace

// A new page-aligned zeroed bucket area of (size + 1) entries behind nPages consecutive oids.
void dbHashIndex::placeBucketPages(dbDatabase* db, oid_t firstOid, offs_t pos, size_t nPages) {
    for (size_t i = 0; i < nPages; i++) {
        db->setPos(firstOid + oid_t(i), offs_t(pos + i * dbPageSize) | dbPageObjectMarker);
        memset(db->getObject(firstOid + oid_t(i)), 0, dbPageSize);
    }
}

// Doubles the table: every item moves to the head of its chain in a new bucket area. No more items move
// than the index has room for: a chain that leads back is refused.
void dbHashIndex::grow(dbDatabase* db, oid_t hashOid) {
    const dbHashTable* old = header(db, hashOid);
    uint32_t oldSize = old->size;
    oid_t oldFirst = old->firstBucketPage;
    uint32_t newSize = oldSize * 2 + 1;
    size_t nPages = bucketPageCount(newSize);
    oid_t newFirst = db->allocateIds(nPages);
    offs_t pos = db->allocate((size_t(newSize) + 1) * sizeof(oid_t));
    placeBucketPages(db, newFirst, pos, nPages);

    dbHashTable* table = writableTable(db, hashOid);
    table->size = newSize;
    table->firstBucketPage = newFirst;

    uint32_t used = 0;
    walkLimit items(db->getIndexSize());
    size_t oldPages = bucketPageCount(oldSize);
    for (size_t p = 0; p < oldPages; p++) {
        const oid_t* entries = bucketPage(db, oldFirst, uint32_t(p * chainsPerPage));
        for (size_t j = 0; j < chainsPerPage && p * chainsPerPage + j < oldSize; j++) {
            // The first items of the chains ahead are fetched while this one moves.
            if (j + 16 < chainsPerPage) {
                db->prefetchIndexEntry(entries[j + 16]);
            }
            if (j + 8 < chainsPerPage && entries[j + 8] != 0) {
                __builtin_prefetch(item(db, entries[j + 8]));
            }
            for (oid_t itemOid = entries[j]; itemOid != 0;) {
                items.step();
                const dbHashTableItem* it = item(db, itemOid);
                oid_t next = it->next;
                uint32_t chain = it->hash % newSize;
                oid_t* head = reinterpret_cast<oid_t*>(db->getObject(newFirst + chain / chainsPerPage)) +
                              chain % chainsPerPage;
                if (*head == 0) {
                    used += 1;
                }
                if (it->next != *head) {
                    writableItem(db, itemOid)->next = *head;
                }
                *head = itemOid;
                itemOid = next;
            }
        }
        db->freeObject(oldFirst + oid_t(p));
    }
    writableTable(db, hashOid)->used = used;
}

oid_t dbHashIndex::create(dbDatabase* db, size_t expectedRows) {
    size_t size = initialSize;
    while (expectedRows >= size) {
        size = size * 2 + 1;
    }
    dbAssert(size <= UINT32_MAX);
    oid_t hashOid = db->allocateInternalObject(dbHashTableMarker);
    size_t nPages = bucketPageCount(uint32_t(size));
    offs_t pos = db->allocate((size + 1) * sizeof(oid_t));
    oid_t first = db->allocateIds(nPages);
    placeBucketPages(db, first, pos, nPages);
    dbHashTable* table = reinterpret_cast<dbHashTable*>(db->getObject(hashOid));
    table->size = uint32_t(size);
    table->used = 0;
    table->firstBucketPage = first;
    return hashOid;
}

void dbHashIndex::insert(dbDatabase* db, oid_t hashOid, oid_t recordOid, int type, size_t keySize,
                         size_t keyOffset, size_t growthBound) {
    uint32_t hash = recordHash(db, recordOid, type, keySize, keyOffset);
    const dbHashTable* table = header(db, hashOid);
    if (table->size < growthBound && table->used > table->size * 2 / 3) {
        grow(db, hashOid);
        table = header(db, hashOid);
    }
    uint32_t chain = hash % table->size;
    oid_t firstBucketPage = table->firstBucketPage;
    // Fetched while the item is made.
    __builtin_prefetch(bucketPage(db, firstBucketPage, chain) + chain % chainsPerPage);

    oid_t itemOid = db->allocateInternalObject(dbHashTableItemMarker);
    dbHashTableItem* it = reinterpret_cast<dbHashTableItem*>(db->getObject(itemOid));
    oid_t* head = writableBucketPage(db, firstBucketPage, chain) + chain % chainsPerPage;
    it->next = *head;
    it->record = recordOid;
    it->hash = hash;
    *head = itemOid;
    if (it->next == 0) {
        writableTable(db, hashOid)->used += 1;
    }
}

void dbHashIndex::remove(dbDatabase* db, oid_t hashOid, oid_t recordOid, int type, size_t keySize,
                         size_t keyOffset) {
    uint32_t hash = recordHash(db, recordOid, type, keySize, keyOffset);
    const dbHashTable* table = header(db, hashOid);
    uint32_t chain = hash % table->size;
    oid_t prev = 0;
    oid_t itemOid = bucketPage(db, table->firstBucketPage, chain)[chain % chainsPerPage];
    walkLimit items(db->getIndexSize());
    while (itemOid != 0 && item(db, itemOid)->record != recordOid) {
        items.step();
        prev = itemOid;
        itemOid = item(db, itemOid)->next;
    }
    dbAssert(itemOid != 0);
    oid_t next = item(db, itemOid)->next;
    if (prev != 0) {
        writableItem(db, prev)->next = next;
    } else {
        writableBucketPage(db, table->firstBucketPage, chain)[chain % chainsPerPage] = next;
        if (next == 0) {
            writableTable(db, hashOid)->used -= 1;
        }
    }
    db->freeObject(itemOid);
}

void dbHashIndex::find(dbDatabase* db, oid_t hashOid, dbSearchContext& sc) {
    const char* key = static_cast<const char*>(sc.lowKey);
    size_t keyLength = sc.type == dbTypeString ? strlen(key) : sc.storedSize;
    uint32_t hash = hashCode(key, keyLength);
    const dbHashTable* table = header(db, hashOid);
    uint32_t chain = hash % table->size;
    // Each item names another record of the table.
    walkLimit items(sc.rows);
    for (oid_t itemOid = bucketPage(db, table->firstBucketPage, chain)[chain % chainsPerPage]; itemOid != 0;) {
        items.step();
        const dbHashTableItem* it = item(db, itemOid);
        sc.probes += 1;
        if (it->hash == hash) {
            const char* rec = db->getRow(it->record);
            bool equal;
            if (sc.type == dbTypeString) {
                dbVarying text = dbStoredTextPair(rec, dbStoredRecordSize(rec), rec + sc.storedOffset);
                equal = text.size == keyLength + 1 && memcmp(rec + text.offs, key, keyLength) == 0;
            } else {
                equal = sc.comparator(key, rec + sc.storedOffset, sc.storedSize) == 0;
            }
            if (equal && (sc.condition == nullptr || sc.cursor->evaluateCondition(sc.condition, it->record))) {
                if (!sc.cursor->addToSelection(it->record)) {
                    return;
                }
            }
        }
        itemOid = it->next;
    }
}

bool dbHashIndex::holds(dbDatabase* db, oid_t hashOid, oid_t recordOid, int type, size_t keySize,
                        size_t keyOffset, size_t maxItems) {
    uint32_t hash = recordHash(db, recordOid, type, keySize, keyOffset);
    const dbHashTable* table = header(db, hashOid);
    uint32_t chain = hash % table->size;
    size_t seen = 0;
    for (oid_t itemOid = bucketPage(db, table->firstBucketPage, chain)[chain % chainsPerPage];
         itemOid != 0 && seen < maxItems; seen++) {
        const dbHashTableItem* it = item(db, itemOid);
        if (it->record == recordOid) {
            return true;
        }
        itemOid = it->next;
    }
    return false;
}

void dbHashIndex::clear(dbDatabase* db, oid_t hashOid) {
    freeItems(db, header(db, hashOid), true);
    writableTable(db, hashOid)->used = 0;
}

// Only a schema change at the open drops an index, and what it reads of the index is checked: the header,
// a size the index can have (2^k - 1 chains, from the initial size on) whose bucket pages have oids, and
// every page and item before it is read.
void dbHashIndex::drop(dbDatabase* db, oid_t hashOid) {
    if (!db->isPlacedObject(hashOid, dbHashTableMarker, sizeof(dbHashTable))) {
        db->failDamaged(damaged);
    }
    const dbHashTable* table = reinterpret_cast<const dbHashTable*>(db->getObject(hashOid));
    if (table->size < initialSize || (table->size & (uint64_t(table->size) + 1)) != 0 ||
        table->firstBucketPage < dbFirstUserId ||
        table->firstBucketPage + uint64_t(bucketPageCount(table->size)) > db->getIndexSize()) {
        db->failDamaged(damaged);
    }
    freeItems(db, table, false, true);
    size_t nPages = bucketPageCount(table->size);
    for (size_t p = 0; p < nPages; p++) {
        db->freeObject(table->firstBucketPage + oid_t(p));
    }
    db->freeObject(hashOid);
}
