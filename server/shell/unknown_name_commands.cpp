/*
 * Both handlers take the database lock before they receive the message; only the list handler
 * appends a reply.
 */
#include "unknown_name_commands.h"

#include "connection.h"
#include "server_database.h"

bool unknownNameCommand(WWWconnection& con) {
    serverDatabase().lock();
    con.receiveMessage();
    return true;
}

bool unknownListCommand(WWWconnection& con) {
    serverDatabase().lock();
    con.receiveMessage();
    con.appendString("");
    return true;
}
