// The SudoraClient program itself, run without a display in a folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tests/support/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The process catches the signal.
bool catches(int pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

TEST(ClientProgram, EndsOnSigtermWhileItsLoginDialogWaits)
{
    testsupport::TempDir folder;
    testsupport::ChildProcess client([&folder] {
        if (chdir(folder.path().c_str()) != 0)
            return 2;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(SUDORA_CLIENT_PROGRAM, "SudoraClient", static_cast<char*>(nullptr));
        return 3;
    });
    ASSERT_TRUE(testsupport::eventually([&] { return catches(client.pid(), SIGTERM); }));
    client.kill(SIGTERM);
    ASSERT_TRUE(client.waitFor());
    EXPECT_EQ(client.wait(), 0);
}

// The stop signals that the process of the status file blocks, of SIGINT and SIGTERM; -1 without the file.
int blockedStopSignals(const std::string& status)
{
    std::istringstream lines(testsupport::readFileBytes(status));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("SigBlk:", 0) == 0) {
            unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
            return int(blocked >> (SIGINT - 1) & 1) + int(blocked >> (SIGTERM - 1) & 1);
        }
    return -1;
}

// The counter program takes SIGINT and SIGTERM on a thread of its own and blocks them in every other: the
// programs it starts, the cash drawer's and a program opened as the desktop opens a file, take them as any
// program does. Each writes down its own status where the test finds it.
TEST(ClientProgram, TheProgramsItStartsTakeTheStopSignals)
{
    testsupport::TempDir folder;
    std::filesystem::create_directories(folder.file("drawer"));
    testsupport::writeFileBytes(folder.file("clientLogin.cfg"), "127.0.0.1\n\n1\n");
    const std::string drawer = folder.file("drawer/Open.exe"), opened = folder.file("tool");
    for (const std::string& program : {drawer, opened})
        std::filesystem::copy_file(STATUS_REPORT_PROGRAM, program);
    const std::string output = folder.file("output.txt");
    testsupport::ChildProcess client([&] {
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0 || chdir(folder.path().c_str()) != 0)
            return 2;
        execl(COUNTER_PROGRAM_DRIVER, "SudoraClient", "children", static_cast<char*>(nullptr));
        return 3;
    });
    ASSERT_TRUE(client.waitFor());
    EXPECT_EQ(client.wait(), 0);
    EXPECT_NE(testsupport::readFileBytes(output).find("left"), std::string::npos);
    for (const std::string& program : {drawer, opened}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(testsupport::eventually([&] { return blockedStopSignals(program + ".status") >= 0; }));
        EXPECT_EQ(blockedStopSignals(program + ".status"), 0);
    }
}

// What of the counter program's local database in the folder is left in /dev/shm.
std::vector<std::string> sharedObjectsOf(const std::string& folder)
{
    std::string prefix = dbDatabase::sharedObjectPrefix("SudoraClient", folder + "/SudoraClient.kor").substr(1);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            left.push_back(entry.path().filename().string());
    return left;
}

// The clerk leaves with "離開 F12" in the main window after logging in against the server program, or with
// "離開 Esc" on the login dialog after a refused login: the program ends by itself with 0, its local database
// closed and nothing of it left in /dev/shm. The program runs with scripted keys (the driver), as a process.
TEST(ClientProgram, EndsWhenTheClerkLeaves)
{
    for (std::string way : {"f12", "esc"}) {
        SCOPED_TRACE(way);
        testsupport::TempDir top;
        // The server keeps to one instance per folder name.
        std::string serverFolder = top.file("Program" + std::to_string(getpid()) + way);
        std::string clientFolder = top.file("client");
        std::filesystem::create_directories(serverFolder);
        std::filesystem::create_directories(clientFolder);
        prepareServerFolder(serverFolder, 0);
        auto server = runServerProgram(serverFolder);
        int port = programPort(*server);
        ASSERT_NE(port, 0) << "SudoraServer did not start";
        testsupport::writeFileBytes(clientFolder + "/clientLogin.cfg", "127.0.0.1\n\n" + std::to_string(port) + "\n");
        std::string output = clientFolder + "/output.txt";

        testsupport::ChildProcess client([&] {
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 1) < 0 || chdir(clientFolder.c_str()) != 0)
                return 2;
            execl(COUNTER_PROGRAM_DRIVER, "SudoraClient", way.c_str(), static_cast<char*>(nullptr));
            return 3;
        });
        ASSERT_TRUE(testsupport::eventually(
            [&] { return testsupport::readFileBytes(output).find("left") != std::string::npos; }));
        ASSERT_TRUE(client.waitFor()) << "still running after the last key";
        EXPECT_EQ(client.wait(), 0);
        EXPECT_EQ(sharedObjectsOf(clientFolder), std::vector<std::string>());
        if (way == "f12") {
            EXPECT_TRUE(std::filesystem::exists(clientFolder + "/SudoraClient.kor"));
        }
        server->kill(SIGTERM);
        server->waitFor();
    }
}

}  // namespace
