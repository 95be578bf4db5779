// Protocol command 10: the named reports that the server computes for the counter programs.
#pragma once

class WWWconnection;

// Reads the report name, takes the database's exclusive lock and serves the report of that name; a name
// that no report serves, or a request shorter than its report's parameters, gets no reply. Always true:
// the connection stays open.
bool reportCommand(WWWconnection& con);
