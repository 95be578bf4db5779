// The server's reports on a chain of 1,000,000 orders, each timed over the protocol beside the same sums
// in SQLite, and the two checked equal. Usage: report_bench [orders]   (default 1000000)
#include <netinet/in.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/free_port.h"
#include "bench/report_bench_data.h"
#include "bench/report_bench_load.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "helpers/zlib_stream.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"

namespace {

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
std::vector<std::vector<std::string> > rows(WWWconnection& con, int width) {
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

// ---- SQLite, as a user would set it up for these sums ----

class sqliteChain {
  public:
    explicit sqliteChain(const std::string& file) {
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
            throw std::runtime_error("sqlite open");
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA cache_size=-1048576");
        exec("CREATE TABLE products(id INTEGER PRIMARY KEY, name TEXT, byWeight INTEGER, quantity INTEGER, "
             "averageCost REAL)");
        exec("CREATE TABLE customers(id INTEGER PRIMARY KEY, code TEXT, name TEXT, couponLeft REAL, balance REAL, "
             "markLeft REAL)");
        exec("CREATE TABLE orders(id INTEGER PRIMARY KEY, branch INTEGER, customer INTEGER, transDate INTEGER, "
             "payDate INTEGER, cancel INTEGER, ar REAL, receive1 REAL, receive2 REAL, cash1 INTEGER, cash2 INTEGER)");
        exec("CREATE TABLE lines(orderId INTEGER, product INTEGER, price REAL, quantity REAL, cost REAL)");
        exec("CREATE TABLE goodsIn(id INTEGER PRIMARY KEY, branch INTEGER, transDate INTEGER, cancel INTEGER, "
             "ratio REAL)");
        exec("CREATE TABLE goodsInLines(goodsIn INTEGER, product INTEGER, price REAL, quantity INTEGER)");
    }
    ~sqliteChain() { sqlite3_close(db); }

    void load(const reportBenchData& data) {
        exec("BEGIN");
        sqlite3_stmt* product = prepare("INSERT INTO products VALUES (?1, ?2, ?3, ?4, ?5)");
        for (size_t i = 0; i < data.products.size(); i++) {
            const benchProduct& p = data.products[i];
            bind(product, {double(i)}, p.name);
            sqlite3_bind_int(product, 3, p.category == 0);
            sqlite3_bind_int(product, 4, p.category == 2 ? 10 * data.branches : 0);
            sqlite3_bind_double(product, 5, p.averageCost);
            step(product);
        }
        sqlite3_stmt* customer = prepare("INSERT INTO customers VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (size_t i = 0; i < data.customers.size(); i++) {
            const benchCustomer& c = data.customers[i];
            sqlite3_reset(customer);
            sqlite3_bind_int64(customer, 1, int64_t(i));
            sqlite3_bind_text(customer, 2, c.id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(customer, 3, c.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(customer, 4, c.couponLeft);
            sqlite3_bind_double(customer, 5, c.balance);
            sqlite3_bind_double(customer, 6, c.markLeft);
            step(customer);
        }
        sqlite3_stmt* order = prepare("INSERT INTO orders VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        sqlite3_stmt* line = prepare("INSERT INTO lines VALUES (?1, ?2, ?3, ?4, ?5)");
        for (size_t i = 0; i < data.sales.size(); i++) {
            const benchSale& s = data.sales[i];
            bind(order, {double(i), double(s.branch), double(s.customer), double(s.taken), double(s.paid),
                         double(s.cancel), s.ar, s.receive1, s.receive2, double(s.cashFirst), double(s.cashSecond)});
            if (s.customer < 0) {
                sqlite3_bind_null(order, 3);
            }
            step(order);
            for (const benchLine& l : s.lines) {
                bind(line, {double(i), double(l.product), l.price, l.quantity, l.cost});
                step(line);
            }
        }
        sqlite3_stmt* document = prepare("INSERT INTO goodsIn VALUES (?1, ?2, ?3, ?4, 1)");
        sqlite3_stmt* goodsLine = prepare("INSERT INTO goodsInLines VALUES (?1, ?2, ?3, ?4)");
        for (size_t i = 0; i < data.goodsIn.size(); i++) {
            const benchGoodsIn& g = data.goodsIn[i];
            bind(document, {double(i), double(g.branch), double(g.date), double(g.cancel)});
            step(document);
            for (const benchGoodsLine& l : g.lines) {
                bind(goodsLine, {double(i), double(l.product), l.price, double(l.quantity)});
                step(goodsLine);
            }
        }
        for (sqlite3_stmt* s : {product, customer, order, line, document, goodsLine}) {
            sqlite3_finalize(s);
        }
        exec("CREATE INDEX ordersByBranchTaken ON orders(branch, transDate)");
        exec("CREATE INDEX ordersByBranchPaid ON orders(branch, payDate)");
        exec("CREATE INDEX ordersByTaken ON orders(transDate)");
        exec("CREATE INDEX linesByOrder ON lines(orderId)");
        exec("CREATE INDEX goodsInByDate ON goodsIn(transDate)");
        exec("CREATE INDEX goodsInLinesByDocument ON goodsInLines(goodsIn)");
        exec("CREATE INDEX linesByProduct ON lines(product)");
        exec("CREATE INDEX goodsInLinesByProduct ON goodsInLines(product)");
        exec("COMMIT");
        exec("ANALYZE");
    }

    // The numbers of the query's one row.
    std::vector<double> row(const char* sql, std::initializer_list<double> parameters) {
        sqlite3_stmt* statement = prepare(sql);
        bind(statement, parameters);
        std::vector<double> values;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); i++) {
                values.push_back(sqlite3_column_double(statement, i));
            }
        }
        sqlite3_finalize(statement);
        return values;
    }

    // The numbers of every row of the query, row after row.
    std::vector<double> rows(const char* sql, std::initializer_list<double> parameters) {
        sqlite3_stmt* statement = prepare(sql);
        bind(statement, parameters);
        std::vector<double> values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); i++) {
                values.push_back(sqlite3_column_double(statement, i));
            }
        }
        sqlite3_finalize(statement);
        return values;
    }

  private:
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
        }
        return statement;
    }
    // Whole numbers bind as integers, the others as reals; a text goes to the second parameter.
    void bind(sqlite3_stmt* statement, std::initializer_list<double> values, const std::string& text = "") {
        sqlite3_reset(statement);
        int i = 1;
        for (double v : values) {
            if (v == std::floor(v) && std::fabs(v) < 4e18) {
                sqlite3_bind_int64(statement, i, int64_t(v));
            } else {
                sqlite3_bind_double(statement, i, v);
            }
            i++;
        }
        if (!text.empty()) {
            sqlite3_bind_text(statement, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        }
    }
    void step(sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
        }
    }

    sqlite3* db = nullptr;
};

// ---- the measurements ----

using seconds = std::chrono::duration<double>;

template <class F>
double timed(F work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return seconds(std::chrono::steady_clock::now() - start).count();
}

std::string formatSeconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 1 ? "%.1f ms" : "%.2f s", s < 1 ? s * 1000 : s);
    return text;
}

// One report beside its SQLite sums: both give the figures that are compared.
struct comparison {
    std::string title;
    std::function<std::vector<double>()> engine;
    std::function<std::vector<double>()> sqlite;
};

int run(size_t orders, const std::string& folder) {
    std::printf("generating %zu orders...\n", orders);
    reportBenchData data = makeReportBenchData(orders);

    ServerCore core(folder, freePort());
    if (!core.start()) {
        std::fprintf(stderr, "the server did not start: %s\n", core.failureMessage().c_str());
        return 1;
    }
    engineOids oids;
    double engineLoad = timed([&] { oids = loadEngine(data); });
    sqliteChain sql(folder + "/chain.sqlite");
    double sqliteLoad = timed([&] { sql.load(data); });
    reportClient client(core.listenPort);

    // The branch measured, last month and today.
    int32_t branch = int32_t(oids.branches[0]);
    dbDateTime today = dbDateTime::currentDate();
    dbDateTime monthStart(today.year(), today.month() - 1, 1, 0, 0, 0);
    dbDateTime monthEnd(time_t(dbDateTime(today.year(), today.month(), 1, 0, 0, 0).getStamp() - 1));
    double from = monthStart.getStamp();
    double to = monthEnd.getStamp();
    dbDateTime dayEnd(time_t(today.getStamp() + 86399));
    auto period = [&](WWWconnection& con) { con.appendInt4(monthStart.getStamp()).appendInt4(monthEnd.getStamp()); };
    // The twelve months up to the end of last month, and a product that keeps stock.
    dbDateTime yearStart(today.year(), today.month() - 12, 1, 0, 0, 0);
    double yearFrom = yearStart.getStamp();
    int32_t product = int32_t(oids.products[2]);
    size_t stockBody = 0;
    size_t stockPacked = 0;
    const char* ordersOfMonth =
        "SELECT total(l.price), total(l.price - l.cost * l.quantity), total(l.cost * l.quantity) FROM orders o "
        "JOIN lines l ON l.orderId = o.id WHERE o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0";
    // The grand total of a products-by-branch reply: the last text of its totals row.
    auto matrixTotal = [&](const char* name) {
        WWWconnection& con = client.ask([&](WWWconnection& c) {
            c.appendString(name);
            period(c);
        });
        int32_t width = con.readInt4() + 2;
        std::vector<std::string> totals = rows(con, width).back();
        return number(totals[size_t(width) - 1].c_str());
    };

    std::vector<comparison> comparisons = {
        {"B_SO: a branch's sales per product in a month (quantity, amount)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("B_SO").appendInt4(branch);
                 period(c);
             });
             std::vector<std::string> totals = rows(con, 9).back();
             return std::vector<double>{number(totals[4].c_str()), number(totals[5].c_str())};
         },
         [&] {
             return sql.row("SELECT total(l.quantity), total(l.price) FROM orders o JOIN lines l ON l.orderId = o.id "
                            "WHERE o.branch = 0 AND o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0",
                            {from, to});
         }},
        {"B_DAILY: a branch's income per day in a month (sales, received)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("B_DAILY").appendInt4(branch);
                 period(c);
             });
             double sales = 0, received = 0;
             for (const auto& row : rows(con, 8)) {
                 sales += number(row[5].c_str());
                 received += number(row[6].c_str()) + number(row[7].c_str());
             }
             return std::vector<double>{sales, received};
         },
         [&] {
             std::vector<double> sales = sql.row(
                 "SELECT total(l.price) FROM orders o JOIN lines l ON l.orderId = o.id "
                 "WHERE o.branch = 0 AND o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0",
                 {from, to});
             std::vector<double> received =
                 sql.row("SELECT total(receive1 + receive2) FROM orders WHERE branch = 0 AND payDate BETWEEN ?1 AND "
                         "?2 AND cancel = 0",
                         {from, to});
             return std::vector<double>{sales[0], received[0]};
         }},
        {"SO_CUSTOMER: sales per customer in a month (lines, by weight, other)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("SO_CUSTOMER");
                 period(c);
             });
             std::vector<std::string> totals = rows(con, 9).back();
             return std::vector<double>{number(totals[2].c_str()), number(totals[3].c_str()),
                                        number(totals[4].c_str())};
         },
         [&] {
             // Per customer, as the report's rows, then added up.
             return sql.row(
                 "SELECT total(lines), total(byWeight), total(other) FROM (SELECT o.customer, count(*) AS lines, "
                 "total(CASE WHEN p.byWeight THEN l.price END) AS byWeight, "
                 "total(CASE WHEN p.byWeight THEN 0 ELSE l.price END) AS other FROM orders o "
                 "JOIN lines l ON l.orderId = o.id JOIN products p ON p.id = l.product "
                 "WHERE o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0 GROUP BY o.customer)",
                 {from, to});
         }},
        {"B_TODAY: a branch's takings today (day total, owed over all dates)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) { c.appendString("B_TODAY").appendInt4(branch); });
             std::vector<std::vector<std::string> > pairs = rows(con, 2);
             return std::vector<double>{number(pairs.at(5)[1].c_str()), number(pairs.at(9)[1].c_str())};
         },
         [&] {
             std::vector<double> sales = sql.row(
                 "SELECT total(l.price) FROM orders o JOIN lines l ON l.orderId = o.id "
                 "WHERE o.branch = 0 AND o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0",
                 {double(today.getStamp()), double(dayEnd.getStamp())});
             std::vector<double> owed = sql.row("SELECT total(ar) FROM orders WHERE branch = 0 AND cancel = 0", {});
             return std::vector<double>{sales[0], owed[0]};
         }},
        {"PO_A: goods-in per product and branch in a month (grand total)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("PO_A");
                 period(c);
             });
             int32_t columns = con.readInt4() + 5;
             std::vector<std::string> totals = rows(con, columns).back();
             return std::vector<double>{number(totals[size_t(columns) - 4].c_str())};
         },
         [&] {
             return sql.row("SELECT total(l.price * l.quantity * d.ratio) FROM goodsIn d JOIN goodsInLines l ON "
                            "l.goodsIn = d.id WHERE d.transDate BETWEEN ?1 AND ?2 AND d.cancel = 0",
                            {from, to});
         }},
        {"SO_A: sales per product and branch in a month (grand total)",
         [&] { return std::vector<double>{matrixTotal("SO_A")}; },
         [&] { return std::vector<double>{sql.row(ordersOfMonth, {from, to})[0]}; }},
        {"SO_P: profit per product and branch in a month (grand total)",
         [&] { return std::vector<double>{matrixTotal("SO_P")}; },
         [&] { return std::vector<double>{sql.row(ordersOfMonth, {from, to})[1]}; }},
        {"TURNOVER: every branch's turnover in a month (sales, cost, goods-in, unpaid, stock value)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("TURNOVER");
                 period(c);
             });
             int32_t branches = con.readInt4();
             for (int32_t i = 0; i < branches; i++) {
                 con.readString();
             }
             std::vector<double> sums(10, 0);
             for (int32_t i = 0; i < branches; i++) {
                 for (double& sum : sums) {
                     sum += con.readReal8();
                 }
             }
             return std::vector<double>{sums[0], sums[1], sums[6], sums[8], sums[9]};
         },
         [&] {
             std::vector<double> sales = sql.row(ordersOfMonth, {from, to});
             const char* goodsIn = "SELECT total(l.price * l.quantity) FROM goodsIn d JOIN goodsInLines l ON "
                                   "l.goodsIn = d.id WHERE d.transDate BETWEEN ?1 AND ?2 AND d.cancel = 0";
             return std::vector<double>{
                 sales[0], sales[2], sql.row(goodsIn, {from, to})[0],
                 sql.row(goodsIn, {0, 2147483647.0})[0],
                 sql.row("SELECT total(quantity * averageCost) FROM products WHERE quantity > 0", {})[0]};
         }},
        {"SO_ANALYSE: a month's sales per day and branch (grand total)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("SO_ANALYSE").appendInt4(monthStart.year()).appendInt4(monthStart.month()).appendInt1(0);
             });
             int32_t width = con.readInt4() + 1;
             for (int32_t i = 0; i < width; i++) {
                 con.readString();
             }
             while (std::string(con.readString()) != "總數" && !con.readFailed()) {
                 for (int32_t i = 1; i < width; i++) {
                     con.readString();
                 }
             }
             std::string grand;
             for (int32_t i = 1; i < width; i++) {
                 grand = con.readString();
             }
             return std::vector<double>{number(grand.c_str())};
         },
         [&] { return std::vector<double>{sql.row(ordersOfMonth, {from, to})[0]}; }},
        {"SO_ANALYSE_BAR: sales of all orders by year",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("SO_ANALYSE_BAR");
                 for (int32_t value : {0, 0, 0, 0, 0, 0, 0, 0, 4, 0}) {
                     c.appendInt4(value);
                 }
             });
             std::vector<double> years;
             while (con.getRequestLength() - con.getRequestPosition() >= 8) {
                 years.push_back(con.readReal8());
             }
             return years;
         },
         [&] {
             std::vector<double> byYear = sql.rows(
                 "SELECT strftime('%Y', o.transDate, 'unixepoch', 'localtime') AS year, total(l.price) FROM orders o "
                 "JOIN lines l ON l.orderId = o.id WHERE o.cancel = 0 GROUP BY year ORDER BY year",
                 {});
             std::vector<double> sums;
             for (size_t i = 1; i < byYear.size(); i += 2) {
                 sums.push_back(byYear[i]);
             }
             return sums;
         }},
        {"STOCK: the stock of every product, compressed (rows, quantity)",
         [&] {
             WWWconnection& con = client.ask([](WWWconnection& c) { c.appendString("STOCK"); });
             stockPacked = con.getRequestLength();
             decompressReply(con);
             stockBody = con.getRequestLength();
             double count = 0;
             double quantity = 0;
             while (*con.readString() != '\0' && !con.readFailed()) {
                 con.readString();
                 quantity += con.readInt2();
                 con.readReal4();
                 count++;
             }
             return std::vector<double>{count, quantity};
         },
         [&] { return sql.row("SELECT count(*), total(quantity) FROM products WHERE quantity > 0", {}); }},
        {"B_PRODUCT: a product's movements at a branch in a year (rows, quantity, closing stock)",
         [&] {
             WWWconnection& con = client.ask([&](WWWconnection& c) {
                 c.appendString("B_PRODUCT").appendInt4(product).appendInt4(branch);
                 c.appendInt4(yearStart.getStamp()).appendInt4(monthEnd.getStamp());
             });
             double count = 0;
             double quantity = 0;
             while (con.readInt4() != 0 && !con.readFailed()) {
                 for (int i = 0; i < 4; i++) {
                     con.readString();
                 }
                 quantity += con.readInt2();
                 con.readString();
                 count++;
             }
             return std::vector<double>{count, quantity, double(con.readInt2())};
         },
         [&] {
             // SQLite numbers the products by their index: the product is 2 there.
             const char* sold = "SELECT count(*), total(l.quantity) FROM orders o JOIN lines l ON l.orderId = o.id "
                                "WHERE o.branch = 0 AND l.product = 2 AND o.transDate BETWEEN ?1 AND ?2 AND o.cancel = 0";
             const char* received = "SELECT count(*), total(l.quantity) FROM goodsIn d JOIN goodsInLines l ON "
                                    "l.goodsIn = d.id WHERE d.branch = 0 AND l.product = 2 AND d.transDate BETWEEN ?1 "
                                    "AND ?2 AND d.cancel = 0";
             std::vector<double> inYearSold = sql.row(sold, {yearFrom, to});
             std::vector<double> inYearReceived = sql.row(received, {yearFrom, to});
             std::vector<double> afterSold = sql.row(sold, {to + 1, 2147483647.0});
             std::vector<double> afterReceived = sql.row(received, {to + 1, 2147483647.0});
             return std::vector<double>{inYearSold[0] + inYearReceived[0], inYearReceived[1] - inYearSold[1],
                                        double(int16_t(10 + afterSold[1] - afterReceived[1]))};
         }},
    };

    std::printf("\n| step | engine | SQLite | engine/SQLite |\n|---|---:|---:|---:|\n");
    std::printf("| load %zu orders, %zu goods-in, one transaction | %s | %s | %.2f |\n", data.sales.size(),
                data.goodsIn.size(), formatSeconds(engineLoad).c_str(), formatSeconds(sqliteLoad).c_str(),
                engineLoad / sqliteLoad);
    int status = 0;
    for (const comparison& c : comparisons) {
        constexpr int rounds = 5;
        double engineTime = 0;
        double sqliteTime = 0;
        std::vector<double> engineFigures, sqliteFigures;
        for (int round = 0; round < rounds; round++) {
            engineTime += timed([&] { engineFigures = c.engine(); });
            sqliteTime += timed([&] { sqliteFigures = c.sqlite(); });
        }
        bool same = engineFigures.size() == sqliteFigures.size();
        for (size_t i = 0; same && i < engineFigures.size(); i++) {
            same = std::fabs(engineFigures[i] - sqliteFigures[i]) < 0.01 + 1e-9 * std::fabs(sqliteFigures[i]);
        }
        std::printf("| %s | %s | %s | %.2f |\n", c.title.c_str(), formatSeconds(engineTime / rounds).c_str(),
                    formatSeconds(sqliteTime / rounds).c_str(), engineTime / sqliteTime);
        if (!same) {
            std::fprintf(stderr, "%s: the sums differ:", c.title.c_str());
            for (size_t i = 0; i < std::max(engineFigures.size(), sqliteFigures.size()); i++) {
                std::fprintf(stderr, " %.2f/%.2f", i < engineFigures.size() ? engineFigures[i] : NAN,
                             i < sqliteFigures.size() ? sqliteFigures[i] : NAN);
            }
            std::fprintf(stderr, "\n");
            status = 1;
        }
    }
    std::printf("\n\"STOCK\" reply: %zu bytes, %zu once inflated\n", stockPacked, stockBody);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    size_t orders = argc > 1 ? std::stoul(argv[1]) : 1000000;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/report-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int status = 1;
    try {
        status = run(orders, pattern);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::filesystem::remove_all(pattern);
    return status;
}
