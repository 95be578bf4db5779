// The engine side by side with SQLite and LMDB on the same orders: times of each step and the
// engine's time divided by the other's. Usage: engine_bench [records]   (default 1000000)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_store.h"
#include "engine/core/database.h"

namespace {

// Runs one list of steps against three stores behind the same interface and prints their times as
// a table with ratios. main checks the record count and makes a work folder, and run generates the
// orders, opens each store in a subfolder of its own and lets the stores take every round in turn.
// The steps are closures over the generated data, so the data must outlive them. Besides the time,
// the check values of the rounds are folded per step and store, and a difference between the
// stores makes the exit status 1.
struct stepResult {
    double seconds = 0;
    uint64_t check = 0;
};

// A step runs in rounds; the stores take turns round by round, so that a change in the machine's load
// (the disk above all) falls on all of them alike. Each round returns a check value.
struct step {
    std::string title;
    int rounds;
    std::function<uint64_t(benchStore&, int round)> run;
};

// A comma goes before a digit when the count of digits left, itself included, is a multiple of
// three: in 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The test of i
// keeps 123456 from starting with a comma.
std::string withCommas(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

std::string formatSeconds(double s) {
    char text[32];
    if (s < 1) {
        std::snprintf(text, sizeof text, "%.1f ms", s * 1000);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", s);
    }
    return text;
}

// The order of the steps matters: the look-ups see the orders as inserted, and the last scan sees
// them after the updates.
std::vector<step> makeSteps(const benchData& data) {
    std::vector<step> steps;
    steps.push_back({"1. bulk insert " + withCommas(data.orders.size()) + " orders, one transaction", 1,
                     [&data](benchStore& s, int) {
                         s.bulkInsert(data);
                         // An insert has no answer to compare, so its check is 0 for every store;
                         // wrong rows can only show in the checks of the later steps.
                         return uint64_t(0);
                     }});
    steps.push_back({"2. " + withCommas(data.lookups.size()) + " look-ups by key", 1,
                     [&data](benchStore& s, int) { return s.lookups(data); }});
    // The number of rounds is the number of ranges, which keeps the index taken from the round
    // within bounds.
    steps.push_back({"3a. range count over 10% of dates, x" + std::to_string(data.ranges.size()),
                     int(data.ranges.size()), [&data](benchStore& s, int round) {
                         const auto& r = data.ranges[size_t(round)];
                         return s.rangeCount(r.first, r.second);
                     }});
    steps.push_back({"3b. first " + std::to_string(benchWalkLength) + " by date, x" + std::to_string(benchWalks),
                     benchWalks, [](benchStore& s, int) { return s.firstByDate(benchWalkLength); }});
    // Ten rounds of a tenth of the updates each.
    size_t perRound = (data.updates.size() + 9) / 10;
    // perRound is captured by value because it is a local that is gone by the time the step runs.
    steps.push_back({"4. " + withCommas(data.updates.size()) + " one-update durable transactions", 10,
                     [&data, perRound](benchStore& s, int round) {
                         // perRound is rounded up, so both ends are clamped: 12 updates give
                         // perRound 2, rounds 0 to 5 do two each, and rounds 6 to 9 get from = to
                         // = 12 and do nothing.
                         size_t from = std::min(data.updates.size(), size_t(round) * perRound);
                         size_t to = std::min(data.updates.size(), from + perRound);
                         for (size_t i = from; i < to; i++) {
                             const benchUpdate& u = data.updates[i];
                             s.update(data.orders[u.order], u.quantity, u.amount);
                         }
                         return uint64_t(0);
                     }});
    // Counts by quantity and amount, the two fields step 4 changes, so an update lost in one store
    // can show here as a different check.
    steps.push_back({"5. full scan, no index, x" + std::to_string(data.scanQuantities.size()),
                     int(data.scanQuantities.size()), [&data](benchStore& s, int round) {
                         return s.scanCount(data.scanQuantities[size_t(round)], data.scanAmount);
                     }});
    return steps;
}

int run(size_t records, const std::string& work) {
    // Never more updates than orders: 10 records get 10 updates, 1000000 get 10000.
    size_t updates = std::min<size_t>(10000, records);
    std::fprintf(stderr, "Generating %s orders...\n", withCommas(records).c_str());
    benchData data = makeBenchData(records, updates);
    std::vector<step> steps = makeSteps(data);

    std::vector<std::unique_ptr<benchStore> > stores;
    // This order is fixed: the report reads the results by position, 0 for the engine, 1 for
    // SQLite and 2 for LMDB.
    stores.push_back(makeEngineStore());
    stores.push_back(makeSqliteStore());
    stores.push_back(makeLmdbStore());
    for (auto& store : stores) {
        std::string folder = work + "/" + store->name();
        std::filesystem::create_directory(folder);
        store->open(folder);
    }

    // results[step][store]
    std::vector<std::vector<stepResult> > results(steps.size(), std::vector<stepResult>(stores.size()));
    for (size_t i = 0; i < steps.size(); i++) {
        for (int round = 0; round < steps[i].rounds; round++) {
            for (size_t k = 0; k < stores.size(); k++) {
                auto started = std::chrono::steady_clock::now();
                uint64_t check = steps[i].run(*stores[k], round);
                std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
                results[i][k].seconds += took.count();
                // The multiplication makes the order of the rounds count: checks 1 then 2 give
                // 1000005, 2 then 1 give 2000007. Overflow wraps the unsigned value alike for all
                // stores.
                results[i][k].check = results[i][k].check * 1000003 + check;
            }
        }
        std::fprintf(stderr, "  %s:", steps[i].title.c_str());
        for (size_t k = 0; k < stores.size(); k++) {
            std::fprintf(stderr, " %s %s", stores[k]->name(), formatSeconds(results[i][k].seconds).c_str());
        }
        std::fprintf(stderr, "\n");
    }
    // The stores are closed outside the timing and before main removes their files.
    for (auto& store : stores) {
        store->close();
    }

    std::printf("%s orders (fixed seed), one process, work folder %s (removed afterwards)\n\n",
                withCommas(records).c_str(), work.c_str());
    std::printf("| %-55s | %10s | %10s | %10s | %13s | %11s |\n", "step", "engine", "SQLite", "LMDB",
                "engine/SQLite", "engine/LMDB");
    // Each run of dashes, with its colon where there is one, is as wide as its column and the two
    // blanks around it: 55 + 2 = 57, and 10 + 2 = 11 dashes and a colon.
    std::printf("|%s|%s:|%s:|%s:|%s:|%s:|\n", std::string(57, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(14, '-').c_str(),
                std::string(12, '-').c_str());
    bool agree = true;
    for (size_t i = 0; i < steps.size(); i++) {
        const stepResult& e = results[i][0];
        const stepResult& q = results[i][1];
        const stepResult& l = results[i][2];
        std::printf("| %-55s | %10s | %10s | %10s | %13.2f | %11.2f |\n", steps[i].title.c_str(),
                    formatSeconds(e.seconds).c_str(), formatSeconds(q.seconds).c_str(),
                    formatSeconds(l.seconds).c_str(), e.seconds / q.seconds, e.seconds / l.seconds);
        // Two comparisons with the engine are enough for all three to be equal. A difference is
        // reported and the table goes on.
        if (e.check != q.check || e.check != l.check) {
            std::fprintf(stderr, "step %s: the stores disagree (%llx, %llx, %llx)\n", steps[i].title.c_str(),
                         (unsigned long long)e.check, (unsigned long long)q.check, (unsigned long long)l.check);
            agree = false;
        }
    }
    std::printf("\nRatios below 1 mean the engine is faster. %s\n",
                agree ? "The three stores gave the same answers." : "THE STORES GAVE DIFFERENT ANSWERS.");
    return agree ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    size_t records = 1000000;
    if (argc == 2) {
        // Text that is no number parses as 0, which the range check below refuses.
        records = std::strtoul(argv[1], nullptr, 10);
    }
    if (argc > 2 || records < 10 || records > 100000000) {
        std::fprintf(stderr, "usage: %s [records]   (10 to 100000000; default 1000000)\n", argv[0]);
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/sudora-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so from here on pattern is the path of the folder made.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // Stays 1 when run throws. The exceptions end here so that the folder is removed after a
    // failure too.
    int status = 1;
    try {
        status = run(records, pattern);
    } catch (const benchError& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const dbException& e) {
        std::fprintf(stderr, "engine error %d%s%s\n", e.getErrCode(), e.getMsg() != nullptr ? ": " : "",
                     e.getMsg() != nullptr ? e.getMsg() : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::filesystem::remove_all(pattern);
    return status;
}
