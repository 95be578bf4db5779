// The SudoraServer program, headless, stops on SIGINT whatever holds the database lock, and its stop
// takes no damaged text of its backup settings for a folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"
#include "platform/big5.h"
#include "server/shell/database_backup.h"
#include "server/shell/stop_watchdog.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tests/support/server_fixture.h"

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool printed(const std::string& folder, const char* big5Line) {
    return fileText(folder + "/stderr.txt").find(big5ToUtf8(big5Line)) != std::string::npos;
}

// The signal waits for its delivery to the process (signals of one kind that wait merge into one).
bool signalPending(int pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            if ((std::stoull(line.substr(line.find(':') + 1), nullptr, 16) >> (signal - 1) & 1) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The program's database, opened by this process beside the program while the object lives.
class OpenedBeside {
  public:
    explicit OpenedBeside(const std::string& folder) : tables(folder, ServerCore::anyFreePort) {
        quelmDatabase& db = serverDatabase();
        db.rootPath = folder;
        db.dropUndeclaredFields = true;
        opened = db.open("SudoraNet", nullptr, dbDatabase::dbWaitLockForever, 0);
    }
    // (The core closes the database as it goes.)

    bool opened = false;

  private:
    ServerCore tables;  // the server's tables, registered; its listener never starts
};

// The program in a folder of its own, once it has answered a login; null when it has not.
std::unique_ptr<testsupport::ChildProcess> startedProgram(const std::string& folder) {
    prepareServerFolder(folder, 0);
    std::unique_ptr<testsupport::ChildProcess> server = runServerProgram(folder);
    int port = programPort(*server);
    if (port == 0) {
        ADD_FAILURE() << fileText(folder + "/stderr.txt");
        return nullptr;
    }
    ProtocolClient client(port);
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    if (client.reply().size() <= 4u) {
        ADD_FAILURE() << "no login";
        return nullptr;
    }
    return server;
}

// The stop's watch: the first stop signal asks for the stop and starts the time limit; the limit passed, or
// a second signal, ends the process at once, whatever the window's thread is waiting for.
TEST(StopTest, TheLimitOrASecondSignalEndsTheProcess) {
    int signals[2];
    ASSERT_EQ(pipe2(signals, O_NONBLOCK), 0);  // as the descriptor of the signals is
    auto watched = [&](int signalsSent) {
        std::atomic<int> asked{0};
        StopWatchdog watchdog(signals[0], std::chrono::milliseconds(200), [&asked] { asked += 1; },
                              [](StopWatchdog::Why why) { _exit(why == StopWatchdog::Why::limitPassed ? 3 : 4); });
        // The signals in one write: a second is read with the first, however long a busy machine holds this
        // thread, and never after the limit has passed.
        const char bytes[2] = {1, 1};
        if (write(signals[1], bytes, size_t(signalsSent)) != ssize_t(signalsSent)) {
            _exit(5);
        }
        // The window's thread, waiting for what does not come.
        for (;;) {
            pause();
        }
    };
    EXPECT_EXIT(watched(1), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(watched(2), testing::ExitedWithCode(4), "");
    close(signals[0]);
    close(signals[1]);
}

// While this process holds the lock, the stop cannot make its exit backup: a second SIGINT ends the program
// at once (the first started the stop's time limit of 90 seconds), with a failure status, and its file keeps
// its last committed state.
TEST(StopTest, SigintEndsTheProgramWhileAnotherHoldsTheLock) {
    testsupport::TempDir folder;
    std::unique_ptr<testsupport::ChildProcess> server = startedProgram(folder.path());
    ASSERT_NE(server, nullptr);
    {
        OpenedBeside beside(folder.path());
        ASSERT_TRUE(beside.opened);
        serverDatabase().lock();
        for (int i = 0; i < 2; i++) {
            ASSERT_TRUE(testsupport::eventually([&] { return !signalPending(server->pid(), SIGINT); }));
            server->kill(SIGINT);
        }
        ASSERT_TRUE(server->waitFor()) << fileText(folder.file("stderr.txt"));
        EXPECT_EQ(server->wait(), 1);
        EXPECT_TRUE(printed(folder.path(), "再次收到結束信號, 伺服器立即結束.")) << fileText(folder.file("stderr.txt"));
        serverDatabase().commit();
    }
    ServerCore again(folder.path(), ServerCore::anyFreePort);
    ASSERT_TRUE(again.start()) << again.failureMessage();
    EXPECT_FALSE(again.isFirstRun());
    serverDatabase().lock();
    dbCursor<Employee> employees;
    EXPECT_EQ(employees.selectByCondition("id='ADMIN'"), 1);
    serverDatabase().commit();
}

// The exit backup of a stop takes a backup folder's stored text that is no path as empty: the archive goes
// to the program folder, and the program ends as usual.
TEST(StopTest, ABackupFolderTextThatIsNoPathAtTheStop) {
    testsupport::TempDir folder;
    std::unique_ptr<testsupport::ChildProcess> server = startedProgram(folder.path());
    ASSERT_NE(server, nullptr);
    int slot = 0;
    {
        OpenedBeside beside(folder.path());
        ASSERT_TRUE(beside.opened);
        serverDatabase().lock();
        dbCursor<BackupRecord> records(dbCursorForUpdate);
        ASSERT_EQ(records.selectAll(), 1);
        records->everytime = true;
        records->backupPath = true;
        records->path = "backups\x1b[2J";
        records.update();
        slot = records->nextSlot();
        serverDatabase().commit();
    }
    server->kill(SIGINT);
    ASSERT_TRUE(server->waitFor());
    EXPECT_EQ(server->wait(), 0) << fileText(folder.file("stderr.txt"));
    EXPECT_TRUE(printed(folder.path(), "備份設定 path 的內容不正確, 當作空白.")) << fileText(folder.file("stderr.txt"));
    struct stat st;
    EXPECT_EQ(stat(folder.file(DatabaseBackup::slotArchiveName(slot, true)).c_str(), &st), 0);
}

}  // namespace
