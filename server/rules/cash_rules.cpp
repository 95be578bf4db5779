// The money entries of a branch: cash put in or taken out, expenses, advanced expenses, and the
// collection requests of collection places.
#include "server/rules/booked_figures.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/office.h"
#include "tables/returns.h"

namespace {

// Expenses of a category marked `cash` are paid from the branch's cash: `sign` -1 books the expense,
// +1 takes it back. The branch and the category must exist.
bool bookExpense(const Expense& expense, double sign) {
    checkFigures(expense);
    if (!recordExists(expense.branch)) {
        return false;
    }
    dbCursor<ExpenseCategory> categories;
    if (selectReferenced(categories, expense.category) == 0) {
        return false;
    }
    if (categories->cash) {
        addToBranchCash(expense.branch, sign * expense.amount);
    }
    return true;
}

}  // namespace

// The update command takes the stored entry out of its branch's cash first, so an edit moves the cash
// by the difference, or from one branch to the other.
bool Cash::beforeInsert() {
    checkFigures(*this);
    return addToBranchCash(branch, amount);
}

bool Cash::beforeUpdate() {
    checkFigures(*this);
    return addToBranchCash(branch, amount);
}

bool Cash::beforeDelete() { return addToBranchCash(branch, -double(amount)); }

bool Expense::beforeInsert() { return bookExpense(*this, -1); }

bool Expense::beforeUpdate() { return bookExpense(*this, -1); }

bool Expense::beforeDelete() { return bookExpense(*this, +1); }

bool AExpense::beforeInsert() {
    checkFigures(*this);
    return recordExists(branch) && recordExists(category);
}

bool AExpense::beforeUpdate() {
    checkFigures(*this);
    return recordExists(branch) && recordExists(category);
}

bool AExpense::beforeDelete() { return true; }

bool RO::beforeInsert() { return recordExists(branch) && recordExists(category); }

bool RO::beforeUpdate() { return recordExists(branch) && recordExists(category); }

bool RO::beforeDelete() { return recordExists(branch) && recordExists(category); }
