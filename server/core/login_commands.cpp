#include "server/core/login_commands.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"
#include "server/core/serving_core.h"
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

}  // namespace

bool isLoggedIn(const WWWconnection& con) { return con.getUserData() != nullptr; }

int32_t loggedInEmployee(const WWWconnection& con) {
    return isLoggedIn(con) ? *static_cast<const int32_t*>(con.getUserData()) : 0;
}

bool loginCommand(WWWconnection& con) {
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
    dbQuery query;
    query.assign("id=").appendString(id);
    dbCursor<Employee> employees(dbCursorForUpdate);
    if (con.readFailed() || employees.select(query) == 0) {
        con.appendInt4(-2).appendString("無法登入.");
        return true;
    }
    Employee* employee = employees.get();
    if ((employee->permission & 1) == 0 || strcmp(employee->password, password) != 0 ||
        (employee->hdsn != 0 && employee->hdsn != terminal)) {
        server.log().add(currentDateTimeText() + " 登入失敗: " + id + " IP: " + con.getPeer());
        con.appendInt4(-2).appendString("登入編號或密碼錯誤, 無法登入.");
        return true;
    }
    if (server.sessions().countOthers(&con) >= server.sessionLimit) {
        con.appendInt4(-2).appendString(("最多支援" + std::to_string(server.sessionLimit) + "個用戶同時登入.").c_str());
        return true;
    }
    int32_t oid = int32_t(employees.currentReference().getOid());
    server.sessions().add({&con, oid, currentDateTimeText(), employee->name, con.getPeer()});
    rememberEmployee(con, oid);
    con.appendInt4(oid);
    employee->pack(con);
    return true;
}

bool logoutCommand(WWWconnection& con) {
    if (!isLoggedIn(con)) {
        return true;
    }
    forgetEmployee(con);
    serverDatabase().lock();
    ServingCore::current()->sessions().remove(&con);
    return false;
}
