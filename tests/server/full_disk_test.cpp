// A disk that is full while the server runs: the request that needs room is refused, the server goes on,
// its log says why, and the database file keeps every record it acknowledged.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "server/core/open_orders.h"
#include "server/shell/clear_data.h"
#include "server/shell/data_upgrades.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tests/server/chain_fixture.h"
#include "tests/support/faulty_disk.h"

namespace {

class FullDiskTest : public RecordCommandTest {
  protected:
    // Fills the room the file has, with messages stored one by one, smaller and smaller, until none fits.
    // The number stored.
    int fillTheFile() {
        int stored = 0;
        for (size_t size : {65536, 4096, 256, 1}) {
            const std::string text(size, 'x');
            for (bool room = true; room;) {
                try {
                    withDatabase([&text] {
                        EmpMsg filler{};
                        filler.message = text.c_str();
                        insert(filler);
                    });
                    stored++;
                } catch (const dbException& e) {
                    EXPECT_EQ(e.getErrCode(), dbDatabase::FileError);
                    serverDatabase().rollback();
                    room = false;
                }
            }
        }
        return stored;
    }

    Bytes messageInsert(const char* text) {
        EmpMsg message{};
        message.message = text;
        return packed(message);
    }

    bool logHas(const std::string& line) {
        for (const std::string& l : core->log().lines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    // The size the file's header names, and the file's own.
    std::pair<uint32_t, size_t> sizes() {
        std::string file = dir.file("SudoraNet.kor");
        dbFileHeader header{};
        int fd = ::open(file.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, &header, sizeof header, 0), ssize_t(sizeof header));
        struct stat st {};
        fstat(fd, &st);
        ::close(fd);
        return {header.size, size_t(st.st_size)};
    }
};

TEST_F(FullDiskTest, RequestThatNeedsRoomIsRefusedAndTheServerGoesOn) {
    testsupport::FaultyDisk disk;
    disk.failReservePartway(ENOSPC);
    int stored = fillTheFile();

    // Messages go in while the file has room; the first that needs the file to grow is refused, as a
    // request that fails is: the connection closes without a reply.
    bool refused = false;
    for (int i = 0; i < 20 && !refused; i++) {
        client->send(insertCommand, text("EmpMsg") + messageInsert("磁碟"));
        Bytes reply = client->reply();
        refused = reply.empty();
        stored += refused ? 0 : 1;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(logHas("Failed to extend file: No space left on device"));
    EXPECT_TRUE(logHas("磁碟已滿, 資料未能儲存, 請清出磁碟空間."));
    auto [headerSize, fileSize] = sizes();
    EXPECT_EQ(headerSize, fileSize);

    // The server answers the next requests; once the disk has room again, it takes the change.
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(loginAdmin(*client), admin);
    Bytes list = ask(listCommand, text("Customer") + text("") + le32(0));
    EXPECT_FALSE(list.empty());
    disk.heal();
    EXPECT_GT(status(insertCommand, text("EmpMsg") + messageInsert("有空間了")), 0);
    stored++;

    // Every record acknowledged is there at the next start.
    client.reset();
    restart();
    EXPECT_EQ(storedCount<EmpMsg>(), stored);
}

// Fills the room the file has with messages stored one by one, smaller and smaller, until none fits (the
// file cannot grow meanwhile). The file's room is sought from where the last place was found, and from
// its start again only after a write that failed: the round is made again until it stores nothing.
void fillToTheBrim() {
    testsupport::FaultyDisk disk;
    disk.failReserve(ENOSPC);
    quelmDatabase& db = serverDatabase();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (bool stored = true; stored;) {
        stored = false;
        for (size_t size : {65536, 4096, 256, 1}) {
            const std::string text(size, 'x');
            for (bool room = true; room;) {
                try {
                    db.lock();
                    EmpMsg filler{};
                    filler.message = text.c_str();
                    insert(filler);
                    db.commit();
                    stored = true;
                } catch (const dbException&) {
                    db.rollback();
                    room = false;
                }
            }
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

// A message of `size` bytes, in the caller's transaction: it makes the file larger than the room a test
// leaves on the disk, so that doubling the file does not fit.
void storeLargeMessage(size_t size) {
    const std::string text(size, 'x');
    EmpMsg message{};
    message.message = text.c_str();
    insert(message);
}

// The size of the file at the path.
size_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

// The first place where the file after differs from the file before in the committed state of the file
// before: its header, its committed object index and every object that the index names; -1 when none does.
// The free places, and the working index's entries, may hold anything. A file that may have grown may be
// longer and its header name its new size.
int64_t committedByteChanged(const std::string& before, const std::string& after, bool mayHaveGrown = false) {
    if (mayHaveGrown ? after.size() < before.size() : before.size() != after.size()) {
        return int64_t(std::min(before.size(), after.size()));
    }
    auto differs = [&](size_t pos, size_t length) {
        return pos > before.size() || length > before.size() - pos || memcmp(before.data() + pos, after.data() + pos, length) != 0;
    };
    const size_t sizeWord = mayHaveGrown ? sizeof(uint32_t) : 0;  // the header's first word
    if (differs(sizeWord, sizeof(dbFileHeader) - sizeWord)) {
        return 0;
    }
    dbFileHeader header;
    memcpy(&header, before.data(), sizeof header);
    const dbFileRoot& root = header.root[header.currentRoot];
    if (differs(root.indexOffset, size_t(root.indexUsed) * sizeof(offs_t))) {
        return root.indexOffset;
    }
    for (oid_t oid = 1; oid < root.indexUsed; oid++) {
        offs_t entry;
        memcpy(&entry, before.data() + root.indexOffset + oid * sizeof(offs_t), sizeof entry);
        if (entry & dbFreeHandleMarker) {
            continue;
        }
        const size_t pos = entry & ~dbFlagsMask;
        const size_t marker = entry & dbFlagsMask;
        uint32_t size = marker < dbMarkerCount ? uint32_t(dbInternalObjectSize[marker]) : 0;
        if (marker == dbRecordMarker && pos + sizeof size <= before.size()) {
            memcpy(&size, before.data() + pos, sizeof size);
        }
        if (differs(pos, size)) {
            return int64_t(pos);
        }
    }
    return -1;
}

// In the caller's transaction.
template <class T>
int countOf() {
    dbCursor<T> records;
    return int(records.selectAll());
}

bool hasLine(ServerCore& core, const std::string& line) {
    for (const std::string& l : core.log().lines()) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// The core's stop as the program makes it: the listeners stop and the database closes and is let go.
void stop(ServerCore& core) {
    core.stopServing();
    serverDatabase().close();
    core.databaseFileLock().release();
}

const int startOrders = 100;

// Orders of one line each, in the caller's transaction.
void storeOrders(int n) {
    for (int i = 0; i < n; i++) {
        SItem line{};
        line.quantity = 1;
        line.price = 10;
        SO order{};
        order.transDate = dbDateTime::current();
        order.items.append(insert(line));
        insert(order);
    }
}

// What the start's cases store before the start, in the transaction of the orders. The sessions lie apart,
// ten at a time with a message of the span that one page of the free-space map covers between them: their
// end frees places under ten of its pages, and a file with no room left has none for the new copies of them
// all (a file filled to the brim may still have room for a page or two and some crumbs: the room that the
// next small message lacked).
void storeSessionsApart() {
    const std::string apart(dbBitmapSegmentSize, 'x');
    for (int32_t i = 1; i <= 100; i++) {
        LoginSession session{};
        session.ip = "127.0.0.1";
        session.employee = 1;
        session.session = i;
        insert(session);
        if (i % 10 == 0) {
            EmpMsg message{};
            message.message = apart.c_str();
            insert(message);
        }
    }
}
bool sessionsEnded() { return countOf<LoginSession>() == 0; }
// The data as the build before this one left them: the last upgrade runs at the start.
void storeEarlierData() {
    dbCursor<DataVersion> versions(dbCursorForUpdate);
    versions.selectAll();
    versions->version = latestDataVersion - 1;
    versions.update();
}
bool upgraded() { return storedDataVersion() == latestDataVersion; }

// A database in the folder that holds the orders and what `prepare` stores, its file filled to the brim
// when `fileFull`, closed as the program closes it. The number of messages it holds.
int prepareDatabase(const std::string& folder, const std::function<void()>& prepare, bool fileFull) {
    ServerCore core(folder, ServerCore::anyFreePort);
    EXPECT_TRUE(core.start()) << core.failureMessage();
    serverDatabase().lock();
    storeOrders(startOrders);
    prepare();
    serverDatabase().commit();
    if (fileFull) {
        fillToTheBrim();
    }
    serverDatabase().lock();
    const int messages = countOf<EmpMsg>();
    serverDatabase().commit();
    stop(core);
    return messages;
}

// A start that fails: it logs the cause and "磁碟已滿, 資料未能儲存, 請清出磁碟空間.", is refused with
// "資料庫開啟錯誤.", serves nothing and lets the database go. `cause` is the engine's line, which is its
// error output too.
void expectRefusedStart(const std::string& folder, const std::string& cause) {
    ServerCore core(folder, ServerCore::anyFreePort, ServerCore::anyFreePort);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(core.start());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), cause + "\n");
    EXPECT_EQ(core.failureMessage(), "資料庫開啟錯誤.");
    EXPECT_TRUE(hasLine(core, cause));
    EXPECT_TRUE(hasLine(core, "磁碟已滿, 資料未能儲存, 請清出磁碟空間."));
    // Nothing was served, and nothing holds the database: the program can end at once.
    EXPECT_FALSE(core.serverStarted());
    EXPECT_EQ(core.listeningPort(), 0);
    EXPECT_EQ(core.webListeningPort(), 0);
    EXPECT_FALSE(core.isDatabaseOpen());
    FileLock other;
    EXPECT_EQ(other.take(folder + "/SudoraNet.kor"), 0);
}

// The start serves, ADMIN logs in, and the database holds the orders, the messages and what the start
// made (checked in a transaction).
void expectServingStart(const std::string& folder, int orders, int messages, const std::function<bool()>& made) {
    ServerCore core(folder, ServerCore::anyFreePort);
    ASSERT_TRUE(core.start()) << core.failureMessage();
    ProtocolClient client(core.listeningPort());
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    EXPECT_GT(client.reply().size(), 4u);
    serverDatabase().lock();
    EXPECT_EQ(countOf<SO>(), orders);
    EXPECT_EQ(countOf<EmpMsg>(), messages);
    EXPECT_TRUE(made());
    serverDatabase().commit();
    client.close();
    stop(core);
}

const std::string noRoom = "Failed to extend file: No space left on device";
const std::string notFlushed = "Failed to flush database file: No space left on device";

// A write of the start on a disk that is full: the file has no room left and cannot grow, or the disk refuses
// to take a commit's pages (a file system that finds the room for them only when they are written). The
// write and all of the start are rolled back, the log tells why, and the start is refused without serving,
// the file let go as it was. Once the disk has room, the next start makes the write and serves every order.
TEST(FullDiskStartTest, AWriteOfTheStartThatFindsNoRoomRefusesTheStartAndLeavesTheFile) {
    auto noGrowth = [](testsupport::FaultyDisk& disk) { disk.failReservePartway(ENOSPC); };
    // The syncs of the start: in a file that was closed clean, the mark that the file is being changed, at
    // the start's first change, then two for its commit; in a new folder, the open's five (the layout of the
    // file and its tables), then those of the commit of the first-run records.
    auto failedSync = [](int nth) { return [nth](testsupport::FaultyDisk& disk) { disk.failSync(nth, ENOSPC); }; };
    const struct {
        const char* write;
        std::function<void()> prepare;  // in a transaction on the database with its orders; none: a new folder
        bool fileFull;                  // the file is filled to the brim before the start
        std::function<void(testsupport::FaultyDisk&)> fault;
        std::string cause;
        std::function<bool()> made;  // in a transaction, after the start that made the write
    } writes[] = {
        {"the end of the web sessions of the run before", storeSessionsApart, true, noGrowth, noRoom, sessionsEnded},
        {"the mark that the file is being changed, at the start's first change", storeSessionsApart, false,
         failedSync(1), notFlushed, sessionsEnded},
        {"the commit of the end of the web sessions", storeSessionsApart, false, failedSync(2), notFlushed,
         sessionsEnded},
        {"the upgrades of an earlier build's data", storeEarlierData, true, noGrowth, noRoom, upgraded},
        {"the commit of the upgrades", storeEarlierData, false, failedSync(2), notFlushed, upgraded},
        {"the filling of a table of the server's own", forgetOpenOrders, true, noGrowth, noRoom,
         [] { return countOf<OpenOrder>() > 0; }},
        {"the commit of a new folder's first-run records", nullptr, false, failedSync(6), notFlushed,
         [] { return countOf<Employee>() == 1 && countOf<ServerSetup>() == 1 && countOf<PaymentMethod>() == 1; }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.write);
        testsupport::TempDir dir;
        const std::string file = dir.file("SudoraNet.kor");
        const int messages = w.prepare ? prepareDatabase(dir.path(), w.prepare, w.fileFull) : 0;
        const std::string before = testsupport::readFileBytes(file);
        {
            testsupport::FaultyDisk disk;
            w.fault(disk);
            expectRefusedStart(dir.path(), w.cause);
        }
        if (w.prepare) {
            EXPECT_EQ(committedByteChanged(before, testsupport::readFileBytes(file)), -1);
        }
        expectServingStart(dir.path(), w.prepare ? startOrders : 0, messages, w.made);
    }
}

// The same writes on a file filled to the brim, now with a few megabytes free on the disk, less than the
// file's size: the file grows by what each write needs, and the start makes them and serves. The file is
// larger than the room (4 MB or more) so that doubling it does not fit.
TEST(FullDiskStartTest, AStartOnAFileFilledToTheBrimNeedsOnlyTheRoomOfItsWrites) {
    const size_t room = 2 * dbDatabase::growthPiece;
    const size_t large = 3 * dbDatabase::growthPiece;
    const struct {
        const char* write;
        std::function<void()> prepare;
        std::function<bool()> made;
    } writes[] = {
        {"the end of the web sessions of the run before", storeSessionsApart, sessionsEnded},
        {"the upgrades of an earlier build's data",
         [large] {
             storeEarlierData();
             storeLargeMessage(large);
         },
         upgraded},
        {"the filling of a table of the server's own",
         [large] {
             forgetOpenOrders();
             storeLargeMessage(large);
         },
         [] { return countOf<OpenOrder>() > 0; }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.write);
        testsupport::TempDir dir;
        const std::string file = dir.file("SudoraNet.kor");
        const int messages = prepareDatabase(dir.path(), w.prepare, true);
        const size_t size = fileSize(file);
        ASSERT_GE(size, 2 * room);
        testsupport::FaultyDisk disk;
        disk.limitFileSize(size + room);
        expectServingStart(dir.path(), startOrders, messages, w.made);
        EXPECT_GT(fileSize(file), size);
        EXPECT_LE(fileSize(file), size + room);
    }
}

// The start's writes are one transaction: when the end of the web sessions of the run before fits in the
// room the disk has and the upgrade that follows does not (an order whose remark takes more room than is
// left, which the upgrade rewrites), the start is refused and the committed file keeps the sessions as well
// as the data as they were. The file may keep the room it took.
TEST(FullDiskStartTest, AStartThatFailsAfterEndingTheWebSessionsKeepsThem) {
    testsupport::TempDir dir;
    const std::string file = dir.file("SudoraNet.kor");
    const size_t room = dbDatabase::growthPiece;
    const std::string remark(room + room / 2, 'x');
    const int messages = prepareDatabase(
        dir.path(),
        [&remark] {
            storeSessionsApart();
            storeEarlierData();
            SO order{};
            order.transDate = dbDateTime::current();
            order.remark = remark.c_str();
            insert(order);
        },
        true);
    const std::string before = testsupport::readFileBytes(file);
    {
        testsupport::FaultyDisk disk;
        disk.limitFileSize(before.size() + room);
        expectRefusedStart(dir.path(), noRoom);
    }
    EXPECT_EQ(committedByteChanged(before, testsupport::readFileBytes(file), true), -1);
    expectServingStart(dir.path(), startOrders + 1, messages, [] { return sessionsEnded() && upgraded(); });
}

// A new order and the clearing of the business data (清除資料), each on a file filled to the brim that is
// larger than the disk's room: with no room they are refused, the log telling the room wanted and free, and
// nothing changes; with a few megabytes free they are made.
class FullDiskChainTest : public ChainTest {
  protected:
    // The file filled to the brim after messages that make it 4 MB or more; its size.
    size_t fillALargeFile() {
        withDatabase([] { storeLargeMessage(3 * dbDatabase::growthPiece); });
        fillToTheBrim();
        const size_t size = fileSize(dir.file("SudoraNet.kor"));
        EXPECT_GE(size, 4 * dbDatabase::growthPiece);
        return size;
    }
    bool logHas(const std::string& line) { return hasLine(*core, line); }
    // The new order's oid, or 0 when the request was refused (its connection closed without a reply).
    int32_t newOrder() {
        if (client == nullptr) {
            client = std::make_unique<ProtocolClient>(port);
            EXPECT_EQ(loginAdmin(*client), admin);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Bytes reply = orderInsert(orderOfC(), {line(productS, 1, 450)});
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (reply.empty()) {
            client.reset();
            return 0;
        }
        return ReplyReader(reply).int4();
    }
    bool clearData() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool cleared = clearBusinessData(core->log());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return cleared;
    }
};

TEST_F(FullDiskChainTest, ANewOrderAndClearingTheDataNeedOnlyTheRoomTheyWrite) {
    const size_t room = 2 * dbDatabase::growthPiece;
    withDatabase([] { storeOrders(startOrders); });
    const ChainState stored = state();
    const std::string file = dir.file("SudoraNet.kor");
    size_t size = fillALargeFile();
    {
        testsupport::FaultyDisk disk;
        disk.limitFileSize(size);
        EXPECT_EQ(newOrder(), 0);
        EXPECT_TRUE(logHas(noRoom));
        EXPECT_TRUE(logHas("磁碟已滿, 資料未能儲存, 請清出磁碟空間."));
        EXPECT_TRUE(logHas("寫入需要 1024 KB 的磁碟空間, 磁碟尚餘 0 KB."));
        EXPECT_FALSE(clearData());
        EXPECT_EQ(fileSize(file), size);
    }
    EXPECT_EQ(state(), stored);

    {
        testsupport::FaultyDisk disk;
        disk.limitFileSize(size + room);
        EXPECT_GT(newOrder(), 0);
        EXPECT_GT(fileSize(file), size);
        EXPECT_LE(fileSize(file), size + room);
    }
    EXPECT_EQ(storedCount<SO>(), startOrders + 1);

    size = fillALargeFile();
    {
        testsupport::FaultyDisk disk;
        disk.limitFileSize(size + room);
        EXPECT_TRUE(clearData());
        EXPECT_LE(fileSize(file), size + room);
    }
    EXPECT_EQ(storedCount<SO>(), 0);
    EXPECT_EQ(storedCount<SItem>(), 0);
}

}  // namespace
