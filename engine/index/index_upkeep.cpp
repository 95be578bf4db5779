// The two index kinds as core's record operations and schema load keep them up to date.
#include "engine/core/internal/index_upkeep.h"

#include "engine/core/class.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"

namespace {

// Holds no state: each call unpacks the stored type, size and offset from the field descriptor and
// goes straight to dbHashIndex. The comparator stays behind, since neither adding nor removing a
// hash item takes one.
class hashIndexUpkeep final : public dbIndexUpkeep {
  public:
    oid_t create(dbDatabase* db, size_t expectedRows) const override { return dbHashIndex::create(db, expectedRows); }
    void insert(dbDatabase* db, oid_t indexOid, const dbFieldDescriptor* fd, oid_t recordOid,
                size_t growthBound) const override {
        dbHashIndex::insert(db, indexOid, recordOid, fd->storedType, fd->storedSize, fd->storedOffset, growthBound);
    }
    void remove(dbDatabase* db, oid_t indexOid, const dbFieldDescriptor* fd, oid_t recordOid) const override {
        dbHashIndex::remove(db, indexOid, recordOid, fd->storedType, fd->storedSize, fd->storedOffset);
    }
    void clear(dbDatabase* db, oid_t indexOid) const override { dbHashIndex::clear(db, indexOid); }
    void drop(dbDatabase* db, oid_t indexOid) const override { dbHashIndex::drop(db, indexOid); }
};

// The tree needs the comparator as well, because its items are kept in key order. It drops the
// expected row count and the growth bound: a tree starts empty and gains its nodes one at a time.
class treeIndexUpkeep final : public dbIndexUpkeep {
  public:
    oid_t create(dbDatabase* db, size_t) const override { return dbTreeIndex::create(db); }
    void insert(dbDatabase* db, oid_t indexOid, const dbFieldDescriptor* fd, oid_t recordOid,
                size_t) const override {
        dbTreeIndex::insert(db, indexOid, recordOid, fd->storedType, fd->storedSize, fd->comparator,
                            fd->storedOffset);
    }
    void remove(dbDatabase* db, oid_t indexOid, const dbFieldDescriptor* fd, oid_t recordOid) const override {
        dbTreeIndex::remove(db, indexOid, recordOid, fd->storedType, fd->storedSize, fd->comparator,
                            fd->storedOffset);
    }
    void clear(dbDatabase* db, oid_t indexOid) const override { dbTreeIndex::clear(db, indexOid); }
    void drop(dbDatabase* db, oid_t indexOid) const override { dbTreeIndex::drop(db, indexOid); }
};

// Both objects have static storage, so the addresses given to install below stay valid while the
// program runs. They stand before `installed` because the initializers of one source file run in
// the order of definition.
const hashIndexUpkeep hashIndexes;
const treeIndexUpkeep treeIndexes;

// The comma expression calls install for its side effect while statics are initialized, then
// yields true for the constant.
[[maybe_unused]] const bool installed =
    (dbIndexUpkeep::install(&hashIndexes, &treeIndexes, dbTreeIndex::visitRecords), true);

}  // namespace
