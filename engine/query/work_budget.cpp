/*
 * Counts each thread's steps locally and goes to the shared atomic count only for a new slice of
 * checkInterval steps. Opening a budget or share sets the allowance to 0, so the first step
 * charged fetches a slice or is refused. Closing puts the thread's earlier meter back, so they
 * must close in reverse order, on the thread that opened them.
 */
#include "engine/query/work_budget.h"

#include <algorithm>


constinit thread_local dbWorkMeter dbThreadWork;

void dbWorkMeter::refill() {
    if (budget == nullptr) {
        allowance = unbounded;
        return;
    }
    budget->refill(*this);
}

dbWorkBudget::dbWorkBudget(int64_t steps, wantedCheck stillWanted, void* arg)
    : total(steps), left(steps), stillWanted(stillWanted), wantedArg(arg), saved(dbThreadWork) {
    dbThreadWork.budget = this;
    dbThreadWork.allowance = 0;
}

dbWorkBudget::~dbWorkBudget() { dbThreadWork = saved; }

int64_t dbWorkBudget::used() const {
    int64_t unspent = left.load();
    if (dbThreadWork.budget == this) {
        unspent += std::max<int64_t>(dbThreadWork.allowance, 0);
    }
    return total - unspent;
}

void dbWorkBudget::refill(dbWorkMeter& meter) {
    if (stillWanted != nullptr && !stillWanted(wantedArg)) {
        meter.allowance = 0;
        throw dbWorkRefused("The request is no longer wanted");
    }
    const int64_t overdraft = -meter.allowance;
    // A charge of 16 against an allowance of 10 overdraws by 6, so checkInterval + 6 is taken. A
    // refused take is not put back.
    const int64_t before = left.fetch_sub(checkInterval + overdraft);
    if (before < checkInterval + overdraft) {
        meter.allowance = 0;
        throw dbWorkRefused("The condition takes too much work");
    }
    meter.allowance = checkInterval;
}

void dbWorkBudget::giveBack(dbWorkMeter& meter) {
    if (meter.allowance > 0) {
        left.fetch_add(meter.allowance);
    }
    meter.allowance = 0;
}

dbWorkBudget::share::share(dbWorkBudget* budget) : saved(dbThreadWork) {
    dbThreadWork.budget = budget;
    dbThreadWork.allowance = 0;
}

dbWorkBudget::share::~share() {
    if (dbThreadWork.budget != nullptr) {
        dbThreadWork.budget->giveBack(dbThreadWork);
    }
    dbThreadWork = saved;
}
