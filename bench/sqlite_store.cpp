// SQLite as a user would set it up for this: WAL journal, synchronous=FULL so that every commit
// reaches the disk, prepared statements, a page cache that holds the whole table.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "bench/bench_store.h"

namespace {

// One connection and one set of statements serve every call: open prepares the statements once,
// the other methods bind, step and reset them, and close gives them up. So open comes before any
// work, and a statement has to be reset before it is bound again, since SQLite refuses a bind on a
// statement that is still in the middle of its rows.
class sqliteStore : public benchStore {
  public:
    ~sqliteStore() override { close(); }

    const char* name() const override { return "SQLite"; }

    void open(const std::string& folder) override {
        std::string file = folder + "/orders.sqlite";
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
            fail("open");
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // A negative size counts KiB instead of pages: 1,048,576 KiB is 1 GiB, whatever the page
        // size.
        exec("PRAGMA cache_size=-1048576");  // 1 GB
        // There is no IF NOT EXISTS, so open fails on a folder whose file already holds the table.
        // A text primary key leaves the table keyed by its rowid, and a look-up by id goes through
        // the separate index that SQLite makes for the key.
        exec("CREATE TABLE orders(id TEXT PRIMARY KEY NOT NULL, transDate INTEGER NOT NULL, "
             "customer INTEGER NOT NULL, quantity INTEGER NOT NULL, amount REAL NOT NULL, remark TEXT NOT NULL)");
        // Made before the rows come in, so bulkInsert pays for keeping it. It lets the date range
        // be counted and the date order be walked without a sort of the whole table.
        exec("CREATE INDEX ordersByDate ON orders(transDate)");
        // Prepared only now because SQLite compiles a statement against the schema: the table has
        // to exist.
        insertRow = prepare("INSERT INTO orders VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        byId = prepare("SELECT transDate, customer, quantity, amount, remark FROM orders WHERE id = ?1");
        inRange = prepare("SELECT count(*) FROM orders WHERE transDate BETWEEN ?1 AND ?2");
        byDate = prepare(
            "SELECT id, transDate, customer, quantity, amount, remark FROM orders ORDER BY transDate LIMIT ?1");
        updateRow = prepare("UPDATE orders SET quantity = ?2, amount = ?3 WHERE id = ?1");
        // No index covers quantity or amount, so this count reads the whole table.
        scanned = prepare("SELECT count(*) FROM orders WHERE quantity = ?1 AND amount > ?2");
        begin = prepare("BEGIN");
        commit = prepare("COMMIT");
    }

    void close() override {
        // The statements go first: sqlite3_close refuses a connection that still has any.
        // Finalizing or closing a null pointer does nothing, so a second close, such as the
        // destructor's after an explicit one, is harmless.
        for (sqlite3_stmt** s : {&insertRow, &byId, &inRange, &byDate, &updateRow, &scanned, &begin, &commit}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        sqlite3_close(db);
        db = nullptr;
    }

    // A single transaction holds all the rows, so the disk is waited for at one commit and not at
    // each row. SQLITE_STATIC makes SQLite keep the pointer without a copy; the texts have to stay
    // in place until the row is stepped, and data outlives the loop.
    void bulkInsert(const benchData& data) override {
        run(begin);
        for (const benchOrder& o : data.orders) {
            sqlite3_bind_text(insertRow, 1, o.id.data(), int(o.id.size()), SQLITE_STATIC);
            sqlite3_bind_int(insertRow, 2, o.stamp);
            sqlite3_bind_int(insertRow, 3, o.customer);
            sqlite3_bind_int(insertRow, 4, o.quantity);
            sqlite3_bind_double(insertRow, 5, o.amount);
            sqlite3_bind_text(insertRow, 6, o.remark.data(), int(o.remark.size()), SQLITE_STATIC);
            run(insertRow);
        }
        run(commit);
    }

    uint64_t lookups(const benchData& data) override {
        uint64_t sum = 0;
        // One transaction around the look-ups keeps a single read snapshot, where each SELECT
        // would otherwise open and end its own.
        run(begin);
        for (uint32_t l : data.lookups) {
            const std::string& id = data.orders[l].id;
            sqlite3_bind_text(byId, 1, id.data(), int(id.size()), SQLITE_STATIC);
            if (sqlite3_step(byId) != SQLITE_ROW) {
                fail("look-up of " + id);
            }
            // Fetches the remark as text before its length is asked for, so that
            // sqlite3_column_bytes counts the bytes of that text. Columns count from 0, bound
            // parameters from 1.
            sqlite3_column_text(byId, 4);
            sum += benchOrderSum(sqlite3_column_int(byId, 0), sqlite3_column_int(byId, 1), sqlite3_column_int(byId, 2),
                                 sqlite3_column_double(byId, 3), size_t(sqlite3_column_bytes(byId, 4)));
            sqlite3_reset(byId);
        }
        run(commit);
        return sum;
    }

    // Both ends belong to the range. A count gives one row even when nothing matches, so any other
    // result of the step is an error and not an empty range.
    uint64_t rangeCount(int32_t first, int32_t last) override {
        sqlite3_bind_int(inRange, 1, first);
        sqlite3_bind_int(inRange, 2, last);
        if (sqlite3_step(inRange) != SQLITE_ROW) {
            fail("range count");
        }
        uint64_t count = uint64_t(sqlite3_column_int64(inRange, 0));
        sqlite3_reset(inRange);
        return count;
    }

    uint64_t firstByDate(int count) override {
        uint64_t check = benchFoldStart;
        sqlite3_bind_int(byDate, 1, count);
        // Kept after the loop, because the walk ends on the last row and on an error alike; only
        // SQLITE_DONE means that it was complete.
        int rc;
        while ((rc = sqlite3_step(byDate)) == SQLITE_ROW) {
            const char* id = reinterpret_cast<const char*>(sqlite3_column_text(byDate, 0));
            check = benchFold(check, id, size_t(sqlite3_column_bytes(byDate, 0)));
            // The check is made of the ids alone; the customer and the remark are read and
            // dropped.
            sqlite3_column_int(byDate, 2);
            sqlite3_column_text(byDate, 5);
        }
        if (rc != SQLITE_DONE) {
            fail("ordered walk");
        }
        sqlite3_reset(byDate);
        return check;
    }

    // No BEGIN stands around this, so each update is a transaction of its own and its commit waits
    // for the disk.
    void update(const benchOrder& order, int32_t quantity, double amount) override {
        sqlite3_bind_text(updateRow, 1, order.id.data(), int(order.id.size()), SQLITE_STATIC);
        sqlite3_bind_int(updateRow, 2, quantity);
        sqlite3_bind_double(updateRow, 3, amount);
        run(updateRow);
        // An UPDATE that matches no row still ends with SQLITE_DONE; only the count of changed
        // rows shows that the id is missing.
        if (sqlite3_changes(db) != 1) {
            fail("update of " + order.id);
        }
    }

    uint64_t scanCount(int32_t quantity, double amount) override {
        sqlite3_bind_int(scanned, 1, quantity);
        sqlite3_bind_double(scanned, 2, amount);
        if (sqlite3_step(scanned) != SQLITE_ROW) {
            fail("scan");
        }
        uint64_t count = uint64_t(sqlite3_column_int64(scanned, 0));
        sqlite3_reset(scanned);
        return count;
    }

  private:
    [[noreturn]] void fail(const std::string& what) {
        // A failed sqlite3_open normally still leaves a handle that can tell the reason; db is
        // null only before open, after close or when no memory was left for the handle.
        throw benchError("SQLite: " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no database"));
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(sql);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            fail(sql);
        }
        return statement;
    }
    // Steps a statement that returns no rows.
    void run(sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            // Reset on failure too, so that the statement does not stay active on the connection.
            sqlite3_reset(statement);
            fail(sqlite3_sql(statement));
        }
        sqlite3_reset(statement);
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* insertRow = nullptr;
    sqlite3_stmt* byId = nullptr;
    sqlite3_stmt* inRange = nullptr;
    sqlite3_stmt* byDate = nullptr;
    sqlite3_stmt* updateRow = nullptr;
    sqlite3_stmt* scanned = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
};

}  // namespace

// The store comes back without a database; the caller has to open it first.
std::unique_ptr<benchStore> makeSqliteStore() { return std::make_unique<sqliteStore>(); }
