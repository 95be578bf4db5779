// The server's settings within their ranges: the settings dialog saves no number outside them, and a
// start serves a stored one (of a damaged file) as its first-run value, saying so in the log.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "engine/query/typed_cursor.h"
#include "server/core/server_log.h"
#include "server/shell/server_setup_form.h"
#include "server/shell/setting_ranges.h"
#include "tables/setup.h"
#include "tests/support/server_fixture.h"

namespace {

// The record as a damaged file may hold it: `autoStart` as any byte.
ServerSetup storedSetup(void (*change)(ServerSetup&), unsigned char autoStart = 1) {
    ServerSetup setup = firstRunSettings;
    change(setup);
    // Assigning to a bool would turn any value but 0 into true. Copying the byte keeps, say, 0x5a
    // as it is.
    memcpy(&setup.autoStart, &autoStart, 1);
    return setup;
}

TEST(SettingRangesTest, StartServesAFigureOutsideItsRangeAsItsFirstRunValue) {
    const struct {
        const char* what;
        void (*change)(ServerSetup&);
        unsigned char autoStart;
        // In the order port, autoStart, maxCount, maxClient, remainDay, webPort. A refused figure
        // falls back alone, and as a case damages only one, the whole record then equals the
        // first-run settings.
        ServerSetup served;
        const char* logged;  // null: nothing
    } cases[] = {
        {"port 0: one the system chooses", [](ServerSetup& s) { s.port = 0; }, 1, {0, true, 25, 1, 30, 0}, nullptr},
        {"port 65535", [](ServerSetup& s) { s.port = 65535; }, 1, {65535, true, 25, 1, 30, 0}, nullptr},
        {"port -1", [](ServerSetup& s) { s.port = -1; }, 1, firstRunSettings, "伺服器設定 port 的值 -1 不正確, 改用 8001."},
        {"port 70000", [](ServerSetup& s) { s.port = 70000; }, 1, firstRunSettings,
         "伺服器設定 port 的值 70000 不正確, 改用 8001."},
        {"maxCount 0", [](ServerSetup& s) { s.maxCount = 0; }, 1, firstRunSettings,
         "伺服器設定 maxCount 的值 0 不正確, 改用 25."},
        {"maxCount 10000", [](ServerSetup& s) { s.maxCount = 10000; }, 1, {8001, true, 10000, 1, 30, 0}, nullptr},
        {"maxCount 10001", [](ServerSetup& s) { s.maxCount = 10001; }, 1, firstRunSettings,
         "伺服器設定 maxCount 的值 10001 不正確, 改用 25."},
        {"maxClient 2152400", [](ServerSetup& s) { s.maxClient = 2152400; }, 1, firstRunSettings,
         "伺服器設定 maxClient 的值 2152400 不正確, 改用 1."},
        {"maxClient 0", [](ServerSetup& s) { s.maxClient = 0; }, 1, firstRunSettings,
         "伺服器設定 maxClient 的值 0 不正確, 改用 1."},
        {"maxClient 1000", [](ServerSetup& s) { s.maxClient = 1000; }, 1, {8001, true, 25, 1000, 30, 0}, nullptr},
        {"webPort 8080", [](ServerSetup& s) { s.webPort = 8080; }, 1, {8001, true, 25, 1, 30, 8080}, nullptr},
        {"webPort -1", [](ServerSetup& s) { s.webPort = -1; }, 1, firstRunSettings,
         "伺服器設定 webPort 的值 -1 不正確, 改用 0."},
        {"webPort INT_MIN", [](ServerSetup& s) { s.webPort = INT_MIN; }, 1, firstRunSettings,
         "伺服器設定 webPort 的值 -2147483648 不正確, 改用 0."},
        {"autoStart off", [](ServerSetup&) {}, 0, {8001, false, 25, 1, 30, 0}, nullptr},
        {"autoStart byte 0x5a", [](ServerSetup&) {}, 0x5a, firstRunSettings,
         "伺服器設定 autoStart 的值 90 不正確, 改用 1."},
        // Every number of days is served: 0 and below keep the messages for ever.
        {"remainDay -3", [](ServerSetup& s) { s.remainDay = -3; }, 1, {8001, true, 25, 1, -3, 0}, nullptr},
        {"remainDay INT_MAX", [](ServerSetup& s) { s.remainDay = INT_MAX; }, 1, {8001, true, 25, 1, INT_MAX, 0}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new log for each case, so that the comparison at the end of the loop sees the lines of
        // this case alone.
        ServerLog log;
        // For example, a maxCount of 10000 is served as it stands with nothing logged, while 10001
        // is served as 25 with one line naming both numbers.
        ServerSetup served = settingsToServe(storedSetup(c.change, c.autoStart), log);
        EXPECT_EQ(served.port, c.served.port);
        // The byte 0x5a is logged as 90 and served as true, the first-run value.
        EXPECT_EQ(served.autoStart, c.served.autoStart);
        EXPECT_EQ(served.maxCount, c.served.maxCount);
        EXPECT_EQ(served.maxClient, c.served.maxClient);
        EXPECT_EQ(served.remainDay, c.served.remainDay);
        EXPECT_EQ(served.webPort, c.served.webPort);
        // Compares the whole log: exactly one line for a refused figure and none for an accepted
        // one.
        EXPECT_EQ(log.lines(), c.logged != nullptr ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

// Each row breaks at most one rule, so the error expected is that of a single field. The first two
// rows hold the lowest and the highest numbers that are accepted.
TEST(SettingRangesTest, DialogSavesNoNumberOutsideItsRange) {
    const struct {
        const char* port;
        const char* maxCount;
        const char* webPort;
        const char* maxClient;
        const char* error;  // "": saved
    } cases[] = {
        {"0", "1", "0", "1", ""},
        {"65535", "10000", "65535", "1000", ""},
        {"65536", "25", "0", "1", "伺服器Port要在 0 至 65535 之間."},
        {"-1", "25", "0", "1", "伺服器Port要在 0 至 65535 之間."},
        {"8001", "0", "0", "1", "每次列表傳送數量要在 1 至 10000 之間."},
        {"8001", "10001", "0", "1", "每次列表傳送數量要在 1 至 10000 之間."},
        {"8001", "25", "-1", "1", "Web伺服器Port要在 0 至 65535 之間."},
        {"8001", "25", "0", "2152400", "同時登入用戶數要在 1 至 1000 之間."},
        {"8001", "25", "0", "x", "請輸入整數."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.maxCount + " " + c.webPort + " " + c.maxClient);
        // The dialog has no owner and is never shown; its texts are set and the two static
        // functions called on it directly.
        TServerSetupForm dialog(nullptr);
        dialog.port.setText(c.port);
        dialog.maxCount.setText(c.maxCount);
        dialog.webPort.setText(c.webPort);
        dialog.maxClient.setText(c.maxClient);
        EXPECT_EQ(TServerSetupForm::formError(dialog), c.error);
        // 1234 is a port that no row types, so finding it afterwards proves that the record was
        // not written.
        ServerSetup record = storedSetup([](ServerSetup& s) { s.port = 1234; });
        EXPECT_EQ(TServerSetupForm::formToRecord(dialog, record), std::string(c.error).empty());
        // Row \"65535\" stores 65535. The last row leaves 1234 although its port 8001 is good,
        // since one refused field keeps the whole form from being saved.
        EXPECT_EQ(record.port, std::string(c.error).empty() ? atoi(c.port) : 1234);
    }
}

// A damaged record serves as a new database would, and stays as it is for the dialog to put right.
TEST_F(ServerTest, StartServesADamagedSettingsRecordWithTheFirstRunValues) {
    withDatabase([] {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        // Four fields are damaged in one record, to see that each is replaced and logged by itself
        // and that none stops the start.
        setups->maxClient = 2152400;
        setups->maxCount = -7;
        setups->webPort = 70000;
        // 0xc3 is 195, the number the log line below names.
        unsigned char damaged = 0xc3;
        memcpy(&setups->autoStart, &damaged, 1);
        setups.update();
    });
    // The settings are read at a start, so the damaged record has no effect before this.
    restart();
    // Serving at all shows that the damaged autoStart was taken as on.
    EXPECT_TRUE(core->serverStarted());
    EXPECT_EQ(core->sessionLimit, 1);
    EXPECT_EQ(listPageSize, 25);
    // 70000 is replaced by 0, with which there is no web listener.
    EXPECT_EQ(core->webListeningPort(), 0);
    std::vector<std::string> lines = core->log().lines();
    // Each line is searched for on its own, as the log of a start holds other lines too. The last
    // one shows that the replaced limit of 1 is the one in use.
    for (const char* line : {"伺服器設定 maxCount 的值 -7 不正確, 改用 25.", "伺服器設定 webPort 的值 70000 不正確, 改用 0.",
                             "伺服器設定 maxClient 的值 2152400 不正確, 改用 1.",
                             "伺服器設定 autoStart 的值 195 不正確, 改用 1.", "最多支援 1 個客戶端同一時間連線."}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    ProtocolClient client(port);
    EXPECT_EQ(loginAdmin(client), adminOid());
    // Only the served copy was corrected; the record still has its damaged numbers. autoStart is
    // not compared, because reading a bool that holds such a byte has no defined result in C++.
    withDatabase([] {
        dbCursor<ServerSetup> setups;
        setups.selectAll();
        EXPECT_EQ(setups->maxClient, 2152400);
        EXPECT_EQ(setups->maxCount, -7);
        EXPECT_EQ(setups->webPort, 70000);
    });
}

// A port where another program listens: the log says that the server cannot listen, not that it is open.
TEST(ServerListenTest, PortThatCannotBeOpenedIsLoggedAndTheServerIsNotSaidToBeOpen) {
    int other = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(other, 0);
    // Zeroed, the address means every interface and port 0, for which the system picks a free port
    // at bind().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Read by bind() as the size of the address; getsockname() also writes the size it used back
    // into it.
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(other, 1), 0);
    ASSERT_EQ(getsockname(other, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The port comes back in network byte order and must be turned round before it is used as a
    // number.
    const int taken = ntohs(address.sin_port);

    testsupport::TempDir folder;
    ServerCore core(folder.path(), taken);
    ASSERT_TRUE(core.start()) << core.failureMessage();
    // A port that cannot be opened does not make the start fail: start() returns true and the
    // server counts as started. Only the listening port of 0 and the log tell the difference.
    EXPECT_TRUE(core.serverStarted());
    EXPECT_EQ(core.listeningPort(), 0);
    std::vector<std::string> lines = core.log().lines();
    const std::string refused = "伺服器 Port " + std::to_string(taken) + " 無法開啟, 客戶端不能連接這個伺服器.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), refused), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "伺服器已開啟, 你可以用客戶端輸入以下網站址連接這個伺服器:"), lines.end());
    // Held open until here, so that the port stays taken for as long as the core is tested.
    close(other);
}

}  // namespace
