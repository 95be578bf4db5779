// The request-failure log: one record for every client request whose handler failed, written by the
// server as it drops the connection. Nothing reads it back.
#pragma once

#include <cstdint>

#include "tables/declare.h"

struct QuelmException {
    dbDateTime transDate;  // when the request failed
    int32_t command;       // the command code being served
    const char* errMsg;    // the request body up to its first NUL (the table or request name); empty
                           // when the body is empty
    dbArray<signed char> errBuf;  // the request bytes the handler had read when it failed

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
