// One store under measurement: the same steps on the engine, SQLite and LMDB.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_data.h"

// What a look-up adds to its check value: every field of the order read.
inline uint64_t benchOrderSum(int32_t stamp, int32_t customer, int32_t quantity, double amount, size_t remarkLength) {
    return uint64_t(stamp) + uint64_t(customer) + uint64_t(quantity) + uint64_t(amount * 100.0 + 0.5) + remarkLength;
}

// Each step returns a check value: the stores must agree on it.
class benchStore {
  public:
    virtual ~benchStore() = default;

    virtual const char* name() const = 0;
    // Creates an empty store in the folder, which exists.
    virtual void open(const std::string& folder) = 0;
    virtual void close() = 0;

    // Every order in one durable transaction.
    virtual void bulkInsert(const benchData& data) = 0;
    // Reads each looked-up order by its key; the sum of benchOrderSum over them.
    virtual uint64_t lookups(const benchData& data) = 0;
    // Orders whose date is in the range, both ends included.
    virtual uint64_t rangeCount(int32_t first, int32_t last) = 0;
    // Reads the first orders by date; their ids folded in that order.
    virtual uint64_t firstByDate(int count) = 0;
    // Sets the quantity and amount of the order in a transaction of its own, durably committed.
    virtual void update(const benchOrder& order, int32_t quantity, double amount) = 0;
    // Orders with this quantity and a greater amount, by a scan of every order.
    virtual uint64_t scanCount(int32_t quantity, double amount) = 0;
};

// A failure of a store's library.
struct benchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::unique_ptr<benchStore> makeEngineStore();
std::unique_ptr<benchStore> makeSqliteStore();
std::unique_ptr<benchStore> makeLmdbStore();
