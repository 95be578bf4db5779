// Sales analysis: a month's sales by day and branch, the date of the first order, and the sales grouped
// by product category, customer category, branch, employee, year, month or day under filters, as the
// values of a bar chart.
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/query/stored_cursor.h"
#include "server/core/employee_rights.h"
#include "server/core/report_support.h"
#include "server/reports/branch_matrix.h"
#include "server/reports/reports.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"

namespace {

// The sums of the lines of a group.
struct LineSums {
    double amount = 0;
    double quantity = 0;
    double profit = 0;

    // Profits only with the cost right.
    void add(const SItem& line, bool costs) {
        amount += line.price;
        quantity += line.quantity;
        profit += costFigure(costs, soldProfit(line));
    }
    // 0 the amount, 1 the quantity, 2 the profit.
    double of(int32_t kind) const { return kind == 0 ? amount : kind == 1 ? quantity : profit; }
};

bool isValueKind(int32_t kind) { return kind >= 0 && kind <= 2; }

// The date of the earliest order, cancelled ones included; false when there is none.
bool earliestOrderDate(dbDateTime& date) {
    dbQueryExpression oldestFirst = dbDateTime::ascendingExpr("transDate");
    dbQuery query;
    query.append(dbQueryElement::textElement, "order by").appendExpression(oldestFirst);
    dbCursor<SO> orders;
    orders.limit = 1;  // the walk of the date's index stops at the first order
    if (orders.select(query) == 0) {
        return false;
    }
    date = orders->transDate;
    return true;
}

// The category oid of a product, remembered per product; 0 when the product leads nowhere.
class CategoryOfProduct {
  public:
    oid_t of(const dbReference<Product>& ref) {
        auto known = categories.find(ref.getOid());
        if (known != categories.end()) {
            return known->second;
        }
        Product* product = products.at(ref);
        oid_t category = product != nullptr ? product->category.getOid() : 0;
        categories.emplace(ref.getOid(), category);
        return category;
    }

  private:
    quelmCursor<Product> products;
    std::unordered_map<oid_t, oid_t> categories;
};

// The filters of the analysis that the order query does not hold: on the customer's category, which
// would follow a reference, and on the lines.
struct AnalysisFilters {
    int32_t product = 0;           // only lines of this product
    int32_t productCategory = 0;   // only lines of a product of this category
    int32_t customerCategory = 0;  // -1: only orders without a customer; above 0: of a customer of this category
    bool costs = false;            // the profits are figured (the cost right)
};

// The records of a table ordered by id, each at its position by its oid.
template <class T>
class PositionsById {
  public:
    PositionsById() {
        cursor.selectByCondition("order by id");
        for (T* record = cursor.toRow(0); record != nullptr; record = cursor.next()) {
            positions.emplace(cursor.currentReference().getOid(), int32_t(positions.size()));
        }
    }
    size_t size() const { return positions.size(); }
    int32_t positionOf(oid_t oid) const {
        auto found = positions.find(oid);
        return found != positions.end() ? found->second : -1;
    }
    // Walking the records by id: the first, then the next, null at the end.
    T* first() { return cursor.toRow(0); }
    T* next() { return cursor.next(); }

  private:
    quelmCursor<T> cursor;
    std::unordered_map<oid_t, int32_t> positions;
};

// Adds the lines of the orders of the query that pass the filters into the sums of their groups: the
// group of the order (orderSlot, -1 to skip it), then of each line (lineSlot from the order's group, -1 to
// skip the line). Of an order only what the groups and filters need is read (its customer, branch,
// employee, date and lines), of a line its figures.
template <class OrderSlot, class LineSlot>
std::vector<LineSums> gather(dbQuery& query, const AnalysisFilters& filters, size_t slots, OrderSlot orderSlot,
                             LineSlot lineSlot) {
    std::vector<LineSums> sums(slots);
    quelmCursor<Customer> customers;
    CategoryOfProduct categoryOf;
    SoldLinesOf lines;
    const dbStoredField<SO, dbReference<Customer> > customerOf(&SO::customer);
    const dbStoredField<SO, dbReference<Branch> > branchOf(&SO::branch);
    const dbStoredField<SO, dbReference<Employee> > employeeOf(&SO::employee);
    const dbStoredField<SO, dbDateTime> takenOf(&SO::transDate);
    dbStoredCursor<SO> orders;
    orders.select(query);
    SO order{};
    for (const char* stored = orders.get(); stored != nullptr; stored = orders.next()) {
        order.customer = customerOf.of(stored);
        if (filters.customerCategory == -1 && order.customer.getOid() != 0) {
            continue;
        }
        if (filters.customerCategory > 0) {
            Customer* customer = customers.at(order.customer);
            if (customer == nullptr || int32_t(customer->category.getOid()) != filters.customerCategory) {
                continue;
            }
        }
        order.branch = branchOf.of(stored);
        order.employee = employeeOf.of(stored);
        order.transDate = takenOf.of(stored);
        int32_t group = orderSlot(order);
        if (group < 0) {
            continue;
        }
        for (const SItem& line : lines.of(stored)) {
            if ((filters.product != 0 && int32_t(line.product.getOid()) != filters.product) ||
                (filters.productCategory != 0 && int32_t(categoryOf.of(line.product)) != filters.productCategory)) {
                continue;
            }
            int32_t slot = lineSlot(group, line);
            if (slot >= 0 && size_t(slot) < slots) {
                sums[size_t(slot)].add(line, filters.costs);
            }
        }
    }
    return sums;
}

// Gathers with one group per order.
template <class OrderSlot>
std::vector<LineSums> gatherByOrder(dbQuery& query, const AnalysisFilters& filters, size_t slots, OrderSlot orderSlot) {
    return gather(query, filters, slots, orderSlot, [](int32_t group, const SItem&) { return group; });
}

// The value of the kind of every slot from the first given, as real8; nothing for another kind.
void appendValues(WWWconnection& con, const std::vector<LineSums>& sums, size_t first, int32_t kind) {
    if (!isValueKind(kind)) {
        return;
    }
    for (size_t slot = first; slot < sums.size(); slot++) {
        con.appendReal8(sums[slot].of(kind));
    }
}

void analyseByProductCategory(WWWconnection& con, dbQuery& query, int32_t kind, const AnalysisFilters& filters) {
    PositionsById<ProductCategory> categories;
    CategoryOfProduct categoryOf;
    std::vector<LineSums> sums = gather(
        query, filters, categories.size(), [](const SO&) { return 0; },
        [&](int32_t, const SItem& line) { return categories.positionOf(categoryOf.of(line.product)); });
    size_t slot = 0;
    for (ProductCategory* category = categories.first(); category != nullptr; category = categories.next(), slot++) {
        const LineSums& s = sums[slot];
        if (s.amount <= 0 && s.quantity <= 0 && s.profit <= 0) {
            continue;
        }
        con.appendString(category->name);
        if (isValueKind(kind)) {
            con.appendReal8(s.of(kind));
        }
    }
    con.appendString("");
}

void analyseByCustomerCategory(WWWconnection& con, dbQuery& query, int32_t kind, const AnalysisFilters& filters) {
    PositionsById<CustomerCategory> categories;
    // Slot 0 takes the orders without a customer and those of a customer of no listed category.
    quelmCursor<Customer> customers;
    std::vector<LineSums> sums = gatherByOrder(query, filters, categories.size() + 1, [&](const SO& order) {
        Customer* customer = customers.at(order.customer);
        return customer != nullptr ? categories.positionOf(customer->category.getOid()) + 1 : 0;
    });
    appendValues(con, sums, 0, kind);
}

void analyseByBranch(WWWconnection& con, dbQuery& query, int32_t kind, const AnalysisFilters& filters) {
    TableOrder<Branch> branches;
    std::vector<LineSums> sums = gatherByOrder(query, filters, branches.size(),
                                               [&](const SO& order) { return branches.positionOf(order.branch); });
    appendValues(con, sums, 0, kind);
}

void analyseByEmployee(WWWconnection& con, dbQuery& query, int32_t kind, const AnalysisFilters& filters) {
    TableOrder<Employee> employees;
    std::vector<LineSums> sums = gatherByOrder(query, filters, employees.size(),
                                               [&](const SO& order) { return employees.positionOf(order.employee); });
    appendValues(con, sums, 0, kind);
}

void analyseByYear(WWWconnection& con, dbQuery& query, int32_t kind, const AnalysisFilters& filters) {
    // From the year of the first order to this year; an order of a year outside counts nowhere.
    int firstYear = dbDateTime::current().year();
    dbDateTime earliest;
    if (earliestOrderDate(earliest) && earliest.year() < firstYear) {
        firstYear = earliest.year();
    }
    size_t years = size_t(dbDateTime::current().year() - firstYear + 1);
    std::vector<LineSums> sums = gatherByOrder(query, filters, years,
                                               [&](const SO& order) { return order.transDate.year() - firstYear; });
    appendValues(con, sums, 0, kind);
}

void analyseByMonth(WWWconnection& con, dbQuery& query, int32_t kind, const AnalysisFilters& filters) {
    std::vector<LineSums> sums =
        gatherByOrder(query, filters, 13, [](const SO& order) { return order.transDate.month(); });
    appendValues(con, sums, 1, kind);
}

void analyseByDay(WWWconnection& con, dbQuery& query, int32_t kind, const AnalysisFilters& filters) {
    std::vector<LineSums> sums = gatherByOrder(query, filters, 32, [](const SO& order) { return order.transDate.day(); });
    appendValues(con, sums, 1, kind);
}

// The stamps of a period that holds the dates of the year (above 0), of its month (1 to 12) and of the day of
// that month (1 to 31) that are asked for, a day more on either side; false when no year is asked for or
// the year lies outside the dates an order can have.
bool periodOfDate(int32_t year, int32_t month, int32_t day, int32_t& first, int32_t& last) {
    if (year < 1903 || year > 2036) {
        return false;
    }
    const bool ofMonth = month >= 1 && month <= 12;
    const bool ofDay = ofMonth && day >= 1 && day <= 31;
    const dbDateTime start(year, ofMonth ? month : 1, ofDay ? day : 1, 0, 0, 0);
    const dbDateTime next = ofDay     ? dbDateTime(year, month, day + 1, 0, 0, 0)
                            : ofMonth ? dbDateTime(year, month + 1, 1, 0, 0, 0)
                                      : dbDateTime(year + 1, 1, 1, 0, 0, 0);
    const int32_t aDay = 86400;
    first = start.getStamp() - aDay;
    last = next.getStamp() + aDay;
    return true;
}

void firstOrderDateReport(WWWconnection& con) {
    dbDateTime earliest = dbDateTime::current();
    earliestOrderDate(earliest);
    appendDateTime(con, earliest);
}

void salesBarReport(WWWconnection& con) {
    int32_t values[10];
    for (int32_t& value : values) {
        value = con.readInt4();
    }
    if (con.readFailed()) {
        return;
    }
    AnalysisFilters filters{values[0], values[1], values[2], seesCosts(con)};
    int32_t branch = values[3];
    int32_t employee = values[4];
    int32_t year = values[5];
    int32_t month = values[6];
    int32_t day = values[7];
    int32_t grouping = values[8];
    int32_t kind = values[9];
    // The chart of the branch report keeps to the employee's own branch; every branch and the chain, or
    // another branch, are the head-office report's ("進階報表"), as the sales drill-down.
    if (!readsBranchSales(con, branch)) {
        throw RefusedRequest(noRightText);
    }

    // The orders of a year, of a month of it or of a day of that come from the date's index: the range holds
    // the period asked for with a day to spare on either side, and the conditions on the year, month and day
    // decide, as without it.
    dbQuery query;
    int32_t first = 0;
    int32_t last = 0;
    if (periodOfDate(year, month, day, first, last)) {
        dbQueryExpression range = dbDateTime::betweenExpr("transDate", &first, &last);
        query.appendExpression(range).append(dbQueryElement::textElement, " and ");
    }
    query.append(dbQueryElement::textElement, "cancel=false");
    for (auto [condition, value] : {std::pair{" and branch=", &branch}, std::pair{" and employee=", &employee},
                                    std::pair{" and transDate.year=", &year}, std::pair{" and transDate.month=", &month},
                                    std::pair{" and transDate.day=", &day}}) {
        if (*value > 0) {
            query.append(dbQueryElement::textElement, condition).addInt4(value);
        }
    }
    void (*const aggregators[])(WWWconnection&, dbQuery&, int32_t, const AnalysisFilters&) = {
        analyseByProductCategory, analyseByCustomerCategory, analyseByBranch, analyseByEmployee,
        analyseByYear,            analyseByMonth,            analyseByDay};
    if (grouping >= 0 && grouping < int32_t(std::size(aggregators))) {
        aggregators[grouping](con, query, kind, filters);
    }
}

const NamedReport analysisReports[] = {
    {"SO_START", firstOrderDateReport},
    {"SO_ANALYSE_BAR", salesBarReport},
};

}  // namespace

void dailySalesReport(WWWconnection& con) {
    int32_t year = con.readInt4();
    int32_t month = con.readInt4();
    int8_t kind = con.readInt1();
    if (con.readFailed()) {
        return;
    }
    ReportPeriod period;
    period.from = dbDateTime(year, month, 1, 0, 0, 0);
    period.to = dbDateTime(time_t(dbDateTime(year, month + 1, 1, 0, 0, 0).getStamp() - 1));
    size_t days = size_t(period.to.day());
    TableOrder<Branch> branches;
    size_t branchCount = branches.size();
    BranchMatrix cells(branchCount, days);
    const bool costs = seesCosts(con);
    PeriodQuery query("transDate", period);
    query.where(" and cancel=false");
    LinesOf<SItem> lines;
    forEachSelected<SO>(query, [&](SO& order, dbReference<SO>) {
        int32_t row = branches.positionOf(order.branch);
        size_t column = size_t(order.transDate.day() - 1);
        if (row < 0 || column >= days) {
            return;
        }
        for (const SItem& line : lines.of(order.items)) {
            cells.cell(size_t(row), column) +=
                kind == 0 ? line.price : kind == 1 ? line.quantity : costFigure(costs, soldProfit(line));
        }
    });
    cells.sumUp();

    con.appendInt4(int32_t(branchCount + 1));
    con.appendString("日");
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, branches.nameAt(row));
    }
    con.appendString("總數");
    for (size_t column = 0; column < days; column++) {
        if (cells.columnTotal(column) == 0) {
            continue;
        }
        appendDecimal(con, int64_t(column + 1));
        for (size_t row = 0; row <= branchCount; row++) {
            appendText(con, amountText(cells.cell(row, column)));
        }
    }
    con.appendString("總數");
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, amountText(cells.branchTotal(row)));
    }
    appendText(con, amountText(cells.grandTotal()));
    con.appendString("");
}

bool salesAnalysisReport(WWWconnection& con, const char* name) { return serveNamedReport(analysisReports, con, name); }
