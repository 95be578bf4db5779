// A disk that fails: a flush that reports an error, a file that cannot grow. No failure may pass as a
// committed transaction, and the file on disk keeps a state that opens.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/database.h"
#include "engine/core/describe.h"
#include "engine/core/file.h"
#include "engine/core/quelm_database.h"
#include "engine/core/reference.h"
#include "engine/query/typed_cursor.h"
#include "tests/support/database_support.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::createTable;
using testsupport::FaultyDisk;
using testsupport::insertRow;
using testsupport::rowTexts;
using testsupport::tableRecord;
using testsupport::TestDatabase;

size_t sizeOnDisk(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

dbFileHeader headerOnDisk(const std::string& path) {
    dbFileHeader header{};
    int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, &header, sizeof header, 0), ssize_t(sizeof header));
    ::close(fd);
    return header;
}

int errorClassOf(const std::function<void()>& work) {
    try {
        work();
    } catch (dbException& e) {
        return e.getErrCode();
    }
    return -1;
}

class DiskFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(db.open("Faults", path.c_str()));
        db.lock();
        table = createTable(db);
        insertRow(db, table, "one");
        db.commit();
    }
    void TearDown() override {
        disk.heal();
        db.close();
    }

    // Inserts rows that need the file to grow to several times its first size.
    void growSixMegabytes() {
        for (int i = 0; i < 100; i++) {
            insertRow(db, table, "big", 64 * 1024);
        }
    }

    // The rows as the next open of the file finds them.
    std::string rowsAfterReopen() {
        db.close();
        disk.heal();
        if (!db.open("Faults", path.c_str())) {
            return "(does not open)";
        }
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        std::string rows = rowTexts(db, table);
        db.commit();
        return rows;
    }

    testsupport::TempDir dir;
    std::string path = dir.file("faults.kor");
    FaultyDisk disk;
    TestDatabase db;
    oid_t table = 0;
};

TEST_F(DiskFaultTest, FlushFailingBeforeTheSwitchRollsBackAndTheDatabaseGoesOn) {
    for (int code : {EIO, ENOSPC}) {
        SCOPED_TRACE(code);
        uint32_t root = db.fileHeader()->currentRoot;
        db.lock();
        insertRow(db, table, "lost");
        disk.failSync(1, code);
        testing::internal::CaptureStderr();
        EXPECT_EQ(errorClassOf([&] { db.commit(); }), dbDatabase::FileError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Failed to flush database file: ") + strerrordesc_np(code) + "\n");
        EXPECT_EQ(db.fileHeader()->currentRoot, root);
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        EXPECT_EQ(rowTexts(db, table), "one");
        db.commit();
    }
    // Nothing went wrong for good: the next transaction commits.
    db.lock();
    insertRow(db, table, "two");
    db.commit();
    EXPECT_EQ(rowsAfterReopen(), "one,two");
}

TEST_F(DiskFaultTest, FlushFailingAfterTheSwitchRefusesChangesUntilReopened) {
    db.lock();
    insertRow(db, table, "maybe");
    disk.failSync(2, EIO);
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorClassOf([&] { db.commit(); }), dbDatabase::FileError);
    testing::internal::GetCapturedStderr();
    disk.heal();
    // Reading goes on; every change is refused, however the disk behaves now.
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(tableRecord(db, table).nRows, 2u);
    db.commit();
    for (int attempt = 0; attempt < 2; attempt++) {
        db.lock();
        testing::internal::CaptureStderr();
        EXPECT_EQ(errorClassOf([&] { insertRow(db, table, "refused"); }), dbDatabase::FileError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Database can not be changed after a failed flush: Input/output error\n");
        db.rollback();
    }
    // The close leaves the file dirty, so the next open restores the state the disk holds.
    db.close();
    EXPECT_EQ(headerOnDisk(path).dirty, 1u);
    ASSERT_TRUE(db.open("Faults", path.c_str()));
    db.lock();
    insertRow(db, table, "after");
    db.commit();
    std::string rows = rowsAfterReopen();
    EXPECT_TRUE(rows == "one,maybe,after" || rows == "one,after") << rows;
}

// Records stored through their table's descriptor, in a database of their own.
quelmDatabase& faultyTypedDatabase() {
    static quelmDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
    return db;
}

struct FaultNote {
    const char* text;
    static dbTableDescriptor dbDescriptor;
};

dbFieldDescriptor* describeFaultNote() {
    return describeStringField(new dbFieldDescriptor("text", offsetof(FaultNote, text), sizeof(char*), 0));
}

}  // namespace

dbTableDescriptor FaultNote::dbDescriptor("FaultNote", &faultyTypedDatabase(), sizeof(FaultNote), describeFaultNote);

namespace {

// Inserts, removals and clears of a table are refused like any other change once a flush behind the root
// switch has failed.
TEST(DiskFaultTypedTest, RecordOperationsAreRefusedAfterAFailedSwitchFlush) {
    testsupport::TempDir dir;
    FaultyDisk disk;
    quelmDatabase& db = faultyTypedDatabase();
    db.rootPath = dir.path();
    ASSERT_TRUE(db.open("FaultNotes"));
    FaultNote note = {"kept"};
    dbReference<FaultNote> kept = insert(note);
    db.commit();
    note.text = "maybe";
    insert(note);
    disk.failSync(2, EIO);
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorClassOf([&] { db.commit(); }), dbDatabase::FileError);
    testing::internal::GetCapturedStderr();
    disk.heal();
    const std::function<void()> changes[] = {
        [&] {
            FaultNote refused = {"refused"};
            insert(refused);
        },
        [&] {
            dbCursor<FaultNote> cursor(dbCursorForUpdate);
            cursor.at(kept);
            cursor.removeCurrent();
        },
        [&] {
            dbCursor<FaultNote> cursor(dbCursorForUpdate);
            cursor.selectAll();
            cursor.removeSelected();
        },
    };
    for (const auto& change : changes) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(errorClassOf(change), dbDatabase::FileError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Database can not be changed after a failed flush: Input/output error\n");
        db.rollback();
    }
    db.close();
}

TEST_F(DiskFaultTest, FirstChangeFailsWhenTheDirtyMarkCannotBeWritten) {
    // The file is clean after a reopen: its first change writes the dirty mark.
    ASSERT_EQ(rowsAfterReopen(), "one");
    ASSERT_EQ(db.fileHeader()->dirty, 0u);
    db.lock();
    disk.failSync(1, EIO);
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorClassOf([&] { insertRow(db, table, "refused"); }), dbDatabase::FileError);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(db.fileHeader()->dirty, 0u);
    db.rollback();
    db.lock();
    insertRow(db, table, "two");
    db.commit();
    EXPECT_EQ(db.fileHeader()->dirty, 1u);
    EXPECT_EQ(rowsAfterReopen(), "one,two");
}

TEST_F(DiskFaultTest, FileThatCannotGrowFailsTheChange) {
    db.lock();
    disk.failReserve(ENOSPC);
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorClassOf([&] { growSixMegabytes(); }), dbDatabase::FileError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to extend file: No space left on device\n");
    db.rollback();
    disk.heal();
    EXPECT_EQ(rowsAfterReopen(), "one");
}

// A disk that fills while the file grows: the file keeps the size its header names, the change is refused,
// the rows committed before stay, and the database goes on in the room it has and grows again once the
// disk has room.
TEST_F(DiskFaultTest, GrowthThatFailsPartwayLeavesTheFileAsItsHeaderSays) {
    db.lock();
    insertRow(db, table, "two");
    db.commit();
    disk.failReservePartway(ENOSPC);
    db.lock();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorClassOf([&] { growSixMegabytes(); }), dbDatabase::FileError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to extend file: No space left on device\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CreateFileMapping failed: " + std::to_string(ENOSPC) + "\n");
    EXPECT_EQ(sizeOnDisk(path), db.fileHeader()->size);
    db.rollback();

    // The disk is still full: a change that fits in the file is taken.
    db.lock();
    insertRow(db, table, "three");
    db.commit();
    db.close();
    dbFileHeader header = headerOnDisk(path);
    EXPECT_EQ(header.dirty, 0u);
    EXPECT_EQ(header.size, sizeOnDisk(path));
    ASSERT_TRUE(db.open("Faults", path.c_str()));

    // Room is freed: the file grows again.
    disk.heal();
    size_t before = db.fileHeader()->size;
    db.lock();
    for (int i = 0; i < 32; i++) {
        insertRow(db, table, "big", 64 * 1024);
    }
    db.commit();
    EXPECT_GT(db.fileHeader()->size, before);
    std::string rows = "one,two,three";
    for (int i = 0; i < 32; i++) {
        rows += ",big";
    }
    EXPECT_EQ(rowsAfterReopen(), rows);
    EXPECT_EQ(sizeOnDisk(path), db.fileHeader()->size);
}

// A disk with little room left, less than the file's size: the file grows by the smallest step that holds
// the write, up to the room there is, whether the disk tells its free room as it is or tells more than it
// gives (the doubling is tried and cut back first). The first change that finds no room left is refused
// with the room it wanted and the room the disk told, and every row committed before stays.
TEST_F(DiskFaultTest, ADiskWithLessRoomThanTheFileGrowsItByTheSmallestStep) {
    db.lock();
    growSixMegabytes();
    db.commit();
    const size_t piece = dbDatabase::growthPiece;
    ASSERT_GE(db.fileHeader()->size, 4 * piece);
    int rows = 101;
    for (size_t overstated : {size_t(0), 64 * piece}) {
        SCOPED_TRACE(overstated);
        const size_t limit = db.fileHeader()->size + 2 * piece;
        disk.limitFileSize(limit, overstated);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::optional<dbException> refused;
        try {
            for (;; rows++) {
                db.lock();
                insertRow(db, table, "more", 64 * 1024);
                db.commit();
            }
        } catch (const dbException& e) {
            refused.emplace(e);
        }
        db.rollback();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to extend file: No space left on device\n");
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->getErrCode(), dbDatabase::FileError);
        EXPECT_EQ(refused->getArg(), ENOSPC);
        EXPECT_EQ(refused->getRoomWanted(), piece);
        EXPECT_EQ(refused->getRoomFree(), overstated);
        EXPECT_EQ(db.fileHeader()->size, limit);
        EXPECT_EQ(sizeOnDisk(path), limit);
    }
    // 32 rows of 64 KB fill each 2 MB; each time the place the file had left took some.
    EXPECT_GE(rows, 101 + 2 * 31);
    disk.heal();
    std::string stored = rowsAfterReopen();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), ','), rows - 1);
    EXPECT_EQ(sizeOnDisk(path), db.fileHeader()->size);
}

// The first reservation of a new file fails on the way: nothing of it stays, and the next open creates
// the database.
TEST(DiskFaultNewFileTest, FirstReservationThatFailsPartwayLeavesAnEmptyFile) {
    testsupport::TempDir dir;
    std::string path = dir.file("new.kor");
    FaultyDisk disk;
    TestDatabase db;
    disk.failReservePartway(ENOSPC);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db.open("NewFaults", path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to create database file\n" + path + ": No space left on device\n");
    EXPECT_EQ(sizeOnDisk(path), 0u);
    disk.heal();
    ASSERT_TRUE(db.open("NewFaults", path.c_str()));
    db.lock();
    oid_t table = createTable(db);
    insertRow(db, table, "first");
    db.commit();
    EXPECT_EQ(rowTexts(db, table), "first");
    db.close();
}

// A file that is somehow longer than its header at a clean close is cut back to it before it is marked
// clean: the next open takes it.
TEST_F(DiskFaultTest, CleanCloseCutsAFileLongerThanItsHeader) {
    size_t size = db.fileHeader()->size;
    ASSERT_EQ(truncate(path.c_str(), off_t(size + 5000)), 0);
    db.close();
    dbFileHeader header = headerOnDisk(path);
    EXPECT_EQ(header.dirty, 0u);
    EXPECT_EQ(header.size, size);
    EXPECT_EQ(sizeOnDisk(path), size);
    EXPECT_EQ(rowsAfterReopen(), "one");
}

TEST_F(DiskFaultTest, CloseThatCannotFlushLeavesTheFileToBeRestored) {
    db.lock();
    insertRow(db, table, "two");
    db.commit();
    disk.failSync(1, EIO);
    testing::internal::CaptureStderr();
    db.close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to flush database file: Input/output error\n");
    disk.heal();
    ASSERT_TRUE(db.open("Faults", path.c_str()));
    EXPECT_EQ(db.fileHeader()->dirty, 1u);  // restored from the committed root
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(rowTexts(db, table), "one,two");
    db.commit();
}

}  // namespace
