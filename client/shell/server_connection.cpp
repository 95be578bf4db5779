/*
 * Opens the socket to the server and builds the requests that a WWWconnection carries. A request
 * is appended value by value, then sent under its command number; the reply is read back in the
 * order it was written.
 */
#include "client/shell/server_connection.h"

#include "engine/net/connection.h"
#include "engine/net/socket.h"

namespace {

constexpr int connectAttempts = 5;
constexpr int secondsBetweenAttempts = 5;

}  // namespace

std::unique_ptr<socket_t> connectToServer(const std::string& address)
{
    auto socket = std::make_unique<win_socket>(address.c_str());
    if (!socket->connect(connectAttempts, secondsBetweenAttempts))
        return nullptr;
    return socket;
}

int32_t requestRecord(WWWconnection& connection, const char* name, int32_t key)
{
    // The name goes before the key. Reading the status here leaves the reply at the record, ready
    // for the caller's unpack.
    connection.appendString(name);
    connection.appendInt4(key);
    connection.sendCommand(getCommand);
    connection.receiveMessage();
    return connection.readInt4();
}

std::string refusalText(WWWconnection& connection, bool received, const std::string& otherwise)
{
    if (!received)
        return otherwise;
    // readFailed is asked only after the read it judges; an empty text also gives way to
    // `otherwise`.
    std::string text = connection.readString();
    return connection.readFailed() || text.empty() ? otherwise : text;
}

bool sendLoginRequest(WWWconnection& connection, int32_t machineNumber, const std::string& id,
                      const std::string& password)
{
    connection.appendInt4(clientVersion);
    connection.appendInt4(machineNumber);
    connection.appendString(id.c_str());
    connection.appendString(password.c_str());
    // Only the send is done here; receiving the reply is left to the caller.
    return connection.sendCommand(loginCommand);
}
