// How a select finds its records: the execution plan, and what it chose.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/database.h"

class dbAnyCursor;
class dbQuery;

// The step of the plan that completed the calling thread's last select.
enum class dbPlanStep : uint8_t {
    none,            // nothing ran (the query did not compile)
    wholeTable,      // the cursor walks the table's own chain
    oidShortcut,     // CURRENT = a reference parameter
    indexSearch,     // the condition was answered through indexes
    orderedWalk,     // a T-tree walked in ORDER BY order
    parallelScan,    // the table scanned in stripes on several threads
    sequentialScan,  // the table's chain scanned on the calling thread
    rememberedOrder  // every record in an order that a scan and sort found before and that still holds
};

// What the calling thread's last select did.
struct dbPlanTrace {
    dbPlanStep step;
    int hashSearches;    // searches through hash indexes
    int treeSearches;    // range searches and walks through T-trees
    bool referencePath;  // a condition on a referenced record, answered through two indexes
    bool filtered;       // an index search tested its candidates against a filter
    bool narrowed;       // a second index ruled out candidates before the filter read them
    bool sorted;         // the selection was sorted by the ORDER BY keys
    bool reversed;       // the selection was reversed for a descending key
};

const dbPlanTrace& dbLastPlanTrace();
void dbResetPlanTrace();

// Fills the cursor's selection for the compiled query; the caller holds the lock and has linked the cursor.
void dbExecutePlan(dbDatabase* db, dbAnyCursor* cursor, dbQuery& query);

// The first "%" or "_" of the pattern, or the first escape character when an escape string is given.
const char* findFirstWildcard(const char* pattern, const char* escape);
