// The server's web pages: the page table of its web server, the web login with its sessions in
// `LoginSession`, and the writers that every page shares.
//
// A page handler writes everything after the status line: "Content-type: text/html", an empty line
// and the page. Pages write Big5 as it stands; the pages tell the browser so.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "engine/net/connection.h"
#include "engine/net/web_server.h"
#include "server/core/web_session_times.h"

// The login page (under the empty name and "login"), "checkLogin", "mainPage" and "showAppoint".
constexpr int webPageCount = 5;
extern WWWpage webPages[webPageCount];

// "login.htm" of the program folder with the page producer's tags ("<#" up to the next ">") removed;
// nothing when the file cannot be read.
bool loginPage(WWWconnection& con);
// Checks "id" and "password", replaces the employee's web session with a new one and sends the browser
// on to the sales summary of that session.
bool checkLogin(WWWconnection& con);
// For a web session, the query form of the sales summary, or the summary of the dates, times and branch
// asked for, with buttons to the day before and the day after.
bool mainPage(WWWconnection& con);
// A page head titled "欠款表" and nothing else.
bool showAppoint(WWWconnection& con);

// The header line, the empty line and the page head up to "<body>"; the script, when given, runs on load.
bool writePageHeader(WWWconnection& con, const char* title, const char* onLoad = nullptr);
bool writePageEnd(WWWconnection& con);
// A whole page with the message and a button back to the login page or to the previous page.
bool writeErrorPage(WWWconnection& con, const char* message);

// A request variable of decimal digits as a number; 0 when it is absent, not such a number or above
// the int32 range.
int32_t wholeNumberParameter(WWWconnection& con, const char* name);
// The request variable "session" read so.
int32_t sessionParameter(WWWconnection& con);
// The session number was handed out by the web login and not replaced since.
bool isWebSession(int32_t session);
// The session may serve this request: handed out by the web login of this run to the address the
// request comes from, not replaced since and used within WebSessionTimes::idleLimit; it then counts as
// used now. A session used from another address ends.
bool useWebSession(WWWconnection& con, int32_t session);
// Ends every web session (at the server's start).
void endWebSessions();

// Appends the text as it is.
void writeText(WWWconnection& con, const char* text);
// Appends the text with the characters that HTML gives a meaning escaped.
void writeEscaped(WWWconnection& con, const char* text);
