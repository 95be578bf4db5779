// Answers of the record commands (5 to 9) and the report command (10) to a name that the server does
// not serve.
#pragma once

class WWWconnection;

// Get, insert, update, delete and reports: no reply at all.
bool unknownNameCommand(WWWconnection& con);
// The list command: one empty text.
bool unknownListCommand(WWWconnection& con);
