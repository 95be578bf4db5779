// The report benchmark's chain stored in the server's database, in one transaction, as the server would
// hold it.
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

struct engineOids {
    std::vector<oid_t> branches;
    std::vector<oid_t> products;
    std::vector<oid_t> customers;
};

// Stores the chain and commits; the caller has opened the server's database.
engineOids loadEngine(const reportBenchData& data);
