// The SudoraServer program itself, run headless in a folder.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "server_fixture.h"

namespace {

TEST(ProgramTest, RunsHeadlessAsOneInstancePerFolderNameAndEndsOnSigterm) {
    testsupport::TempDir top;
    std::string name = "Shop" + std::to_string(getpid());
    std::string first = top.file("a/" + name);
    std::string second = top.file("b/" + name);
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    int port = testsupport::freePort();
    prepareServerFolder(first, port);

    std::unique_ptr<testsupport::ChildProcess> server = runServerProgram(first);
    ProtocolClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    EXPECT_GT(client.reply().size(), 4u);

    // A second start in another folder of the same name hands over to the first and ends.
    std::unique_ptr<testsupport::ChildProcess> other = runServerProgram(second);
    ASSERT_TRUE(other->waitFor(10000));
    EXPECT_EQ(other->wait(), 0);
    struct stat st;
    EXPECT_NE(stat((second + "/SudoraNet.kor").c_str(), &st), 0);
    EXPECT_FALSE(server->waitFor(0));

    // The database that the program holds open cannot be opened by another process meanwhile.
    {
        ServerCore busy(first, testsupport::freePort());
        EXPECT_FALSE(busy.start());
        EXPECT_EQ(busy.failureMessage(), "資料庫不能同時開啟.");
        EXPECT_FALSE(busy.isDatabaseOpen());
    }

    // SIGTERM ends it at once, although a counter program is still connected.
    auto before = std::chrono::steady_clock::now();
    server->kill(SIGTERM);
    ASSERT_TRUE(server->waitFor(10000));
    EXPECT_EQ(server->wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));

    // The database opens again.
    ServerCore again(first, testsupport::freePort());
    EXPECT_TRUE(again.start()) << again.failureMessage();
    EXPECT_FALSE(again.isFirstRun());
}

}  // namespace
