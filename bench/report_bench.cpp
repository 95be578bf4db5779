// The server's 45 reports (the sales chart twice: over all orders and over a month) on a chain of 100,000
// and of 1,000,000 orders (a chain that takes the same number of orders a day, with a history ten times as
// long), each timed over the protocol as a counter program asks for it; beside SQLite computing the same
// rows where a twin query is written, the two checked equal. Each figure is the median of eleven rounds
// after a first call that is not counted; the two sizes run in processes of their own and take turns
// report by report. The server of each size runs in a process of its own; the counter program's side
// and SQLite share the size's process. What is timed of a report is its round trip, from the request
// sent to the reply received whole; of SQLite the query's steps. Reading the reply's texts into numbers,
// and inflating the compressed reply, are the counter program's work after it and are not timed. Beside
// the times, the processor time and the page faults that the server's process took a request: the round
// trip follows the machine's load, these follow the work.
// Usage: report_bench [orders ...]   (default 100000 1000000)
// With SUDORA_BENCH_REPORTS set to names separated by commas, only those reports are measured.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/free_port.h"
#include "bench/report_bench_data.h"
#include "bench/report_bench_load.h"
#include "bench/report_bench_sqlite.h"
#include "bench/thousands.h"
#include "engine/core/internal/file_proof.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "helpers/zlib_stream.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/datetime.h"

namespace {

// The page faults (minor and major) that the process has taken.
long pageFaultsOf(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the name in brackets: state, parent, group, session, terminal, its group, flags, minor faults,
    // the children's, major faults.
    std::istringstream fields(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
    std::string field;
    long faults = 0;
    for (int i = 0; i < 10 && fields >> field; i++) {
        faults += i == 7 || i == 9 ? std::stol(field) : 0;
    }
    return faults;
}

// The processor time that the threads of the process have had, in nanoseconds.
double processorNanosecondsOf(pid_t process) {
    double total = 0;
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", failed)) {
        std::ifstream in(task.path() / "schedstat");
        double onProcessor = 0;
        if (in >> onProcessor) {
            total += onProcessor;
        }
    }
    return total;
}

// A counter program's connection, logged in.
class reportClient {
  public:
    explicit reportClient(int port) {
        std::string address = "127.0.0.1:" + std::to_string(port);
        sock = socket_t::connectTo(address.c_str(), 2, 50, 1);
        con.setSocket(sock.get());
        int32_t version = 170;
        int32_t terminal = 1;
        con.appendInt4(version).appendInt4(terminal).appendString("ADMIN").appendString("PAVOK");
        if (!con.sendCommand(1) || !con.receiveMessage() || con.readInt4() <= 0) {
            throw std::runtime_error("login failed");
        }
    }

    // Sends the report request that `body` appends and makes its reply readable.
    WWWconnection& ask(const std::function<void(WWWconnection&)>& body) {
        body(con);
        if (!con.sendCommand(10) || !con.receiveMessage()) {
            throw std::runtime_error("no reply");
        }
        return con;
    }

  private:
    std::unique_ptr<socket_t> sock;
    WWWconnection con;
};

double number(const char* text) {
    std::string digits;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p != ',') {
            digits += *p;
        }
    }
    return digits.empty() ? 0 : std::stod(digits);
}

// Reads rows of `width` texts up to the end text and returns them.
std::vector<std::vector<std::string> > textRows(WWWconnection& con, int width) {
    std::vector<std::vector<std::string> > all;
    for (;;) {
        std::string first = con.readString();
        if (first.empty() || con.readFailed()) {
            return all;
        }
        std::vector<std::string> row{first};
        for (int i = 1; i < width; i++) {
            row.push_back(con.readString());
        }
        all.push_back(row);
    }
}

// What the reports are asked for: the first branch, last month, today, a product that keeps stock, a
// customer, a supplier; and the data's indexes of the oids that replies name.
struct benchContext {
    reportClient& client;
    sqliteChain& sql;
    const engineOids& oids;
    int32_t branch;
    dbDateTime monthStart, monthEnd, today, dayEnd;
    double from, to;
    std::unordered_map<std::string, double> productIndex;   // by the oid's decimal text
    std::unordered_map<std::string, double> customerIndex;
    pid_t server;  // the server's process

    benchContext(reportClient& client, sqliteChain& sql, const engineOids& oids, pid_t server)
        : client(client), sql(sql), oids(oids), branch(int32_t(oids.branches[0])), server(server) {
        today = dbDateTime::currentDate();
        monthStart = dbDateTime(today.year(), today.month() - 1, 1, 0, 0, 0);
        monthEnd = dbDateTime(time_t(dbDateTime(today.year(), today.month(), 1, 0, 0, 0).getStamp() - 1));
        dayEnd = dbDateTime(time_t(today.getStamp() + 86399));
        from = monthStart.getStamp();
        to = monthEnd.getStamp();
        for (size_t i = 0; i < oids.products.size(); i++) {
            productIndex[std::to_string(oids.products[i])] = double(i);
        }
        for (size_t i = 0; i < oids.customers.size(); i++) {
            customerIndex[std::to_string(oids.customers[i])] = double(i);
        }
        // The local days of last month and the local years, as the bounds of their stamps, for SQLite's
        // twins: each row is then placed by comparing its stamp, not converted to local time.
        std::string days;
        for (int day = 1; dbDateTime(monthStart.year(), monthStart.month(), day, 0, 0, 0).getStamp() <= monthEnd.getStamp(); day++) {
            int32_t from = dbDateTime(monthStart.year(), monthStart.month(), day, 0, 0, 0).getStamp();
            int32_t next = dbDateTime(monthStart.year(), monthStart.month(), day + 1, 0, 0, 0).getStamp();
            days += (days.empty() ? "" : ", ") + ("(" + std::to_string(day) + ", " + std::to_string(from) + ", " +
                                                   std::to_string(next - 1) + ")");
        }
        dayBounds = "bounds(day, dayStart, dayEnd) AS (VALUES " + days + ")";
        std::string years;
        for (int year = 1990; year <= today.year() + 1; year++) {
            int32_t from = dbDateTime(year, 1, 1, 0, 0, 0).getStamp();
            int32_t next = dbDateTime(year + 1, 1, 1, 0, 0, 0).getStamp();
            years += (years.empty() ? "" : ", ") + ("(" + std::to_string(year) + ", " + std::to_string(from) + ", " +
                                                     std::to_string(next - 1) + ")");
        }
        yearBounds = "years(year, yearStart, yearEnd) AS (VALUES " + years + ")";
    }
    std::string dayBounds;   // a common table of last month's days: day of the month, first and last stamp
    std::string yearBounds;  // the same of the years
    // Queries made with the bounds, kept so that each is prepared once.
    std::map<std::string, std::string> madeQueries;
    const char* withBounds(const std::string& key, const std::function<std::string()>& make) {
        auto it = madeQueries.find(key);
        if (it == madeQueries.end()) {
            it = madeQueries.emplace(key, make()).first;
        }
        return it->second.c_str();
    }

    // Asks for the report with the parameters that `body` appends; the round trip adds to `asked`, the
    // server's processor time and page faults meanwhile to `processor` and `faults`.
    WWWconnection& ask(const char* name, const std::function<void(WWWconnection&)>& body) {
        long faultsBefore = pageFaultsOf(server);
        double processorBefore = processorNanosecondsOf(server);
        auto start = std::chrono::steady_clock::now();
        WWWconnection& con = client.ask([&](WWWconnection& c) {
            c.appendString(name);
            body(c);
        });
        asked += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor += (processorNanosecondsOf(server) - processorBefore) / 1e9;
        faults += pageFaultsOf(server) - faultsBefore;
        return con;
    }
    double asked = 0;  // seconds of round trips since it was set to 0
    double processor = 0;  // seconds of the server's processor time since it was set to 0
    long faults = 0;       // the server's page faults since it was set to 0
    void period(WWWconnection& c) const { c.appendInt4(monthStart.getStamp()).appendInt4(monthEnd.getStamp()); }
    int32_t product() const { return int32_t(oids.products[2]); }  // goods: SQLite's product 2
};

using figures = std::vector<double>;

struct benchReport {
    const char* name;
    const char* what;
    bool branchPeriod;  // a branch report over a fixed period
    std::function<figures(benchContext&)> engine;
    std::function<figures(benchContext&)> sqlite;  // empty: no twin
};

using parameters = std::function<void(benchContext&, WWWconnection&)>;

// A report timed alone: the figures are not compared.
std::function<figures(benchContext&)> asked(const char* name, parameters body) {
    return [name, body](benchContext& c) {
        c.ask(name, [&](WWWconnection& con) { body(c, con); });
        return figures{};
    };
}

void branchAndPeriod(benchContext& c, WWWconnection& con) {
    con.appendInt4(c.branch);
    c.period(con);
}
void periodOnly(benchContext& c, WWWconnection& con) { c.period(con); }
void productBranchPeriod(benchContext& c, WWWconnection& con) {
    con.appendInt4(c.product()).appendInt4(c.branch);
    c.period(con);
}

// The cells of a products-by-branch reply that are not 0: product, branch, figure. Rows starting with "ID"
// (titles, totals) are left out; the branches' cells begin at the third text, and a row has `extra` texts
// more than there are branches.
figures matrixCells(benchContext& c, WWWconnection& con, int extra) {
    int32_t branches = con.readInt4() - 1;
    figures cells;
    for (const auto& row : textRows(con, branches + extra)) {
        if (row[0] == "ID") {
            continue;
        }
        for (int32_t b = 0; b < branches; b++) {
            double cell = number(row[size_t(2 + b)].c_str());
            if (cell != 0) {
                cells.insert(cells.end(), {c.productIndex.at(row[0]), double(b), cell});
            }
        }
    }
    return cells;
}

figures salesMatrix(benchContext& c, const char* name) {
    return matrixCells(c, c.ask(name, [&](WWWconnection& con) { c.period(con); }), 3);
}

const char* const salesCells =
    "SELECT l.product, o.branch, total(l.price) AS cell FROM orders o JOIN lines l ON l.orderId = o.id "
    "JOIN products p ON p.id = l.product WHERE o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0 "
    "GROUP BY l.product, o.branch HAVING abs(cell) >= 0.005 ORDER BY p.name, o.branch";
const char* const profitCells =
    "SELECT l.product, o.branch, total(l.price - l.cost * l.quantity) AS cell FROM orders o "
    "JOIN lines l ON l.orderId = o.id JOIN products p ON p.id = l.product "
    "WHERE o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0 "
    "GROUP BY l.product, o.branch HAVING abs(cell) >= 0.005 ORDER BY p.name, o.branch";
const char* const goodsInCells =
    "SELECT l.product, d.branch, total(l.price * l.quantity * d.ratio) FROM goodsIn d "
    "JOIN goodsInLines l ON l.goodsIn = d.id JOIN products p ON p.id = l.product "
    "WHERE d.transDate BETWEEN ?1 AND ?2 AND d.cancel = 0 GROUP BY l.product, d.branch ORDER BY p.name, d.branch";

// Per product sold: quantity, amount, unit price.
figures branchSales(benchContext& c) {
    figures values;
    for (const auto& row : textRows(c.ask("B_SO", [&](WWWconnection& con) { branchAndPeriod(c, con); }), 9)) {
        if (row[0] != "ID") {
            values.insert(values.end(), {c.productIndex.at(row[0]), number(row[4].c_str()), number(row[5].c_str()),
                                         number(row[7].c_str())});
        }
    }
    return values;
}
const char* const branchSalesRows =
    "SELECT l.product, total(l.quantity) AS q, total(l.price), total(l.price) / total(l.quantity) FROM orders o "
    "JOIN lines l ON l.orderId = o.id JOIN products p ON p.id = l.product "
    "WHERE o.branch = 0 AND o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0 "
    "GROUP BY l.product HAVING q <> 0 ORDER BY p.name";

// Per day: weight, by-weight lines, by-weight amount, other amount, total, cash, not cash.
figures dailyIncome(benchContext& c) {
    figures values;
    for (const auto& row : textRows(c.ask("B_DAILY", [&](WWWconnection& con) { branchAndPeriod(c, con); }), 8)) {
        for (size_t i = 1; i < 8; i++) {
            values.push_back(number(row[i].c_str()));
        }
    }
    return values;
}
// The local days come from the bounds of last month's days (benchContext::dayBounds).
std::string dailyIncomeRows(const benchContext& c) {
    return "WITH " + c.dayBounds + ", "
    "taken AS (SELECT b.day AS day, "
    "total(CASE WHEN p.byWeight THEN l.quantity ELSE 0 END) AS weight, total(p.byWeight) AS lines, "
    "total(CASE WHEN p.byWeight THEN l.price ELSE 0 END) AS laundry, "
    "total(CASE WHEN p.byWeight THEN 0 ELSE l.price END) AS other FROM bounds b "
    "JOIN orders o ON o.branch = 0 AND o.transDate BETWEEN b.dayStart AND b.dayEnd JOIN lines l ON l.orderId = o.id "
    "JOIN products p ON p.id = l.product WHERE o.cancel = 0 "
    "GROUP BY b.day), "
    "paid AS (SELECT b.day AS day, "
    "total(CASE WHEN cash1 THEN receive1 ELSE 0 END + CASE WHEN cash2 THEN receive2 ELSE 0 END) AS cash, "
    "total(CASE WHEN cash1 THEN 0 ELSE receive1 END + CASE WHEN cash2 THEN 0 ELSE receive2 END) AS nonCash "
    "FROM bounds b JOIN orders o ON o.branch = 0 AND o.payDate BETWEEN b.dayStart AND b.dayEnd "
    "WHERE o.cancel = 0 GROUP BY b.day), "
    "days AS (SELECT day FROM taken UNION SELECT day FROM paid) "
    "SELECT coalesce(t.weight, 0), coalesce(t.lines, 0), coalesce(t.laundry, 0), coalesce(t.other, 0), "
    "coalesce(t.laundry + t.other, 0), coalesce(pd.cash, 0), coalesce(pd.nonCash, 0) FROM days d "
    "LEFT JOIN taken t ON t.day = d.day LEFT JOIN paid pd ON pd.day = d.day ORDER BY d.day";
}

// Per customer (-1: the orders without one): lines, by-weight amount, other amount.
figures customerSummary(benchContext& c) {
    figures values;
    for (const auto& row : textRows(c.ask("SO_CUSTOMER", [&](WWWconnection& con) { c.period(con); }), 9)) {
        if (row[0] != "NA") {
            values.insert(values.end(), {row[0] == "0" ? -1 : c.customerIndex.at(row[0]), number(row[2].c_str()),
                                         number(row[3].c_str()), number(row[4].c_str())});
        }
    }
    return values;
}
const char* const customerSummaryRows =
    "WITH s AS (SELECT o.customer AS c, count(*) AS lines, total(CASE WHEN p.byWeight THEN l.price ELSE 0 END) "
    "AS bw, total(CASE WHEN p.byWeight THEN 0 ELSE l.price END) AS other FROM orders o "
    "JOIN lines l ON l.orderId = o.id JOIN products p ON p.id = l.product "
    "WHERE o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0 GROUP BY o.customer) "
    "SELECT c, lines, bw, other FROM (SELECT 0 AS k, '' AS name, -1 AS c, lines, bw, other FROM s "
    "WHERE s.c IS NULL UNION ALL SELECT 1, cu.name, cu.id, coalesce(s.lines, 0), coalesce(s.bw, 0), "
    "coalesce(s.other, 0) FROM customers cu LEFT JOIN s ON s.c = cu.id "
    "WHERE s.c IS NOT NULL OR cu.couponLeft <> 0 OR cu.balance <> 0) ORDER BY k, name";

// Values 2 to 13 of the thirteen pairs.
figures todaysTakings(benchContext& c) {
    std::vector<std::vector<std::string> > pairs =
        textRows(c.ask("B_TODAY", [&](WWWconnection& con) { con.appendInt4(c.branch); }), 2);
    figures values;
    for (size_t i = 1; i < pairs.size(); i++) {
        values.push_back(number(pairs[i][1].c_str()));
    }
    return values;
}
const char* const todaysTakingsRow =
    "WITH t AS (SELECT l.price, p.byWeight FROM orders o JOIN lines l ON l.orderId = o.id "
    "JOIN products p ON p.id = l.product WHERE o.branch = 0 AND o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0), "
    "pd AS (SELECT receive1, receive2, cash1, cash2, "
    "transDate BETWEEN ?1 AND ?2 AS sameDay "
    "FROM orders WHERE branch = 0 AND payDate BETWEEN ?1 AND ?2 AND cancel = 0) "
    "SELECT (SELECT total(CASE WHEN byWeight THEN price ELSE 0 END) FROM t), (SELECT total(byWeight) FROM t), "
    "(SELECT total(CASE WHEN byWeight THEN 0 ELSE price END) FROM t), (SELECT total(1 - byWeight) FROM t), "
    "(SELECT total(price) FROM t), (SELECT total(CASE WHEN sameDay THEN receive1 + receive2 ELSE 0 END) FROM pd), "
    "(SELECT total(ar) FROM orders WHERE branch = 0 AND transDate BETWEEN ?1 AND ?2 AND cancel = 0), "
    "(SELECT total(CASE WHEN sameDay THEN 0 ELSE receive1 + receive2 END) FROM pd), "
    "(SELECT total(ar) FROM orders WHERE branch = 0 AND cancel = 0), (SELECT total(receive1 + receive2) FROM pd), "
    "(SELECT total(CASE WHEN cash1 THEN receive1 ELSE 0 END + CASE WHEN cash2 THEN receive2 ELSE 0 END) FROM pd), "
    "(SELECT total(CASE WHEN cash1 THEN 0 ELSE receive1 END + CASE WHEN cash2 THEN 0 ELSE receive2 END) FROM pd)";

// Per branch: sales, their cost, expenses, goods-in, goods-in not paid.
figures chainTurnover(benchContext& c) {
    WWWconnection& con = c.ask("TURNOVER", [&](WWWconnection& r) { c.period(r); });
    int32_t branches = con.readInt4();
    for (int32_t i = 0; i < branches; i++) {
        con.readString();
    }
    figures values;
    for (int32_t i = 0; i < branches; i++) {
        double ten[10];
        for (double& value : ten) {
            value = con.readReal8();
        }
        values.insert(values.end(), {ten[0], ten[1], ten[4], ten[6], ten[8]});
    }
    return values;
}
const char* const chainTurnoverRows =
    "WITH RECURSIVE br(b) AS (SELECT 0 UNION ALL SELECT b + 1 FROM br WHERE b < 19), "
    "s AS (SELECT o.branch AS b, total(l.price) AS sales, total(l.cost * l.quantity) AS cost FROM orders o "
    "JOIN lines l ON l.orderId = o.id WHERE o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0 GROUP BY o.branch), "
    "e AS (SELECT branch AS b, total(amount) AS amount FROM expenses WHERE transDate BETWEEN ?1 AND ?2 "
    "GROUP BY branch), "
    "g AS (SELECT d.branch AS b, total(l.price * l.quantity) AS amount FROM goodsIn d "
    "JOIN goodsInLines l ON l.goodsIn = d.id WHERE d.transDate BETWEEN ?1 AND ?2 AND d.cancel = 0 GROUP BY d.branch), "
    "u AS (SELECT d.branch AS b, total(l.price * l.quantity) AS amount FROM goodsIn d "
    "JOIN goodsInLines l ON l.goodsIn = d.id WHERE d.cancel = 0 AND d.payDate = 0 GROUP BY d.branch) "
    "SELECT coalesce(s.sales, 0), coalesce(s.cost, 0), coalesce(e.amount, 0), coalesce(g.amount, 0), "
    "coalesce(u.amount, 0) FROM br LEFT JOIN s ON s.b = br.b LEFT JOIN e ON e.b = br.b LEFT JOIN g ON g.b = br.b "
    "LEFT JOIN u ON u.b = br.b ORDER BY br.b";

// Per day of the month with sales, the branches' cells that are not 0: day, branch, amount.
figures dailySales(benchContext& c) {
    WWWconnection& con = c.ask("SO_ANALYSE", [&](WWWconnection& r) {
        r.appendInt4(c.monthStart.year()).appendInt4(c.monthStart.month()).appendInt1(0);
    });
    int32_t branches = con.readInt4() - 1;
    for (int32_t i = 0; i < branches + 2; i++) {
        con.readString();
    }
    figures values;
    for (std::string day = con.readString(); day != "總數" && !con.readFailed(); day = con.readString()) {
        for (int32_t b = 0; b <= branches; b++) {
            double cell = number(con.readString());
            if (b < branches && cell != 0) {
                values.insert(values.end(), {number(day.c_str()), double(b), cell});
            }
        }
    }
    return values;
}
std::string dailySalesRows(const benchContext& c) {
    return "WITH " + c.dayBounds + " SELECT b.day, o.branch, total(l.price) FROM bounds b "
           "JOIN orders o ON o.transDate BETWEEN b.dayStart AND b.dayEnd JOIN lines l ON l.orderId = o.id "
           "WHERE o.cancel = 0 GROUP BY b.day, o.branch ORDER BY b.day, o.branch";
}

figures salesByYear(benchContext& c) {
    WWWconnection& con = c.ask("SO_ANALYSE_BAR", [](WWWconnection& r) {
        for (int32_t value : {0, 0, 0, 0, 0, 0, 0, 0, 4, 0}) {
            r.appendInt4(value);
        }
    });
    figures years;
    while (con.getRequestLength() - con.getRequestPosition() >= 8) {
        years.push_back(con.readReal8());
    }
    return years;
}
// Last month's sales per day of the month, 31 values.
figures salesOfLastMonthByDay(benchContext& c) {
    WWWconnection& con = c.ask("SO_ANALYSE_BAR", [&](WWWconnection& r) {
        for (int32_t value : {0, 0, 0, 0, 0, c.monthStart.year(), c.monthStart.month(), 0, 6, 0}) {
            r.appendInt4(value);
        }
    });
    figures days;
    while (con.getRequestLength() - con.getRequestPosition() >= 8) {
        days.push_back(con.readReal8());
    }
    return days;
}
figures sqlSalesOfLastMonthByDay(benchContext& c) {
    figures rows = c.sql.rows(c.withBounds("SO_ANALYSE_BAR/month", [&] {
        return "WITH " + c.dayBounds + " SELECT b.day, total(l.price) FROM bounds b "
               "JOIN orders o ON o.transDate BETWEEN b.dayStart AND b.dayEnd JOIN lines l ON l.orderId = o.id "
               "WHERE o.cancel = 0 GROUP BY b.day";
    }), {});
    figures days(31, 0.0);
    for (size_t i = 0; i + 1 < rows.size(); i += 2) {
        days[size_t(rows[i]) - 1] = rows[i + 1];
    }
    return days;
}
// Year and amount, in the order of the years.
std::string salesByYearRows(const benchContext& c) {
    return "WITH " + c.yearBounds + " SELECT y.year, total(l.price) FROM years y "
           "JOIN orders o ON o.transDate BETWEEN y.yearStart AND y.yearEnd JOIN lines l ON l.orderId = o.id "
           "WHERE o.cancel = 0 GROUP BY y.year ORDER BY y.year";
}

// Per stocked product: quantity and value.
figures stockList(benchContext& c) {
    WWWconnection& con = c.ask("STOCK", [](WWWconnection&) {});
    decompressReply(con);
    figures values;
    while (*con.readString() != '\0' && !con.readFailed()) {
        con.readString();
        double quantity = con.readInt2();
        values.insert(values.end(), {quantity, con.readReal4()});
    }
    return values;
}
const char* const stockListRows =
    "SELECT quantity, quantity * averageCost FROM products WHERE quantity > 0 ORDER BY category, name";

// Per movement: date and quantity; then the closing stock.
figures productMovements(benchContext& c) {
    WWWconnection& con = c.ask("B_PRODUCT", [&](WWWconnection& r) { productBranchPeriod(c, r); });
    figures values;
    for (int32_t date = con.readInt4(); date != 0 && !con.readFailed(); date = con.readInt4()) {
        for (int i = 0; i < 4; i++) {
            con.readString();
        }
        values.insert(values.end(), {double(date), double(con.readInt2())});
        con.readString();
    }
    values.push_back(con.readInt2());
    return values;
}
const char* const productMovementRows =
    "SELECT date, quantity FROM (SELECT o.transDate AS date, 0 AS kind, -CAST(l.quantity AS INTEGER) AS quantity "
    "FROM orders o JOIN lines l ON l.orderId = o.id WHERE o.branch = 0 AND l.product = 2 AND o.cancel = 0 "
    "AND o.transDate BETWEEN ?1 AND ?2 "
    "UNION ALL SELECT d.transDate, 1, l.quantity FROM goodsIn d JOIN goodsInLines l ON l.goodsIn = d.id "
    "WHERE d.branch = 0 AND l.product = 2 AND d.cancel = 0 AND d.transDate BETWEEN ?1 AND ?2 "
    "UNION ALL SELECT t.transDate, 2, -l.quantity FROM transfers t JOIN transferLines l ON l.transfer = t.id "
    "WHERE t.fromBranch = 0 AND l.product = 2 AND t.transDate BETWEEN ?1 AND ?2 "
    "UNION ALL SELECT t.transDate, 3, l.quantity FROM transfers t JOIN transferLines l ON l.transfer = t.id "
    "WHERE t.toBranch = 0 AND l.product = 2 AND t.transDate BETWEEN ?1 AND ?2) ORDER BY date, kind";
// The stock at the branch now (10) with the movements after the period taken back.
const char* const closingStockRow =
    "SELECT 10 + (SELECT total(CAST(l.quantity AS INTEGER)) FROM orders o JOIN lines l ON l.orderId = o.id "
    "WHERE o.branch = 0 AND l.product = 2 AND o.cancel = 0 AND o.transDate > ?1) "
    "- (SELECT total(l.quantity) FROM goodsIn d JOIN goodsInLines l ON l.goodsIn = d.id "
    "WHERE d.branch = 0 AND l.product = 2 AND d.cancel = 0 AND d.transDate > ?1) "
    "+ (SELECT total(l.quantity) FROM transfers t JOIN transferLines l ON l.transfer = t.id "
    "WHERE t.fromBranch = 0 AND l.product = 2 AND t.transDate > ?1) "
    "- (SELECT total(l.quantity) FROM transfers t JOIN transferLines l ON l.transfer = t.id "
    "WHERE t.toBranch = 0 AND l.product = 2 AND t.transDate > ?1)";

// The rows of the query with the month's bounds.
std::function<figures(benchContext&)> sqlOfMonth(const char* sql) {
    return [sql](benchContext& c) { return c.sql.rows(sql, {c.from, c.to}); };
}

std::vector<benchReport> benchReports() {
    return {
        {"B_CASH", "a branch's cash since the first of last month", true,
         asked("B_CASH", [](benchContext& c, WWWconnection& con) { con.appendInt4(c.branch).appendInt4(c.monthStart.getStamp()); }), {}},
        {"B_LACK", "a branch's short stock", false, asked("B_LACK", [](benchContext& c, WWWconnection& con) { con.appendInt4(c.branch); }), {}},
        {"B_LACK_ALL", "short stock over the chain", false, asked("B_LACK_ALL", [](benchContext&, WWWconnection& con) { con.appendInt4(0); }), {}},
        {"B_LACK_SALE", "short stock against the month's sales", false,
         asked("B_LACK_SALE", [](benchContext&, WWWconnection& con) { con.appendInt4(0); }), {}},
        {"B_NOACTION", "a branch's stock not moved since the first of last month", false,
         asked("B_NOACTION", [](benchContext& c, WWWconnection& con) { con.appendInt4(c.branch).appendInt4(c.monthStart.getStamp()); }), {}},
        {"B_NOSALE", "a branch's stock not sold since the first of last month", false,
         asked("B_NOSALE", [](benchContext& c, WWWconnection& con) { con.appendInt4(c.branch).appendInt4(c.monthStart.getStamp()); }), {}},
        {"B_PAYMENT", "a branch's receipts by payment method in a month", true, asked("B_PAYMENT", branchAndPeriod), {}},
        {"B_PO", "a branch's goods-in per product in a month", true, asked("B_PO", branchAndPeriod), {}},
        {"B_PRODUCT", "a product's movements at a branch in a month", true, productMovements,
         [](benchContext& c) {
             figures rows = c.sql.rows(productMovementRows, {c.from, c.to});
             rows.push_back(double(int16_t(c.sql.rows(closingStockRow, {c.to})[0])));
             return rows;
         }},
        {"B_PRODUCT_PO", "a product's goods-in at a branch in a month", true, asked("B_PRODUCT_PO", productBranchPeriod), {}},
        {"B_PRODUCT_SO", "a product's sales at a branch in a month", true, asked("B_PRODUCT_SO", productBranchPeriod), {}},
        {"B_PRODUCT_STOCK", "a product's adjustments at a branch in a month", true,
         asked("B_PRODUCT_STOCK", productBranchPeriod), {}},
        {"B_SO", "a branch's sales per product in a month", true, branchSales, sqlOfMonth(branchSalesRows)},
        {"B_SO_Product", "a branch's order lines of a month", true, asked("B_SO_Product", branchAndPeriod), {}},
        {"B_SO_UPDATE", "a branch's lowered prices in a month", true, asked("B_SO_UPDATE", branchAndPeriod), {}},
        {"B_SHIFT", "a branch's transfers out per product in a month", true,
         asked("B_SHIFT", [](benchContext& c, WWWconnection& con) {
             con.appendInt4(c.branch).appendInt1(0);
             c.period(con);
         }), {}},
        {"B_STOCK", "a branch's stock at the end of last month", true,
         asked("B_STOCK", [](benchContext& c, WWWconnection& con) {
             con.appendInt4(c.branch).appendInt4(0).appendInt1(0).appendInt4(c.monthEnd.getStamp());
         }), {}},
        {"B_TURNOVER", "a branch's ten figures of a month", true, asked("B_TURNOVER", branchAndPeriod), {}},
        {"PO_A", "goods-in per product and branch in a month", false,
         [](benchContext& c) { return matrixCells(c, c.ask("PO_A", [&](WWWconnection& con) { c.period(con); }), 6); },
         sqlOfMonth(goodsInCells)},
        {"Purchase", "products on order", false, asked("Purchase", [](benchContext&, WWWconnection& con) { con.appendInt4(0); }), {}},
        {"SO_A", "sales per product and branch in a month", false, [](benchContext& c) { return salesMatrix(c, "SO_A"); },
         sqlOfMonth(salesCells)},
        {"SO_ANALYSE", "a month's sales per day and branch", false, dailySales,
         [](benchContext& c) { return c.sql.rows(c.withBounds("SO_ANALYSE", [&] { return dailySalesRows(c); }), {}); }},
        {"SO_CATEGORY", "sales per category in a month", false, asked("SO_CATEGORY", periodOnly), {}},
        {"SO_CUSTOMER_PRODUCT", "a customer's purchases per product in a month", false,
         asked("SO_CUSTOMER_PRODUCT", [](benchContext& c, WWWconnection& con) {
             c.period(con);
             con.appendInt4(int32_t(c.oids.customers[0]));
         }), {}},
        {"SO_CUSTOMER_AR", "a customer's statement of what is owed", false,
         asked("SO_CUSTOMER_AR", [](benchContext& c, WWWconnection& con) { con.appendInt4(int32_t(c.oids.customers[0])); }), {}},
        {"SO_CUSTOMER_COUPON", "a customer's statement of stored value", false,
         asked("SO_CUSTOMER_COUPON", [](benchContext& c, WWWconnection& con) { con.appendInt4(int32_t(c.oids.customers[0])); }), {}},
        {"SO_CUSTOMER_MARK", "a customer's statement of points", false,
         asked("SO_CUSTOMER_MARK", [](benchContext& c, WWWconnection& con) { con.appendInt4(int32_t(c.oids.customers[0])); }), {}},
        {"SO_COMMISSION", "commissions per employee in a month", false, asked("SO_COMMISSION", periodOnly), {}},
        {"SO_COMMISSION_EMP", "an employee's orders of a month", false,
         asked("SO_COMMISSION_EMP", [](benchContext& c, WWWconnection& con) {
             c.period(con);
             con.appendString("員工01");
         }), {}},
        {"SO_PAYMENT", "receipts per payment method and branch in a month", false, asked("SO_PAYMENT", periodOnly), {}},
        {"SO_P", "profit per product and branch in a month", false, [](benchContext& c) { return salesMatrix(c, "SO_P"); },
         sqlOfMonth(profitCells)},
        {"SO_PRODUCT", "a product's orders at a branch in a month", true,
         asked("SO_PRODUCT", [](benchContext& c, WWWconnection& con) {
             c.period(con);
             con.appendString("分店01");
             con.appendString(std::to_string(c.product()).c_str());
         }), {}},
        {"SO_Q", "quantities per product and branch in a month", false, asked("SO_Q", periodOnly), {}},
        {"SO_Q_ALL", "quantities with the stock of each branch in a month", false,
         asked("SO_Q_ALL", [](benchContext& c, WWWconnection& con) {
             c.period(con);
             con.appendInt4(0);
         }), {}},
        {"STOCK", "the stock of every product, compressed", false, stockList,
         [](benchContext& c) { return c.sql.rows(stockListRows, {}); }},
        {"SUPPLIER", "a supplier's goods-in per product in a month", false,
         asked("SUPPLIER", [](benchContext& c, WWWconnection& con) {
             con.appendInt4(int32_t(c.oids.suppliers[0]));
             c.period(con);
         }), {}},
        {"TURNOVER", "every branch's ten figures of a month", false, chainTurnover, sqlOfMonth(chainTurnoverRows)},
        {"B_SO_DETAIL", "a branch's orders of a month with their lines", true, asked("B_SO_DETAIL", branchAndPeriod), {}},
        {"B_SO_NO_COMPLETE", "a branch's orders partly done, of any date", false,
         asked("B_SO_NO_COMPLETE", branchAndPeriod), {}},
        {"SmsMsg", "the SMS messages of a month", false, asked("SmsMsg", periodOnly), {}},
        {"B_DAILY", "a branch's income per day in a month", true, dailyIncome,
         [](benchContext& c) {
             return c.sql.rows(c.withBounds("B_DAILY", [&] { return dailyIncomeRows(c); }), {c.from, c.to});
         }},
        {"SO_CUSTOMER", "sales per customer in a month", false, customerSummary, sqlOfMonth(customerSummaryRows)},
        {"B_TODAY", "a branch's takings today, with what is owed over all dates", false, todaysTakings,
         [](benchContext& c) { return c.sql.rows(todaysTakingsRow, {double(c.today.getStamp()), double(c.dayEnd.getStamp())}); }},
        {"SO_START", "the date of the first order", false, asked("SO_START", [](benchContext&, WWWconnection&) {}), {}},
        {"SO_ANALYSE_BAR", "the sales of all orders by year", false, salesByYear,
         [](benchContext& c) {
             figures byYear = c.sql.rows(c.withBounds("SO_ANALYSE_BAR", [&] { return salesByYearRows(c); }), {});
             figures amounts;
             for (size_t i = 1; i < byYear.size(); i += 2) {
                 amounts.push_back(byYear[i]);
             }
             return amounts;
         }},
        {"SO_ANALYSE_BAR/month", "last month's sales by day", false, salesOfLastMonthByDay, sqlSalesOfLastMonthByDay},
    };
}

// ---- the measurements ----

using seconds = std::chrono::duration<double>;

template <class F>
double timed(F work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return seconds(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool sameFigures(const figures& a, const figures& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (std::fabs(a[i] - b[i]) >= 0.011 + 1e-7 * std::fabs(b[i])) {
            return false;
        }
    }
    return true;
}

void reportDifference(const char* name, const figures& engine, const figures& sqlite) {
    std::fprintf(stderr, "%s: the rows differ (%zu values, SQLite %zu):", name, engine.size(), sqlite.size());
    int shown = 0;
    for (size_t i = 0; i < std::max(engine.size(), sqlite.size()) && shown < 12; i++) {
        double e = i < engine.size() ? engine[i] : NAN;
        double s = i < sqlite.size() ? sqlite[i] : NAN;
        if (!(std::fabs(e - s) < 0.011 + 1e-7 * std::fabs(s))) {
            std::fprintf(stderr, " [%zu] %.2f/%.2f", i, e, s);
            shown++;
        }
    }
    std::fprintf(stderr, "\n");
}

// The figures of one size: per report (and "load") the engine's median, SQLite's (-1 without a twin),
// whether the rows were the same, the median of the server's processor time and its page faults a request
// (-1 for the load).
struct measured {
    double engine;
    double sqlite;
    bool same;
    double processor;
    double faults;
};
using sizeResults = std::map<std::string, measured>;

// One report's measurement in one process: a first call of each, not counted, whose rows are compared; then
// the rounds, the engine and SQLite taking turns; then the medians.
class reportMeasurement {
  public:
    reportMeasurement(const benchReport& report, benchContext& context) : report(report), context(context) {
        figures engineRows = report.engine(context);
        if (report.sqlite) {
            figures sqliteRows = report.sqlite(context);
            same = sameFigures(engineRows, sqliteRows);
            if (!same) {
                reportDifference(report.name, engineRows, sqliteRows);
            }
        }
    }
    void round() {
        context.asked = 0;
        context.processor = 0;
        context.faults = 0;
        report.engine(context);
        engineTimes.push_back(context.asked);
        processorTimes.push_back(context.processor);
        faults += context.faults;
        if (report.sqlite) {
            sqliteTimes.push_back(timed([&] { report.sqlite(context); }));
        }
    }
    measured result() const {
        return {median(engineTimes), report.sqlite ? median(sqliteTimes) : -1, same, median(processorTimes),
                double(faults) / double(engineTimes.size())};
    }

  private:
    const benchReport& report;
    benchContext& context;
    bool same = true;
    std::vector<double> engineTimes, sqliteTimes, processorTimes;
    long faults = 0;
};

// One size in a process of its own: it generates and loads its chain, then measures the report the parent
// names a step at a time, so that the sizes take turns round by round and a change in the machine's load
// falls on both. Lines on the pipes: "ready" and "done" up; down a step and a report's number: "first",
// "round" or "end" of the report, or "quit".
class sizeProcess {
  public:
    explicit sizeProcess(size_t orders) : orders(orders) {}

    // Starts the process and waits until its chain is loaded.
    void start() {
        folder = std::filesystem::temp_directory_path().string() + "/report-bench-XXXXXX";
        int down[2], up[2];
        if (mkdtemp(folder.data()) == nullptr || pipe(down) != 0 || pipe(up) != 0) {
            throw std::runtime_error("no temporary folder or pipe");
        }
        std::fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(down[1]);
            close(up[0]);
            _exit(serve(down[0], up[1]));
        }
        close(down[0]);
        close(up[1]);
        commands = fdopen(down[1], "w");
        answers = fdopen(up[0], "r");
        expect("ready");
    }
    void step(const char* what, size_t report) {
        std::fprintf(commands, "%s %zu\n", what, report);
        std::fflush(commands);
        expect("done");
    }
    // Ends the process; its figures, and false when it failed or a report's rows differed from SQLite's.
    bool finish(sizeResults& results) {
        if (commands == nullptr) {
            return false;
        }
        std::fprintf(commands, "quit 0\n");
        std::fclose(commands);
        std::fclose(answers);
        commands = nullptr;
        int status = 1;
        waitpid(child, &status, 0);
        std::ifstream in(folder + "/results.txt");
        std::string name;
        measured m{};
        while (in >> name >> m.engine >> m.sqlite >> m.same >> m.processor >> m.faults) {
            results[name] = m;
        }
        std::filesystem::remove_all(folder);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    void expect(const char* word) {
        char line[32] = "";
        if (std::fgets(line, sizeof line, answers) == nullptr || std::string(line) != std::string(word) + "\n") {
            throw std::runtime_error("the process of " + std::to_string(orders) + " orders ended");
        }
    }

    // The server of the size, in a process of its own: it loads the chain into its database and serves
    // until this process ends (its end of `alive` closes with it). Gives the server's port, the load's
    // seconds and the oids.
    // The proof that an open makes of the whole file, on the loaded chain's committed file in the page cache,
    // mapped and read in as the open maps it before the proof.
    static double proofSeconds(const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            throw std::runtime_error("no database file");
        }
        size_t size = size_t(st.st_size);
        void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (view == MAP_FAILED) {
            throw std::runtime_error("the database file does not map");
        }
        volatile char sink = 0;
        for (size_t pos = 0; pos < size; pos += dbPageSize) {
            sink = sink + static_cast<const char*>(view)[pos];
        }
        dbFileProof proof;
        double seconds = timed([&] { proof = dbProveFile(static_cast<const char*>(view), size); });
        munmap(view, size);
        if (!proof.failure.empty()) {
            throw std::runtime_error(proof.failure);
        }
        return seconds;
    }
    engineOids startServer(const reportBenchData& data, int commandsIn, int answersOut, double& load, double& proof,
                           int& port) {
        int told[2], alive[2];
        if (pipe(told) != 0 || pipe(alive) != 0) {
            throw std::runtime_error("no pipe");
        }
        std::fflush(nullptr);
        pid_t server = fork();
        if (server == 0) {
            close(commandsIn);
            close(answersOut);
            close(told[0]);
            close(alive[1]);
            _exit(serveChain(data, told[1], alive[0]));
        }
        close(told[1]);
        close(alive[0]);
        serverAlive = alive[1];
        serverProcess = server;
        FILE* in = fdopen(told[0], "r");
        engineOids oids;
        size_t counts[5] = {};
        bool read = std::fscanf(in, "%d %lf %lf %zu %zu %zu %zu %zu %u", &port, &load, &proof, &counts[0],
                                &counts[1], &counts[2], &counts[3], &counts[4], &oids.cash) == 9;
        std::vector<oid_t>* lists[5] = {&oids.branches, &oids.employees, &oids.suppliers, &oids.products,
                                        &oids.customers};
        for (size_t i = 0; read && i < 5; i++) {
            lists[i]->resize(counts[i]);
            for (oid_t& oid : *lists[i]) {
                read = read && std::fscanf(in, "%u", &oid) == 1;
            }
        }
        std::fclose(in);
        if (!read) {
            throw std::runtime_error("the server did not start");
        }
        return oids;
    }
    int serveChain(const reportBenchData& data, int toldOut, int aliveIn) {
        try {
            ServerCore core(folder, freePort());
            if (!core.start()) {
                throw std::runtime_error("the server did not start: " + core.failureMessage());
            }
            engineOids oids;
            double load = timed([&] { oids = loadEngine(data); });
            double proof = proofSeconds(folder + "/SudoraNet.kor");
            FILE* out = fdopen(toldOut, "w");
            std::fprintf(out, "%d %.9f %.9f %zu %zu %zu %zu %zu %u\n", core.listenPort, load, proof, oids.branches.size(),
                         oids.employees.size(), oids.suppliers.size(), oids.products.size(), oids.customers.size(),
                         unsigned(oids.cash));
            for (const std::vector<oid_t>* list : {&oids.branches, &oids.employees, &oids.suppliers, &oids.products,
                                                   &oids.customers}) {
                for (oid_t oid : *list) {
                    std::fprintf(out, "%u\n", unsigned(oid));
                }
            }
            std::fclose(out);
            char byte;
            while (read(aliveIn, &byte, 1) > 0) {
            }
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "server: %s\n", e.what());
            return 1;
        }
    }

    // The child's side: 0 when every report agreed with SQLite, 2 when one did not, 1 on a failure.
    int serve(int commandsIn, int answersOut) {
        try {
            std::fprintf(stderr, "%zu orders: generating and loading...\n", orders);
            reportBenchData data = makeReportBenchData(orders);
            double engineLoad = 0;
            double proof = 0;
            int port = 0;
            engineOids oids = startServer(data, commandsIn, answersOut, engineLoad, proof, port);
            sqliteChain sql(folder + "/chain.sqlite");
            double sqliteLoad = timed([&] { sql.load(data); });
            std::ofstream out(folder + "/results.txt");
            out << "load " << engineLoad << ' ' << sqliteLoad << " 1 -1 -1" << std::endl;
            out << "proof " << proof << " -1 1 -1 -1" << std::endl;
            // The client logs in when the measuring begins: while the other sizes load their chains it would
            // wait longer for its first report than the server waits for a command.
            std::unique_ptr<reportClient> client;
            std::unique_ptr<benchContext> context;
            std::vector<benchReport> reports = benchReports();
            FILE* in = fdopen(commandsIn, "r");
            FILE* replies = fdopen(answersOut, "w");
            std::fprintf(replies, "ready\n");
            std::fflush(replies);
            bool allSame = true;
            std::unique_ptr<reportMeasurement> current;
            char what[16];
            size_t report = 0;
            while (std::fscanf(in, "%15s %zu", what, &report) == 2 && std::string(what) != "quit") {
                if (context == nullptr) {
                    client = std::make_unique<reportClient>(port);
                    context = std::make_unique<benchContext>(*client, sql, oids, serverProcess);
                }
                if (std::string(what) == "first") {
                    current = std::make_unique<reportMeasurement>(reports.at(report), *context);
                } else if (std::string(what) == "round") {
                    current->round();
                } else {
                    measured m = current->result();
                    allSame = allSame && m.same;
                    out << reports.at(report).name << ' ' << m.engine << ' ' << m.sqlite << ' ' << m.same << ' '
                        << m.processor << ' ' << m.faults << std::endl;
                }
                std::fprintf(replies, "done\n");
                std::fflush(replies);
            }
            stopServer();
            return allSame ? 0 : 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%zu orders: %s\n", orders, e.what());
            stopServer();
            return 1;
        }
    }
    void stopServer() {
        if (serverProcess > 0) {
            close(serverAlive);
            waitpid(serverProcess, nullptr, 0);
            serverProcess = -1;
        }
    }

    size_t orders;
    std::string folder;
    pid_t child = -1;
    pid_t serverProcess = -1;
    int serverAlive = -1;
    FILE* commands = nullptr;
    FILE* answers = nullptr;
};

std::string formatSeconds(double s) {
    char text[32];
    if (s < 0) {
        return "-";
    }
    std::snprintf(text, sizeof text, s < 1 ? "%.2f ms" : "%.2f s", s < 1 ? s * 1000 : s);
    return text;
}

std::string formatRatio(double a, double b) {
    char text[32];
    if (a < 0 || b <= 0) {
        return "-";
    }
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

std::string formatFaults(double faults) {
    char text[32];
    if (faults < 0) {
        return "-";
    }
    std::snprintf(text, sizeof text, "%.1f", faults);
    return text;
}

// The table: per report the engine at each size, the growth from the first size to the last, SQLite at the
// last size and the engine's time over SQLite's there; then the server's processor time a request at the
// first and the last size, its growth, and the server's page faults a request at both. "*" marks a branch
// report over a fixed period.
void printTable(const std::vector<size_t>& sizes, std::vector<sizeResults>& results) {
    std::string small = withThousands(sizes.front());
    std::string large = withThousands(sizes.back());
    std::printf("\n| report | what | engine, %s | engine, %s | growth | SQLite, %s | engine/SQLite | processor, %s | "
                "processor, %s | growth | faults, %s | faults, %s |\n",
                small.c_str(), large.c_str(), large.c_str(), small.c_str(), large.c_str(), small.c_str(),
                large.c_str());
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    auto row = [&](const std::string& name, const std::string& what) {
        const measured& a = results.front()[name];
        const measured& b = results.back()[name];
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(), what.c_str(),
                    formatSeconds(a.engine).c_str(), formatSeconds(b.engine).c_str(),
                    formatRatio(b.engine, a.engine).c_str(), formatSeconds(b.sqlite).c_str(),
                    formatRatio(b.sqlite < 0 ? -1 : b.engine, b.sqlite).c_str(), formatSeconds(a.processor).c_str(),
                    formatSeconds(b.processor).c_str(), formatRatio(b.processor, a.processor).c_str(),
                    formatFaults(a.faults).c_str(), formatFaults(b.faults).c_str());
    };
    row("load", "the chain in one transaction");
    row("proof", "the open's proof of the whole file");
    for (const benchReport& report : benchReports()) {
        if (results.back().count(report.name) != 0) {
            row(report.name, std::string(report.branchPeriod ? "* " : "") + report.what);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; i++) {
        sizes.push_back(std::stoul(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {100000, 1000000};
    }
    std::vector<sizeProcess> processes(sizes.begin(), sizes.end());
    std::vector<sizeResults> results(sizes.size());
    bool failed = false;
    // A process that ended early must not end this one when it is told to quit.
    signal(SIGPIPE, SIG_IGN);
    try {
        // The chains are loaded one after the other, each on a quiet machine.
        for (sizeProcess& process : processes) {
            process.start();
        }
        const char* only = std::getenv("SUDORA_BENCH_REPORTS");
        for (size_t report = 0; report < benchReports().size(); report++) {
            if (only != nullptr && ("," + std::string(only) + ",").find("," + std::string(benchReports()[report].name) + ",") == std::string::npos) {
                continue;
            }
            std::fprintf(stderr, "%s\n", benchReports()[report].name);
            for (const char* what : {"first", "round", "round", "round", "round", "round", "round", "round", "round",
                                     "round", "round", "round", "end"}) {
                for (sizeProcess& process : processes) {
                    process.step(what, report);
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        failed = true;
    }
    bool same = true;
    for (size_t i = 0; i < processes.size(); i++) {
        same = processes[i].finish(results[i]) && same;
    }
    if (failed) {
        return 1;
    }
    printTable(sizes, results);
    return same ? 0 : 1;
}
