// Commands 1 (login) and 11 (logout, also run whenever a connection ends).
#pragma once

#include <cstdint>

class WWWconnection;

// The longest login request: the version, the terminal number, and an id and a password that their
// fields take (text_limits.h), with room to spare. A longer one ends the connection before it is read.
constexpr int32_t loginRequestLimit = 256;
// The codes of the two commands.
constexpr int32_t loginCode = 1;
constexpr int32_t logoutCode = 11;

// Checks the version and the employee's credentials; on success lists the session and remembers the
// employee on the connection. A refused login keeps the connection, except the third on one connection;
// an id refused five times from one address within ten minutes is refused from there for five minutes,
// and one refused twenty times from any addresses within ten minutes from everywhere.
bool loginCommand(WWWconnection& con);
// Ends the connection's session; true (keep the connection) when nobody was logged in on it.
bool logoutCommand(WWWconnection& con);

// True when an employee is logged in on the connection.
bool isLoggedIn(const WWWconnection& con);
// The oid of the employee logged in on the connection; 0 when nobody is.
int32_t loggedInEmployee(const WWWconnection& con);
