// Which records each table holds, as this process knows it: one bit per oid for each table, gathered when
// the database is opened and when first asked for after another process committed, so that positioning
// a cursor on a referenced record tells a record of the cursor's table from any other object at the cost
// of one bit.
//
// The bits of a table are gathered from the table (through a T-tree of it when it has one, else along its
// chain) and are then kept true: the process's own inserts and removals change them as they happen, its
// commit keeps them, its rollback sets back the bits it changed, and a commit of another process, which the
// process cannot see in detail, makes all of them old (they are good for one commit count only). A rollback
// thus costs what the transaction changed; only a table emptied or gathered during the transaction, or a
// transaction that changed more than `maxUndo` members, makes the tables concerned gathered again.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/file.h"

class dbDatabase;
class dbTableDescriptor;

class dbTableMembers {
  public:
    dbTableMembers();

    // Whether the oid is one of the table's records; the caller holds the database's lock, and the oid
    // names a live record. Gathers the table's members when they are not known for the commit count.
    bool holds(dbDatabase* db, const dbTableDescriptor* table, oid_t oid, uint32_t commitCount, bool modified);
    // Whether the members of the table are known for the commit count.
    bool knows(oid_t tableOid, uint32_t commitCount);
    // Gathers the members of every table of the list (its nextInDatabase chain) that are not known.
    void gatherAll(dbDatabase* db, const dbTableDescriptor* tables, uint32_t commitCount, bool modified);

    // The transaction of this process put the record into the table, took it out, or emptied the table.
    void joined(oid_t tableOid, oid_t oid, uint32_t commitCount);
    void left(oid_t tableOid, oid_t oid, uint32_t commitCount);
    void emptied(oid_t tableOid, uint32_t commitCount);
    // The transaction of this process ended: committed or rolled back, and the commit count went from
    // `before` to before + 1.
    void committed(uint32_t before);
    void rolledBack(uint32_t before);
    // Forgets everything (open and close).
    void clear();

  private:
    struct table {
        // Known, and for which commit count, in one word: readers that find it as they expect read the bits
        // without the mutex (while they hold the database's lock, nobody changes them).
        std::atomic<uint64_t> state{0};
        // The bits hold changes of the transaction in progress that the undo list does not.
        bool forgetAtRollback = false;
        std::vector<uint64_t> bits;  // by oid
    };
    // A change of the transaction in progress, and what the bit was before it.
    struct undoEntry {
        table* t;
        oid_t oid;
        bool wasMember;
    };
    static constexpr size_t maxUndo = 65536;
    static uint64_t knownFor(uint32_t commitCount) { return uint64_t(1) << 32 | commitCount; }

    // The table's entry when its members are known for the commit count, else null; under the mutex.
    table* current(oid_t tableOid, uint32_t commitCount);
    // The same without the mutex, through the calling thread's last entry.
    table* lastCurrent(oid_t tableOid, uint32_t commitCount);
    static bool isSet(const table& t, oid_t oid) { return oid / 64 < t.bits.size() && (t.bits[oid / 64] >> (oid % 64) & 1) != 0; }
    static void set(table& t, oid_t oid, bool member);
    void change(oid_t tableOid, oid_t oid, uint32_t commitCount, bool member);
    void gather(dbDatabase* db, const dbTableDescriptor* table, struct table& t);

    std::mutex mutex;  // readers of several threads may gather at once
    std::unordered_map<oid_t, table> tables;  // by the table record's oid; entries never move
    std::vector<undoEntry> undo;              // the transaction's, in order; changed under its lock
    uint32_t undoCount = 0;                   // the commit count the undo list was made at
    // Unique in the process, and renewed when the entries are freed: a thread's last entry is its own.
    std::atomic<uint64_t> generation;
};
