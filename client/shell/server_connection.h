// The counter program's side of connecting and logging in: the connect rule and the login request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class socket_t;
class WWWconnection;

// The program and protocol version.
inline constexpr int32_t clientVersion = 170;

// A socket connected to the address ("ip:port"): up to 5 attempts 5 seconds apart, repeated only while
// the server refuses the connection. Null when no connection was made.
std::unique_ptr<socket_t> connectToServer(const std::string& address);

// Protocol commands of the counter program.
inline constexpr int32_t loginCommand = 1;
inline constexpr int32_t getCommand = 5;
inline constexpr int32_t insertCommand = 6;
inline constexpr int32_t updateCommand = 7;
inline constexpr int32_t deleteCommand = 8;
inline constexpr int32_t listCommand = 9;
inline constexpr int32_t reportCommand = 10;
inline constexpr int32_t logoutCommand = 11;

// Reply statuses of get and update.
inline constexpr int32_t statusDone = -1;
inline constexpr int32_t statusRefused = -2;
inline constexpr int32_t statusOtherVersion = -3;

// Sends get (command 5) of the table name with the int32 key and receives the reply; answers the status
// that starts it, -2 when no reply came. The record follows in the reply.
int32_t requestRecord(WWWconnection& connection, const char* name, int32_t key);

// What the server said when it refused a request whose reply was received and its status read: the text
// after the status, or `otherwise` when the reply holds none (or none was received).
std::string refusalText(WWWconnection& connection, bool received, const std::string& otherwise);

// Sends the login request (command 1): the version, the terminal number, the id and the password as
// typed. False when the send failed.
bool sendLoginRequest(WWWconnection& connection, int32_t machineNumber, const std::string& id,
                      const std::string& password);
