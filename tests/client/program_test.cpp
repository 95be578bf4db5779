// The SudoraClient program itself, run without a display in a folder of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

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
    for (int waited = 0; waited < 30000 && !catches(client.pid(), SIGTERM); waited += 20)
        usleep(20 * 1000);
    ASSERT_TRUE(catches(client.pid(), SIGTERM));
    client.kill(SIGTERM);
    ASSERT_TRUE(client.waitFor(30000));
    EXPECT_EQ(client.wait(), 0);
}

}  // namespace
