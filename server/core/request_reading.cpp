#include "request_reading.h"

#include "server_database.h"

const char* receiveNamedRequest(WWWconnection& con) {
    if (!con.receiveMessage()) {
        return nullptr;
    }
    const char* name = readRequiredString(con);
    serverDatabase().lock();
    return name;
}
