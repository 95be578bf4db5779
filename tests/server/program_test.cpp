// The SudoraServer program itself, run headless in a folder.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/query/typed_cursor.h"
#include "platform/big5.h"
#include "tables/setup.h"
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
    testsupport::ChildProcess test([&] {
        std::unique_ptr<testsupport::ChildProcess> server = runServerProgram(folder);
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

// The program with its temporary folder (single-instance lock and socket) in `tmp`.
std::unique_ptr<testsupport::ChildProcess> runServerProgramWithTemp(const std::string& folder, const std::string& tmp) {
    const char* saved = getenv("TMPDIR");
    std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    std::unique_ptr<testsupport::ChildProcess> program = runServerProgram(folder);
    if (saved != nullptr) {
        setenv("TMPDIR", previous.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    return program;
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

}  // namespace
