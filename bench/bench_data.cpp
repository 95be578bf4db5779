// Generated data: a small deterministic generator, so every run and every store sees the same orders.
#include "bench/bench_data.h"

#include <cstdio>
#include <algorithm>
#include <numeric>

namespace {

// splitmix64: the same sequence on every machine and compiler.
class benchRandom {
  public:
    explicit benchRandom(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    uint64_t below(uint64_t n) { return next() % n; }

  private:
    uint64_t state;
};

const char* const remarks[] = {"",         "急件",     "免燙",     "加強去漬",
                               "羽絨外套", "西裝兩件", "客人自取", "會員"};
constexpr size_t remarkCount = sizeof remarks / sizeof remarks[0];

constexpr int32_t firstDay = 1577808000;           // 2020-01-01 00:00 in Taipei
constexpr int32_t dateSpan = 3 * 365 * 24 * 3600;  // three years of orders

}  // namespace

uint64_t benchFold(uint64_t check, const char* text, size_t length) {
    for (size_t i = 0; i < length; i++) {
        check = (check ^ uint8_t(text[i])) * 1099511628211ull;
    }
    return check;
}

benchData makeBenchData(size_t records, size_t updates) {
    benchData data;
    benchRandom random(20070305);
    uint64_t n = records;
    // The i-th order gets date slot i * stride mod n: a shuffle of the slots with no repeats.
    uint64_t stride = 2654435761u % n;
    while (std::gcd(stride, n) != 1) {
        stride += 1;
    }
    int32_t step = int32_t(std::max<uint64_t>(1, dateSpan / n));

    data.orders.resize(records);
    for (uint64_t i = 0; i < n; i++) {
        benchOrder& o = data.orders[i];
        char id[16];
        // Odd multipliers permute 32-bit numbers: the ids are unique.
        std::snprintf(id, sizeof id, "SO%010u", uint32_t(i * 2246822519u + 374761393u));
        o.id = id;
        o.stamp = firstDay + int32_t(i * stride % n) * step;
        o.customer = int32_t(random.below(200000));
        o.quantity = int32_t(1 + random.below(99));
        o.amount = double(random.below(100001)) / 100.0;
        o.remark = remarks[random.below(remarkCount)];
    }
    data.firstStamp = firstDay;
    data.lastStamp = firstDay + int32_t(n - 1) * step;

    data.lookups.resize(records);
    for (uint32_t& l : data.lookups) {
        l = uint32_t(random.below(n));
    }
    int32_t width = int32_t((int64_t(data.lastStamp) - data.firstStamp) / 10);
    for (int r = 0; r < 10; r++) {
        int32_t from = data.firstStamp + int32_t(random.below(uint64_t(width) * 9 + 1));
        data.ranges.emplace_back(from, from + width - 1);
    }
    data.updates.resize(updates);
    for (benchUpdate& u : data.updates) {
        u.order = uint32_t(random.below(n));
        u.quantity = int32_t(1 + random.below(99));
        u.amount = double(random.below(100001)) / 100.0;
    }
    for (int32_t q = 1; q <= 10; q++) {
        data.scanQuantities.push_back(q);
    }
    data.scanAmount = 500.0;
    return data;
}
