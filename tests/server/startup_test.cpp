// Start-up in a program folder: the version file, the database, the first-run records, the settings.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/query/typed_cursor.h"
#include "server/shell/version_file.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/setup.h"
#include "tests/support/server_fixture.h"

namespace {

// Gives an empty string for a file that is missing, so a comparison with "170\n" then fails
// instead of crashing. Binary mode keeps every byte, which lets the tests tell "170" from "170\n".
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the next line runs.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// True for a directory as well as for a file.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Only a whole line counts as a match, so the numbers inside the logged sentences are checked too.
bool logHas(ServerCore& core, const std::string& line) {
    for (const std::string& l : core.log().lines()) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

TEST_F(ServerTest, FirstStartCreatesTheDatabaseAndItsFirstRecordsAndServes) {
    EXPECT_TRUE(core->isFirstRun());
    EXPECT_TRUE(exists(dir.file("SudoraNet.kor")));
    EXPECT_EQ(contents(dir.file("version.cfg")), "170\n");
    EXPECT_TRUE(core->serverStarted());
    EXPECT_EQ(core->sessionLimit, 1);
    EXPECT_EQ(listPageSize, 25);
    EXPECT_TRUE(logHas(*core, "最多支援 1 個客戶端同一時間連線."));
    EXPECT_TRUE(logHas(*core, "你可以按 [伺服器設定] 鈕設定伺服器."));
    EXPECT_TRUE(logHas(*core, "伺服器已開啟, 你可以用客戶端輸入以下網站址連接這個伺服器:"));

    withDatabase([] {
        dbCursor<Employee> employees;
        // ASSERT, because the lines below read the cursor's current record. A failure leaves only
        // this lambda; the test goes on after withDatabase.
        ASSERT_EQ(employees.selectAll(), 1);
        EXPECT_STREQ(employees->id, "ADMIN");
        EXPECT_STREQ(employees->name, "Adminstrator");
        EXPECT_STREQ(employees->password, "PAVOK");
        EXPECT_STREQ(employees->email, "");
        EXPECT_STREQ(employees->telephone, "");
        EXPECT_STREQ(employees->remark, "");
        EXPECT_EQ(employees->branch.getOid(), 0u);
        EXPECT_EQ(employees->hdsn, 0);
        EXPECT_TRUE(employees->productCost);
        EXPECT_EQ(employees->messageDate.getStamp(), dbDateTime::current().getStamp());
        EXPECT_EQ(employees->permission, 131071);
        EXPECT_EQ(employees->insertPermission, 131071);
        EXPECT_EQ(employees->updatePermission, 131071);
        EXPECT_EQ(employees->deletePermission, 131071);
        // The record carries its own oid as a field, which must agree with the reference under
        // which the database holds it.
        EXPECT_EQ(uint32_t(employees->oid), employees.currentReference().getOid());

        dbCursor<ServerSetup> setups;
        ASSERT_EQ(setups.selectAll(), 1);
        EXPECT_EQ(setups->port, 8001);
        EXPECT_TRUE(setups->autoStart);
        // maxCount and maxClient are the stored side of the listPageSize of 25 and the
        // sessionLimit of 1 checked above.
        EXPECT_EQ(setups->maxCount, 25);
        EXPECT_EQ(setups->maxClient, 1);
        EXPECT_EQ(setups->remainDay, 30);
        EXPECT_EQ(setups->webPort, 0);

        dbCursor<PaymentMethod> methods;
        ASSERT_EQ(methods.selectAll(), 1);
        EXPECT_STREQ(methods->name, "現金");
        EXPECT_STREQ(methods->id, "101");
        EXPECT_TRUE(methods->cash);
        EXPECT_EQ(uint32_t(methods->oid), methods.currentReference().getOid());
    });

    // The listener runs although no settings were ever saved.
    ProtocolClient client(port);
    EXPECT_EQ(loginAdmin(client), adminOid());

    // Showing the window again checks the version file but opens nothing again.
    remove(dir.file("version.cfg").c_str());
    // With the file removed first, the "170\n" read below can only have been written by this
    // second start().
    EXPECT_TRUE(core->start());
    EXPECT_EQ(contents(dir.file("version.cfg")), "170\n");
}

TEST_F(ServerTest, LaterStartKeepsTheRecordsAndFollowsTheSettings) {
    withDatabase([] {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        // All three values differ from those of the first run (true, 25 and 1), so a start that
        // ignored the record would fail the checks below.
        setups->autoStart = false;
        setups->maxCount = 10;
        setups->maxClient = 3;
        setups.update();
    });
    restart();
    EXPECT_FALSE(core->isFirstRun());
    EXPECT_FALSE(core->serverStarted());
    EXPECT_EQ(core->sessionLimit, 3);
    EXPECT_EQ(listPageSize, 10);
    EXPECT_TRUE(logHas(*core, "最多支援 3 個客戶端同一時間連線."));
    EXPECT_TRUE(logHas(*core, "你現在可以按 [伺服器設定] 鈕設定和開始伺服器."));
    withDatabase([] {
        dbCursor<Employee> employees;
        // Still one employee and one payment method: a later start must not add the first-run
        // records again.
        EXPECT_EQ(employees.selectAll(), 1);
        dbCursor<PaymentMethod> methods;
        EXPECT_EQ(methods.selectAll(), 1);
    });

    // Started later by hand, once.
    core->startServer();
    // This call finds the listener already running and must leave it usable: the login below goes
    // to the port the core reports afterwards.
    core->startServer();
    ProtocolClient client(core->listeningPort());
    EXPECT_GT(loginAdmin(client), 0);
}

TEST_F(ServerTest, WebServerRunsOnlyWithAWebPort) {
    // The fixture's core would let the system choose a web port, but the stored 0 keeps it off.
    EXPECT_EQ(core->webListeningPort(), 0);
    withDatabase([] {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->webPort = 8080;
        setups.update();
    });
    restart();
    // Only a port other than 0 is required, not 8080 itself, since the system chooses the port
    // here. ASSERT, because the browser connects to it.
    ASSERT_NE(webPort, 0);
    write(dir.file("hello.txt"), "hello");
    ProtocolClient browser(webPort);
    browser.write("GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    // "HTTP/1.1 200 OK" is 15 bytes long, so this takes just the status line; headers and content
    // are not compared.
    Bytes reply = browser.read(15);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "HTTP/1.1 200 OK");
}

TEST(VersionFileTest, RewrittenUnlessItHoldsThisVersionAndRefusedWhenNewer) {
    // "170" without a line end stays as it is, which shows that an equal version is not rewritten.
    // Text without a number counts as older. 99999999999 is beyond 32 bits and must still count as
    // newer.
    const struct {
        const char* stored;  // null: no file
        const char* after;
        bool starts;
    } cases[] = {
        {nullptr, "170\n", true}, {"", "170\n", true},  {"120", "170\n", true}, {"abc", "170\n", true},
        {"170", "170", true},     {"171", "171", false}, {"99999999999", "99999999999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "missing");
        testsupport::TempDir folder;
        if (c.stored != nullptr) {
            write(folder.file("version.cfg"), c.stored);
        }
        std::string message;
        EXPECT_EQ(checkVersionFile(folder.path(), message), c.starts);
        EXPECT_EQ(contents(folder.file("version.cfg")), c.after);
        // The number comes from readVersionFile and not from the stored text, so the message must
        // agree with the reader even for 99999999999. A start that is allowed leaves the message
        // empty.
        EXPECT_EQ(message, c.starts ? "" : std::string("系統已使用過版本 ") + std::to_string(readVersionFile(folder.path())) +
                                               ", 不能使用舊版本 170");
    }
}

TEST(ServerStartTest, NewerVersionFileStopsBeforeTheDatabaseOpens) {
    testsupport::TempDir folder;
    write(folder.file("version.cfg"), "171\n");
    ServerCore core(folder.path(), ServerCore::anyFreePort);
    EXPECT_FALSE(core.start());
    EXPECT_EQ(core.failureMessage(), "系統已使用過版本 171, 不能使用舊版本 170");
    EXPECT_FALSE(core.isDatabaseOpen());
    // The version is checked before the database is touched, so a refused start does not even
    // create its file.
    EXPECT_FALSE(exists(folder.file("SudoraNet.kor")));
}

TEST(ServerStartTest, DatabaseThatCannotBeOpenedStopsTheStart) {
    testsupport::TempDir folder;
    // A directory under the database's name makes opening it fail whatever rights the test runs
    // with; file permissions would not stop a privileged user.
    ASSERT_EQ(mkdir(folder.file("SudoraNet.kor").c_str(), 0700), 0);
    ServerCore core(folder.path(), ServerCore::anyFreePort);
    EXPECT_FALSE(core.start());
    EXPECT_EQ(core.failureMessage(), "資料庫開啟錯誤.");
    EXPECT_FALSE(core.isDatabaseOpen());
    EXPECT_FALSE(core.serverStarted());
}

}  // namespace
