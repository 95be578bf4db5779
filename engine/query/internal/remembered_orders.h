// The whole table in the order of plain fields, as the last select that sorted it found it: a select of
// every record in an order that no T-tree gives is a scan of the table and a sort, whose cost grows with
// the table; while the table keeps its records, their order and the values of those fields, its answer is
// the one remembered. A list page of it then costs a page.
//
// What is remembered holds for one commit count and one change stamp of the table. Every insert and
// removal of the process raises the stamp, and so does an update that changes one of the fields (they are
// watched); a commit of the process keeps what was remembered, a rollback forgets what was remembered
// while the transaction had changes, and a commit of another process makes everything old.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/database.h"

class dbAnyCursor;
class dbOrderByNode;

class dbRememberedOrders final : public dbProcessMemo {
  public:
    // Whether a select of every record in the order can be remembered: plain fields of the table's
    // first level, none an array.
    static bool canRemember(const dbTableDescriptor* table, const dbOrderByNode* order);
    // The database's memo, made at its first use.
    static dbRememberedOrders& of(dbDatabase* db);

    // Fills the cursor's empty selection with the table's records in the order (those of its window, when
    // it asks for one) and returns true, when they are remembered for the present state.
    bool recall(dbAnyCursor* cursor, const dbOrderByNode* order);
    // Remembers the cursor's selection, which holds every record of its table in the order, and watches
    // the order's fields.
    void remember(dbAnyCursor* cursor, dbOrderByNode* order);

    void committed(uint32_t before) override;
    void rolledBack(uint32_t before) override;

  private:
    struct key {
        const dbFieldDescriptor* field;
        bool ascending;
        bool operator==(const key&) const = default;
    };
    struct entry {
        const dbTableDescriptor* table;
        std::vector<key> keys;
        uint32_t commitCount;
        uint64_t changeStamp;
        bool rememberedWhileModified;
        std::vector<oid_t> oids;
    };

    static std::vector<key> keysOf(const dbOrderByNode* order);
    entry* find(const dbTableDescriptor* table, const std::vector<key>& keys);

    std::mutex mutex;  // selects of several reading threads
    std::vector<entry> entries;
};
