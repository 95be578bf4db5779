// LMDB with the same table built by hand: orders keyed by id, and a date index of date -> id with
// sorted duplicates. Commits are durable (no MDB_NOSYNC, no MDB_NOMETASYNC).
#include <lmdb.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_store.h"

namespace {

// The stored order: stamp, customer, quantity and amount, then the remark's bytes.
constexpr size_t stampAt = 0, customerAt = 4, quantityAt = 8, amountAt = 12, remarkAt = 20;

// Copies the bytes out instead of casting the pointer, because a stored value need not be aligned
// for T: the amount lies at offset 12, no multiple of 8. The value must hold at least offset +
// sizeof(T) bytes.
template <class T>
T readAt(const MDB_val& v, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(v.mv_data) + offset, sizeof value);
    return value;
}

// The argument's type decides how many bytes are written, so it must match the field: a double at
// quantityAt would run into the amount. The vector must already have its full size.
template <class T>
void writeAt(std::vector<char>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Throws for every code but 0, MDB_NOTFOUND included, so a caller for whom the end of the data is
// normal has to test for it first.
void check(int rc, const char* what) {
    if (rc != 0) {
        throw benchError(std::string("LMDB: ") + what + ": " + mdb_strerror(rc));
    }
}

// A transaction that is aborted unless it was committed.
class lmdbTxn {
  public:
    lmdbTxn(MDB_env* env, unsigned flags) { check(mdb_txn_begin(env, nullptr, flags, &txn), "txn_begin"); }
    ~lmdbTxn() {
        if (txn != nullptr) {
            mdb_txn_abort(txn);
        }
    }
    lmdbTxn(const lmdbTxn&) = delete;
    lmdbTxn& operator=(const lmdbTxn&) = delete;

    operator MDB_txn*() const { return txn; }
    void commit() {
        int rc = mdb_txn_commit(txn);
        // LMDB frees the transaction even when the commit fails. The pointer is cleared before
        // check can throw, or the destructor would abort a freed transaction.
        txn = nullptr;
        check(rc, "commit");
    }

  private:
    MDB_txn* txn = nullptr;
};

// A cursor closed with its scope, before its transaction.
class lmdbCursor {
  public:
    lmdbCursor(MDB_txn* txn, MDB_dbi dbi) { check(mdb_cursor_open(txn, dbi, &cursor), "cursor_open"); }
    ~lmdbCursor() { mdb_cursor_close(cursor); }
    lmdbCursor(const lmdbCursor&) = delete;
    lmdbCursor& operator=(const lmdbCursor&) = delete;

    int get(MDB_val* key, MDB_val* value, MDB_cursor_op op) { return mdb_cursor_get(cursor, key, value, op); }
    // The number of values under the current key. LMDB allows this only on a database with sorted
    // duplicates, here byDate.
    size_t duplicates() {
        size_t n;
        check(mdb_cursor_count(cursor, &n), "cursor_count");
        return n;
    }

  private:
    MDB_cursor* cursor = nullptr;
};

// The two databases are kept in step by hand: bulkInsert writes both in one transaction, and
// update leaves the date index alone because it never changes a stamp.
class lmdbStore : public benchStore {
  public:
    // Closes the environment when an exception skipped the call of close; after a normal close it
    // does nothing, as env is null.
    ~lmdbStore() override { close(); }

    const char* name() const override { return "LMDB"; }

    void open(const std::string& folder) override {
        check(mdb_env_create(&env), "create");
        // The limit must be set before the environment is opened, and covers the two named
        // databases opened below.
        check(mdb_env_set_maxdbs(env, 2), "set_maxdbs");
        // The most the data may grow to: 16 * 2^30 bytes, 16 GiB. Without the cast the shift would
        // overflow an int.
        check(mdb_env_set_mapsize(env, size_t(16) << 30), "set_mapsize");
        check(mdb_env_open(env, folder.c_str(), 0, 0644), "open");
        lmdbTxn txn(env, 0);
        check(mdb_dbi_open(txn, "orders", MDB_CREATE, &orders), "dbi_open orders");
        check(mdb_dbi_open(txn, "ordersByDate", MDB_CREATE | MDB_DUPSORT | MDB_INTEGERKEY, &byDate),
              "dbi_open ordersByDate");
        // The database handles can be used by later transactions only once the one that opened
        // them has committed.
        txn.commit();
    }

    void close() override {
        if (env != nullptr) {
            mdb_env_close(env);
            env = nullptr;
        }
    }

    void bulkInsert(const benchData& data) override {
        lmdbTxn txn(env, 0);
        std::vector<char> bytes;
        for (const benchOrder& o : data.orders) {
            // The fixed fields take 20 bytes, so a remark of 5 bytes makes a value of 25. The
            // vector is used again for each order.
            bytes.assign(remarkAt + o.remark.size(), 0);
            writeAt(bytes, stampAt, o.stamp);
            writeAt(bytes, customerAt, o.customer);
            writeAt(bytes, quantityAt, o.quantity);
            writeAt(bytes, amountAt, o.amount);
            std::memcpy(bytes.data() + remarkAt, o.remark.data(), o.remark.size());
            MDB_val key = text(o.id), value = {bytes.size(), bytes.data()};
            check(mdb_put(txn, orders, &key, &value, 0), "put order");
            // MDB_INTEGERKEY compares keys as native unsigned integers, so the stamp is stored as
            // one. Compared byte by byte on a little-endian machine, 256 would sort before 1.
            uint32_t stamp = uint32_t(o.stamp);
            MDB_val date = {sizeof stamp, &stamp};
            // The order's key serves as the value here, so the index leads from a date to the id.
            check(mdb_put(txn, byDate, &date, &key, 0), "put date");
        }
        txn.commit();
    }

    uint64_t lookups(const benchData& data) override {
        lmdbTxn txn(env, MDB_RDONLY);
        uint64_t sum = 0;
        for (uint32_t l : data.lookups) {
            MDB_val key = text(data.orders[l].id), value;
            check(mdb_get(txn, orders, &key, &value), "get");
            // The value points into LMDB's map and is valid only while the transaction lives, so
            // its fields are read at once.
            sum += benchOrderSum(readAt<int32_t>(value, stampAt), readAt<int32_t>(value, customerAt),
                                 readAt<int32_t>(value, quantityAt), readAt<double>(value, amountAt),
                                 value.mv_size - remarkAt);
        }
        return sum;
    }

    uint64_t rangeCount(int32_t first, int32_t last) override {
        lmdbTxn txn(env, MDB_RDONLY);
        // Declared after the transaction and so destroyed before it.
        lmdbCursor cursor(txn, byDate);
        uint32_t from = uint32_t(first);
        MDB_val key = {sizeof from, &from}, value;
        uint64_t count = 0;
        // Goes to the first date not before the range's start, whether or not that very date
        // exists.
        int rc = cursor.get(&key, &value, MDB_SET_RANGE);
        while (rc == 0 && readAt<uint32_t>(key, 0) <= uint32_t(last)) {
            // Steps from date to date and adds the ids of each: with 3 ids on date 10, 2 on 11 and
            // 1 on 15, the range 10 to 12 gives 3 + 2 = 5 and stops at 15.
            count += cursor.duplicates();
            rc = cursor.get(&key, &value, MDB_NEXT_NODUP);
        }
        // Running off the end of the index is a normal end of the count; other codes are errors.
        if (rc != 0 && rc != MDB_NOTFOUND) {
            check(rc, "range");
        }
        return count;
    }

    uint64_t firstByDate(int count) override {
        lmdbTxn txn(env, MDB_RDONLY);
        lmdbCursor cursor(txn, byDate);
        uint64_t sum = benchFoldStart;
        MDB_val date, id, value;
        int rc = cursor.get(&date, &id, MDB_FIRST);
        for (int n = 0; rc == 0 && n < count; n++) {
            // The order is fetched although only its id enters the fold; an id in the index
            // without an order throws here.
            check(mdb_get(txn, orders, &id, &value), "get by date");
            sum = benchFold(sum, static_cast<const char*>(id.mv_data), id.mv_size);
            // MDB_NEXT visits the ids of one date before going on to the next date, so each order
            // counts toward the limit.
            rc = cursor.get(&date, &id, MDB_NEXT);
        }
        return sum;
    }

    void update(const benchOrder& order, int32_t quantity, double amount) override {
        lmdbTxn txn(env, 0);
        MDB_val key = text(order.id), value;
        check(mdb_get(txn, orders, &key, &value), "get for update");
        // The stored bytes lie in a read-only map and cannot be changed in place, so a copy is
        // changed and put back under the same key.
        std::vector<char> bytes(static_cast<const char*>(value.mv_data),
                                static_cast<const char*>(value.mv_data) + value.mv_size);
        writeAt(bytes, quantityAt, quantity);
        writeAt(bytes, amountAt, amount);
        value = {bytes.size(), bytes.data()};
        check(mdb_put(txn, orders, &key, &value, 0), "put for update");
        txn.commit();
    }

    uint64_t scanCount(int32_t quantity, double amount) override {
        lmdbTxn txn(env, MDB_RDONLY);
        lmdbCursor cursor(txn, orders);
        MDB_val key, value;
        uint64_t count = 0;
        for (int rc = cursor.get(&key, &value, MDB_FIRST); rc == 0; rc = cursor.get(&key, &value, MDB_NEXT)) {
            // Reads the bytes of every order, as no index covers quantity.
            if (readAt<int32_t>(value, quantityAt) == quantity && readAt<double>(value, amountAt) > amount) {
                count += 1;
            }
        }
        return count;
    }

  private:
    // Only points at the string's bytes, so the string must outlive the use. The cast is needed
    // because MDB_val has no const pointer; LMDB does not write through it in these calls.
    static MDB_val text(const std::string& s) { return {s.size(), const_cast<char*>(s.data())}; }

    MDB_env* env = nullptr;
    MDB_dbi orders = 0;
    MDB_dbi byDate = 0;
};

}  // namespace

std::unique_ptr<benchStore> makeLmdbStore() { return std::make_unique<lmdbStore>(); }
