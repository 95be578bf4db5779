// The engine under measurement: an order table with a hashed text key and a tree-indexed date,
// opened the way the programs open their databases.
#include <cstdint>
#include <string>

#include "bench/bench_store.h"
#include "engine/core/quelm_database.h"
#include "engine/core/reference.h"
#include "engine/query/query.h"
#include "engine/query/typed_cursor.h"
#include "tables/declare.h"

namespace {

// Built like the programs' own database object.
quelmDatabase& benchDatabase() {
    // A local static is built at the first call, which comes from the initializer of
    // BenchOrder::dbDescriptor below, so the database object exists before the table is tied to
    // it.
    static quelmDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
    return db;
}

}  // namespace

// The texts are plain pointers: a record filled for an insert only borrows the caller's strings,
// which must live until the insert is done.
struct BenchOrder {
    const char* id;
    dbDateTime transDate;
    int32_t customer;
    int32_t quantity;
    double amount;
    const char* remark;

    static dbFieldDescriptor* describe();
    static dbTableDescriptor dbDescriptor;
};

// Only id and transDate are declared with an index. quantity and amount have none, which is what
// makes scanCount a scan of the table; indexing either would change what that step measures.
dbFieldDescriptor* BenchOrder::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(BenchOrder, id, dbHashed),
                       DECLARE_INDEXED_FIELD(BenchOrder, transDate, dbIndexed), DECLARE_FIELD(BenchOrder, customer),
                       DECLARE_FIELD(BenchOrder, quantity), DECLARE_FIELD(BenchOrder, amount),
                       DECLARE_FIELD(BenchOrder, remark));
}

dbTableDescriptor BenchOrder::dbDescriptor("BenchOrder", &benchDatabase(), sizeof(BenchOrder),
                                           &BenchOrder::describe);

namespace {

// The queries are put together once and hold the addresses of the parameter members. Each method
// sets those members first and then selects, so the object must stay at its address while it is
// used.
class engineStore : public benchStore {
  public:
    engineStore() {
        byId.append(dbQueryElement::textElement, "id =");
        // The address of the pointer itself is given, not the text: pointing key at another string
        // is enough to look up another order.
        byId.append(dbQueryElement::stringPointerParameter, &key);
        inRange.append(dbQueryElement::textElement, "transDate.stamp between");
        inRange.addInt4(&low);
        inRange.append(dbQueryElement::textElement, "and");
        inRange.addInt4(&high);
        byDate.assign("order by transDate.stamp");
        scanned.append(dbQueryElement::textElement, "quantity =");
        scanned.addInt4(&quantity);
        scanned.append(dbQueryElement::textElement, "and amount >");
        scanned.append(dbQueryElement::real8Parameter, &amount);
    }

    const char* name() const override { return "engine"; }

    void open(const std::string& folder) override {
        // The folder has to be set before open, which is given a bare name.
        db.rootPath = folder;
        if (!db.open("SudoraBench")) {
            throw benchError("the engine could not open its database in " + folder);
        }
    }
    void close() override { db.close(); }

    void bulkInsert(const benchData& data) override {
        BenchOrder record;
        for (const benchOrder& o : data.orders) {
            record.id = o.id.c_str();
            record.transDate = dbDateTime(time_t(o.stamp));
            record.customer = o.customer;
            record.quantity = o.quantity;
            record.amount = o.amount;
            record.remark = o.remark.c_str();
            insert(record);
        }
        // The one commit after the loop makes all the inserts a single transaction.
        db.commit();
    }

    uint64_t lookups(const benchData& data) override {
        uint64_t sum = 0;
        dbCursor<BenchOrder> cursor;
        for (uint32_t l : data.lookups) {
            key = data.orders[l].id.c_str();
            // select returns the number of records found, so a missing id and a doubled one both
            // end the run.
            if (cursor.select(byId) != 1) {
                throw benchError("the engine did not find " + data.orders[l].id);
            }
            // The remark counts by its length without the terminating zero, the same number the
            // LMDB store gets from the size of its value.
            sum += benchOrderSum(cursor->transDate.getStamp(), cursor->customer, cursor->quantity, cursor->amount,
                                 std::char_traits<char>::length(cursor->remark));
        }
        db.commit();
        return sum;
    }

    uint64_t rangeCount(int32_t first, int32_t last) override {
        low = first;
        high = last;
        dbCursor<BenchOrder> cursor;
        // The number that select returns is the answer; no record is fetched through the cursor.
        uint64_t count = uint64_t(cursor.select(inRange));
        db.commit();
        return count;
    }

    uint64_t firstByDate(int count) override {
        uint64_t check = benchFoldStart;
        dbCursor<BenchOrder> cursor;
        // The limit is set before the select, so that the query itself can stop after that many
        // records.
        cursor.limit = uint32_t(count);
        cursor.select(byDate);
        for (BenchOrder* o = cursor.get(); o != nullptr; o = cursor.next()) {
            check = benchFold(check, o->id, std::char_traits<char>::length(o->id));
        }
        db.commit();
        return check;
    }

    void update(const benchOrder& order, int32_t newQuantity, double newAmount) override {
        key = order.id.c_str();
        // The cursor is opened for update because the record found is changed and written back
        // through it.
        dbCursor<BenchOrder> cursor(dbCursorForUpdate);
        if (cursor.select(byId) != 1) {
            throw benchError("the engine did not find " + order.id);
        }
        cursor->quantity = newQuantity;
        cursor->amount = newAmount;
        // Writes the two changed fields back to the table; the commit after it makes each update a
        // transaction of its own, as step 4 counts them.
        cursor.update();
        db.commit();
    }

    uint64_t scanCount(int32_t q, double a) override {
        // Both parameters are set before the select: quantity must be equal, and amount strictly
        // greater, the same test as in the LMDB store.
        quantity = q;
        amount = a;
        dbCursor<BenchOrder> cursor;
        uint64_t count = uint64_t(cursor.select(scanned));
        db.commit();
        return count;
    }

  private:
    // A reference to the one static database, so a second engineStore would work on the same one.
    quelmDatabase& db = benchDatabase();
    // Parameters, read when a query runs.
    const char* key = nullptr;
    // Exactly four bytes wide, since addInt4 is given their addresses.
    int32_t low = 0;
    int32_t high = 0;
    int32_t quantity = 0;
    double amount = 0;
    dbQuery byId;
    dbQuery inRange;
    dbQuery byDate;
    dbQuery scanned;
};

}  // namespace

std::unique_ptr<benchStore> makeEngineStore() { return std::make_unique<engineStore>(); }
