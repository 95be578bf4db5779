#include "server/core/login_commands.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "server/core/login_addresses.h"
#include "server/core/server_database.h"
#include "server/core/serving_core.h"
#include "server/core/text_limits.h"
#include "tables/office.h"

namespace {

// The local date and time as the server shows it: the short date, a blank and hh:mm:ss.
std::string currentDateTimeText() {
    dbDateTime now = dbDateTime::current();
    char time[16];
    snprintf(time, sizeof time, " %02d:%02d:%02d", now.hour(), now.minute(), now.second());
    return formatDate(now) + time;
}

void forgetEmployee(WWWconnection& con) {
    delete static_cast<int32_t*>(con.getUserData());
    con.setUserData(nullptr);
}

void rememberEmployee(WWWconnection& con, int32_t oid) {
    forgetEmployee(con);
    con.setUserData(new int32_t(oid));
    con.setUserDestructor(forgetEmployee);
}

// A connection closes after this many refused logins.
const int refusedLoginsPerConnection = 3;

// Counts a refused login of the connection; false (the connection ends after the reply) at the last
// one it is allowed.
bool keepAfterRefusal(WWWconnection& con) { return ++con.client().strikes < refusedLoginsPerConnection; }

}  // namespace

bool isLoggedIn(const WWWconnection& con) { return con.getUserData() != nullptr; }

int32_t loggedInEmployee(const WWWconnection& con) {
    return isLoggedIn(con) ? *static_cast<const int32_t*>(con.getUserData()) : 0;
}

bool loginCommand(WWWconnection& con) {
    static_assert(2 * sizeof(int32_t) + 2 * (codeTextLimit + 1) <= loginRequestLimit);
    con.setMessageLimit(loginRequestLimit);
    con.receiveMessage();
    int32_t version = con.readInt4();
    if (version != programVersion) {
        con.appendInt4(-3);
        return true;
    }
    int32_t terminal = con.readInt4();
    const char* id = con.readString();
    const char* password = con.readString();

    ServingCore& server = *ServingCore::current();
    serverDatabase().lock();
    LoginLockout& lockout = server.loginLockout();
    const std::string peer = con.getPeer();
    dbQuery query;
    query.assign("id=").appendString(id);
    dbCursor<Employee> employees(dbCursorForUpdate);
    if (con.readFailed() || employees.select(query) == 0) {
        lockout.noteFailure(id, peer);
        con.appendInt4(-2).appendString("無法登入.");
        return keepAfterRefusal(con);
    }
    Employee* employee = employees.get();
    // A locked id is refused as a wrong password is, whatever password comes.
    if (lockout.isLocked(id, peer, [id, &peer] { return hasLoggedInFrom(id, peer); }) ||
        (employee->permission & 1) == 0 || strcmp(employee->password, password) != 0 ||
        (employee->hdsn != 0 && employee->hdsn != terminal)) {
        lockout.noteFailure(id, peer);
        server.log().add(currentDateTimeText() + " 登入失敗: " + id + " IP: " + peer);
        con.appendInt4(-2).appendString("登入編號或密碼錯誤, 無法登入.");
        return keepAfterRefusal(con);
    }
    SessionList& sessions = server.sessions();
    if (sessions.countOthers(&con) >= server.sessionLimit) {
        // A session whose client has gone (one that gave up waiting for its login's answer, too), or whose
        // logout has come, has ended already: an employee handing the counter over logs out and in again at
        // once, maybe before the logout is served.
        sessions.removeOthersIf(&con, [](const SessionRow& row) { return row.connection->isLeaving(logoutCode); });
    }
    if (sessions.countOthers(&con) >= server.sessionLimit) {
        con.appendInt4(-2).appendString(("最多支援" + std::to_string(server.sessionLimit) + "個用戶同時登入.").c_str());
        return true;
    }
    int32_t oid = int32_t(employees.currentReference().getOid());
    lockout.noteSuccess(id, peer);
    noteLoginAddress(id, peer);
    con.client().strikes = 0;
    server.sessions().add({&con, oid, currentDateTimeText(), employee->name, peer});
    rememberEmployee(con, oid);
    con.appendInt4(oid);
    employee->pack(con);
    return true;
}

bool logoutCommand(WWWconnection& con) {
    if (!isLoggedIn(con)) {
        return true;
    }
    // The session ends before anything else: a login waiting for the lock may need its place.
    ServingCore::current()->sessions().remove(&con);
    forgetEmployee(con);
    serverDatabase().lock();
    return false;
}
