// The orders every store is measured on, and the work each step does, made from a fixed seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct benchOrder {
    std::string id;     // "SO" and ten digits, unique, in no order
    int32_t stamp;      // date and time as seconds; unique, so an ordered walk has one answer
    int32_t customer;
    int32_t quantity;   // 1 to 99
    double amount;      // 0 to 1000 in cents
    std::string remark; // a short Big5 text
};

struct benchUpdate {
    uint32_t order;  // index into the orders
    int32_t quantity;
    double amount;
};

struct benchData {
    std::vector<benchOrder> orders;
    std::vector<uint32_t> lookups;               // indexes of the orders looked up, in that order
    std::vector<std::pair<int32_t, int32_t> > ranges;  // inclusive date ranges, each 10% of all dates
    int32_t firstStamp;
    int32_t lastStamp;
    std::vector<benchUpdate> updates;
    std::vector<int32_t> scanQuantities;         // one full scan for each: quantity = q and amount > scanAmount
    double scanAmount;
};

// The orders and the work of every step for `records` orders and `updates` update transactions.
benchData makeBenchData(size_t records, size_t updates);

// Number of ordered walks and records in each.
constexpr int benchWalks = 100;
constexpr int benchWalkLength = 100;

// Folds a text into a running check value (FNV-1a), so that stores can be compared on order.
uint64_t benchFold(uint64_t check, const char* text, size_t length);
constexpr uint64_t benchFoldStart = 14695981039346656037ull;
