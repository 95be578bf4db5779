// Logins that fail: the lock of an id at an address and at every address, the connection that refuses a third time, the
// connection that does not log in in time; and the files that the server keeps to its own user.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "server/core/login_addresses.h"
#include "tables/office.h"
#include "tables/setup.h"
#include "tests/support/reply_reader.h"
#include "tests/support/server_fixture.h"

namespace {

using testsupport::ReplyReader;

Bytes refusal(const char* message) { return le32(-2) + text(message); }
const Bytes wrongCredentials = refusal("登入編號或密碼錯誤, 無法登入.");

class LoginSecurityTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        now = LoginLockout::Clock::now();
        core->loginLockout().setClock([this] { return now; });
        withDatabase([] {
            Employee e;
            e.id = e.name = "CLERK";
            e.password = "pw";
            e.permission = 1;
            e.insertPermission = e.updatePermission = e.deletePermission = 0;
            e.hdsn = 0;
            e.productCost = false;
            e.version = 0;
            insert(e);
        });
    }

    // A login on a connection of its own, from the loopback address given or 127.0.0.1; the reply.
    Bytes loginOnce(const char* id, const char* password, const std::string& from = "127.0.0.1") {
        ProtocolClient client(port, ProtocolClient::connectAttempts, from.c_str());
        client.send(1, loginBody(170, 1, id, password));
        Bytes reply = client.reply();
        if (ReplyReader(reply).int4() > 0) {
            client.send(11);  // the session ends at once
            client.closedWithoutReply();
        }
        return reply;
    }

    void TearDown() override {
        ServerTest::TearDown();
        socket_t::setSecondLength(1000);
    }

    LoginLockout::Clock::time_point now;
};

TEST_F(LoginSecurityTest, AnIdRefusedFiveTimesFromAnAddressIsRefusedThereForFiveMinutes) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    // Four failures and a pause longer than ten minutes: the next failure starts a new count.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(loginOnce("ADMIN", "WRONG"), wrongCredentials);
    }
    now += minutes(10) + seconds(1);
    EXPECT_EQ(loginOnce("ADMIN", "WRONG"), wrongCredentials);
    EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK")).int4(), 0);

    // Five within ten minutes lock the id; the right password gets the same refusal, which is logged.
    for (int i = 0; i < 5; i++) {
        now += minutes(2);
        EXPECT_EQ(loginOnce("ADMIN", "WRONG"), wrongCredentials);
    }
    const size_t lines = core->log().lines().size();
    EXPECT_EQ(loginOnce("ADMIN", "PAVOK"), wrongCredentials);
    EXPECT_EQ(core->log().lines().size(), lines + 1);
    // Another id from the same address is not locked; unknown ids keep their own refusal.
    EXPECT_GT(ReplyReader(loginOnce("CLERK", "pw")).int4(), 0);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(loginOnce("NOBODY", "x"), refusal("無法登入."));
    }
    // The lock ends five minutes after the fifth failure.
    now += minutes(5) - seconds(1);
    EXPECT_EQ(loginOnce("ADMIN", "PAVOK"), wrongCredentials);
    now += minutes(5) + seconds(1);
    EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK")).int4(), 0);
}

// Guesses from address after address: twenty failures of an id within ten minutes, from wherever, lock it for
// five minutes at every address but those it logged in from, where the guesses of others never keep it out;
// a login that passes in between does not forget them. At its own address the bound of one address holds.
TEST_F(LoginSecurityTest, AnIdRefusedTwentyTimesFromAnyAddressesIsRefusedWhereverItHasNotLoggedIn) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    auto address = [](int host) { return "127.0.0." + std::to_string(host); };
    for (int host = 2; host < 21; host++) {
        now += seconds(20);
        EXPECT_EQ(loginOnce("ADMIN", "WRONG", address(host)), wrongCredentials);
    }
    EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK")).int4(), 0);
    EXPECT_EQ(loginOnce("ADMIN", "WRONG", address(21)), wrongCredentials);
    for (int host : {2, 30}) {
        EXPECT_EQ(loginOnce("ADMIN", "PAVOK", address(host)), wrongCredentials);
    }
    // Its counter goes on logging in however many guesses others make.
    for (int host = 40; host < 100; host++) {
        EXPECT_EQ(loginOnce("ADMIN", "WRONG", address(host)), wrongCredentials);
        if (host % 20 == 0) {
            EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK", address(1))).int4(), 0);
        }
    }
    EXPECT_GT(ReplyReader(loginOnce("CLERK", "pw", address(2))).int4(), 0);
    // Five failures at its own address lock it there as at any other.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(loginOnce("ADMIN", "WRONG", address(1)), wrongCredentials);
    }
    EXPECT_EQ(loginOnce("ADMIN", "PAVOK", address(1)), wrongCredentials);
    now += minutes(5) + seconds(1);
    EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK", address(30))).int4(), 0);
    EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK", address(1))).int4(), 0);

    // The addresses it logged in from outlive a restart: strangers guessing from the first moment on keep it
    // out only where it has not logged in.
    restart();
    core->loginLockout().setClock([this] { return now; });
    for (int host = 100; host < 121; host++) {
        EXPECT_EQ(loginOnce("ADMIN", "WRONG", address(host)), wrongCredentials);
    }
    EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK", address(1))).int4(), 0);
    EXPECT_GT(ReplyReader(loginOnce("ADMIN", "PAVOK", address(30))).int4(), 0);
    EXPECT_EQ(loginOnce("ADMIN", "PAVOK", address(2)), wrongCredentials);
}

// Each id keeps the latest addresses it logged in from, however many it has logged in from.
TEST_F(LoginSecurityTest, AnIdKeepsTheLatestAddressesItLoggedInFrom) {
    auto address = [](int host) { return "127.0.0." + std::to_string(host); };
    for (int host = 1; host <= int(keptLoginAddresses) + 4; host++) {
        EXPECT_GT(ReplyReader(loginOnce("CLERK", "pw", address(host))).int4(), 0);
    }
    withDatabase([] {
        dbCursor<LoginAddress> kept;
        EXPECT_EQ(kept.selectAll(), int(keptLoginAddresses));
    });
    for (int host = 100; host < 120; host++) {
        EXPECT_EQ(loginOnce("CLERK", "x", address(host)), wrongCredentials);
    }
    EXPECT_GT(ReplyReader(loginOnce("CLERK", "pw", address(int(keptLoginAddresses) + 4))).int4(), 0);
    EXPECT_GT(ReplyReader(loginOnce("CLERK", "pw", address(5))).int4(), 0);
    EXPECT_EQ(loginOnce("CLERK", "pw", address(4)), wrongCredentials);
}

TEST_F(LoginSecurityTest, AConnectionClosesAfterItsThirdRefusedLogin) {
    ProtocolClient client(port);
    for (int i = 0; i < 2; i++) {
        client.send(1, loginBody(170, 1, "CLERK", "WRONG"));
        EXPECT_EQ(client.reply(), wrongCredentials);
        // Another version is no refused login.
        client.send(1, loginBody(169, 1, "CLERK", "pw"));
        EXPECT_EQ(client.reply(), le32(-3));
    }
    EXPECT_TRUE(client.sentNothingMore());
    client.send(1, loginBody(170, 1, "NOBODY", "pw"));
    EXPECT_EQ(client.reply(), refusal("無法登入."));
    EXPECT_TRUE(client.closedWithoutReply());

    // A login that passes forgets the refusals of its connection.
    ProtocolClient again(port);
    for (int i = 0; i < 2; i++) {
        again.send(1, loginBody(170, 1, "CLERK", "WRONG"));
        EXPECT_EQ(again.reply(), wrongCredentials);
    }
    EXPECT_GT(login(again, "CLERK", "pw"), 0);
    again.send(1, loginBody(170, 1, "CLERK", "WRONG"));
    EXPECT_EQ(again.reply(), wrongCredentials);
    EXPECT_TRUE(again.sentNothingMore());
}

// Idle connections that never log in make room after ten seconds, also one whose login request stops
// half-way; a connection that logged in waits for its commands as before. A second lasts 200 ms here. The
// closes must come, and none before its time; how late one comes proves nothing on a loaded machine.
TEST_F(LoginSecurityTest, AConnectionThatHasNotLoggedInWithinTenSecondsIsClosed) {
    // Slots for the three connections at once.
    withDatabase([] {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->maxClient = 2;
        setups.update();
    });
    restart();
    // The member logs in under the fixture's long second: no busy machine delays its login past its time.
    ProtocolClient member(port);
    const auto memberLogin = std::chrono::steady_clock::now();
    ASSERT_GT(loginAdmin(member), 0);
    const int second = 200;
    {
        const SecondLength shortSecond(second);
        const auto start = std::chrono::steady_clock::now();
        // Plain sockets: one that a busy machine held past its time to begin before its bytes went is closed
        // all the same, which is what the test waits for.
        struct Watch {
            const char* what;
            int fd;
            bool closed = false;
            std::chrono::steady_clock::duration open{};
        } watches[] = {{"idle", connectToLoopback(port)}, {"stalled", connectToLoopback(port)}};
        send(watches[1].fd, "\1\0\0\0\100\0\0\0\252\0\0\0", 12, MSG_NOSIGNAL);
        // Both closed, each seen by a watcher of its own: a close is seen no earlier than it came, and it came
        // no earlier than eight and a half seconds after the connection (the ten the server gives, less what
        // its clock may round off).
        std::vector<std::thread> watchers;
        for (Watch& watch : watches) {
            watchers.emplace_back([&watch, start] {
                pollfd p{watch.fd, POLLIN, 0};
                char byte;
                const ssize_t got =
                    poll(&p, 1, testsupport::deadlineMilliseconds) == 1 ? recv(watch.fd, &byte, 1, 0) : 1;
                watch.closed = got == 0 || (got < 0 && errno == ECONNRESET);
                watch.open = std::chrono::steady_clock::now() - start;
            });
        }
        for (std::thread& watcher : watchers) {
            watcher.join();
        }
        for (const Watch& watch : watches) {
            SCOPED_TRACE(watch.what);
            EXPECT_TRUE(watch.closed);
            EXPECT_GE(watch.open, std::chrono::milliseconds(8500 * second / 1000));
            close(watch.fd);
        }
    }
    // The connection that logged in is served still, its ten seconds long past: unless the command wait of
    // sixty since its login has passed meanwhile, which only a loaded machine would make it wait.
    member.send(5, text("SystemOption") + le32(0));
    const Bytes options = member.reply();
    if (options.empty()) {
        EXPECT_GE(std::chrono::steady_clock::now() - memberLogin, std::chrono::milliseconds(60 * second))
            << "closed before its command wait";
    } else {
        EXPECT_EQ(ReplyReader(options).int4(), -1);
    }
    // The slots are free again.
    ProtocolClient next(port);
    EXPECT_GT(login(next, "CLERK", "pw"), 0);
}

TEST_F(LoginSecurityTest, TheDatabaseItsSharedObjectsAndTheBackupsAreTheOwnersAlone) {
    // The mode of a file; -1 for one that went away while the folder was read (other tests running at
    // the same time make and remove their shared objects, and a backup is renamed when it is written).
    auto mode = [](const std::filesystem::path& path) -> int {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            EXPECT_EQ(errno, ENOENT) << path;
            return -1;
        }
        return int(info.st_mode & 0777);
    };
    EXPECT_EQ(mode(dir.file("SudoraNet.kor")), 0600);
    int archives = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".kbf") {
            int m = mode(entry.path());
            if (m < 0) {
                continue;
            }
            archives++;
            EXPECT_EQ(m, 0600);
        }
    }
    EXPECT_GT(archives, 0);  // the start-up backup
    int objects = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().rfind("sudora.SudoraNet.", 0) == 0) {
            int m = mode(entry.path());
            if (m < 0) {
                continue;
            }
            objects++;
            EXPECT_EQ(m, 0600) << entry.path();
        }
    }
    EXPECT_GT(objects, 0);
}

}  // namespace
