// Storing a failed client request in the request-failure log.
#pragma once

#include <cstdint>

class WWWconnection;

// Inserts a QuelmException record for the request on the connection, inside the caller's transaction:
// the time, the command code, the body's first text and the body bytes up to the read position, of each
// at most a short start (64 bytes of the text, 256 of the bytes). The password of a login request is
// replaced, its other fields kept in place.
void insertRequestFailure(int32_t command, const WWWconnection& con);
