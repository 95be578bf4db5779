// Backups of a running server: the ring of daily and exit archives, archives by hand, restoring, and
// what a failure leaves behind.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/query/typed_cursor.h"
#include "platform/desktop/shell_open.h"
#include "server/shell/database_backup.h"
#include "tables/customers.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tests/support/server_fixture.h"

namespace {

// What the tests look at of the backup settings.
struct Ring {
    int lastBackup;
    int totalBackup;
    bool isEveryTime;
    int32_t lastBackupDate;
    bool operator==(const Ring&) const = default;
};

class BackupTest : public ServerTest {
  protected:
    void SetUp() override {
        setenv("TZ", "Asia/Taipei", 1);
        tzset();
        ServerTest::SetUp();
    }

    Ring ring() {
        Ring r{};
        withDatabase([&r] {
            dbCursor<BackupRecord> records;
            ASSERT_EQ(records.selectAll(), 1);
            r = {records->lastBackup, records->totalBackup, records->isEveryTime, records->lastBackupDate.getStamp()};
        });
        return r;
    }

    void changeSettings(const std::function<void(BackupRecord&)>& change) {
        withDatabase([&change] {
            dbCursor<BackupRecord> records(dbCursorForUpdate);
            ASSERT_EQ(records.selectAll(), 1);
            change(*records.get());
            records.update();
        });
    }

    // The last daily backup was made yesterday.
    void aDayPasses() {
        changeSettings([](BackupRecord& r) {
            dbDateTime today = dbDateTime::currentDate();
            r.lastBackupDate = dbDateTime(today.year(), today.month(), today.day() - 1, 0, 0, 0);
        });
    }

    std::string lastLogLine() { return core->log().lines().back(); }

    // The messages and payment methods, as the tests change them.
    std::vector<std::string> touchedTables() {
        std::vector<std::string> rows;
        withDatabase([&rows] {
            dbCursor<EmpMsg> messages;
            for (bool on = messages.selectAll() > 0; on; on = messages.next() != nullptr) {
                rows.push_back(std::string("EmpMsg ") + messages->message + " " +
                               std::to_string(messages->transDate.getStamp()));
            }
            dbCursor<PaymentMethod> methods;
            for (bool on = methods.selectAll() > 0; on; on = methods.next() != nullptr) {
                rows.push_back(std::string("PaymentMethod ") + methods->name + " " + methods->id);
            }
        });
        return rows;
    }

    void insertMessage(const char* text) {
        withDatabase([text] {
            EmpMsg message{};
            message.transDate = dbDateTime::current();
            message.message = text;
            insert(message);
        });
    }
};

TEST_F(BackupTest, RestoredArchiveIsTheDatabaseAsItWasBackedUp) {
    insertMessage("第一");
    insertMessage("second");
    DatabaseBackup backup(*core);
    TBackupFile archiver;
    ASSERT_TRUE(backup.backupTo(dir.file("hand.kbf"), archiver));
    size_t length = testsupport::readFileBytes(dir.file("SudoraNet.kor")).size();
    std::vector<std::string> backedUp = touchedTables();

    int status = -1;
    testsupport::commandOutput("gzip -t " + dir.file("hand.kbf") + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::commandOutput("gzip -dc < " + dir.file("hand.kbf") + " | wc -c"), std::to_string(length) + "\n");

    // Changes after the backup: an insert, an update, a delete.
    insertMessage("third");
    withDatabase([] {
        dbCursor<EmpMsg> messages(dbCursorForUpdate);
        messages.selectByCondition("message='second'");
        messages->message = "changed";
        messages.update();
        dbCursor<PaymentMethod> methods(dbCursorForUpdate);
        methods.selectAll();
        methods.removeCurrent();
    });
    ASSERT_NE(touchedTables(), backedUp);

    ASSERT_TRUE(backup.restore(dir.file("hand.kbf"))) << backup.lastError();
    EXPECT_FALSE(fileExists(dir.file(".SudoraNet.kor.restore")));
    EXPECT_FALSE(fileExists(dir.file(".SudoraNet.kor.previous")));
    restart();
    EXPECT_EQ(touchedTables(), backedUp);
}

TEST_F(BackupTest, RefusedArchiveLeavesTheDatabaseAndServes) {
    DatabaseBackup backup(*core);
    TBackupFile archiver;
    ASSERT_TRUE(backup.backupTo(dir.file("good.kbf"), archiver));
    std::string good = testsupport::readFileBytes(dir.file("good.kbf"));
    // A flip in the middle of the compressed data may inflate to the very same bytes (a match copied from
    // another run of zeros), so the flips are where they always tell: the first block's last-block bit,
    // which ends the data early, and the checksum of the data.
    const size_t nameEnd = good.find('\0', 10);
    const size_t firstBlock = good.find('\0', nameEnd + 1) + 1;
    std::string endedEarly = good;
    endedEarly[firstBlock] ^= 0x01;
    std::string badChecksum = good;
    badChecksum[good.size() - 8] ^= 0x01;
    testsupport::writeFileBytes(dir.file("Other.kor"), testsupport::readFileBytes(dir.file("SudoraNet.kor")));
    ASSERT_TRUE(archiver.Backup(dir.file("Other.kor"), dir.file("other.kbf")));
    archiver.MaxSize = int64_t(good.size() / 2);
    ASSERT_TRUE(archiver.Backup(dir.file("SudoraNet.kor"), dir.file("parts.kbf")));
    std::filesystem::remove(dir.file("parts.002"));

    const struct {
        const char* name;
        std::string archive;  // written to the file, unless empty with a file made above
        const char* file;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 10), "case.kbf"},
        {"a flipped last-block bit", endedEarly, "case.kbf"},
        {"a flipped checksum byte", badChecksum, "case.kbf"},
        {"another entry name", "", "other.kbf"},
        {"bytes after the member", good + "trailing", "case.kbf"},
        {"empty", "", "empty.kbf"},
        {"volume 002 missing", "", "parts.kbf"},
    };
    testsupport::writeFileBytes(dir.file("empty.kbf"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.archive.empty()) {
            testsupport::writeFileBytes(dir.file(c.file), c.archive);
        }
        std::string before = testsupport::readFileBytes(dir.file("SudoraNet.kor"));
        EXPECT_FALSE(backup.restore(dir.file(c.file)));
        EXPECT_EQ(lastLogLine().rfind("修復失敗. ", 0), 0u) << lastLogLine();
        EXPECT_TRUE(testsupport::readFileBytes(dir.file("SudoraNet.kor")) == before);
        EXPECT_FALSE(fileExists(dir.file(".SudoraNet.kor.restore")));
        ProtocolClient client(port);
        EXPECT_NE(loginAdmin(client), 0);
    }
}

TEST_F(BackupTest, DailyAndExitArchivesGoRoundTheRing) {
    // The first start made the first daily backup.
    EXPECT_TRUE(fileExists(dir.file("SudoraNet0.kbf")));
    Ring first = ring();
    EXPECT_EQ(first.lastBackup, 1);
    EXPECT_EQ(first.totalBackup, 7);
    EXPECT_FALSE(first.isEveryTime);
    EXPECT_EQ(dbDateTime(time_t(first.lastBackupDate)).day(), dbDateTime::current().day());

    // A second start the same day makes none.
    restart();
    EXPECT_FALSE(fileExists(dir.file("SudoraNet1.kbf")));
    EXPECT_EQ(ring(), first);

    // No exit backup until it is asked for; then the next slot, with the "T" name.
    DatabaseBackup backup(*core);
    backup.exitBackup();
    EXPECT_EQ(ring(), first);
    changeSettings([](BackupRecord& r) { r.everytime = true; });
    backup.exitBackup();
    EXPECT_TRUE(fileExists(dir.file("SudoraNet1T.kbf")));
    EXPECT_EQ(ring().lastBackup, 2);
    EXPECT_TRUE(ring().isEveryTime);

    // The days go round; the eighth backup of the ring overwrites slot 0.
    testsupport::writeFileBytes(dir.file("SudoraNet0.kbf"), "stale");
    for (int slot : {2, 3, 4, 5, 6, 0}) {
        SCOPED_TRACE(slot);
        aDayPasses();
        backup.autoBackup();
        EXPECT_TRUE(fileExists(dir.file("SudoraNet" + std::to_string(slot) + ".kbf")));
        EXPECT_EQ(ring().lastBackup, (slot + 1) % 7);
        EXPECT_FALSE(ring().isEveryTime);
    }
    int status = -1;
    testsupport::commandOutput("gzip -t " + dir.file("SudoraNet0.kbf") + " 2>&1", &status);
    EXPECT_EQ(status, 0);

    // Not every day: nothing.
    aDayPasses();
    changeSettings([](BackupRecord& r) { r.everyday = false; });
    Ring off = ring();
    backup.autoBackup();
    EXPECT_EQ(ring(), off);
}

TEST_F(BackupTest, ArchivesGoToTheChosenFoldersThatExist) {
    testsupport::TempDir one;
    testsupport::TempDir two;
    std::string missing = one.file("gone");
    const struct {
        bool useOne;
        std::string pathOne;
        bool useTwo;
        std::string pathTwo;
        std::vector<std::string> folders;
    } cases[] = {
        {true, " " + one.path() + " ", true, two.path(), {one.path(), two.path()}},
        {true, missing, true, two.path(), {two.path()}},
        {true, missing, false, two.path(), {dir.path()}},
        {false, one.path(), false, two.path(), {dir.path()}},
        {true, "   ", true, missing, {dir.path()}},
    };
    DatabaseBackup backup(*core);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathOne + " | " + c.pathTwo);
        BackupRecord settings{};
        settings.backupPath = c.useOne;
        settings.path = c.pathOne.c_str();
        settings.backupPath2 = c.useTwo;
        settings.path2 = c.pathTwo.c_str();
        EXPECT_EQ(backup.archiveFolders(settings), c.folders);
    }

    // Both folders get the slot's archive.
    changeSettings([&](BackupRecord& r) {
        r.backupPath = true;
        r.path = one.path().c_str();
        r.backupPath2 = true;
        r.path2 = two.path().c_str();
    });
    aDayPasses();
    backup.autoBackup();
    EXPECT_TRUE(fileExists(one.file("SudoraNet1.kbf")));
    EXPECT_TRUE(fileExists(two.file("SudoraNet1.kbf")));
    EXPECT_FALSE(fileExists(dir.file("SudoraNet1.kbf")));
}

TEST_F(BackupTest, ProgramFolderEndingInDbKeepsThreeSlots) {
    core.reset();
    std::string folder = dir.file("shopdb");
    std::filesystem::create_directory(folder);
    core = std::make_unique<ServerCore>(folder, ServerCore::anyFreePort);
    ASSERT_TRUE(core->start());
    EXPECT_EQ(ring().totalBackup, 3);
    EXPECT_TRUE(fileExists(folder + "/SudoraNet0.kbf"));
}

// A file size limit makes the archive's write fail part-way: the slot's old archive and the settings
// stay, and the log says why.
TEST_F(BackupTest, ArchiveThatCannotBeWrittenLeavesTheOldOneAndTheRing) {
    std::string old = "the archive of last week";
    testsupport::writeFileBytes(dir.file("SudoraNet1.kbf"), old);
    aDayPasses();
    Ring before = ring();
    core.reset();

    std::string folder = dir.path();
    int childPort = port;
    testsupport::ChildProcess child([folder, childPort] {
        ServerCore server(folder, childPort);
        serverDatabase().rootPath = folder;
        if (!serverDatabase().open("SudoraNet")) {
            return 2;
        }
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 3;
        }
        DatabaseBackup(server).autoBackup();
        if (server.log().lines().empty()) {
            return 4;
        }
        std::string line = server.log().lines().back();
        std::string expected = "備份失敗. " + folder + "/.SudoraNet1.kbf: 檔案太大";
        return line == expected ? 0 : 5;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("SudoraNet1.kbf")), old);
    EXPECT_FALSE(fileExists(dir.file(".SudoraNet1.kbf")));

    core = std::make_unique<ServerCore>(folder, port);
    serverDatabase().rootPath = folder;
    // Read the settings without a start, which would make the backup.
    ASSERT_TRUE(serverDatabase().open("SudoraNet"));
    EXPECT_EQ(ring(), before);
}

// The permissions of the file in octal digits; "" without the file.
std::string modeOf(const std::string& path) {
    struct stat info;
    char digits[8] = "";
    if (stat(path.c_str(), &info) == 0) {
        snprintf(digits, sizeof digits, "%o", unsigned(info.st_mode & 0777));
    }
    return digits;
}

// The commands of the restore by hand in docs/backups.md, in their order there: the restore, the removal of
// the file kept, the way back.
std::vector<std::string> handRestoreCommands() {
    const std::string doc = testsupport::readFileBytes(std::string(SUDORA_DOCS) + "/backups.md");
    size_t at = doc.find("\n## Restoring an archive by hand\n");
    const size_t end = at == std::string::npos ? at : doc.find("\n## ", at + 1);
    std::vector<std::string> commands;
    const std::string open = "```sh\n";
    while (at != std::string::npos && (at = doc.find(open, at)) < end) {
        at += open.size();
        size_t close = doc.find("```", at);
        commands.push_back(doc.substr(at, close - at));
        at = close;
    }
    return commands;
}

TEST_F(BackupTest, RestoreByHandAsDocumentedTestsTheArchiveAndKeepsTheLiveFile) {
    const std::vector<std::string> commands = handRestoreCommands();
    ASSERT_EQ(commands.size(), 3u);
    testsupport::TempDir scripts;
    // Runs the commands as written, in the server's folder; their exit status, what they printed in `output`.
    std::string output;
    auto run = [&](size_t i) {
        testsupport::writeFileBytes(scripts.file("commands.sh"), commands[i]);
        int status = -1;
        output = testsupport::commandOutput(
            "cd '" + dir.path() + "' && umask 022 && sh '" + scripts.file("commands.sh") + "' 2>&1", &status);
        return status;
    };
    const std::string live = dir.file("SudoraNet.kor");
    const std::string kept = dir.file("SudoraNet-before-restore.kor");

    insertMessage("backed up");
    DatabaseBackup backup(*core);
    TBackupFile archiver;
    ASSERT_TRUE(backup.backupTo(dir.file("hand.kbf"), archiver));
    const std::vector<std::string> backedUp = touchedTables();
    insertMessage("after the backup");
    const std::vector<std::string> latest = touchedTables();
    core.reset();
    const std::string liveBytes = testsupport::readFileBytes(live);
    const std::string good = testsupport::readFileBytes(dir.file("hand.kbf"));

    // An archive that is not whole leaves the live file as it was.
    std::string flipped = good;
    flipped[good.size() - 8] ^= 0x01;  // a byte of its CRC-32
    std::string wrongLength = good;
    wrongLength[good.size() - 4] ^= 0x01;  // the length it gives
    const struct {
        const char* name;
        std::string archive;
    } damaged[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"a flipped byte", flipped},
        {"a wrong length", wrongLength},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        testsupport::writeFileBytes(dir.file("SudoraNet0.kbf"), c.archive);
        EXPECT_NE(run(0), 0);
        EXPECT_NE(output.find("gzip: SudoraNet0.kbf: "), std::string::npos) << output;
        EXPECT_TRUE(testsupport::readFileBytes(live) == liveBytes);
        EXPECT_FALSE(fileExists(kept));
    }

    // A good one is restored, the live file kept beside it, readable by its owner alone as the server's own
    // file was, whatever the shell's mask; going back brings the live file back.
    testsupport::writeFileBytes(dir.file("SudoraNet0.kbf"), good);
    ASSERT_EQ(run(0), 0) << output;
    EXPECT_TRUE(testsupport::readFileBytes(kept) == liveBytes);
    EXPECT_EQ(modeOf(kept), "600");
    EXPECT_EQ(modeOf(live), "600");
    restart();
    EXPECT_EQ(touchedTables(), backedUp);
    core.reset();
    ASSERT_EQ(run(2), 0);
    EXPECT_TRUE(testsupport::readFileBytes(live) == liveBytes);
    restart();
    EXPECT_EQ(touchedTables(), latest);
    core.reset();

    // Restored again; the file kept is removed once the restored database has served.
    ASSERT_EQ(run(0), 0);
    restart();
    EXPECT_EQ(touchedTables(), backedUp);
    EXPECT_EQ(run(1), 0);
    EXPECT_FALSE(fileExists(kept));
}

TEST(BackupVolumes, SizeIsTheFreeSpaceLessOneKilobyte) {
    EXPECT_EQ(DatabaseBackup::volumeSizeFor(1024 * 1024), 1024 * 1024 - 1024);
    EXPECT_EQ(DatabaseBackup::volumeSizeFor(3000000000LL), 2147483647);
    EXPECT_EQ(DatabaseBackup::volumeSizeFor(2147483647), 2147483647 - 1024);
    EXPECT_EQ(DatabaseBackup::volumeSizeFor(100), 1);
    testsupport::TempDir dir;
    EXPECT_GT(DatabaseBackup::freeBytesOf(dir.path()), 0);
    EXPECT_EQ(DatabaseBackup::freeBytesOf(dir.file("missing")), 0);
}

}  // namespace
