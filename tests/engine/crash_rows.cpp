/*
 * Generates repeatable pseudo-random changes to a table of rows and checks what the database holds
 * afterwards. runTransaction applies the changes to an in-memory Model and passes each one to an
 * optional ChangeSink; RowWriter is the sink that makes the same change in the database, finding
 * rows through its map from key to oid. readRows turns the table back into a Model and refills
 * such a map, with which checkIndexSearches probes both indexes, while describeDifference words
 * the first mismatch between two models. Replaying the same seed and transaction numbers without a
 * sink gives the contents to expect.
 */
#include "tests/engine/crash_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/core/class.h"
#include "engine/core/reference.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"
#include "engine/query/cursor.h"
#include "engine/query/typed_cursor.h"

dbDatabase& crashDatabase() {
    // Built on the first call, so the static table descriptor below can take its address whatever
    // order the program's files are initialized in.
    static dbDatabase db(dbDatabase::AccessReadWrite, 512 * 1024, 512 * 1024, 0, 1);
    return db;
}

namespace {

// Offsets and sizes must match CrashRow's layout. The descriptor of "code" stays the head of the
// chain to which the others are linked, and only "code" is hashed and only "day" tree-indexed.
dbFieldDescriptor* describeCrashRow() {
    auto field = [](const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
        return new dbFieldDescriptor(name, int(offset), int(size), kinds);
    };
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(CrashRow, code), sizeof(char*), dbHashed));
    linkFieldDescriptors(f, describeInt4Field(field("day", offsetof(CrashRow, day), 4, dbIndexed)));
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(CrashRow, qty), 4)));
    linkFieldDescriptors(f, describeReal8Field(field("amount", offsetof(CrashRow, amount), 8)));
    linkFieldDescriptors(f, describeInt2Field(field("flags", offsetof(CrashRow, flags), 2)));
    linkFieldDescriptors(f, describeStringField(field("note", offsetof(CrashRow, note), sizeof(char*))));
    linkFieldDescriptors(f, describeArrayField(field("codes", offsetof(CrashRow, codes), sizeof(dbArray<int32_t>)),
                                               dbResizeArrayField<int32_t>, describeInt4Field(field("[]", 0, 4))));
    return f;
}

}  // namespace

dbTableDescriptor CrashRow::dbDescriptor("CrashRow", &crashDatabase(), sizeof(CrashRow), describeCrashRow);

namespace crashrows {

namespace {

// The strings are not copied here: code and note point into key and row, which must stay alive and
// unchanged until the record has been stored.
void fill(CrashRow& record, const std::string& key, const RowModel& row) {
    record.code = key.c_str();
    record.day = row.day;
    record.qty = row.qty;
    record.amount = row.amount;
    record.flags = row.flags;
    record.note = row.note.c_str();
    record.codes.assign(row.codes.data(), row.codes.size());
}

// Stands in for a cursor as the receiver of an index search; it accepts every condition, so what
// it gathers is the index's own answer.
class Collector : public dbIndexSink {
  public:
    bool addToSelection(oid_t oid) override {
        oids.push_back(oid);
        return true;
    }
    bool evaluateCondition(const dbExprNode*, oid_t) override { return true; }
    std::vector<oid_t> oids;
};

// Both bounds point at the same key, which narrows the range search to one value. The key must
// point to what the field stores: characters for "code", an int32_t for "day".
std::vector<oid_t> indexSearch(dbFieldDescriptor* field, const void* key, bool hash) {
    Collector found;
    dbSearchContext sc{};
    sc.db = &crashDatabase();
    sc.cursor = &found;
    sc.lowKey = sc.highKey = key;
    sc.lowMode = sc.highMode = 1;
    sc.type = field->storedType;
    sc.storedSize = size_t(field->storedSize);
    sc.comparator = field->comparator;
    sc.storedOffset = size_t(field->storedOffset);
    sc.rows = reinterpret_cast<const dbTable*>(sc.db->getRow(CrashRow::dbDescriptor.tableOid))->nRows;
    if (hash) {
        dbHashIndex::find(sc.db, field->hashTable, sc);
    } else {
        dbTreeIndex::find(sc.db, field->tTree, sc);
    }
    return found.oids;
}

}  // namespace

// The outcome depends only on seed, n and the model passed in, since the sink's calls draw no
// numbers. Adding, dropping or reordering a pick changes everything generated after it.
void runTransaction(Model& model, uint64_t seed, uint32_t n, ChangeSink* sink) {
    std::mt19937_64 rng(seed + n * 0x9E3779B97F4A7C15ull);
    // Yields 0 to bound - 1; the bound must not be zero, which is why an empty model goes to the
    // insert branch before pick(size) is reached.
    auto pick = [&](uint64_t bound) { return uint32_t(rng() % bound); };
    auto text = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; i++) {
            s += char('a' + pick(26));
        }
        return s;
    };
    auto numbers = [&](size_t length) {
        std::vector<int32_t> v;
        for (size_t i = 0; i < length; i++) {
            v.push_back(int32_t(rng()));
        }
        return v;
    };
    auto newRow = [&] {
        RowModel row;
        row.day = int32_t(pick(2000));  // many equal keys in the tree
        row.qty = int32_t(rng());
        row.amount = pick(1000000) / 100.0;
        row.flags = int16_t(rng());
        row.note = text(pick(40));
        // About one row in four may get up to 1499 numbers, the others at most 39, so records of
        // very different sizes mix.
        row.codes = numbers(pick(4) == 0 ? pick(1500) : pick(40));
        return row;
    };

    int ops = n == 1 ? 500 : 1 + int(pick(10));
    for (int i = 0; i < ops; i++) {
        // Transaction and operation number make the key new as long as no n is used twice:
        // operation 3 of transaction 7 gives "K7_3".
        std::string key = "K" + std::to_string(n) + "_" + std::to_string(i);
        size_t size = model.size();
        uint32_t r = pick(100);
        // The shares steer the row count: with 200 rows, r below 50 inserts, 50 to 64 removes and
        // the rest updates; with 800 rows, below 15 inserts and 15 to 64 removes. Updates keep 35
        // percent in every range.
        uint32_t insertShare = size < 300 ? 50 : size > 700 ? 15 : 45;
        uint32_t removeShare = size < 300 ? 15 : size > 700 ? 50 : 20;
        if (n == 1 || size == 0 || r < insertShare) {
            RowModel row = newRow();
            model[key] = row;
            if (sink != nullptr) {
                sink->insertRow(key, row);
            }
            continue;
        }
        auto it = std::next(model.begin(), pick(size));
        // Copied because erasing the element destroys the key that the iterator refers to.
        std::string oldKey = it->first;
        if (r < insertShare + removeShare) {
            model.erase(it);
            if (sink != nullptr) {
                sink->removeRow(oldKey);
            }
            continue;
        }
        RowModel row = it->second;
        if (pick(2) == 0) {
            row.day = int32_t(pick(2000));
        }
        row.qty += 1;
        row.amount = pick(1000000) / 100.0;
        // A draw of 0 leaves the note as it is.
        switch (pick(4)) {
            case 1:
                row.note += text(pick(300));  // the record grows
                break;
            case 2:
                row.note.resize(row.note.size() / 2);
                break;
            case 3:
                row.note = text(pick(60));
                break;
        }
        // Keeps repeated growth bounded: a note of 2900 characters that gains 200 is cut from 3100
        // to 1000.
        if (row.note.size() > 3000) {
            row.note.resize(1000);
        }
        switch (pick(4)) {
            case 1: {
                std::vector<int32_t> more = numbers(pick(10) == 0 ? pick(1200) : pick(200));
                row.codes.insert(row.codes.end(), more.begin(), more.end());
                break;
            }
            case 2:
                row.codes.resize(row.codes.size() / 2);
                break;
            case 3:
                row.codes = numbers(pick(30));
                break;
        }
        if (row.codes.size() > 3000) {
            row.codes.resize(500);
        }
        // The new key comes from this operation, not from the old key: "K1_4" changed by operation
        // 2 of transaction 7 becomes "K7_2r", which no insert can produce.
        std::string newKey = pick(100) < 15 ? key + "r" : oldKey;  // a changed hash key
        model.erase(it);
        model[newKey] = row;
        if (sink != nullptr) {
            sink->updateRow(oldKey, newKey, row);
        }
    }
}

// Throws when the chain is shorter than the selected count or a key occurs twice; oids is then
// only partly filled.
Model readRows(std::map<std::string, oid_t>& oids) {
    Model rows;
    oids.clear();
    dbCursor<CrashRow> cursor;
    int count = cursor.selectAll();
    for (int i = 0; i < count; i++) {
        CrashRow* r = i == 0 ? cursor.get() : cursor.next();
        if (r == nullptr) {
            throw std::runtime_error("the table's chain ended before its row count");
        }
        RowModel row;
        row.day = r->day;
        row.qty = r->qty;
        row.amount = r->amount;
        row.flags = r->flags;
        // A null note reads as empty, so that it compares equal to an empty note in the model.
        row.note = r->note != nullptr ? r->note : "";
        row.codes.assign(r->codes.data(), r->codes.data() + r->codes.length());
        std::string key = r->code;
        if (!rows.emplace(key, row).second) {
            throw std::runtime_error("key " + key + " is stored twice");
        }
        oids[key] = cursor.currentReference().getOid();
    }
    return rows;
}

void RowWriter::insertRow(const std::string& key, const RowModel& row) {
    CrashRow record{};
    fill(record, key, row);
    oids[key] = insert(record).getOid();
}

// The row keeps its oid when its key changes, so only the map entry moves. An unknown oldKey
// throws from the map before the cursor is positioned.
void RowWriter::updateRow(const std::string& oldKey, const std::string& newKey, const RowModel& row) {
    dbCursor<CrashRow> cursor(dbCursorForUpdate);
    cursor.at(dbReference<CrashRow>(oids.at(oldKey)));
    fill(*cursor.get(), newKey, row);
    cursor.update();
    // Taken before the erase, which also makes the steps right when both keys are equal.
    oid_t oid = oids.at(oldKey);
    oids.erase(oldKey);
    oids[newKey] = oid;
}

void RowWriter::removeRow(const std::string& key) {
    dbCursor<CrashRow> cursor(dbCursorForUpdate);
    cursor.at(dbReference<CrashRow>(oids.at(key)));
    cursor.removeCurrent();
    oids.erase(key);
}

// Returns an empty string when every row is found, else the first failure. Each key in oids must
// also be in rows, as it is when both come from one readRows call.
std::string checkIndexSearches(const std::map<std::string, oid_t>& oids, const Model& rows) {
    dbDatabase& db = crashDatabase();
    dbTableDescriptor* table = dbTableOf<CrashRow>();
    dbFieldDescriptor* code = table->firstHashIndexed;
    dbFieldDescriptor* day = table->firstTreeIndexed;
    if (code == nullptr || day == nullptr || code->hashTable == 0 || day->tTree == 0) {
        return "the table lost its indexes";
    }
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    std::string error;
    for (const auto& [key, oid] : oids) {
        // Keys are unique, so the hash search must give exactly this oid; many rows share a day,
        // so the tree's answer need only contain it.
        if (indexSearch(code, key.c_str(), true) != std::vector<oid_t>{oid}) {
            error = "the hash index does not find " + key + " alone";
            break;
        }
        std::vector<oid_t> sameDay = indexSearch(day, &rows.at(key).day, false);
        if (std::find(sameDay.begin(), sameDay.end(), oid) == sameDay.end()) {
            error = "the tree does not find " + key + " by its day";
            break;
        }
    }
    // Failures leave the loop by break rather than return, so the shared transaction ends here in
    // either case.
    db.commit();
    return error;
}

// Equal models still give text, namely the two counts, so an empty result is no test for equality.
// Unexpected keys are looked for only once every expected row has matched.
std::string describeDifference(const Model& expected, const Model& actual) {
    std::ostringstream out;
    out << expected.size() << " rows expected, " << actual.size() << " found";
    for (const auto& [key, row] : expected) {
        auto it = actual.find(key);
        if (it == actual.end()) {
            out << "; first missing key " << key;
            return out.str();
        }
        if (!(it->second == row)) {
            out << "; key " << key << " differs";
            return out.str();
        }
    }
    for (const auto& [key, row] : actual) {
        if (expected.count(key) == 0) {
            out << "; unexpected key " << key;
            break;
        }
    }
    return out.str();
}

}  // namespace crashrows
