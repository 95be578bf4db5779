// The web login against guessing, and the life of its sessions: thirty idle minutes, one run of the
// server, one address; the request log keeps neither passwords nor session numbers.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/query/typed_cursor.h"
#include "tables/office.h"
#include "tables/setup.h"
#include "tests/server/web_fixture.h"

namespace {

const char* const sessionGone = "這登入Session 已無法使用, 請重新登入.";

class WebSessionsTest : public WebTest {
  protected:
    void SetUp() override {
        WebTest::SetUp();
        now = WebSessionTimes::Clock::now();
        core->webSessions().setClock([this] { return now; });
        core->loginLockout().setClock([this] { return now; });
    }

    bool serves(int32_t session) { return summary(session, "").find("由日期:") != std::string::npos; }
    bool refuses(int32_t session) { return summary(session, "").find(sessionGone) != std::string::npos; }

    int sessionRows() {
        int rows = 0;
        withDatabase([&rows] { rows = int(dbCursor<LoginSession>().selectAll()); });
        return rows;
    }

    std::chrono::steady_clock::time_point now;
};

TEST_F(WebSessionsTest, ASessionEndsAfterThirtyIdleMinutes) {
    const int32_t session = webLogin();
    ASSERT_GT(session, 0);
    now += std::chrono::minutes(29);
    EXPECT_TRUE(serves(session));
    now += std::chrono::minutes(29);  // 29 minutes after its last use
    EXPECT_TRUE(serves(session));
    now += std::chrono::minutes(30) + std::chrono::seconds(1);
    EXPECT_TRUE(refuses(session));
    now -= std::chrono::minutes(10);
    EXPECT_TRUE(refuses(session));  // an ended session stays ended
    EXPECT_TRUE(serves(webLogin()));
}

TEST_F(WebSessionsTest, SessionsEndAtARestartAndServeOnlyTheirAddress) {
    const int32_t session = webLogin();
    ASSERT_TRUE(serves(session));
    restart();
    core->webSessions().setClock([this] { return now; });
    EXPECT_EQ(sessionRows(), 0);
    EXPECT_TRUE(refuses(session));

    const int32_t moved = webLogin();
    ASSERT_TRUE(serves(moved));
    withDatabase([] {
        dbCursor<LoginSession> rows(dbCursorForUpdate);
        rows.selectAll();
        rows->ip = "10.1.2.3";
        rows.update();
    });
    EXPECT_TRUE(refuses(moved));
}

// Failed web logins count with the counter programs' and lock the id at the address alike; the locked id
// gets the page of a wrong password.
TEST_F(WebSessionsTest, FiveFailedWebLoginsLockTheIdAtTheAddress) {
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(webLogin("WRONG"), 0);
    }
    ProtocolClient counter(port);
    counter.send(1, loginBody(170, 1, "ADMIN", "WRONG"));
    EXPECT_EQ(counter.reply(), le32(-2) + text("登入編號或密碼錯誤, 無法登入."));
    const std::string page = post("/?page=checkLogin", "id=ADMIN&password=PAVOK").body;
    EXPECT_NE(page.find("員工或密碼錯誤"), std::string::npos);
    EXPECT_EQ(sessionRows(), 0);
    counter.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    EXPECT_EQ(counter.reply(), le32(-2) + text("登入編號或密碼錯誤, 無法登入."));
    now += std::chrono::minutes(5) + std::chrono::seconds(1);
    EXPECT_GT(webLogin(), 0);
}

TEST_F(WebSessionsTest, TheRequestLogKeepsNoPasswordAndNoSessionNumber) {
    // A login by GET puts the password into the request text.
    get("/?page=checkLogin&id=ADMIN&password=PAVOK");
    const int32_t session = webLogin();
    ASSERT_TRUE(serves(session));
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".log") {
            std::ifstream in(entry.path(), std::ios::binary);
            log += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    EXPECT_NE(log.find("page=checkLogin"), std::string::npos) << log;
    EXPECT_NE(log.find("password=***"), std::string::npos) << log;
    EXPECT_NE(log.find("session=***"), std::string::npos) << log;
    EXPECT_EQ(log.find("PAVOK"), std::string::npos) << log;
    EXPECT_EQ(log.find(std::to_string(session)), std::string::npos) << log;
}

}  // namespace
