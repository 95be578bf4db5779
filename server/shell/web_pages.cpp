/*
 * Serves the web login and keeps its sessions. The login page comes from the server's folder with
 * its producer tags removed. A login that passes the password, lockout and permission checks
 * replaces the employee's session rows with one new row and sends the browser on with its number.
 * useWebSession later accepts that number only from the address stored in the row. loginPage and
 * checkLogin lock the database before they use it; the session helpers take no lock themselves.
 */
#include "server/shell/web_pages.h"

#include <sys/random.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/query/typed_cursor.h"
#include "server/core/login_addresses.h"
#include "server/core/server_database.h"
#include "server/core/serving_core.h"
#include "tables/office.h"
#include "tables/setup.h"

namespace {

const char wrongLogin[] = "員工或密碼錯誤";
const char noLoginRight[] = "員工還沒有登入權限";
const char sessionGone[] = "這登入Session 已無法使用, 請重新登入.";

// Session numbers run from 1 to this.
const int32_t highestSession = 2147483646;

// The file with every "<#tag ...>" of the page producer left out.
std::string producePage(const std::string& file) {
    std::string page;
    size_t at = 0;
    for (;;) {
        // For "a<#x>b" the tag starts at 1 and closes at 4, so "a" is copied and the search goes
        // on at 5. A tag that is never closed is kept, with the rest of the file.
        size_t tag = file.find("<#", at);
        size_t close = tag == std::string::npos ? std::string::npos : file.find('>', tag + 2);
        if (close == std::string::npos) {
            page.append(file, at, std::string::npos);
            return page;
        }
        page.append(file, at, tag - at);
        at = close + 1;
    }
}

bool isBig5LeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

unsigned char foldAsciiLetter(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Letters of one byte compare without regard to case; a two-byte character must match byte for byte.
bool samePasswordIgnoringCase(const char* typed, const char* stored) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(typed);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(stored);
    while (*a != '\0' || *b != '\0') {
        // The second byte of a Big5 character can have the value of an ASCII letter, so folding it
        // would make two different characters equal.
        if (isBig5LeadByte(*a)) {
            if (*a != *b || a[1] != b[1]) {
                return false;
            }
            // The text ended inside a character, and the stored one ended at the same place.
            // Stepping on by two would pass the NUL.
            if (a[1] == '\0') {
                return true;
            }
            a += 2;
            b += 2;
        } else {
            if (foldAsciiLetter(*a) != foldAsciiLetter(*b)) {
                return false;
            }
            a++;
            b++;
        }
    }
    return true;
}

// A session number that no row holds yet, drawn from the system's random source.
int32_t newSessionNumber() {
    uint32_t random = 0;
    // Drawn again when the call fails or returns fewer than four bytes.
    while (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random)) {
    }
    // The mask leaves 0 to 2147483647, the remainder 0 to 2147483645, and adding 1 gives 1 to
    // 2147483646. Zero is thus never handed out, and it is also what wholeNumberParameter returns
    // for a bad number.
    int32_t session = int32_t((random & 0x7FFFFFFF) % uint32_t(highestSession)) + 1;
    while (isWebSession(session)) {
        // A number in use moves on to the next one, from the highest back to 1.
        session = session == highestSession ? 1 : session + 1;
    }
    return session;
}

}  // namespace

// The empty name and "login" both lead to the login page.
WWWpage webPages[webPageCount] = {
    {"", loginPage},        {"login", loginPage},         {"checkLogin", checkLogin},
    {"mainPage", mainPage}, {"showAppoint", showAppoint},
};

void writeText(WWWconnection& con, const char* text) { con.append(text, strlen(text)); }

void writeEscaped(WWWconnection& con, const char* text) {
    con.setOutputMode(WWWconnection::htmlOutput);
    con.appendText(text);
}

// Leaves the body open for the caller's content; writePageEnd closes it. The onLoad script is put
// between double quotes as it stands, so it must not contain any; checkLogin's script uses single
// quotes.
bool writePageHeader(WWWconnection& con, const char* title, const char* onLoad) {
    writeText(con, "Content-type: text/html\r\n\r\n");
    writeText(con, "<meta charset=big5><meta name='viewport' content='width=device-width, initial-scale=1.0'>");
    writeText(con, "<LINK href='bootstrap.css' rel=stylesheet>");
    writeText(con, "<html><head><title>");
    writeText(con, title);
    writeText(con, "</title></head>");
    if (onLoad != nullptr) {
        writeText(con, "<body oncontextmenu=window.event.returnValue=false onLoad=\"");
        writeText(con, onLoad);
        writeText(con, "\">");
    } else {
        writeText(con, "<body>");
    }
    return true;
}

bool writePageEnd(WWWconnection& con) {
    writeText(con, "</body></html>");
    return true;
}

// The message goes out unescaped, so it must be valid as HTML.
bool writeErrorPage(WWWconnection& con, const char* message) {
    writePageHeader(con, "錯誤信息");
    writeText(con, "<P><CENTER>");
    writeText(con, message);
    // The messages are compared by their text. One that should lead back to the login page must be
    // listed here, or its button just returns to the previous page.
    if (strcmp(message, noLoginRight) == 0 || strcmp(message, wrongLogin) == 0 || strcmp(message, sessionGone) == 0) {
        writeText(con,
                  "<p><p><input type=button class='btn btn-lg btn-primary btn-block' value='重新登入' onClick=\""
                  "location='?page=login'\"></CENTER>");
    } else {
        writeText(con,
                  "<p><p><input type=button class='btn btn-lg btn-primary btn-block' value='返回上一頁' "
                  "onClick=javascript:history.go(-1)></CENTER>");
    }
    return writePageEnd(con);
}

int32_t wholeNumberParameter(WWWconnection& con, const char* name) {
    const char* text = con.get(name);
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int64_t value = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        value = value * 10 + (*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // "2147483647" is accepted, while "2147483648" gives 0, as do "12a" and "-5".
        if (value > INT32_MAX) {
            return 0;
        }
    }
    return int32_t(value);
}

int32_t sessionParameter(WWWconnection& con) { return wholeNumberParameter(con, "session"); }

bool isWebSession(int32_t session) {
    dbQuery query;
    query.assign("session=").addInt4(&session);
    dbCursor<LoginSession> sessions;
    return sessions.select(query) != 0;
}

// A number is good only while its row exists, the request comes from the address that logged in,
// and the server's own session list accepts its use.
bool useWebSession(WWWconnection& con, int32_t session) {
    ServingCore* server = ServingCore::current();
    dbQuery query;
    query.assign("session=").addInt4(&session);
    dbCursor<LoginSession> sessions;
    if (server == nullptr || sessions.select(query) == 0) {
        return false;
    }
    if (strcmp(sessions->ip, con.getPeer()) != 0) {
        // Someone else holds the number: it serves nobody any more.
        server->webSessions().end(session);
        return false;
    }
    return server->webSessions().use(session);
}

// With the rows gone, useWebSession refuses every number handed out before.
void endWebSessions() {
    dbCursor<LoginSession> sessions(dbCursorForUpdate);
    if (sessions.selectAll() != 0) {
        sessions.removeSelected();
    }
}

bool loginPage(WWWconnection& con) {
    serverDatabase().lock();
    ServingCore* server = ServingCore::current();
    if (server == nullptr) {
        return true;
    }
    std::ifstream in(server->folder() + "/login.htm", std::ios::binary);
    if (!in) {
        return true;  // nothing written: the web server answers "Not found"
    }
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return true;
    }
    // The header is written only once the whole file has been read, so a failed read still leaves
    // the reply empty.
    writeText(con, "Content-type: text/html\r\n\r\n");
    std::string page = producePage(file);
    con.append(page.data(), page.size());
    return true;
}

bool checkLogin(WWWconnection& con) {
    const char* id = con.get("id");
    const char* password = con.get("password");
    serverDatabase().lock();
    ServingCore* server = ServingCore::current();
    if (id == nullptr || server == nullptr) {
        return writeErrorPage(con, wrongLogin);
    }
    // The failed logins count with those of the counter programs; a locked id gets the same page.
    LoginLockout& lockout = server->loginLockout();
    const std::string peer = con.getPeer();
    dbQuery query;
    query.assign("id=").appendString(id);
    dbCursor<Employee> employees;
    // The id must match exactly one employee. The lockout is asked last, only when the password is
    // right, and its callback tells whether this id has logged in from this address before. Each
    // of these refusals counts as a failure and gives the same page, which does not tell them
    // apart.
    if (employees.select(query) != 1 || password == nullptr ||
        !samePasswordIgnoringCase(password, employees->password) ||
        lockout.isLocked(id, peer, [id, &peer] { return hasLoggedInFrom(id, peer); })) {
        lockout.noteFailure(id, peer);
        return writeErrorPage(con, wrongLogin);
    }
    // The web login asks for the same right as the counter program's.
    if ((employees->permission & 1) == 0) {
        // A right password without the permission counts as a failed login too.
        lockout.noteFailure(id, peer);
        return writeErrorPage(con, noLoginRight);
    }
    lockout.noteSuccess(id, peer);
    noteLoginAddress(id, peer);
    int32_t employee = int32_t(employees.currentReference().getOid());

    // Removing the employee's earlier rows leaves one web session per employee: a second login
    // ends the first.
    query.assign("employee=").addInt4(&employee);
    dbCursor<LoginSession> earlier(dbCursorForUpdate);
    if (earlier.select(query) != 0) {
        earlier.removeSelected();
    }
    LoginSession row;
    row.ip = con.getPeer();
    row.employee = employee;
    // Drawn while the database lock taken above is in force, and stored by the insert that
    // follows.
    row.session = newSessionNumber();
    insert(row);
    server->webSessions().started(row.session);

    // The reply is an otherwise empty page that moves on as it loads: session 57 gives
    // location='?page=mainPage&session=57'.
    std::string script = "location='?page=mainPage&session=" + std::to_string(row.session) + "'";
    return writePageHeader(con, "預約表", script.c_str());
}

bool showAppoint(WWWconnection& con) { return writePageHeader(con, "欠款表"); }
