// Login and logout on a running server core, spoken byte by byte.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/net/connection.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "tables/office.h"
#include "tables/setup.h"
#include "tests/support/server_fixture.h"

namespace {

Bytes refusal(const char* message) { return le32(-2) + text(message); }

const char* const wrongCredentials = "登入編號或密碼錯誤, 無法登入.";

class LoginTest : public ServerTest {
  protected:
    // An employee who may log in unless told otherwise; its oid.
    int32_t addEmployee(const char* id, const char* password, int32_t permission, int32_t hdsn) {
        int32_t oid = 0;
        withDatabase([&] {
            Employee e;
            e.id = id;
            e.name = "Clerk";
            e.password = password;
            e.email = e.telephone = e.remark = "";
            e.permission = permission;
            e.insertPermission = e.updatePermission = e.deletePermission = 0;
            e.hdsn = hdsn;
            e.productCost = false;
            e.version = 0;
            e.oid = 0;
            oid = int32_t(insert(e).getOid());
        });
        return oid;
    }

    bool waitForSessions(int count) {
        return testsupport::eventually([&] { return core->sessions().size() == count; });
    }
};

TEST_F(LoginTest, SuccessfulLoginRepliesTheOidAndThePackedEmployee) {
    ProtocolClient client(port);
    client.send(1, loginBody(170, 77, "ADMIN", "PAVOK"));
    Bytes expected = le32(adminOid()) + text("ADMIN") + text("Adminstrator") + text("PAVOK") + text("") + text("") +
                     text("") + le32(0) + le32(131071) + le32(131071) + le32(131071) + le32(131071) + le32(0) +
                     Bytes{1, 0};
    EXPECT_EQ(client.reply(), expected);

    std::vector<SessionRow> rows = core->sessions().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].employee, adminOid());
    EXPECT_EQ(rows[0].name, "Adminstrator");
    EXPECT_EQ(rows[0].peer, "127.0.0.1");
    EXPECT_FALSE(rows[0].loginTime.empty());
}

TEST_F(LoginTest, RefusalsKeepTheConnectionAndLogFailedCredentials) {
    addEmployee("NOLOGIN", "pw", 2, 0);
    addEmployee("BOUND", "pw", 1, 1234);
    const struct {
        const char* what;
        Bytes body;
        Bytes reply;
        bool logged;
    } cases[] = {
        {"older version", loginBody(169, 1, "ADMIN", "PAVOK"), le32(-3), false},
        {"newer version, unknown id", loginBody(171, 1, "NOBODY", "x"), le32(-3), false},
        {"unknown id", loginBody(170, 1, "NOBODY", "PAVOK"), refusal("無法登入."), false},
        {"id with a quote", loginBody(170, 1, "AD'MIN", "PAVOK"), refusal("無法登入."), false},
        {"id that ends the condition", loginBody(170, 1, "x' or id='ADMIN", "PAVOK"), refusal("無法登入."), false},
        {"password in other case", loginBody(170, 1, "ADMIN", "pavok"), refusal(wrongCredentials), true},
        {"permission bit 0 clear", loginBody(170, 1, "NOLOGIN", "pw"), refusal(wrongCredentials), true},
        {"other terminal", loginBody(170, 99, "BOUND", "pw"), refusal(wrongCredentials), true},
        {"truncated request", le32(170) + le32(1) + text("ADMIN"), refusal("無法登入."), false},
    };
    // A connection closes after its third refused login: every case has one of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProtocolClient client(port);
        size_t linesBefore = core->log().lines().size();
        client.send(1, c.body);
        EXPECT_EQ(client.reply(), c.reply);
        EXPECT_TRUE(client.sentNothingMore());
        std::vector<std::string> lines = core->log().lines();
        ASSERT_EQ(lines.size(), linesBefore + (c.logged ? 1 : 0));
        if (c.logged) {
            std::string id(reinterpret_cast<const char*>(c.body.data()) + 8);
            std::string tail = " 登入失敗: " + id + " IP: 127.0.0.1";
            EXPECT_NE(lines.back().find(tail), std::string::npos) << lines.back();
            EXPECT_EQ(lines.back().size(), lines.back().find(tail) + tail.size());
        }
    }
    EXPECT_EQ(core->sessions().size(), 0);

    // The bound employee from its own terminal; then anyone from any terminal when the binding is 0.
    ProtocolClient client(port);
    client.send(1, loginBody(170, 1234, "BOUND", "pw"));
    EXPECT_GT(client.reply().size(), 4u);
    EXPECT_EQ(core->sessions().size(), 1);
}

TEST_F(LoginTest, SessionLimitHoldsUntilTheSessionLogsOut) {
    ProtocolClient first(port);
    EXPECT_EQ(loginAdmin(first), adminOid());

    // One worker more than sessions: the second counter program is served and refused.
    ProtocolClient second(port);
    size_t linesBefore = core->log().lines().size();
    second.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    EXPECT_EQ(second.reply(), refusal("最多支援1個用戶同時登入."));
    EXPECT_EQ(core->log().lines().size(), linesBefore);

    // Logging in again on the same connection replaces its own session.
    EXPECT_EQ(loginAdmin(first), adminOid());
    EXPECT_EQ(core->sessions().size(), 1);

    first.send(11);
    EXPECT_TRUE(first.closedWithoutReply());
    EXPECT_TRUE(waitForSessions(0));
    EXPECT_EQ(loginAdmin(second), adminOid());
    EXPECT_EQ(core->sessions().size(), 1);
}

// At the login limit, a session whose logout has come, or whose client has gone (one that gave up waiting
// for its login's answer too), has ended, though its connection has not been served since: an employee
// handing the counter over logs out and at once in again on a new connection, maybe before the logout is
// read. A session whose client is still there, or is in the middle of a request, keeps its place.
TEST_F(LoginTest, ALogoutThatHasComeEndsItsSessionBeforeTheNextLoginIsCounted) {
    const struct {
        const char* what;
        Bytes sent;  // on the session's connection, which nobody serves
        bool closed;
        bool ended;
    } cases[] = {
        {"nothing sent", Bytes(), false, false},
        {"a request begun", le32(9) + le32(40), false, false},
        {"another request", le32(5) + le32(14) + text("Branch") + le32(0) + le32(0), false, false},
        {"its logout", le32(11), false, true},
        {"its client gone", Bytes(), true, true},
        {"a request, then its client gone", le32(9) + le32(40), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        WWWconnection session;
        session.setSocket(new win_socket(ends[0]));
        core->sessions().add({&session, adminOid(), "", "ADMIN", "127.0.0.2"});
        if (!c.sent.empty()) {
            ASSERT_EQ(::send(ends[1], c.sent.data(), c.sent.size(), MSG_NOSIGNAL), ssize_t(c.sent.size()));
        }
        if (c.closed) {
            ::close(ends[1]);
        }
        ProtocolClient next(port);
        if (c.ended) {
            EXPECT_EQ(loginAdmin(next), adminOid());
            EXPECT_EQ(core->sessions().size(), 1);
        } else {
            next.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
            EXPECT_EQ(next.reply(), refusal("最多支援1個用戶同時登入."));
            EXPECT_EQ(core->sessions().size(), 1);
        }
        core->sessions().remove(&session);
        if (c.ended) {
            next.send(11);
            EXPECT_TRUE(next.closedWithoutReply());
        } else {
            next.close();
        }
        EXPECT_TRUE(waitForSessions(0));
        session.closeSocket();
        if (!c.closed) {
            ::close(ends[1]);
        }
    }
}

// A logout leaves the session list before it waits for the database: a login waiting for the lock meanwhile
// finds its place free.
TEST_F(LoginTest, ALogoutEndsItsSessionWhileAnotherHoldsTheLock) {
    ProtocolClient client(port);
    ASSERT_EQ(loginAdmin(client), adminOid());
    serverDatabase().lock();
    client.send(11);
    EXPECT_TRUE(waitForSessions(0));
    serverDatabase().commit();
    EXPECT_TRUE(client.closedWithoutReply());
}

TEST_F(LoginTest, SessionEndsWithItsConnectionEvenWhenTheEmployeeIsGone) {
    int32_t clerk = addEmployee("CLERK", "pw", 1, 0);
    {
        ProtocolClient client(port);
        client.send(1, loginBody(170, 1, "CLERK", "pw"));
        EXPECT_EQ(client.reply().size() > 4, true);
        ASSERT_EQ(core->sessions().size(), 1);
        withDatabase([clerk] {
            dbCursor<Employee> employees(dbCursorForUpdate);
            employees.at(dbReference<Employee>(oid_t(clerk)));
            employees.removeCurrent();
        });
    }
    EXPECT_TRUE(waitForSessions(0));
}

TEST_F(LoginTest, LogoutWithoutLoginKeepsTheConnection) {
    ProtocolClient client(port);
    client.send(11);
    EXPECT_TRUE(client.sentNothingMore());
    EXPECT_EQ(loginAdmin(client), adminOid());
}

TEST_F(LoginTest, CommandsNeedingALoginCloseTheConnectionWithoutAReply) {
    for (int32_t code : {2, 5, 6, 7, 8, 9, 10, 3, 12, -1}) {
        SCOPED_TRACE(code);
        ProtocolClient client(port);
        client.send(code, text("Customer") + le32(0));
        EXPECT_TRUE(client.closedWithoutReply());
    }
    // Logged in, a name the server does not serve: no reply to get, one empty text to list.
    ProtocolClient client(port);
    loginAdmin(client);
    client.send(5, text("NoSuchTable") + le32(1));
    EXPECT_TRUE(client.sentNothingMore());
    client.send(9, text("NoSuchTable") + text("") + le32(0));
    EXPECT_EQ(client.reply(), text(""));
}

}  // namespace
