// The dispatch tables of the record commands: the names a command serves, each with its handling,
// compared exactly and case-sensitively in table order.
#pragma once

#include <cstddef>
#include <cstring>

template <class Handling>
struct NamedHandling {
    const char* name;
    Handling handle;
};

// The handling of the name, or null when the table does not serve it.
template <class Handling, size_t n>
Handling findHandling(const NamedHandling<Handling> (&table)[n], const char* name) {
    for (const NamedHandling<Handling>& entry : table) {
        if (strcmp(entry.name, name) == 0) {
            return entry.handle;
        }
    }
    return nullptr;
}
