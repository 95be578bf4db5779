// The report benchmark's chain stored in the server's database, as the programs would have stored it: what the
// benchmarks that measure on a chain of many orders load before they ask.
#pragma once

#include <vector>

#include "bench/report_bench_data.h"
#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"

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

// Stores the chain in the server's open database, in one transaction.
engineOids loadEngine(const reportBenchData& data);
