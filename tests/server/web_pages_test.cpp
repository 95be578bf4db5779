// The web login page, the web login with its sessions, and the pages that check a session, over raw
// HTTP to an in-process server.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "engine/query/typed_cursor.h"
#include "tables/office.h"
#include "tables/setup.h"
#include "tests/server/web_fixture.h"

namespace {

// Every page built in code starts with these bytes, so the expected pages below are this text plus
// their own; the login file is served without it.
const std::string pageHead =
    "<meta charset=big5><meta name='viewport' content='width=device-width, initial-scale=1.0'>"
    "<LINK href='bootstrap.css' rel=stylesheet>";

std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the compared fields of one login record; the equality and the stream output let whole
// vectors be compared and printed by the test macros.
struct SessionRow {
    std::string ip;
    int32_t employee;
    int32_t session;
    bool operator==(const SessionRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SessionRow& row) {
    return out << "{" << row.ip << ", " << row.employee << ", " << row.session << "}";
}

class WebPagesTest : public WebTest {
  protected:
    // Reads the table directly instead of asking the server, so a test sees what a login really
    // stored. The fields are copied out while the cursor is open; an empty table gives an empty
    // vector.
    std::vector<SessionRow> sessionRows() {
        std::vector<SessionRow> rows;
        withDatabase([&rows] {
            dbCursor<LoginSession> sessions;
            sessions.selectAll();
            for (LoginSession* row = sessions.get(); row != nullptr; row = sessions.next()) {
                rows.push_back({row->ip, row->employee, row->session});
            }
        });
        return rows;
    }

    // The id serves as the name too. In these tests permission 1 lets the employee log in and 2
    // does not.
    void addEmployee(const char* id, const char* password, int32_t permission) {
        withDatabase([=] {
            Employee clerk;
            clerk.id = id;
            clerk.name = id;
            clerk.password = password;
            clerk.hdsn = 0;
            clerk.productCost = false;
            clerk.permission = permission;
            clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 0;
            clerk.version = 0;
            clerk.oid = 0;
            insert(clerk);
        });
    }

    // The whole expected page, compared byte for byte. The flag selects the button: one leads to
    // the login page, the other goes back one step in the browser's history.
    std::string errorPage(const char* message, bool backToLogin) {
        return pageHead + "<html><head><title>錯誤信息</title></head><body><P><CENTER>" + message +
               (backToLogin ? "<p><p><input type=button class='btn btn-lg btn-primary btn-block' value='重新登入' "
                              "onClick=\"location='?page=login'\"></CENTER>"
                            : "<p><p><input type=button class='btn btn-lg btn-primary btn-block' value='返回上一頁' "
                              "onClick=javascript:history.go(-1)></CENTER>") +
               "</body></html>";
    }
};

TEST_F(WebPagesTest, TheSiteRootAndTheLoginPageServeTheLoginFileWithoutProducerTags) {
    // Replaces the installed page with a short one holding two complete producer tags and one that
    // is never closed. The complete ones are cut out, the open one stays as text.
    std::ofstream(dir.file("login.htm"), std::ios::binary) << "<p>a<#Greeting kind=x>b<#x></p><# open";
    for (const char* target : {"/", "/?page=login", "/?page=", "/missing.htm"}) {
        SCOPED_TRACE(target);
        HttpReply reply = get(target);
        // The 16 bytes are 9 for the paragraph and 7 for the unclosed tag. The length is padded
        // with blanks to six characters, which the comparison includes.
        EXPECT_EQ(reply.head,
                  "HTTP/1.1 200 OK\r\nContent-Length: 16    \r\nConnection: close\r\nContent-type: text/html");
        EXPECT_EQ(reply.body, "<p>ab</p><# open");
    }
    // The installed page posts the two variables to the login check.
    std::string installed = readFile(std::string(SUDORA_WEB_FILES) + "/login.htm");
    EXPECT_NE(installed.find("action='?page=checkLogin' method=post"), std::string::npos);
    EXPECT_NE(installed.find("name=id"), std::string::npos);
    EXPECT_NE(installed.find("name=password"), std::string::npos);

    // With the file gone, the same running server answers 404, so the page is looked up for each
    // request and not kept from the earlier ones.
    std::remove(dir.file("login.htm").c_str());
    HttpReply missing = get("/");
    EXPECT_EQ(missing.head, "HTTP/1.1 404 Not found\r\nConnection: close");
}

TEST_F(WebPagesTest, WrongCredentialsGetTheErrorPageAndNoSession) {
    addEmployee("CLERK", "secret", 1);
    const struct {
        const char* body;
    } cases[] = {
        {"id=ADMIN&password=WRONG"},
        {"id=NOBODY&password=PAVOK"},
        {"id=ADMIN%27+or+id%3C%3E%27&password=PAVOK"},
        {"id=ADMIN"},
        {"password=PAVOK"},
        {"id=ADMIN&password=PAVOKX"},
        {"id=ADMIN&password=PAVO"},
    };
    // The bodies cover a wrong password, an unknown id, an id with a quote and a condition behind
    // it, a missing field of either kind, and a password one letter too long or too short. The
    // third id decodes to ADMIN' or id<>', which must be taken as a plain name. All get the same
    // page, so the reply does not tell which part was wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        testing::internal::CaptureStderr();
        HttpReply reply = post("/?page=checkLogin", c.body);
        // The server runs in this process, so anything it printed while handling the odd input
        // would be caught here.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(reply.body, errorPage("員工或密碼錯誤", true));
        EXPECT_TRUE(sessionRows().empty());
    }
}

TEST_F(WebPagesTest, ALoginInAnyLetterCaseReplacesTheEmployeesEarlierSession) {
    int32_t admin = adminOid();
    int32_t first = webLogin("pAvOk");
    ASSERT_GT(first, 0);
    // The upper bound is one below the largest 32-bit signed number; 0 is kept free, as webLogin
    // returns it for a failed login.
    ASSERT_LE(first, 2147483646);
    EXPECT_EQ(sessionRows(), std::vector<SessionRow>({{"127.0.0.1", admin, first}}));

    HttpReply reply = post("/?page=checkLogin", "id=ADMIN&password=PAVOK");
    // Read from the table and not from the reply, so that the reply can be checked against it
    // below. An empty table makes at() throw, which fails the test.
    int32_t second = sessionRows().at(0).session;
    EXPECT_NE(second, first);
    // Still a single row: the second login took the place of the first instead of adding to it.
    EXPECT_EQ(sessionRows(), std::vector<SessionRow>({{"127.0.0.1", admin, second}}));
    EXPECT_EQ(reply.head.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body,
              pageHead +
                  "<html><head><title>預約表</title></head>"
                  "<body oncontextmenu=window.event.returnValue=false onLoad=\"location='?page=mainPage&session=" +
                  std::to_string(second) + "'\">");

    // Neither the id nor the password of a posted form reaches the request log, the month's of the clock.
    testsupport::setClock(2026, 2, 28, 23, 59, 59);
    post("/?page=checkLogin", "id=ADMIN&password=PAVOK");
    // The name is the year followed by the month without a leading zero, so February 2026 gives
    // 20262.
    std::string log = readFile(dir.file("20262.log"));
    // The whole file is compared, so it may hold this one request only: day, time and the query of
    // the address, without the posted body.
    EXPECT_EQ(log, "28 23:59:59,page=checkLogin\n");
    EXPECT_EQ(log.find("PAVOK"), std::string::npos);
    EXPECT_EQ(log.find("pavok"), std::string::npos);
}

TEST_F(WebPagesTest, AnEmployeeWithoutTheLoginRightCannotLogIn) {
    addEmployee("CLERK", "secret", 2);
    // The stored password is in small letters and the posted one in capitals; they match, so the
    // refusal comes from the permission alone.
    EXPECT_EQ(post("/?page=checkLogin", "id=CLERK&password=SECRET").body, errorPage("員工還沒有登入權限", true));
    // A wrong password tells nothing about the right.
    EXPECT_EQ(post("/?page=checkLogin", "id=CLERK&password=other").body, errorPage("員工或密碼錯誤", true));
    EXPECT_TRUE(sessionRows().empty());
}

TEST_F(WebPagesTest, OnlyLettersOfOneByteCompareWithoutCase) {
    // Two characters whose second bytes differ as "A" and "a" do.
    addEmployee("BIG5", "\xA4\x41x", 1);
    // The posted bytes are A4 61 58 against the stored A4 41 78. Folding byte by byte would make
    // them equal; the second byte belongs to a two-byte character and has to match exactly.
    EXPECT_EQ(post("/?page=checkLogin", "id=BIG5&password=%A4aX").body, errorPage("員工或密碼錯誤", true));
    // Here the character is identical and only the single-byte x differs in case, so the login
    // succeeds.
    EXPECT_NE(post("/?page=checkLogin", "id=BIG5&password=%A4AX").body.find("session="), std::string::npos);
}

TEST_F(WebPagesTest, TheSummaryNeedsASessionOfTheLoginTable) {
    EXPECT_EQ(get("/?page=mainPage").body, errorPage("找不到登入SESSION", false));
    EXPECT_EQ(get("/?page=mainPage&session=0").body, errorPage("找不到登入SESSION", false));
    // Text that is not a number counts as no session, just like a missing variable or 0.
    EXPECT_EQ(get("/?page=mainPage&session=x1").body, errorPage("找不到登入SESSION", false));
    // No login has happened yet in this test, so the number is well formed but unknown, which
    // gives a different page from the cases above.
    EXPECT_EQ(summary(12345, "&fromDate=20240101"), errorPage("這登入Session 已無法使用, 請重新登入.", true));

    int32_t replaced = webLogin();
    int32_t current = webLogin();
    ASSERT_GT(current, 0);
    // This number was valid until the second login of the same employee; now it gets the same page
    // as one that never existed.
    EXPECT_EQ(summary(replaced, ""), errorPage("這登入Session 已無法使用, 請重新登入.", true));
    EXPECT_NE(summary(current, "").find("由日期:"), std::string::npos);
}

TEST_F(WebPagesTest, TheQueryFormOffersTodayAndEveryBranchEscaped) {
    int32_t session = webLogin();
    ASSERT_GT(session, 0);
    // Half an hour into the local day: in UTC it is still the 17th.
    testsupport::setClock(2026, 3, 18, 0, 30, 0);
    std::string today = "20260318";
    // Builds the form around the given options. The closing select tag is expected only when there
    // are branches, hence the flag. The local today is captured by reference and fills both date
    // fields.
    auto expected = [&](const std::string& options, bool closed) {
        return pageHead +
               "<html><head><title>銷售簡報</title></head>"
               "<body oncontextmenu=window.event.returnValue=false onLoad=\"inputForm['fromDate'].focus()\">"
               "<CENTER><FORM name=inputForm action='' method=post><INPUT type=hidden value=mainPage name=page>"
               "<INPUT type=hidden value=" +
               std::to_string(session) +
               " name=session><TABLE class='table table-hover'><TR><TD>由日期:<TD><input type=text size=8 "
               "name=fromDate value=" +
               today +
               "><input type=text size=5 name=fromTime value='00:00'><TR><TD>至日期:<TD><input type=text "
               "name=toDate size=8 value=" +
               today +
               "><input type=text size=5 name=toTime value='23:59'><TR><TD>分店:<td><select name=branch>"
               "<option value=0 selected>所有</option>" +
               options + (closed ? "</select>" : "") +
               "</TABLE><P><INPUT class=button type=submit value=' 查詢 '></FORM></CENTER></body></html>";
    };
    // No branch exists yet, so the only choice is the fixed one with value 0.
    EXPECT_EQ(summary(session, ""), expected("", false));

    // The ids are assigned on insertion and appear as option values, so they are carried out of
    // the database block.
    oid_t first = 0;
    oid_t second = 0;
    withDatabase([&] {
        Branch branch{};
        branch.name = "<b>&";
        branch.id = "101";
        first = insert(branch).getOid();
        branch.name = "中山";
        branch.id = "102";
        second = insert(branch).getOid();
    });
    // The first name consists of markup characters and must arrive escaped; the Chinese one passes
    // unchanged.
    std::string options = "<option value=" + std::to_string(first) +
                          ">&lt;b&gt;&amp;</option><option value=" + std::to_string(second) + ">中山</option>";
    // A date that is no calendar day shows the form too.
    for (const char* variables : {"", "&fromDate=2024010", "&fromDate=20240230", "&fromDate=2024x101",
                                  "&fromDate=20240101&toDate=20241301", "&date=abc"}) {
        SCOPED_TRACE(variables);
        // The inputs are no variables, seven digits, 30 February, a letter among the digits, month
        // 13 in the second date, and an unrelated variable. In each case both fields show today's
        // date and not the text that was sent.
        EXPECT_EQ(summary(session, variables), expected(options, true));
    }
}

TEST_F(WebPagesTest, ShowAppointIsAPageHeadOnly) {
    // Requested without a session and still answered, unlike the summary page; the reply ends
    // right after the opening body tag.
    EXPECT_EQ(get("/?page=showAppoint").body, pageHead + "<html><head><title>欠款表</title></head><body>");
}

}  // namespace
