// The records of a table that a condition on their own fields selects, in the order of plain fields, as
// the last select that scanned and sorted them found them: such a select is a scan of the table and a
// sort, whose cost grows with the table; while the table keeps its records, their order and the values
// of those fields, its answer is the one remembered. A list page of it then costs a page.
//
// A query is remembered by its text (one without parameters), with the condition compiled anew to test
// single records. What is remembered holds for one commit count and one change stamp of the table. The
// process's own inserts, removals and updates of watched fields (the fields of the condition and the
// order) keep it up to date in place: a record put in or moved goes after the records whose keys equal its
// own, and the others keep their places. A commit of the process keeps it, a rollback undoes the
// transaction's changes of it (or forgets what was remembered while the transaction had changes), and a
// commit of another process, which the process cannot see in detail, makes everything old. The queries
// used last are kept, up to maxEntries of them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/query/query.h"

class dbAnyCursor;

class dbRememberedOrders final : public dbProcessMemo {
  public:
    static constexpr size_t maxEntries = 32;

    explicit dbRememberedOrders(dbDatabase* db) : db(db) {}

    // Whether a select with the query can be remembered: a query of text alone, whose condition reads only
    // the record's own plain fields of the first level, ordered by such fields.
    static bool canRemember(const dbTableDescriptor* table, const dbQuery& query);
    // The database's memo, made at its first use.
    static dbRememberedOrders& of(dbDatabase* db);

    // Fills the cursor's empty selection with the query's records in its order (those of the cursor's
    // window, when it asks for one) and returns true, when they are remembered for the present state.
    bool recall(dbAnyCursor* cursor, const dbQuery& query);
    // Remembers the cursor's selection, which holds the query's records in its order, and watches the
    // fields the query reads.
    void remember(dbAnyCursor* cursor, const dbQuery& query);

    void committed(uint32_t before) override;
    void rolledBack(uint32_t before) override;
    void updating(dbTableDescriptor* table, oid_t oid, uint32_t commitCount) override;
    void changed(const tableChange& change) override;

  private:
    struct key {
        const dbFieldDescriptor* field;
        bool ascending;
    };
    // A change of the transaction in progress: the oid put in at the position, or taken out of it.
    struct step {
        uint32_t position;
        oid_t oid;
        bool putIn;
    };
    struct entry {
        const dbTableDescriptor* table;
        std::string text;
        std::unique_ptr<dbQuery> condition;  // compiled for the table; null when the query has none
        std::vector<key> keys;
        std::vector<dbFieldDescriptor*> fields;  // read by the condition and the keys
        uint32_t commitCount = 0;
        uint64_t changeStamp = 0;
        uint64_t lastUse = 0;
        bool rememberedWhileModified = false;
        std::vector<oid_t> oids;
        std::vector<step> steps;  // since the transaction began, to be undone by its rollback
        oid_t moving = 0;         // an updated record, taken out while it held its old values
    };
    // The stamp of an entry that no state of its table matches.
    static constexpr uint64_t oldStamp = UINT64_MAX;

    entry* find(const dbTableDescriptor* table, const std::string& text);
    // A new entry, in place of the one used longest ago when there are maxEntries.
    entry& add(const dbTableDescriptor* table, const std::string& text);
    // Whether the record is one of the entry's: it satisfies the condition. False with the entry made old
    // when the condition cannot be computed for it.
    bool selects(entry& e, oid_t oid);
    // The stored records compared by the entry's keys.
    int compare(const entry& e, oid_t a, oid_t b) const;
    // The first position whose record comes after the record (with `orEqual`, not before it).
    size_t boundOf(const entry& e, oid_t oid, bool orEqual) const;
    void putIn(entry& e, oid_t oid);
    // False when the oid is not where its values place it.
    bool takeOut(entry& e, oid_t oid);

    dbDatabase* db;
    std::mutex mutex;  // selects of several reading threads
    std::vector<entry> entries;
    uint64_t uses = 0;
};
