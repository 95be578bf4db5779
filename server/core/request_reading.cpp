#include "server/core/request_reading.h"

#include "server/core/server_database.h"
#include "server/core/serving_core.h"

void lockForRequest(WWWconnection& con) {
    quelmDatabase& db = serverDatabase();
    db.lock();
    WorkPauses& pauses = ServingCore::current()->workPauses();
    const int32_t employee = loggedInEmployee(con);
    while (!pauses.startWork(employee)) {
        // A client that left while it waited is not served: its request ends with the session, rolled
        // back by the command.
        if (con.clientGone()) {
            throw EndedSession();
        }
        db.rollback();
        pauses.waitTurn(employee, [&con] { return con.clientGone(); });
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
