// The lists of the office documents: advanced expenses, expenses, collection requests, stock adjustments,
// the cash book with each day's takings, and the employee messages with who is logged in.
#include <cstring>

#include "server/commands/dated_lists.h"
#include "server/commands/list_cells.h"
#include "server/commands/list_rows.h"
#include "server/commands/record_steps.h"
#include "server/core/branch_limits.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "server/core/order_figures.h"
#include "server/core/serving_core.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// What the branch took in cash on the day of the moment, less what it paid out for returns and
// expenses that day: with the day's cash entries it makes the change of the branch's cash over the day.
double dayCashOf(const dbReference<Branch>& branch, const dbDateTime& moment) {
    ReportPeriod day{moment, moment};
    setTimeOfDay(day.from, "00:00");
    setTimeOfDay(day.to, "23:59");
    return branchCashMoves(int32_t(branch.getOid()), day).income();
}

// The cash of all branches for 0, else of the branch with that oid.
double cashBalanceOf(int32_t branch) {
    dbQuery query;
    if (branch != 0) {
        query.assign("oid=").addInt4(&branch);
    }
    double balance = 0;
    forEachSelected<Branch>(query, [&balance](Branch& record, dbReference<Branch>) { balance += record.cash; });
    return balance;
}

// The message up to and including its first line feed.
std::string firstLineOf(const char* message) {
    const char* feed = strchr(message, '\n');
    return feed != nullptr ? std::string(message, feed + 1) : std::string(message);
}

}  // namespace

void listAdvancedExpenses(WWWconnection& con) {
    DatedListRequest request = readDatedListRequest<AExpense>(con);
    request.branch = listedBranchOf(con);
    quelmCursor<AExpenseCategory> categories;
    quelmCursor<Branch> branches;
    appendDatedList<AExpense>(con, request, [&](WWWconnection& out, const AExpense& expense) {
        ListRow(out)
            .oid(expense.oid)
            .stamp(expense.transDate)
            .text(nameOf(categories, expense.category))
            .text(expense.description)
            .text(nameOf(branches, expense.branch))
            .fixedAmount(expense.amount);
    });
}

void listExpenses(WWWconnection& con) {
    DatedListRequest request = readDatedListRequest<Expense>(con);
    request.branch = listedBranchOf(con);
    quelmCursor<Branch> branches;
    quelmCursor<ExpenseCategory> categories;
    quelmCursor<Employee> employees;
    appendDatedList<Expense>(con, request, [&](WWWconnection& out, const Expense& expense) {
        ListRow(out)
            .oid(expense.oid)
            .stamp(expense.transDate)
            .text(nameOf(branches, expense.branch))
            .text(nameOf(categories, expense.category))
            .text(expense.description)
            .text(nameOf(employees, expense.employee))
            .fixedAmount(expense.amount);
    });
}

// Each collection request with the customer's address, name and telephone.
void listCollections(WWWconnection& con) {
    DatedListRequest request = readDatedListRequest<RO>(con);
    request.branch = listedBranchOf(con);
    quelmCursor<Branch> branches;
    quelmCursor<ROCategory> places;
    quelmCursor<Customer> customers;
    appendDatedList<RO>(con, request, [&](WWWconnection& out, const RO& collection) {
        ListRow row(out);
        row.oid(collection.oid)
            .stamp(collection.transDate)
            .text(nameOf(branches, collection.branch))
            .text(nameOf(places, collection.category));
        Customer* customer = customers.at(collection.customer);
        for (const char* Customer::*field : {&Customer::address1, &Customer::address2, &Customer::address3,
                                            &Customer::address4, &Customer::name, &Customer::id}) {
            row.text(customer != nullptr ? customer->*field : "");
        }
    });
}

void listStockAdjustments(WWWconnection& con) {
    const DatedListRequest request = readDatedListRequest<Stock>(con);
    quelmCursor<Branch> branches;
    quelmCursor<Product> products;
    quelmCursor<Employee> employees;
    appendDatedList<Stock>(con, request, [&](WWWconnection& out, const Stock& adjustment) {
        ListRow row(out);
        row.oid(adjustment.oid).stamp(adjustment.transDate).text(nameOf(branches, adjustment.branch));
        Product* product = products.at(adjustment.product);
        row.text(product != nullptr ? product->id : "")
            .text(product != nullptr ? product->name : "")
            .yesNo(adjustment.cancel)
            .shortAmount(adjustment.quantity)
            .text(nameOf(employees, adjustment.employee))
            .text(adjustment.remark);
    });
}

// The branch oid only chooses whose cash is the balance; the condition picks the entries. The book walks
// its whole selection for the sum of the amounts and writes the rows of the page on the way; after the
// end text come the sum and the balance as real8. An employee of one branch gets his branch's book
// alone, as its cash report: another branch's, or every branch's, is refused.
void listCashBook(WWWconnection& con) {
    const int32_t branch = readRequiredInt4(con);
    DatedListRequest request = readDatedListRequest<Cash>(con);
    if (!worksFor(con, branch)) {
        throw RefusedRequest(noRightText);
    }
    request.branch = listedBranchOf(con);
    DatedListQuery query(request);
    quelmCursor<Cash> entries;
    con.appendInt4(entries.select(query));
    const double balance = cashBalanceOf(branch);

    quelmCursor<Branch> branches;
    quelmCursor<Employee> employees;
    double sum = 0;
    int32_t position = 0;
    int32_t written = 0;
    for (Cash* entry = entries.get(); entry != nullptr; entry = entries.next(), position++) {
        sum += entry->amount;
        if (position < request.offset || written >= listPageSize) {
            continue;
        }
        ListRow(con)
            .oid(entry->oid)
            .stamp(entry->transDate)
            .text(nameOf(branches, entry->branch))
            .text(entry->description)
            .text(nameOf(employees, entry->employee))
            .fixedAmount(dayCashOf(entry->branch, entry->transDate))
            .fixedAmount(entry->amount);
        written++;
    }
    con.appendString("");
    con.appendReal8(sum);
    con.appendReal8(balance);
}

// The messages from and to the logged-in employee and those to all (for a requested value of 1 or
// more), or only those from and to the employee (for a value below 1); the oid in the request is not
// used, and the request's condition is one term after that filter, so nobody reads another's messages. Listing them stamps the employee as having read up to now.
// After the messages come the oid and name of every logged-in employee. For no such employee the reply
// is int32 0 alone.
void listEmployeeMessages(WWWconnection& con) {
    const bool withThoseToAll = readRequiredInt4(con) >= 1;
    const int32_t employee = loggedInEmployee(con);
    DatedListRequest request = readPeriodAndCondition<EmpMsg>(con);
    PeriodQuery query("transDate", request.period);
    if (withThoseToAll) {
        query.whereOid(" and (from=", employee).whereOid(" or to=null or to=", employee).where(")");
    } else {
        query.whereOid(" and (from=", employee).whereOid(" or to=", employee).where(")");
    }
    query.whereRequested(request.condition).newestFirst();

    dbCursor<Employee> reader(dbCursorForUpdate);
    if (selectByOid(reader, employee) == 0) {
        con.appendInt4(0);
        return;
    }
    reader->messageDate = dbDateTime::current();
    reader.update();

    request.offset = readRequiredInt4(con);
    quelmCursor<Employee> employees;
    appendPagedList<EmpMsg>(con, query, request.offset, [&](WWWconnection& out, const EmpMsg& message) {
        ListRow(out)
            .oid(message.oid)
            .stamp(message.transDate)
            .text(nameOf(employees, message.from))
            .text(nameOr(employees, message.to, "所有"))
            .text(firstLineOf(message.message));
    });
    for (const SessionRow& session : ServingCore::current()->sessions().rows()) {
        ListRow(con).oid(session.employee).text(session.name);
    }
    con.appendString("");
}
