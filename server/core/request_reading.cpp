#include "server/core/request_reading.h"

#include "server/core/server_database.h"

const char* receiveNamedRequest(WWWconnection& con) {
    if (!con.receiveMessage()) {
        return nullptr;
    }
    const char* name = readRequiredString(con);
    serverDatabase().lock();
    return name;
}
