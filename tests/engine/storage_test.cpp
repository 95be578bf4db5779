// Object storage: object identifiers, allocation, growth, shared objects and the table chains.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"

namespace {

// Checks the storage layer of dbDatabase against a real file in a temporary directory.
// StorageDatabase opens up the protected header, the committed and working indexes and the
// allocation bitmap, so that tests can compare where an object lies before and after a change. The
// fixture opens the database, and its helpers insert rows and view them as text, tables or
// records. Tests run as transactions: lock or beginTransaction comes first, and commit or rollback
// ends it before the next begins. What a commit or rollback left behind is read in a later
// transaction.
class StorageDatabase : public dbDatabase {
  public:
    using dbDatabase::dbDatabase;
    const dbFileHeader& fileHeader() const { return *header; }
    // The entry of an oid in the committed index.
    offs_t committedEntry(oid_t oid) const { return index[monitor->currentRoot][oid]; }
    // The raw entry as the current transaction sees it; for internal objects its low bits hold a
    // marker, which must be masked off to get a position.
    offs_t workingEntry(oid_t oid) const { return currIndex[oid]; }
    // Reads the bitmap through the current transaction's view. One 4096-byte bitmap page has 32768
    // bits, one per quantum: quantum 32779 is in the second page, at bit 11, so byte 1, bit 3.
    bool isAllocated(offs_t pos) const {
        size_t quantum = pos / dbAllocationQuantum;
        const uint8_t* map = reinterpret_cast<const uint8_t*>(getObject(oid_t(quantum / 32768 + dbBitmapId)));
        return (map[(quantum % 32768) / 8] >> (quantum % 8)) & 1;
    }
};

class StorageTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(db.open("Storage", dir.file("storage.kor").c_str())); }
    void TearDown() override { db.close(); }

    // Needs a write transaction. The size includes the terminating zero that strcpy writes and
    // rowText relies on; allocateRecord itself links the row into the table's chain and counts it.
    oid_t insertRow(oid_t table, const std::string& payload) {
        oid_t oid = db.allocateRecord(table, sizeof(dbRecord) + payload.size() + 1);
        strcpy(db.getWritableRow(oid) + sizeof(dbRecord), payload.c_str());
        return oid;
    }
    std::string rowText(oid_t oid) { return db.getRow(oid) + sizeof(dbRecord); }
    // The reference points into the object's present copy, which a change may move, so call this
    // again after changing the table.
    const dbTable& table(oid_t oid) { return *reinterpret_cast<const dbTable*>(db.getRow(oid)); }
    const dbRecord& record(oid_t oid) { return *reinterpret_cast<const dbRecord*>(db.getRow(oid)); }

    // Declared before db so that it is destroyed after it.
    testsupport::TempDir dir;
    StorageDatabase db;
};

TEST_F(StorageTest, OidsStartAfterBitmapAndFreedOnesComeBackLastFirst) {
    db.lock();
    EXPECT_EQ(db.allocateIds(1), 8194u);
    oid_t a = db.allocateIds(1);
    oid_t b = db.allocateIds(1);
    oid_t c = db.allocateIds(3);
    EXPECT_EQ(a, 8195u);
    EXPECT_EQ(b, 8196u);
    EXPECT_EQ(c, 8197u);
    db.freeIds(a, 1);
    db.freeIds(b, 1);
    EXPECT_EQ(db.allocateIds(1), b);
    EXPECT_EQ(db.allocateIds(1), a);
    // The free list is empty again, and c took three ids, 8197 to 8199, so the next new one is
    // 8200.
    EXPECT_EQ(db.allocateIds(1), 8200u);
    db.rollback();
}

TEST_F(StorageTest, PageObjectsArePageAlignedAndOtherSizesAreSmall) {
    db.lock();
    // The first change copies the bitmap page; fill the small hole it leaves before it.
    offs_t small;
    do {
        small = db.allocate(16);
    } while (small % 4096 != 0);
    offs_t notAPage = db.allocate(4097);
    offs_t page = db.allocate(4096);
    offs_t twoPages = db.allocate(8192);
    EXPECT_EQ(notAPage, small + 16);  // small objects follow each other
    EXPECT_EQ(page % 4096, 0u);
    EXPECT_EQ(twoPages % 4096, 0u);
    // The object's 4097th byte, which lies in the following page: its tail must be marked too.
    EXPECT_TRUE(db.isAllocated(notAPage + 4096));
    db.free(notAPage, 4097);
    EXPECT_FALSE(db.isAllocated(notAPage));
    EXPECT_FALSE(db.isAllocated(notAPage + 4096));
    EXPECT_EQ(db.allocate(48), notAPage);  // freed space is found again
    db.rollback();
}

TEST_F(StorageTest, FileGrowsToTwiceItsSize) {
    db.lock();
    ASSERT_EQ(db.fileHeader().size, 1024u * 1024u);
    offs_t last = 0;
    // Blocks of 16 KB fill 1 MB after at most 64 rounds, so the loop ends with the block that made
    // the file grow.
    while (db.fileHeader().size == 1024u * 1024u) {
        last = db.allocate(16 * 1024);
    }
    EXPECT_EQ(db.fileHeader().size, 2u * 1024 * 1024);
    EXPECT_GT(last + 16 * 1024, 1024u * 1024u);
    // Writes the whole block, part of which lies beyond the old size, to show that the added space
    // is mapped. Offsets count from the header's address.
    memset(reinterpret_cast<char*>(const_cast<dbFileHeader*>(&db.fileHeader())) + last, 1, 16 * 1024);
    db.commit();
}

TEST_F(StorageTest, InsertIntoCommittedTableLinksInPlaceAndRollbackUnlinks) {
    db.lock();
    oid_t t = testsupport::createTable(db);
    oid_t first = insertRow(t, "first");
    EXPECT_EQ(table(t).firstRow, first);
    EXPECT_EQ(table(t).lastRow, first);
    db.commit();

    db.lock();
    offs_t committedFirst = db.committedEntry(first);
    oid_t second = insertRow(t, "second");
    EXPECT_EQ(db.workingEntry(first), committedFirst);  // not copied
    EXPECT_EQ(record(first).next, second);
    EXPECT_EQ(record(second).prev, first);
    EXPECT_EQ(table(t).nRows, 2u);
    db.rollback();

    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    // The link was written into the committed copy of the first row, so rollback has to restore it
    // there.
    EXPECT_EQ(record(first).next, 0u);
    EXPECT_EQ(table(t).nRows, 1u);
    EXPECT_EQ(table(t).lastRow, first);
    db.commit();

    // Removing the only row empties the chain.
    db.lock();
    db.releaseRow(t, first);
    EXPECT_EQ(table(t).nRows, 0u);
    EXPECT_EQ(table(t).firstRow, 0u);
    EXPECT_EQ(table(t).lastRow, 0u);
    db.commit();
}

TEST_F(StorageTest, ChangedObjectsAreCopiedAndOldCopiesFreedByCommit) {
    db.lock();
    oid_t t = testsupport::createTable(db);
    oid_t row = insertRow(t, "old");
    oid_t gone = insertRow(t, "gone");
    db.commit();

    db.lock();
    offs_t oldPos = db.workingEntry(row);
    offs_t gonePos = db.workingEntry(gone);
    strcpy(db.getWritableRow(row) + sizeof(dbRecord), "new");
    offs_t newPos = db.workingEntry(row);
    EXPECT_NE(newPos, oldPos);
    EXPECT_STREQ(db.getObject(row) + sizeof(dbRecord), "new");
    EXPECT_STREQ(reinterpret_cast<char*>(const_cast<dbFileHeader*>(&db.fileHeader())) + oldPos + sizeof(dbRecord),
                 "old");  // the committed copy is untouched
    EXPECT_EQ(db.getWritableRow(row), db.getObject(row));  // a private copy changes in place
    db.releaseRow(t, gone);
    // Until the commit, the committed state still refers to both places, so they must not be
    // reused.
    EXPECT_TRUE(db.isAllocated(oldPos));
    EXPECT_TRUE(db.isAllocated(gonePos));
    db.commit();

    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(rowText(row), "new");
    EXPECT_FALSE(db.isAllocated(oldPos));
    EXPECT_FALSE(db.isAllocated(gonePos));
    EXPECT_TRUE(db.isAllocated(newPos));
    EXPECT_EQ(table(t).nRows, 1u);
    db.commit();
}

TEST_F(StorageTest, InternalObjectsCarryTheirMarkerAndAreFreedByCommit) {
    // Sizes in bytes, indexed by marker; a new marker needs its entry here.
    const size_t sizes[] = {0, 4096, 4, 512, 12, 12};
    std::vector<oid_t> objects;
    db.lock();
    for (int marker = dbPageObjectMarker; marker <= int(dbHashTableItemMarker); marker++) {
        oid_t oid = db.allocateInternalObject(marker);
        EXPECT_EQ(db.workingEntry(oid) & dbFlagsMask, offs_t(marker));
        memset(db.getWritablePage(oid), 0xAB, sizes[marker]);
        objects.push_back(oid);
    }
    // A page lies on a 4096 boundary, so the remainder is the marker alone.
    EXPECT_EQ(db.workingEntry(objects[0]) % 4096, offs_t(dbPageObjectMarker));
    db.commit();

    std::vector<offs_t> places;
    db.lock();
    for (oid_t oid : objects) {
        places.push_back(db.workingEntry(oid) & ~dbFlagsMask);
        db.freeObject(oid);
        EXPECT_TRUE(db.isAllocated(places.back()));  // still the committed state's
    }
    db.commit();
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (offs_t pos : places) {
        EXPECT_FALSE(db.isAllocated(pos));
    }
    db.commit();
}

TEST_F(StorageTest, GrownIndexSurvivesCommitRollbackAndReopen) {
    const int n = 12000;  // more than the 9216 entries of a new index
    std::vector<oid_t> rows;
    db.lock();
    oid_t t = testsupport::createTable(db);
    for (int i = 0; i < n; i++) {
        rows.push_back(insertRow(t, "row " + std::to_string(i)));
    }
    // Before the commit, the working state is described by the root that is not current.
    EXPECT_GE(db.fileHeader().root[1 - db.fileHeader().currentRoot].indexCapacity, 18432u);
    db.commit();

    db.lock();
    for (int i = 0; i < n; i += 2) {
        db.releaseRow(t, rows[i]);
    }
    // 24000 inserts against 6000 releases need at least 18000 new ids, so the rollback has to undo
    // much index use as well as the releases.
    for (int i = 0; i < 2 * n; i++) {
        insertRow(t, "more");
    }
    db.rollback();

    db.lock();
    strcpy(db.getWritableRow(rows[1]) + sizeof(dbRecord), "changed");
    db.commit();
    db.close();

    ASSERT_TRUE(db.open("Storage", dir.file("storage.kor").c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    ASSERT_EQ(table(t).nRows, uint32_t(n));
    EXPECT_EQ(rowText(rows[0]), "row 0");
    EXPECT_EQ(rowText(rows[1]), "changed");
    EXPECT_EQ(rowText(rows[n - 1]), "row " + std::to_string(n - 1));
    int count = 0;
    // Walks the links themselves, since nRows could be right while the chain is broken.
    for (oid_t oid = table(t).firstRow; oid != 0; oid = record(oid).next) {
        count++;
    }
    EXPECT_EQ(count, n);
    db.commit();
}

}  // namespace
