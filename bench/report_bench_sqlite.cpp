/*
 * Builds a SQLite database from the benchmark data and answers report queries on it as flat lists
 * of numbers. The constructor creates the tables, load fills them and adds the indexes, and rows
 * then runs the queries. Records refer to each other by their index in the data, counted from 0,
 * and branches and suppliers exist only as such numbers. Each loader finalizes the statements it
 * prepares, while those of rows are kept until the destructor.
 */
#include "bench/report_bench_sqlite.h"

#include <cmath>
#include <stdexcept>

// The tables are created unconditionally, so the file must not have them yet: opening a filled one
// again throws at the first CREATE TABLE.
sqliteChain::sqliteChain(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        throw std::runtime_error("sqlite open");
    }
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // A negative cache size is in KiB, not pages: 1048576 KiB is 1 GiB.
    exec("PRAGMA cache_size=-1048576");
    exec("CREATE TABLE products(id INTEGER PRIMARY KEY, name TEXT, byWeight INTEGER, quantity INTEGER, "
         "averageCost REAL, category INTEGER, supplier INTEGER)");
    exec("CREATE TABLE customers(id INTEGER PRIMARY KEY, code TEXT, name TEXT, couponLeft REAL, balance REAL, "
         "markLeft REAL)");
    exec("CREATE TABLE orders(id INTEGER PRIMARY KEY, branch INTEGER, customer INTEGER, transDate INTEGER, "
         "payDate INTEGER, cancel INTEGER, ar REAL, receive1 REAL, receive2 REAL, cash1 INTEGER, cash2 INTEGER)");
    exec("CREATE TABLE lines(orderId INTEGER, product INTEGER, price REAL, quantity REAL, cost REAL)");
    exec("CREATE TABLE goodsIn(id INTEGER PRIMARY KEY, branch INTEGER, supplier INTEGER, transDate INTEGER, "
         "cancel INTEGER, ratio REAL, payDate INTEGER)");
    exec("CREATE TABLE goodsInLines(goodsIn INTEGER, product INTEGER, price REAL, quantity INTEGER)");
    exec("CREATE TABLE transfers(id INTEGER PRIMARY KEY, fromBranch INTEGER, toBranch INTEGER, transDate INTEGER)");
    exec("CREATE TABLE transferLines(transfer INTEGER, product INTEGER, quantity INTEGER)");
    exec("CREATE TABLE expenses(branch INTEGER, transDate INTEGER, amount REAL, cash INTEGER)");
}

sqliteChain::~sqliteChain() {
    // Statements must be finalized before the close, because sqlite3_close refuses with
    // SQLITE_BUSY while one is left and keeps the connection open.
    for (auto& [sql, statement] : prepared) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

void sqliteChain::loadMasters(const reportBenchData& data) {
    sqlite3_stmt* product = prepare("INSERT INTO products VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (size_t i = 0; i < data.products.size(); i++) {
        const benchProduct& p = data.products[i];
        // This call comes first because it resets the statement; the direct binds after it would
        // fail on one that was stepped and not reset. It fills parameters 1 and 2, and the next
        // lines the rest.
        bind(product, {double(i)}, p.name);
        sqlite3_bind_int(product, 3, p.category == 0);
        sqlite3_bind_int(product, 4, p.category == 2 ? 10 * data.branches : 0);
        sqlite3_bind_double(product, 5, p.averageCost);
        sqlite3_bind_int(product, 6, p.category);
        sqlite3_bind_int(product, 7, p.supplier);
        step(product);
    }
    sqlite3_stmt* customer = prepare("INSERT INTO customers VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (size_t i = 0; i < data.customers.size(); i++) {
        const benchCustomer& c = data.customers[i];
        // A customer has two texts and bind takes one, so the parameters are set by hand,
        // including the reset. SQLITE_STATIC makes no copy: the strings in data must stay
        // unchanged until the step.
        sqlite3_reset(customer);
        sqlite3_bind_int64(customer, 1, int64_t(i));
        sqlite3_bind_text(customer, 2, c.id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(customer, 3, c.name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(customer, 4, c.couponLeft);
        sqlite3_bind_double(customer, 5, c.balance);
        sqlite3_bind_double(customer, 6, c.markLeft);
        step(customer);
    }
    sqlite3_stmt* expense = prepare("INSERT INTO expenses VALUES (?1, ?2, ?3, ?4)");
    for (const benchEntry& e : data.expenses) {
        bind(expense, {double(e.branch), double(e.date), e.amount, double(e.cash)});
        step(expense);
    }
    for (sqlite3_stmt* s : {product, customer, expense}) {
        sqlite3_finalize(s);
    }
}

void sqliteChain::loadSales(const reportBenchData& data) {
    // One slot for each sale, where -1 means no lowered price; a lowered price of 0 still counts.
    // If a sale is listed twice, the last entry wins.
    std::vector<float> loweredPrices(data.sales.size(), -1);
    for (const benchLowered& l : data.lowered) {
        loweredPrices[size_t(l.sale)] = l.price;
    }
    sqlite3_stmt* order = prepare("INSERT INTO orders VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    sqlite3_stmt* line = prepare("INSERT INTO lines VALUES (?1, ?2, ?3, ?4, ?5)");
    for (size_t i = 0; i < data.sales.size(); i++) {
        const benchSale& s = data.sales[i];
        bind(order, {double(i), double(s.branch), double(s.customer), double(s.taken), double(s.paid),
                     double(s.cancel), s.ar, s.receive1, s.receive2, double(s.cashFirst), double(s.cashSecond)});
        // Replaces the negative index bound just above with NULL, matching the empty customer
        // reference in the engine's load.
        if (s.customer < 0) {
            sqlite3_bind_null(order, 3);
        }
        step(order);
        for (size_t l = 0; l < s.lines.size(); l++) {
            const benchLine& item = s.lines[l];
            float price = l == 0 && loweredPrices[i] >= 0 ? loweredPrices[i] : item.price;
            bind(line, {double(i), double(item.product), price, item.quantity, item.cost});
            step(line);
        }
    }
    sqlite3_finalize(order);
    sqlite3_finalize(line);
}

void sqliteChain::loadStockDocuments(const reportBenchData& data) {
    sqlite3_stmt* document = prepare("INSERT INTO goodsIn VALUES (?1, ?2, ?3, ?4, ?5, 1, 0)");
    sqlite3_stmt* goodsLine = prepare("INSERT INTO goodsInLines VALUES (?1, ?2, ?3, ?4)");
    for (size_t i = 0; i < data.goodsIn.size(); i++) {
        const benchGoodsIn& g = data.goodsIn[i];
        bind(document, {double(i), double(g.branch), double(g.supplier), double(g.date), double(g.cancel)});
        step(document);
        for (const benchGoodsLine& l : g.lines) {
            bind(goodsLine, {double(i), double(l.product), l.price, double(l.quantity)});
            step(goodsLine);
        }
    }
    sqlite3_stmt* transfer = prepare("INSERT INTO transfers VALUES (?1, ?2, ?3, ?4)");
    sqlite3_stmt* transferLine = prepare("INSERT INTO transferLines VALUES (?1, ?2, ?3)");
    for (size_t i = 0; i < data.transfers.size(); i++) {
        const benchTransfer& t = data.transfers[i];
        bind(transfer, {double(i), double(t.from), double(t.to), double(t.date)});
        step(transfer);
        for (const benchTransferLine& l : t.lines) {
            bind(transferLine, {double(i), double(l.product), double(l.quantity)});
            step(transferLine);
        }
    }
    for (sqlite3_stmt* s : {document, goodsLine, transfer, transferLine}) {
        sqlite3_finalize(s);
    }
}

void sqliteChain::load(const reportBenchData& data) {
    exec("BEGIN");
    loadMasters(data);
    loadSales(data);
    loadStockDocuments(data);
    // Indexes are built after the rows are in, which costs less than updating them on every
    // insert. With branch first and the date second, one branch's period is a single contiguous
    // range of the index.
    exec("CREATE INDEX ordersByBranchTaken ON orders(branch, transDate)");
    exec("CREATE INDEX ordersByBranchPaid ON orders(branch, payDate)");
    exec("CREATE INDEX ordersByTaken ON orders(transDate)");
    exec("CREATE INDEX linesByOrder ON lines(orderId)");
    exec("CREATE INDEX linesByProduct ON lines(product)");
    exec("CREATE INDEX goodsInByDate ON goodsIn(transDate)");
    exec("CREATE INDEX goodsInLinesByDocument ON goodsInLines(goodsIn)");
    exec("CREATE INDEX goodsInLinesByProduct ON goodsInLines(product)");
    exec("CREATE INDEX transfersByDate ON transfers(transDate)");
    exec("CREATE INDEX transferLinesByTransfer ON transferLines(transfer)");
    exec("CREATE INDEX expensesByDate ON expenses(transDate)");
    // What a DBA would add for the reports: customers by name, what a branch is owed, products in the stock
    // list's order.
    exec("CREATE INDEX customersByName ON customers(name)");
    exec("CREATE INDEX ordersOwed ON orders(branch, cancel, ar)");
    exec("CREATE INDEX productsByCategoryName ON products(category, name)");
    exec("COMMIT");
    // Gathers the statistics that the query planner uses to choose among the indexes, so it has to
    // follow both the rows and the CREATE INDEX statements.
    exec("ANALYZE");
}

std::vector<double> sqliteChain::rows(const char* sql, std::initializer_list<double> parameters) {
    // The key is the pointer, not the text: pass a literal or a buffer whose text never changes,
    // or an old statement would run for new SQL. If prepare throws, the entry stays null and the
    // next call tries again.
    sqlite3_stmt*& statement = prepared[sql];
    if (statement == nullptr) {
        statement = prepare(sql);
    }
    bind(statement, parameters);
    std::vector<double> values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Rows are laid end to end: with 3 columns, column 1 of row 2, both counted from 0, is at
        // 2 * 3 + 1 = 7.
        for (int i = 0; i < sqlite3_column_count(statement); i++) {
            values.push_back(sqlite3_column_double(statement, i));
        }
    }
    return values;
}

void sqliteChain::exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
}

sqlite3_stmt* sqliteChain::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    return statement;
}

// Whole numbers bind as integers, the others as reals; a text goes to the second parameter.
void sqliteChain::bind(sqlite3_stmt* statement, std::initializer_list<double> values, const std::string& text) {
    // A reset keeps earlier bindings, so a parameter not given this time, or an empty text, leaves
    // the previous value in place.
    sqlite3_reset(statement);
    int i = 1;
    for (double v : values) {
        // The limit of 4e18 lies below the int64_t maximum of about 9.22e18, so the cast cannot
        // overflow. 12.0 binds as the integer 12 and 12.5 as a real; infinity and NaN fail the
        // test and take the other branch.
        if (v == std::floor(v) && std::fabs(v) < 4e18) {
            sqlite3_bind_int64(statement, i, int64_t(v));
        } else {
            sqlite3_bind_double(statement, i, v);
        }
        i++;
    }
    if (!text.empty()) {
        // Runs after the loop, so a text replaces any second number. SQLITE_TRANSIENT makes SQLite
        // copy it, as the string may be gone before the step.
        sqlite3_bind_text(statement, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    }
}

void sqliteChain::step(sqlite3_stmt* statement) {
    // Fits statements that return no rows, such as the inserts: a row would count as a failure
    // here, so rows calls sqlite3_step directly.
    if (sqlite3_step(statement) != SQLITE_DONE) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
}
