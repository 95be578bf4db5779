// The addresses each login id has logged in from, kept in the database so that they outlive a restart:
// guesses at an id from other addresses never lock it out at the counter it works at (login_lockout.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tables/declare.h"

// An address that the id logged in from, and when it last did (microseconds since 1970, kept to the day).
struct LoginAddress {
    const char* id;
    const char* address;
    int64_t at;

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The addresses kept for one id: its latest.
constexpr size_t keptLoginAddresses = 16;

// Under the caller's exclusive transaction: whether the id has logged in from the address.
bool hasLoggedInFrom(const char* id, const std::string& address);
// Under the caller's exclusive transaction: the id logged in from the address. A new address is added,
// the one of the id that logged in longest ago going when it has keptLoginAddresses; a known one is marked
// again once a day.
void noteLoginAddress(const char* id, const std::string& address);
