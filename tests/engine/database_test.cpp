// The database object: open, corrupt and dirty files, commit, rollback, and a second process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/core/file.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Channel;
using testsupport::createTable;
using testsupport::insertRow;
using testsupport::rowText;
using testsupport::tableRecord;
using testsupport::TestDatabase;

// Takes the database through its life on real files in temporary directories: tests open, write,
// close, kill or abandon it, then check what a later open, another process or the bare file shows.
// Rows are inserted between lock and commit and read back in shared transactions, starting from
// the meta table, whose rows are the table records. Where two processes take part, one-byte
// messages over channels fix the order of their steps, and the child's result tells whether its
// own checks held. Some tests write or read the header with plain system calls, past the database
// object.
TEST(DatabaseOpen, CreatesThenReopensCleanFile) {
    testsupport::TempDir dir;
    std::string path = dir.file("reopen.kor");
    TestDatabase db;
    ASSERT_TRUE(db.open("Reopen", path.c_str()));
    EXPECT_TRUE(db.isOpen());
    db.lock();
    oid_t table = createTable(db);
    // The first object allocated in a new file gets the first user id.
    EXPECT_EQ(table, dbFirstUserId);
    db.commit();
    db.close();
    EXPECT_FALSE(db.isOpen());

    // The same object is opened again, so close must leave it ready for another open.
    ASSERT_TRUE(db.open("Reopen", path.c_str()));
    // The clean close above has cleared the mark.
    EXPECT_EQ(db.fileHeader()->dirty, 0u);
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(tableRecord(db, dbMetaTableId).firstRow, table);
    EXPECT_EQ(tableRecord(db, dbMetaTableId).nRows, 1u);
    // Closes with the shared transaction still open.
    db.close();
}

TEST(DatabaseOpen, CorruptHeaderFailsWithMessage) {
    // Each case replaces one four-byte header field: the file size at offset 0 or the root index
    // at offset 4. The sound values, written back further down, are 1024 * 1024 and 0, so a size
    // of 2 MiB contradicts the real file.
    const struct {
        off_t offset;
        uint32_t value;
        const char* message;
    } cases[] = {
        {4, 2, "Database file was corrupted: invalid root index\n"},
        {0, 2 * 1024 * 1024, "Database file was corrupted: file size in header differs from actual file size\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        testsupport::TempDir dir;
        std::string path = dir.file("corrupt.kor");
        {
            dbDatabase db;
            ASSERT_TRUE(db.open("Corrupt", path.c_str()));
            // Closed first, so the bytes written below meet a finished file that nobody has
            // mapped.
            db.close();
        }
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, &c.value, 4, c.offset), 4);
        ::close(fd);

        dbDatabase db;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(db.open("Corrupt", path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(db.isOpen());
        // Nothing of the failed open stays behind: a fixed file opens.
        uint32_t good[] = {1024 * 1024, 0};
        fd = ::open(path.c_str(), O_WRONLY);
        // Writes both fields back, whichever of them the case had changed.
        ASSERT_EQ(pwrite(fd, good, 8, 0), 8);
        ::close(fd);
        // Uses the object whose open has just failed, not a new one.
        EXPECT_TRUE(db.open("Corrupt", path.c_str()));
        db.close();
    }
}

// A file not marked initialised is laid out over its whole size when it holds nothing a commit could have
// written: space reserved for a new file, or a first layout cut short. One that holds more is refused as it is.
TEST(DatabaseOpen, AnUninitializedFileIsLaidOutOnlyWhenItHoldsNothing) {
    testsupport::TempDir dir;
    std::string path = dir.file("old.kor");
    // Larger than the 1 MiB of a newly created file, so the size check below shows that the layout
    // covers the space that was there.
    const size_t size = 3 * 1024 * 1024;
    std::string cutShort(size, '\0');
    const size_t capacity = dbIndexCapacity(0);
    // Lays the image out in a plain string, which gives the bytes of a layout that never got as
    // far as an open database.
    dbLayoutNewFile(cutShort.data(), capacity, size);
    std::string withOldBytes(size, char(0xAB));
    // Clears just the first 4096 bytes, so the header looks unused while data follows behind it.
    std::fill(withOldBytes.begin(), withOldBytes.begin() + 4096, 0);
    const struct {
        const char* what;
        std::string bytes;
        bool laidOut;
    } files[] = {
        {"reserved space", std::string(size, '\0'), true},
        {"a first layout cut short", cutShort, true},
        {"old bytes after the first page", withOldBytes, false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        testsupport::writeFileBytes(path, f.bytes);
        TestDatabase db;
        testing::internal::CaptureStderr();
        bool opened = db.open("OldFile", path.c_str());
        std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(opened, f.laidOut);
        if (!opened) {
            EXPECT_EQ(printed, "Database file was corrupted: invalid header (the file is not marked initialised, yet it "
                               "holds data)\n");
            // A refused file must keep each byte, since what it holds may be somebody's data.
            EXPECT_EQ(testsupport::readFileBytes(path), f.bytes);
            continue;
        }
        EXPECT_EQ(db.fileHeader()->size, size);
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        const uint8_t* bitmap = reinterpret_cast<const uint8_t*>(db.getObject(dbBitmapId));
        EXPECT_EQ(bitmap[dbPageSize - 1], 0);  // free space reads as free
        db.commit();
        db.lock();
        oid_t table = createTable(db);
        insertRow(db, table, "kept");
        db.commit();
        db.close();

        // The second open shows that the file now counts as initialised and is not laid out again,
        // which would lose the row.
        ASSERT_TRUE(db.open("OldFile", path.c_str()));
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        EXPECT_EQ(rowText(db, tableRecord(db, table).firstRow), "kept");
        db.commit();
        db.close();
    }
}

TEST(DatabaseOpen, ReadOnlyModeNeitherCreatesNorChanges) {
    testsupport::TempDir dir;
    std::string path = dir.file("readonly.kor");
    dbDatabase reader(dbDatabase::AccessReadOnly);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.open("ReadOnly", path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to create database file\n" + path + ": No such file or directory\n");
    // The failed open must not have left an empty file behind.
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    {
        // A writer has to create the file first. Its scope ends before the reader opens.
        dbDatabase writer;
        ASSERT_TRUE(writer.open("ReadOnly", path.c_str()));
        writer.close();
    }
    ASSERT_TRUE(reader.open("ReadOnly", path.c_str()));
    EXPECT_TRUE(reader.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(tableRecord(reader, dbMetaTableId).nRows, 0u);
    testing::internal::CaptureStderr();
    try {
        reader.allocate(16);
        // Reached only when allocate does not throw.
        ADD_FAILURE() << "a read-only database changed";
    } catch (dbException& e) {
        EXPECT_EQ(e.getErrCode(), dbDatabase::DatabaseReadOnly);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Attempt to modify readonly database");
    // The refused change leaves the shared transaction open, so it still has to be ended.
    reader.commit();
    reader.close();
}

TEST(DatabaseOpen, DirtyFileOfKilledWriterIsRestored) {
    testsupport::TempDir dir;
    std::string path = dir.file("dirty.kor");
    Channel channel;
    testsupport::ChildProcess child([&] {
        dbDatabase db;
        if (!db.open("Dirty", path.c_str())) {
            return 1;
        }
        db.lock();
        oid_t table = createTable(db);
        oid_t first = insertRow(db, table, "committed");
        db.commit();
        db.lock();
        // The text lies directly behind the record header. The new one must not be longer than the
        // old: "changed" takes 8 bytes with its NUL, "committed" 10.
        strcpy(db.getWritableRow(first) + sizeof(dbRecord), "changed");
        insertRow(db, table, "lost");  // links the committed row to it in place
        // Sent when both changes are made but not committed, so the kill hits an open transaction.
        channel.send('x');
        // Keeps the process alive, holding its lock, until the signal comes.
        pause();
        return 0;
    });
    ASSERT_EQ(channel.receive(), 'x');
    // SIGKILL cannot be caught, so neither a close nor a destructor runs in the child.
    child.kill(SIGKILL);
    child.wait();

    TestDatabase db;
    ASSERT_TRUE(db.open("Dirty", path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    // The child's oid variables do not exist in this process, so the table is found through the
    // meta table.
    oid_t table = tableRecord(db, dbMetaTableId).firstRow;
    const dbTable& t = tableRecord(db, table);
    ASSERT_EQ(t.nRows, 1u);
    EXPECT_EQ(rowText(db, t.firstRow), "committed");
    // The lost insert had set this link in the committed row; the restore must undo it along with
    // the row count.
    EXPECT_EQ(reinterpret_cast<dbRecord*>(db.getRow(t.firstRow))->next, 0u);
    db.commit();
    // The restored file takes new work.
    db.lock();
    insertRow(db, table, "after");
    db.commit();
    db.close();
}

TEST(DatabaseTransactions, CommitAndRollbackCounts) {
    testsupport::TempDir dir;
    std::string path = dir.file("counts.kor");
    TestDatabase db;
    ASSERT_TRUE(db.open("Counts", path.c_str()));
    // The counts are compared with this start value, so what the open itself adds does not matter.
    uint32_t count = db.commitCount();

    db.lock();
    oid_t table = createTable(db);
    db.commit();
    EXPECT_EQ(db.commitCount(), count + 1);

    db.lock();
    db.commit();  // nothing changed: only the lock is released
    EXPECT_EQ(db.commitCount(), count + 1);

    db.lock();
    insertRow(db, table, "discarded");
    db.rollback();
    // Rolling back real changes raises the count by one, just as a commit does.
    EXPECT_EQ(db.commitCount(), count + 2);

    db.rollback();  // nothing changed
    EXPECT_EQ(db.commitCount(), count + 2);

    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(tableRecord(db, table).nRows, 0u);
    // With its only row discarded, the table has no last row again.
    EXPECT_EQ(tableRecord(db, table).lastRow, 0u);
    db.commit();
    db.close();
}

TEST(DatabaseTransactions, DelayedCommitIsWrittenByCommitThread) {
    testsupport::TempDir dir;
    std::string path = dir.file("delayed.kor");
    TestDatabase db;
    // The last argument is the commit delay in seconds.
    ASSERT_TRUE(db.open("Delayed", path.c_str(), dbDatabase::dbWaitLockForever, 1));
    uint32_t count = db.commitCount();
    db.lock();
    oid_t table = createTable(db);
    // Taken before the commit, so the measured time cannot come out shorter than the real delay.
    const auto committed = std::chrono::steady_clock::now();
    db.commit();
    // Pending for a second: written already only when that second has passed meanwhile.
    if (db.commitCount() != count) {
        EXPECT_GE(std::chrono::steady_clock::now() - committed, std::chrono::milliseconds(900)) << "written at once";
    }
    EXPECT_TRUE(testsupport::eventually([&] { return db.commitCount() == count + 1; }));
    db.commit();  // nothing pending: while the commit thread may still be finishing, it only looks

    db.lock();
    insertRow(db, table, "pending at close");
    db.commit();
    // Closing must not drop a commit that is still waiting for its delay.
    db.close();  // writes the pending commit

    // Opened without a delay this time. The row count of 1 below proves that the pending commit
    // reached the file.
    ASSERT_TRUE(db.open("Delayed", path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(tableRecord(db, table).nRows, 1u);
    db.commit();
    db.close();
}

TEST(DatabaseTransactions, SnapshotReaderSeesCommittedStateBesideWriter) {
    testsupport::TempDir dir;
    std::string path = dir.file("snapshot.kor");
    dbDatabase writer(dbDatabase::AccessSnapshotWrite);
    dbDatabase reader(dbDatabase::AccessSnapshotRead);
    // The writer opens first because it is the one that can create the file.
    ASSERT_TRUE(writer.open("Snapshot", path.c_str()));
    ASSERT_TRUE(reader.open("Snapshot", path.c_str()));
    writer.lock();
    oid_t table = createTable(writer);
    oid_t row = insertRow(writer, table, "v1");
    writer.commit();

    writer.lock();
    // Left uncommitted while the reader looks, with the writer's lock held.
    strcpy(writer.getWritableRow(row) + sizeof(dbRecord), "v2");
    // Both objects run in this one thread, so a reader that waited for the writer would hang the
    // test here.
    EXPECT_TRUE(reader.beginTransaction(dbDatabase::lockShared));  // does not wait for the writer
    EXPECT_EQ(rowText(reader, row), "v1");
    reader.commit();
    writer.commit();

    // A new transaction is needed to see v2; the one before it saw the state from before the
    // commit.
    EXPECT_TRUE(reader.beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(rowText(reader, row), "v2");
    EXPECT_EQ(tableRecord(reader, table).nRows, 1u);
    reader.commit();
    reader.close();
    writer.close();
}

TEST(DatabaseTransactions, SecondProcessSeesCommitsAfterGrowth) {
    testsupport::TempDir dir;
    std::string path = dir.file("shared.kor");
    // 200 rows of 8192 bytes are 1,638,400 bytes, more than the 1,048,576 of a new file, so the
    // inserts force the file to grow.
    const int rows = 200;
    const size_t rowSize = 8192;

    TestDatabase db;
    ASSERT_TRUE(db.open("Shared", path.c_str()));
    db.lock();
    oid_t table = createTable(db);
    db.commit();

    Channel ready, go;
    // The child opens the file while it is small and keeps it open, so it has to take over the new
    // size later. Each failed check returns a number of its own.
    testsupport::ChildProcess child([&] {
        dbDatabase other;
        if (!other.open("Shared", path.c_str())) {
            return 1;
        }
        EXPECT_TRUE(other.beginTransaction(dbDatabase::lockShared));
        if (tableRecord(other, table).nRows != 0) {
            return 2;
        }
        // Gives up the shared lock before reporting ready; otherwise the parent could wait in lock
        // for the child while the child waits for its message.
        other.commit();
        ready.send('r');
        if (go.receive() != 'g') {
            return 3;
        }
        EXPECT_TRUE(other.beginTransaction(dbDatabase::lockShared));
        const dbTable& t = tableRecord(other, table);
        // The first and the last row lie at the two ends of the inserted data, so both the old and
        // the new part of the file get read.
        if (t.nRows != rows || rowText(other, t.lastRow) != "row 199" || rowText(other, t.firstRow) != "row 0") {
            return 4;
        }
        other.commit();
        other.close();
        return 0;
    });
    ASSERT_EQ(ready.receive(), 'r');
    db.lock();
    for (int i = 0; i < rows; i++) {
        insertRow(db, table, "row " + std::to_string(i), rowSize);
    }
    db.commit();
    EXPECT_GT(db.fileHeader()->size, 1024u * 1024u);
    go.send('g');
    EXPECT_EQ(child.wait(), 0);
    db.close();
}

// Pauses the second sync from now (the one behind the root switch) until the test lets it go on.
class PausingDisk : public dbFileSystemCalls {
  public:
    PausingDisk(Channel& paused, Channel& resume) : paused(paused), resume(resume) {}
    // 0 means no pause. Set to 2, the first sync lowers it to 1 and passes, the second lowers it
    // to 0 and stops before its own sync is done.
    int syncsLeft = 0;
    int sync(int fd, void* address, size_t length) override {
        if (syncsLeft > 0 && --syncsLeft == 0) {
            paused.send('p');
            resume.receive();
        }
        // The real sync still takes place, after the pause if there was one.
        return dbFileSystemCalls::sync(fd, address, length);
    }

  private:
    // Held by reference, so the channels must outlive this object.
    Channel& paused;
    Channel& resume;
};

// Reads the header from the file by its path, so it needs no open database and does not disturb
// the one under test.
uint32_t dirtyMarkOnDisk(const std::string& path) {
    dbFileHeader header{};
    int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, &header, sizeof header, 0), ssize_t(sizeof header));
    ::close(fd);
    return header.dirty;
}

TEST(DatabaseClose, CommitOfAnotherProcessKeepsTheFileDirty) {
    testsupport::TempDir dir;
    std::string path = dir.file("busy.kor");
    Channel opened, paused, resume, go;
    testsupport::ChildProcess child([&] {
        // Declared before the database, so it is destroyed after it and stays valid for the syncs
        // of the close.
        PausingDisk disk(paused, resume);
        dbFileSystemCalls::install(&disk);
        dbDatabase db;
        if (!db.open("Busy", path.c_str())) {
            return 1;
        }
        opened.send('o');
        if (go.receive() != 'g') {
            return 2;
        }
        db.lock();
        oid_t table = createTable(db);
        insertRow(db, table, "committed by the child");
        // Set after the inserts, right before the commit, so that the count starts with the syncs
        // of the commit.
        disk.syncsLeft = 2;
        db.commit();
        db.close();
        return 0;
    });
    ASSERT_EQ(opened.receive(), 'o');
    {
        dbDatabase db;
        // Opened before the child is told to go on, so two processes use the file when the commit
        // begins.
        ASSERT_TRUE(db.open("Busy", path.c_str()));
        go.send('g');
        ASSERT_EQ(paused.receive(), 'p');
        // The child has switched roots and holds only a shared lock while its commit writes on.
        db.close();
        // The closing process must leave the mark alone: if the child died now, the next open
        // would have to know that its commit was cut short.
        EXPECT_EQ(dirtyMarkOnDisk(path), 1u);
    }
    resume.send('r');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(dirtyMarkOnDisk(path), 0u);  // the last process closed with nothing running
}

// Names in /dev/shm of the shared objects of the database.
std::vector<std::string> sharedObjectsOf(const std::string& name, const std::string& path) {
    // Drops the leading slash that shared object names carry, since directory entries have none.
    std::string prefix = dbDatabase::sharedObjectPrefix(name, path).substr(1);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        std::string file = entry.path().filename().string();
        // True when the file name starts with the prefix, as the search may match at position 0
        // only.
        if (file.rfind(prefix, 0) == 0) {
            found.push_back(file);
        }
    }
    return found;
}

TEST(DatabaseClose, ProcessEndingInTheMiddleOfAWriteLeavesNothingBehind) {
    testsupport::TempDir dir;
    std::string path = dir.file("abandoned.kor");
    // Run twice, each time in a child. Each run commits a new table with one row, then leaves a
    // second insert unfinished.
    auto endInAWrite = [&] {
        dbDatabase db;
        if (!db.open("Abandoned", path.c_str())) {
            return 1;
        }
        db.lock();
        oid_t table = createTable(db);
        insertRow(db, table, "committed");
        db.commit();
        db.lock();
        insertRow(db, table, "never committed");
        db.leaveForExit();
        // Ends the process without running destructors or exit handlers, so the database is never
        // closed and leaveForExit alone has to tidy up.
        _exit(0);
    };
    {
        testsupport::ChildProcess child(endInAWrite);
        EXPECT_EQ(child.wait(), 0);
    }
    EXPECT_EQ(sharedObjectsOf("Abandoned", path), std::vector<std::string>());

    // With another process still using the database, its objects stay and it goes on.
    TestDatabase db;
    ASSERT_TRUE(db.open("Abandoned", path.c_str()));
    EXPECT_EQ(db.fileHeader()->dirty, 1u);  // restored at this open
    {
        testsupport::ChildProcess child(endInAWrite);
        EXPECT_EQ(child.wait(), 0);
    }
    // The parent still has the database open, so the leaving child must not remove the objects
    // they share.
    EXPECT_FALSE(sharedObjectsOf("Abandoned", path).empty());
    db.lock();  // the ended process held the lock: its change is undone
    const dbTable& meta = tableRecord(db, dbMetaTableId);
    // Two tables, one from each run of endInAWrite.
    ASSERT_EQ(meta.nRows, 2u);
    // Exactly one text in each table: the row that was never committed is gone after both the
    // restoring open and the undo under the lock.
    EXPECT_EQ(testsupport::rowTexts(db, meta.firstRow), "committed");
    EXPECT_EQ(testsupport::rowTexts(db, meta.lastRow), "committed");
    db.commit();
    db.close();
    // This was the last user, so its close removes the shared objects.
    EXPECT_EQ(sharedObjectsOf("Abandoned", path), std::vector<std::string>());
}


// Another local user can neither read nor block a database: every shared object is its owner's alone.
TEST(DatabaseOpen, SharedObjectsBelongToTheOwnerAlone) {
    testsupport::TempDir dir;
    std::string path = dir.file("private.kor");
    // Checks both modes, with a commit delay set.
    for (uint8_t access : {dbDatabase::AccessReadWrite, dbDatabase::AccessSnapshotWrite}) {
        dbDatabase db(access);
        ASSERT_TRUE(db.open("Private", path.c_str(), dbDatabase::dbWaitLockForever, 1));
        std::vector<std::string> objects = sharedObjectsOf("Private", path);
        // Makes sure the loop below has something to check: with an empty list it would pass
        // without testing a single mode.
        EXPECT_GE(objects.size(), 8u);
        for (const std::string& name : objects) {
            struct stat st;
            ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &st), 0) << name;
            // Only the permission bits are compared: 0600 lets the owner read and write and gives
            // group and others nothing.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        }
        db.close();
    }
}

}  // namespace
