/*
 * Each static dbTableDeclaration links itself into one list as it is constructed, so no table has
 * to be named here. Registering a program picks its declarations from that list, sorts them and
 * builds each descriptor in static storage. A second list, threaded through the same objects,
 * holds those already built, and unregistering walks it to destroy them.
 */
#include "tables/declare.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/database.h"

// Constant-initialised, so it is null before the constructor of a declaration in another source
// file runs.
dbTableDeclaration* dbTableDeclaration::first = nullptr;

namespace {

// The program whose tables are registered (0: none) and its tables, last registered first.
unsigned registeredProgram = 0;
int registeredCount = 0;
dbTableDeclaration* lastRegistered = nullptr;

}  // namespace

dbTableDeclaration::dbTableDeclaration(const char* name, size_t recordSize, dbDescribeFunction describe,
                                       dbTableDescriptor* storage, unsigned programs)
    : name(name), recordSize(recordSize), describe(describe), storage(storage), programs(programs), next(first) {
    first = this;
}

dbTableDeclaration::~dbTableDeclaration() {
    // `link` is the pointer that leads to an entry, so the head and a middle entry are unlinked
    // alike.
    for (dbTableDeclaration** link = &first; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

dbTableDeclaration* dbTableDeclaration::find(const char* name) {
    for (dbTableDeclaration* d = first; d != nullptr; d = d->next) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

int registerTables(dbProgram program) {
    if (registeredProgram == unsigned(program)) {
        return registeredCount;
    }
    unregisterTables();

    std::vector<dbTableDeclaration*> tables;
    for (dbTableDeclaration* d = dbTableDeclaration::first; d != nullptr; d = d->next) {
        // dbBothPrograms is 3, so it matches either program: 3 & 1 is 1 and 3 & 2 is 2.
        if (d->programs & program) {
            tables.push_back(d);
        }
    }
    // Sorting also puts equal names side by side, which the neighbour check below relies on.
    std::sort(tables.begin(), tables.end(),
              [](const dbTableDeclaration* a, const dbTableDeclaration* b) { return strcmp(a->name, b->name) < 0; });
    for (size_t i = 1; i < tables.size(); i++) {
        // A table declared twice would build one descriptor twice.
        dbAssert(strcmp(tables[i - 1]->name, tables[i]->name) != 0);
    }

    static bool exitRoutineSet = false;
    if (!exitRoutineSet) {
        exitRoutineSet = std::atexit(unregisterTables) == 0;
    }
    registeredProgram = program;
    for (dbTableDeclaration* d : tables) {
        try {
            new (d->storage) dbTableDescriptor(d->name, nullptr, d->recordSize, d->describe);
        } catch (...) {
            unregisterTables();
            throw;
        }
        // An entry is linked only once its constructor has returned, so the catch above destroys
        // the finished descriptors and not the failed one.
        d->registered = true;
        d->nextRegistered = lastRegistered;
        lastRegistered = d;
        registeredCount += 1;
    }
    return registeredCount;
}

void unregisterTables() {
    while (lastRegistered != nullptr) {
        dbTableDeclaration* d = lastRegistered;
        lastRegistered = d->nextRegistered;
        d->nextRegistered = nullptr;
        d->registered = false;
        d->storage->~dbTableDescriptor();
    }
    // With 0 here, the next registerTables builds again instead of returning the old count.
    registeredProgram = 0;
    registeredCount = 0;
}
