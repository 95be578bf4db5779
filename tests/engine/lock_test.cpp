// The lock shared by the processes of a database: queueing, upgrades, and processes that die.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "engine/core/database.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"

namespace {

using LockDatabase = testsupport::TestDatabase;
using testsupport::Channel;
using testsupport::eventually;

// A child process that opens the database (opening takes the lock itself, so it happens before the
// test takes its locks), then, on go(), runs `body` and reports `done` to the channel.
class Peer {
  public:
    Peer(const std::string& path, Channel& report, char done, std::function<void(dbDatabase&)> body) {
        process = std::make_unique<testsupport::ChildProcess>([this, path, &report, done, body] {
            dbDatabase other;
            if (!other.open("Lock", path.c_str())) {
                return 1;
            }
            opened.send('o');
            if (start.receive() != 'g') {
                return 2;
            }
            body(other);
            report.send(done);
            other.close();
            return 0;
        });
        EXPECT_EQ(opened.receive(), 'o');
    }
    void go() { start.send('g'); }
    int wait() { return process->wait(); }
    void kill() { process->kill(SIGKILL); }

  private:
    Channel opened;
    Channel start;
    std::unique_ptr<testsupport::ChildProcess> process;
};

class LockTest : public testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("lock.kor");
        ASSERT_TRUE(db.open("Lock", path.c_str()));
    }
    void TearDown() override { db.close(); }

    testsupport::TempDir dir;
    std::string path;
    LockDatabase db;
};

TEST_F(LockTest, SharedLocksCoexist) {
    Channel channel;
    Peer child(path, channel, 'r', [](dbDatabase& other) {
        EXPECT_TRUE(other.beginTransaction(dbDatabase::lockShared));
        other.commit();
    });
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    child.go();
    ASSERT_EQ(channel.receive(), 'r');
    EXPECT_EQ(child.wait(), 0);
    db.commit();
}

TEST_F(LockTest, WriterWaitsForReaders) {
    Channel channel;
    Peer child(path, channel, 'w', [](dbDatabase& other) {
        other.lock();
        other.commit();
    });
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    child.go();
    ASSERT_TRUE(eventually([&] { return db.state().waitingWriters == 1; }));
    EXPECT_EQ(channel.receive(300), 0);
    db.commit();
    ASSERT_EQ(channel.receive(), 'w');
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(LockTest, ReaderQueuesBehindWaitingWriter) {
    Channel channel;
    Channel release;
    Peer writer(path, channel, 'W', [&channel, &release](dbDatabase& other) {
        other.lock();
        channel.send('w');  // while it holds the lock, until the test lets it go
        release.receive();
        other.commit();
    });
    Peer reader(path, channel, 'r', [](dbDatabase& other) {
        EXPECT_TRUE(other.beginTransaction(dbDatabase::lockShared));
        other.commit();
    });
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    writer.go();
    ASSERT_TRUE(eventually([&] { return db.state().waitingWriters == 1; }));
    reader.go();
    ASSERT_TRUE(eventually([&] { return db.state().waitingReaders == 1; }));
    EXPECT_EQ(channel.receive(300), 0);  // only readers hold the lock, yet the reader waits
    db.commit();
    ASSERT_EQ(channel.receive(), 'w');
    // The writer goes first; the reader waits for it.
    EXPECT_EQ(db.state().writerCount, 1u);
    EXPECT_EQ(db.state().waitingReaders, 1u);
    release.send('c');
    std::string rest = {channel.receive(), channel.receive()};
    ASSERT_TRUE(rest == "Wr" || rest == "rW") << rest;
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(reader.wait(), 0);
}

TEST_F(LockTest, LoneReaderUpgradesAtOnce) {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    db.lock();
    EXPECT_EQ(db.state().writerCount, 1u);
    EXPECT_EQ(db.state().readerCount, 0u);
    db.commit();
    EXPECT_EQ(db.state().writerCount, 0u);
}

TEST_F(LockTest, SecondUpgraderGetsDeadlock) {
    Channel channel;
    Peer child(path, channel, 'u', [&channel](dbDatabase& other) {
        EXPECT_TRUE(other.beginTransaction(dbDatabase::lockShared));
        channel.send('s');
        other.lock();
        other.commit();
    });
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    child.go();
    ASSERT_EQ(channel.receive(), 's');
    ASSERT_TRUE(eventually([&] { return db.state().upgradeWaiting == 1; }));
    testing::internal::CaptureStderr();
    try {
        db.lock();
        ADD_FAILURE() << "no deadlock reported";
    } catch (dbException& e) {
        EXPECT_EQ(e.getErrCode(), dbDatabase::Deadlock);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Deadlock is caused by upgrading shared locks to exclusive");
    EXPECT_EQ(db.state().readerCount, 2u);  // the shared lock stays held
    EXPECT_EQ(channel.receive(200), 0);
    db.commit();
    ASSERT_EQ(channel.receive(), 'u');
    EXPECT_EQ(child.wait(), 0);
}

// A child that takes a lock (and, as a writer, changes data) and is then killed: the waiting
// process goes on, with the committed data intact.
struct KillCase {
    const char* name;
    dbDatabase::dbLockType childLock;
    bool parentHoldsFirst;  // the child dies while waiting for the parent's lock
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledHolderTest : public LockTest, public testing::WithParamInterface<KillCase> {};

TEST_P(KilledHolderTest, WaiterGoesOn) {
    const KillCase& param = GetParam();
    db.lock();
    oid_t table = db.allocateRecord(dbMetaTableId, sizeof(dbTable));
    oid_t row = db.allocateRecord(table, sizeof(dbRecord) + 16);
    strcpy(db.getWritableRow(row) + sizeof(dbRecord), "committed");
    db.commit();

    Channel channel;
    Peer child(path, channel, 'd', [&](dbDatabase& other) {
        EXPECT_TRUE(other.beginTransaction(param.childLock));
        if (param.childLock == dbDatabase::lockExclusive) {
            strcpy(other.getWritableRow(row) + sizeof(dbRecord), "uncommitted");
            other.allocateRecord(table, sizeof(dbRecord) + 16);
        }
        channel.send('s');
        pause();
    });
    std::thread killer;
    if (param.parentHoldsFirst) {
        db.lock();
        child.go();
        ASSERT_TRUE(eventually([&] { return db.state().waitingWriters + db.state().waitingReaders == 1; }));
        child.kill();
        child.wait();
        db.commit();  // hands the lock to the dead process's slot
    } else {
        child.go();
        ASSERT_EQ(channel.receive(), 's');
        // The holder dies while this process waits for its lock.
        killer = std::thread([&] {
            eventually([&] { return db.state().waitingWriters == 1; });
            child.kill();
        });
    }
    db.lock();  // returns: the dead holder does not keep the lock
    if (killer.joinable()) {
        killer.join();
    }
    const dbTable* t = reinterpret_cast<const dbTable*>(db.getRow(table));
    EXPECT_EQ(t->nRows, 1u);
    EXPECT_STREQ(db.getRow(row) + sizeof(dbRecord), "committed");
    EXPECT_EQ(reinterpret_cast<dbRecord*>(db.getRow(row))->next, 0u);
    db.commit();
    child.wait();
    EXPECT_EQ(db.state().userCount, 1u);
    EXPECT_EQ(db.state().readerCount + db.state().writerCount + db.state().waitingWriters, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kill, KilledHolderTest,
                         testing::Values(KillCase{"Exclusive", dbDatabase::lockExclusive, false},
                                         KillCase{"Shared", dbDatabase::lockShared, false},
                                         KillCase{"WaitingWriter", dbDatabase::lockExclusive, true},
                                         KillCase{"WaitingReader", dbDatabase::lockShared, true}),
                         [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
