// The server's own tables: its settings, the version of its data and the login sessions of its web pages.
#pragma once

#include <cstdint>

#include "tables/declare.h"

// The server's single record of settings.
struct ServerSetup {
    int32_t port;       // listen port of the command server
    bool autoStart;     // start serving when the program starts
    int32_t maxCount;   // rows per page of list replies
    int32_t maxClient;  // concurrent client sessions
    int32_t remainDay;  // days employee messages are kept; 0 keeps them for ever
    int32_t webPort;    // port of the web pages; 0 for none

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The version of the server's data: the start-up upgrades numbered up to it have run. One record; a
// database without it is at version 1.
struct DataVersion {
    int16_t version;

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A login session of the web pages.
struct LoginSession {
    const char* ip;    // the browser's address
    int32_t employee;  // the employee's oid
    int32_t session;   // the session number handed to the browser

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
