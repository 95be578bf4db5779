#include "server/core/request_reading.h"

#include "server/core/server_database.h"
#include "server/core/serving_core.h"

void lockForRequest(WWWconnection& con) {
    quelmDatabase& db = serverDatabase();
    db.lock();
    WorkPauses& pauses = ServingCore::current()->workPauses();
    const int32_t employee = loggedInEmployee(con);
    const auto gone = [&con] { return con.isInputShut() || con.peerHasClosed(); };
    while (!pauses.startWork(employee) && !gone()) {
        db.rollback();
        pauses.waitTurn(employee, gone);
        db.lock();
    }
}

const char* receiveNamedRequest(WWWconnection& con) {
    if (!con.receiveMessage()) {
        return nullptr;
    }
    const char* name = readRequiredString(con);
    lockForRequest(con);
    return name;
}
