// How much work the query evaluator and the cursors may still do for one request. The work is counted in
// steps, each about as long as any other: one for every node of a condition or key evaluated, every
// character that a pattern match steps over, every element that an IN list looks at, and every byte that
// a text search or case change goes through; one for every 4 bytes that a text copy or join writes or that
// a reply takes, and for every 16 bytes that a text comparison goes through or that a cursor reads into a
// record's object; dbRecordReachedSteps for every record that a cursor moves to, which may lie anywhere in
// the file. A budget counts the work of the thread that opens it and of the scan stripes that its selects
// start; once it is spent, or once the request is no longer wanted, the work stops with dbWorkRefused.
// Work outside any budget is not bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/query/query.h"

class dbWorkBudget;

// The refusal of work that spent its budget or that is no longer wanted.
class dbWorkRefused : public dbQueryRefused {
  public:
    explicit dbWorkRefused(const char* why) : dbQueryRefused(why) {}
};

constexpr int64_t dbRecordReachedSteps = 16;

// The steps that the thread may take before it asks its budget again.
struct dbWorkMeter {
    static constexpr int64_t unbounded = INT64_MAX / 2;

    int64_t allowance = unbounded;
    dbWorkBudget* budget = nullptr;

    // The allowance ran out: takes more from the budget, or refuses.
    void refill();
};

extern constinit thread_local dbWorkMeter dbThreadWork;

// Counts the steps against the thread's budget.
inline void dbChargeWork(int64_t steps) {
    dbThreadWork.allowance -= steps;
    if (dbThreadWork.allowance < 0) {
        dbThreadWork.refill();
    }
}

// The steps of comparing the bytes.
inline void dbChargeBytes(size_t bytes) { dbChargeWork(int64_t(bytes >> 4)); }
// The steps of copying the bytes.
inline void dbChargeCopy(size_t bytes) { dbChargeWork(int64_t(bytes >> 2)); }
// The steps of searching the bytes or changing them one by one.
inline void dbChargeEachByte(size_t bytes) { dbChargeWork(int64_t(bytes)); }

// Work that no budget counts, on the calling thread while the object lives: the answer to a request whose
// budget is spent, the upkeep of what later requests read. Its steps are counted apart (steps()).
class dbUnboundedWork {
  public:
    dbUnboundedWork() : saved(dbThreadWork) { dbThreadWork = dbWorkMeter{}; }
    ~dbUnboundedWork() {
        taken += dbWorkMeter::unbounded - dbThreadWork.allowance;
        dbThreadWork = saved;
    }
    dbUnboundedWork(const dbUnboundedWork&) = delete;
    dbUnboundedWork& operator=(const dbUnboundedWork&) = delete;

    // The steps that such work has taken on the calling thread so far.
    static int64_t steps() { return taken; }

  private:
    static inline thread_local int64_t taken = 0;
    dbWorkMeter saved;
};

class dbWorkBudget {
  public:
    // Asked about every checkInterval steps; false stops the work.
    typedef bool (*wantedCheck)(void* arg);
    static constexpr int64_t checkInterval = 1 << 20;

    // Opens a budget of the steps on the calling thread until it is destroyed.
    explicit dbWorkBudget(int64_t steps, wantedCheck stillWanted = nullptr, void* arg = nullptr);
    ~dbWorkBudget();
    dbWorkBudget(const dbWorkBudget&) = delete;
    dbWorkBudget& operator=(const dbWorkBudget&) = delete;

    // The steps taken so far on the opening thread and handed out to the others.
    int64_t used() const;

    // The budget of the calling thread; null when none is open.
    static dbWorkBudget* current() { return dbThreadWork.budget; }

    // Another thread's work for the budget (a scan stripe), counted while the object lives.
    class share {
      public:
        explicit share(dbWorkBudget* budget);
        ~share();
        share(const share&) = delete;
        share& operator=(const share&) = delete;

      private:
        dbWorkMeter saved;
    };

  private:
    friend struct dbWorkMeter;

    // Gives the meter, which has overdrawn its allowance, the next one; refuses when the budget is spent
    // or the work no longer wanted.
    void refill(dbWorkMeter& meter);
    // Takes back what the meter did not use.
    void giveBack(dbWorkMeter& meter);

    const int64_t total;
    std::atomic<int64_t> left;
    const wantedCheck stillWanted;
    void* const wantedArg;
    dbWorkMeter saved;  // the thread's meter before the budget opened
};
