// The SudoraServer program itself, run headless in a folder.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/database.h"
#include "engine/net/connection_queue.h"
#include "engine/query/typed_cursor.h"
#include "platform/big5.h"
#include "tables/setup.h"
#include "tests/server/record_test_support.h"
#include "tests/server/web_fixture.h"
#include "tests/support/server_fixture.h"

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ProgramTest, RunsHeadlessAsOneInstancePerFolderNameAndEndsOnSigterm) {
    testsupport::TempDir top;
    std::string name = "Shop" + std::to_string(getpid());
    std::string first = top.file("a/" + name);
    std::string second = top.file("b/" + name);
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    prepareServerFolder(first, 0);

    std::unique_ptr<testsupport::ChildProcess> server = runServerProgram(first);
    int port = programPort(*server);
    ASSERT_NE(port, 0) << fileText(first + "/stderr.txt");
    ProtocolClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    EXPECT_GT(client.reply().size(), 4u);

    // A second start in another folder of the same name hands over to the first and ends.
    std::unique_ptr<testsupport::ChildProcess> other = runServerProgram(second);
    ASSERT_TRUE(other->waitFor());
    EXPECT_EQ(other->wait(), 0);
    struct stat st;
    EXPECT_NE(stat((second + "/SudoraNet.kor").c_str(), &st), 0);
    EXPECT_FALSE(server->waitFor(0));

    // The database that the program holds open cannot be opened by another process meanwhile.
    {
        ServerCore busy(first, ServerCore::anyFreePort);
        EXPECT_FALSE(busy.start());
        EXPECT_EQ(busy.failureMessage(), "資料庫不能同時開啟.");
        EXPECT_FALSE(busy.isDatabaseOpen());
    }

    // SIGTERM ends it, although a counter program is still connected: it does not wait for the counter
    // program to go, which stays connected until the end of the test.
    server->kill(SIGTERM);
    ASSERT_TRUE(server->waitFor());
    EXPECT_EQ(server->wait(), 0);

    // The database opens again.
    ServerCore again(first, ServerCore::anyFreePort);
    EXPECT_TRUE(again.start()) << again.failureMessage();
    EXPECT_FALSE(again.isFirstRun());
}

// A test process that crashes while its server program runs takes the program with it.
TEST(ProgramTest, EndsWithTheTestProcessThatStartedIt) {
    testsupport::TempDir top;
    std::string folder = top.file("Crash" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    prepareServerFolder(folder, 0);
    const std::string pidFile = top.file("server.pid");
    // The killed program's single-instance lock and socket stay behind: in a temporary folder of the test's.
    const std::string tmp = top.file("tmp");
    std::filesystem::create_directories(tmp);
    testsupport::ChildProcess test([&] {
        std::unique_ptr<testsupport::ChildProcess> server =
            runServerProgram(folder, folder + "/stderr.txt", [tmp] { return setenv("TMPDIR", tmp.c_str(), 1) == 0; });
        if (programPort(*server) == 0) {
            return 1;
        }
        testsupport::writeFileBytes(pidFile, std::to_string(server->pid()));
        abort();
    });
    ASSERT_EQ(test.wait(), 128 + SIGABRT) << fileText(folder + "/stderr.txt");
    const std::string stat = "/proc/" + fileText(pidFile) + "/stat";
    // Gone, or dead and not yet reaped by its new parent.
    EXPECT_TRUE(testsupport::eventually([&] {
        std::string fields = fileText(stat);
        return fields.empty() || fields.find(") Z ") != std::string::npos;
    }));
}

// The soft limit of open files of the process, as the system lists it; 0 when it cannot be read.
rlim_t softFileLimitOf(int pid) {
    std::istringstream limits(fileText("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max open files", 0) == 0) {
            std::istringstream fields(line.substr(std::strlen("Max open files")));
            unsigned long long soft = 0;
            fields >> soft;
            return rlim_t(soft);
        }
    }
    return 0;
}

// Strangers wait outside the connection slots a file each: started from a login shell's soft limit of 1,024
// open files, the program raises its own as far as its hard limit lets it, up to the files of the most
// clients that may wait.
TEST(ProgramTest, RaisesItsLimitOfOpenFiles) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max <= 1024) {
        GTEST_SKIP() << "the hard limit of open files is " << files.rlim_max << ": the program's cannot be raised";
    }
    testsupport::TempDir folder;
    prepareServerFolder(folder.path(), 0);
    std::unique_ptr<testsupport::ChildProcess> server =
        runServerProgram(folder.path(), folder.file("stderr.txt"), [] {
            rlimit shell{};
            getrlimit(RLIMIT_NOFILE, &shell);
            shell.rlim_cur = 1024;
            return setrlimit(RLIMIT_NOFILE, &shell) == 0;
        });
    ASSERT_NE(programPort(*server), 0) << fileText(folder.file("stderr.txt"));
    const rlim_t wanted = rlim_t(filesPerClientWaiting) * rlim_t(clientsWaitingToBegin) + rlim_t(filesBesideClients);
    EXPECT_EQ(softFileLimitOf(server->pid()), files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max));
    server->kill(SIGTERM);
    EXPECT_EQ(server->wait(), 0) << fileText(folder.file("stderr.txt"));
}

// Stores the web port in the settings of a prepared folder, with no server started there.
void storeWebPort(const std::string& folder, int port) {
    ServerCore settings(folder, ServerCore::anyFreePort);
    serverDatabase().rootPath = folder;
    ASSERT_TRUE(serverDatabase().open("SudoraNet"));
    serverDatabase().lock();
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    setups.selectAll();
    setups->webPort = port;
    setups.update();
    serverDatabase().commit();
}

// Started in a folder of its own with a web port, the program writes the web pages' files the folder
// lacks and serves them; a file the folder has stays its own.
TEST(ProgramTest, WritesTheWebFilesItLacksAndServesThePages) {
    testsupport::TempDir folder;
    prepareServerFolder(folder.path(), 0);
    std::ofstream(folder.file("bootstrap.css"), std::ios::binary) << "body{}";

    // The program listens on the web port of its settings, which the test must choose: when another
    // process binds that port first, the program reports it taken, and the test tries another.
    std::unique_ptr<testsupport::ChildProcess> server;
    int web = 0;
    const bool notTaken = testsupport::withAPortNotTaken([&](int port) {
        storeWebPort(folder.path(), port);
        server = runServerProgram(folder.path());
        web = port;
        std::string errors;
        testsupport::eventually([&] {
            errors = fileText(folder.file("stderr.txt"));
            return errors.find("Failed to open WWW session") != std::string::npos ||
                   testsupport::listensOn(server->pid(), port);
        });
        const bool taken = errors.find("Address already in use") != std::string::npos;
        if (taken) {
            server->kill(SIGTERM);
            server->waitFor();
            std::filesystem::remove(folder.file("stderr.txt"));  // the next start's stays apart
        }
        return taken;
    });
    ASSERT_TRUE(notTaken);
    ASSERT_TRUE(testsupport::listensOn(server->pid(), web)) << fileText(folder.file("stderr.txt"));
    HttpReply page;
    ASSERT_TRUE(testsupport::eventually([&] {
        page = splitReply(httpExchange(web, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
        return !page.head.empty();
    }));
    EXPECT_EQ(page.head.substr(0, page.head.find("\r\n")), "HTTP/1.1 200 OK");
    EXPECT_NE(page.body.find("<form name=loginForm"), std::string::npos);
    EXPECT_EQ(fileText(folder.file("login.htm")), fileText(std::string(SUDORA_WEB_FILES) + "/login.htm"));
    EXPECT_EQ(splitReply(httpExchange(web, "GET /bootstrap.css HTTP/1.1\r\nHost: localhost\r\n\r\n")).body, "body{}");
    EXPECT_EQ(fileText(folder.file("bootstrap.css")), "body{}");
    server->kill(SIGTERM);
    EXPECT_TRUE(server->waitFor());
}

// What of a database is left in /dev/shm.
std::vector<std::string> sharedObjectsOf(const std::string& databaseFile) {
    std::string prefix = dbDatabase::sharedObjectPrefix("SudoraNet", databaseFile).substr(1);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            left.push_back(entry.path().filename().string());
        }
    }
    return left;
}

// The program's own files in the temporary folder.
std::vector<std::string> programFilesIn(const std::string& tmp) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
        if (entry.path().filename().string().rfind("sudora-", 0) == 0) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// Environment variables set while the object lives, for the child processes started meanwhile; each is put
// back as it was after.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* was = getenv(name.c_str());
            saved.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The program with its temporary folder (single-instance lock and socket) in `tmp`; its error output, what
// the child prepares and the program file as runServerProgram() takes them.
std::unique_ptr<testsupport::ChildProcess> runServerProgramWithTemp(
    const std::string& folder, const std::string& tmp, const std::string& errors = "",
    const std::function<bool()>& prepare = {}, const std::string& program = SUDORA_SERVER_PROGRAM) {
    ScopedEnvironment temp({{"TMPDIR", tmp}});
    if (!prepare) {
        return runServerProgram(folder, folder + "/stderr.txt", [] { return true; }, program);
    }
    return runServerProgram(folder, errors, prepare, program);
}

class ProgramStopTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramStopTest, StopLeavesNothingBehindAndTheFileClean) {
    testsupport::TempDir folder, tmp;
    std::string file = folder.file("SudoraNet.kor");
    prepareServerFolder(folder.path(), 0);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        std::unique_ptr<testsupport::ChildProcess> server = runServerProgramWithTemp(folder.path(), tmp.path());
        {
            int port = programPort(*server);
            ASSERT_NE(port, 0) << fileText(folder.file("stderr.txt"));
            ProtocolClient client(port);
            ASSERT_TRUE(client.connected());
            client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
            EXPECT_GT(client.reply().size(), 4u);
            EXPECT_FALSE(sharedObjectsOf(file).empty());
            EXPECT_EQ(programFilesIn(tmp.path()).size(), 2u);  // the single-instance lock and socket

            server->kill(GetParam());  // while the counter program is still connected
            ASSERT_TRUE(server->waitFor());
            EXPECT_EQ(server->wait(), 0) << fileText(folder.file("stderr.txt"));
            EXPECT_TRUE(client.closedWithoutReply());
        }
        EXPECT_EQ(sharedObjectsOf(file), std::vector<std::string>());
        EXPECT_EQ(programFilesIn(tmp.path()), std::vector<std::string>());
        // Clean: the next start has nothing to restore.
        dbFileHeader header{};
        std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
        EXPECT_EQ(header.dirty, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStopTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

// A stop at the moment the program takes its single-instance lock, or opens its database, ends it
// cleanly once it has started: nothing is left behind.
TEST(ProgramTest, StopDuringTheStartLeavesNothingBehind) {
    testsupport::TempDir folder, tmp;
    std::string file = folder.file("SudoraNet.kor");
    prepareServerFolder(folder.path(), 0);
    const struct {
        const char* moment;
        std::function<bool()> reached;
    } moments[] = {
        {"single-instance lock", [&] { return !programFilesIn(tmp.path()).empty(); }},
        {"database objects", [&] { return !sharedObjectsOf(file).empty(); }},
    };
    for (const auto& m : moments) {
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE(std::string(m.moment) + " " + std::to_string(round));
            std::unique_ptr<testsupport::ChildProcess> server = runServerProgramWithTemp(folder.path(), tmp.path());
            // Stopped as soon as the moment has come (looked for without a pause), or once the program has
            // ended by itself.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::deadlineMilliseconds);
            while (!m.reached() && !server->waitFor(0) && std::chrono::steady_clock::now() < until) {
            }
            server->kill(SIGTERM);
            ASSERT_TRUE(server->waitFor());
            EXPECT_EQ(server->wait(), 0) << fileText(folder.file("stderr.txt"));
            EXPECT_EQ(sharedObjectsOf(file), std::vector<std::string>());
            EXPECT_EQ(programFilesIn(tmp.path()), std::vector<std::string>());
        }
    }
}

TEST(ProgramTest, DatabaseThatCannotBeOpenedEndsTheProgramWithAFailure) {
    testsupport::TempDir folder, tmp;
    prepareServerFolder(folder.path(), 0);
    std::fstream damaged(folder.file("SudoraNet.kor"), std::ios::binary | std::ios::in | std::ios::out);
    uint32_t root = 7;
    damaged.seekp(offsetof(dbFileHeader, currentRoot));
    damaged.write(reinterpret_cast<const char*>(&root), sizeof root);
    damaged.close();

    std::unique_ptr<testsupport::ChildProcess> server = runServerProgramWithTemp(folder.path(), tmp.path());
    ASSERT_TRUE(server->waitFor());
    EXPECT_EQ(server->wait(), 1);
    std::string printed = fileText(folder.file("stderr.txt"));
    EXPECT_NE(printed.find("Database file was corrupted: invalid root index"), std::string::npos) << printed;
    EXPECT_NE(printed.find(big5ToUtf8("資料庫開啟錯誤.")), std::string::npos) << printed;
    EXPECT_EQ(sharedObjectsOf(folder.file("SudoraNet.kor")), std::vector<std::string>());
    EXPECT_EQ(programFilesIn(tmp.path()), std::vector<std::string>());
}

// A mount namespace of the child's own: what it mounts stays out of the test's.
bool ownMounts() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Waits until the program has ended or listens: its exit code, or -1 when it listens.
int exitCodeOrListening(testsupport::ChildProcess& program) {
    testsupport::eventually([&] { return program.waitFor(0) || testsupport::listeningPortOf(program.pid()) != 0; });
    return program.waitFor(0) ? program.wait() : -1;
}

// A server that runs in its folder; the test starts others on its database file.
class SecondServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder);
        prepareServerFolder(folder, 0);
        server = runServerProgramWithTemp(folder, tmp.path());
        port = programPort(*server);
        ASSERT_NE(port, 0) << fileText(folder + "/stderr.txt");
        // A change, once the start's work is done: the file is marked as being changed while the server runs.
        ProtocolClient client(port);
        client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
        ASSERT_GT(client.reply().size(), 4u);
        EmpMsg message{};
        message.message = "running";
        client.send(6, text("EmpMsg") + packed(message));
        ASSERT_GT(ReplyReader(client.reply()).int4(), 0);
        dbFileHeader header{};
        std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
        ASSERT_EQ(header.dirty, 1u);
    }
    void TearDown() override {
        server->kill(SIGTERM);
        EXPECT_TRUE(server->waitFor());
    }

    // Starts a second server in the folder (one instance per folder name: with a temporary folder of its
    // own), prepared as given; it must be refused as one that finds the database open, the running
    // server's file keeping every byte, and the running server must go on. False when the child could
    // not be prepared.
    bool secondIsRefused(const std::string& secondFolder, const std::function<bool()>& prepare) {
        testsupport::TempDir secondTmp;
        const std::string errors = secondTmp.file("errors.txt");
        const std::string before = testsupport::readFileBytes(file);
        std::unique_ptr<testsupport::ChildProcess> second =
            runServerProgramWithTemp(secondFolder, secondTmp.path(), errors, prepare);
        const int status = exitCodeOrListening(*second);
        if (status == cannotPrepare) {
            return false;
        }
        EXPECT_EQ(status, 1) << fileText(errors);
        EXPECT_NE(fileText(errors).find(big5ToUtf8("資料庫不能同時開啟.")), std::string::npos) << fileText(errors);
        EXPECT_TRUE(testsupport::readFileBytes(file) == before);
        ProtocolClient client(port);
        client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
        EXPECT_GT(client.reply().size(), 4u);
        return true;
    }

    testsupport::TempDir top, tmp;
    const std::string folder = top.file("First" + std::to_string(getpid()));
    const std::string file = folder + "/SudoraNet.kor";
    std::unique_ptr<testsupport::ChildProcess> server;
    int port = 0;
};

TEST_F(SecondServerTest, RefusedByTheSamePathAHardLinkAndASymbolicLinkWritingNothing) {
    const std::string linked = top.file("Linked");
    const std::string symlinked = top.file("Symlinked");
    std::filesystem::create_directories(linked);
    std::filesystem::create_directories(symlinked);
    ASSERT_EQ(link(file.c_str(), (linked + "/SudoraNet.kor").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), (symlinked + "/SudoraNet.kor").c_str()), 0);
    for (const std::string& second : {folder, linked, symlinked}) {
        SCOPED_TRACE(second);
        EXPECT_TRUE(secondIsRefused(second, [] { return true; }));
    }
}

// As a second machine or container sharing the folder: the engine's shared objects are not the running
// server's.
TEST_F(SecondServerTest, RefusedWithASharedMemoryOfItsOwn) {
    bool prepared = secondIsRefused(folder, [] {
        return ownMounts() && mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0;
    });
    if (!prepared) {
        GTEST_SKIP() << "this machine gives a test no mount namespace of its own (the hard link's case starts a "
                        "second server whose shared objects have other names)";
    }
}

// The file made immutable while the object lives, where its file system has the flag.
class ImmutableFile {
  public:
    explicit ImmutableFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        int flags = 0;
        made = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && setFlags(flags | FS_IMMUTABLE_FL);
        kept = flags;
    }
    ~ImmutableFile() {
        if (made) {
            setFlags(kept);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool made = false;

  private:
    bool setFlags(int flags) { return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0; }

    int fd;
    int kept = 0;
};

// A copy of the server program in a folder that every user may enter, for a server started as another user:
// the build's own may lie where only its owner may enter (a clone in a private folder, or under root's
// home). The suppression files that the sanitizers' options name lie in the clone too: they are copied
// beside it, and `options` names the copies in their place.
class ProgramForAnyUser {
  public:
    ProgramForAnyUser() {
        namespace fs = std::filesystem;
        fs::permissions(dir.path(), fs::perms(0755));
        fs::copy_file(SUDORA_SERVER_PROGRAM, path());
        fs::permissions(path(), fs::perms(0755));
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = getenv(name)) {
                options.emplace_back(name, withCopiedSuppressions(value));
            }
        }
    }

    std::string path() const { return dir.file("SudoraServer"); }
    std::vector<std::pair<std::string, std::string>> options;

  private:
    // The sanitizers split their options at spaces, commas, colons, tabs and line ends; a file that cannot
    // be copied stays named as it was.
    std::string withCopiedSuppressions(std::string value) {
        static const std::string separators = " ,:\t\r\n";
        static const std::string key = "suppressions=";
        for (size_t at = value.find(key); at != std::string::npos; at = value.find(key, at + 1)) {
            if (at > 0 && separators.find(value[at - 1]) == std::string::npos) {
                continue;  // print_suppressions=
            }
            const size_t start = at + key.size();
            const size_t length = std::min(value.find_first_of(separators, start), value.size()) - start;
            const std::string copy = dir.file("suppressions-" + std::to_string(copies++));
            std::error_code failed;
            std::filesystem::copy_file(value.substr(start, length), copy, failed);
            std::filesystem::permissions(copy, std::filesystem::perms(0644), failed);
            if (!failed) {
                value.replace(start, length, copy);
            }
        }
        return value;
    }

    testsupport::TempDir dir;
    int copies = 0;
};

TEST(ProgramTest, ReadOnlyDatabaseFileIsRefusedWithAMessageThatSaysSo) {
    testsupport::TempDir folder, tmp;
    prepareServerFolder(folder.path(), 0);
    const std::string file = folder.file("SudoraNet.kor");
    const std::string before = testsupport::readFileBytes(file);
    const std::string readOnlyFolder = folder.path();
    // Root may write any file: where the tests run as root, the server that finds a file it may not write runs
    // as `nobody`, its folders open to it, and so is the copy of the program that every case runs.
    const ProgramForAnyUser program;
    const ScopedEnvironment sanitizerOptions(program.options);
    const passwd* nobody = getpwnam("nobody");
    const uid_t otherUser = nobody != nullptr ? nobody->pw_uid : 0;
    const gid_t otherGroup = nobody != nullptr ? nobody->pw_gid : 0;
    const std::string serverTmp = tmp.path();
    const struct {
        const char* way;
        const char* cause;
        bool immutable;
        std::function<bool()> prepare;
    } cases[] = {
        {"a read-only mount", "Read-only file system", false,
         [&readOnlyFolder] {
             const char* at = readOnlyFolder.c_str();
             return ownMounts() && mount(at, at, nullptr, MS_BIND, nullptr) == 0 &&
                    mount(nullptr, at, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         }},
        {"an immutable file", "Operation not permitted", true, [] { return true; }},
        {"a file the server's user may not write", "Permission denied", false,
         [&] {
             if (chmod(file.c_str(), 0444) != 0) {
                 return false;
             }
             if (geteuid() != 0) {
                 return true;
             }
             return otherUser != 0 && chmod(readOnlyFolder.c_str(), 0755) == 0 && chmod(serverTmp.c_str(), 0777) == 0 &&
                    setgroups(0, nullptr) == 0 && setgid(otherGroup) == 0 && setuid(otherUser) == 0 &&
                    access(file.c_str(), R_OK) == 0;
         }},
    };
    bool made = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        std::optional<ImmutableFile> immutable;
        if (c.immutable && !immutable.emplace(file).made) {
            continue;
        }
        const std::string errors = tmp.file("errors.txt");
        std::unique_ptr<testsupport::ChildProcess> server =
            runServerProgramWithTemp(folder.path(), tmp.path(), errors, c.prepare, program.path());
        ASSERT_TRUE(server->waitFor());
        const int status = server->wait();
        if (status == cannotPrepare) {
            continue;
        }
        made = true;
        EXPECT_EQ(status, 1);
        const std::string printed = fileText(errors);
        EXPECT_NE(printed.find("Failed to create database file\n" + file + ": " + c.cause + "\n"), std::string::npos)
            << printed;
        EXPECT_NE(printed.find(big5ToUtf8("資料庫檔案為唯讀, 無法開啟.")), std::string::npos) << printed;
        EXPECT_TRUE(testsupport::readFileBytes(file) == before);
        EXPECT_EQ(programFilesIn(tmp.path()), std::vector<std::string>());
    }
    if (!made) {
        GTEST_SKIP() << "this machine makes no read-only file for a test: no mount namespace of its own, no "
                        "immutable flag on the temporary folder's file system, and no other user to run the server "
                        "as";
    }
}

}  // namespace
