// The report benchmark's chain stored in the server's database, as the server holds it: what the
// benchmarks that measure on a chain of many orders load before they ask.
#pragma once

#include <vector>

#include "bench/report_bench_data.h"
#include "engine/core/file.h"

struct engineOids {
    std::vector<oid_t> branches;
    std::vector<oid_t> products;
    std::vector<oid_t> customers;
    oid_t cash = 0;  // the cash payment method
};

// Stores the chain in one transaction; the server's database is open.
engineOids loadEngine(const reportBenchData& data);
