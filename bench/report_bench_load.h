// The report benchmark's chain stored in the server's database, as the programs would have stored it: what the
// benchmarks that measure on a chain of many orders load before they ask.
#pragma once

#include <vector>

#include "bench/report_bench_data.h"
#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"
#include "tables/orders.h"

// Inserts the record and sets its `oid` field to its own oid, as the insert command does.
template <class T>
oid_t storeWithOid(T& record) {
    dbReference<T> ref = insert(record);
    dbCursor<T> cursor(dbCursorForUpdate);
    cursor.at(ref)->oid = int32_t(ref.getOid());
    cursor.update();
    return ref.getOid();
}

// The oids that the loader gave, by the indexes of the data.
struct engineOids {
    std::vector<oid_t> branches;
    std::vector<oid_t> employees;  // by branch
    std::vector<oid_t> suppliers;
    std::vector<oid_t> products;
    std::vector<oid_t> customers;
    oid_t cash = 0;  // the cash payment method
};

// What the server's own tables (kept_table.h) hold once the chain is stored: what the commands that store each
// document keep in them, or nothing, not even the records that say they are filled, as in a database of a build
// before them, which its first start fills (for a benchmark that times that filling).
enum class keptTables { asTheCommandsKeepThem, asAnEarlierBuildLeftThem };

// Stores the chain in the server's open database, in one transaction.
engineOids loadEngine(const reportBenchData& data, keptTables tables = keptTables::asTheCommandsKeepThem);

// The server's own tables follow the order stored, as the command that stores it makes them.
void followStoredOrder(dbReference<SO> order);
