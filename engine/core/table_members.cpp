#include "engine/core/internal/table_members.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/internal/index_upkeep.h"

namespace {

// The entry a thread used last, so that the next question about the same table takes no mutex.
struct lastEntry {
    const dbTableMembers* members = nullptr;
    uint64_t generation = 0;
    oid_t tableOid = 0;
    void* entry = nullptr;
};
thread_local lastEntry last;

std::atomic<uint64_t> generations{0};

}  // namespace

dbTableMembers::dbTableMembers() : generation(generations.fetch_add(1) + 1) {}

dbTableMembers::table* dbTableMembers::current(oid_t tableOid, uint32_t commitCount) {
    auto found = tables.find(tableOid);
    if (found == tables.end() || found->second.state.load(std::memory_order_acquire) != knownFor(commitCount)) {
        return nullptr;
    }
    last = {this, generation.load(std::memory_order_acquire), tableOid, &found->second};
    return &found->second;
}

dbTableMembers::table* dbTableMembers::lastCurrent(oid_t tableOid, uint32_t commitCount) {
    if (last.members != this || last.tableOid != tableOid ||
        last.generation != generation.load(std::memory_order_acquire)) {
        return nullptr;
    }
    table* t = static_cast<table*>(last.entry);
    return t->state.load(std::memory_order_acquire) == knownFor(commitCount) ? t : nullptr;
}

void dbTableMembers::set(table& t, oid_t oid, bool member) {
    size_t word = oid / 64;
    if (word >= t.bits.size()) {
        if (!member) {
            return;
        }
        t.bits.resize(word + 1, 0);
    }
    uint64_t bit = uint64_t(1) << (oid % 64);
    t.bits[word] = member ? t.bits[word] | bit : t.bits[word] & ~bit;
}

// Through a T-tree of the table the oids come a node at a time, without a record being read; along the
// chain each record is read for the link to the next, and checked as it is read: the walk is the open's
// only look at the records of a table without a tree, and a damaged chain refuses the file.
void dbTableMembers::gather(dbDatabase* db, const dbTableDescriptor* desc, table& t) {
    t.bits.clear();  // grows to the highest oid of the table
    for (const dbFieldDescriptor* fd = desc->firstTreeIndexed; fd != nullptr; fd = fd->nextTreeIndexed) {
        if (fd->tTree != 0) {
            dbIndexUpkeep::visitTree(db, fd->tTree, [&t](const oid_t* oids, size_t n) {
                for (size_t i = 0; i < n; i++) {
                    set(t, oids[i], true);
                }
            });
            return;
        }
    }
    dbTable header;
    memcpy(&header, db->getRow(desc->tableOid), sizeof header);
    oid_t row = header.firstRow;
    oid_t prev = 0;
    for (uint32_t n = 0; n < header.nRows; n++) {
        dbRecord record;
        memcpy(&record, db->getChainRow(row, prev), sizeof record);
        set(t, row, true);
        prev = row;
        row = record.next;
    }
    db->checkChainEnd(prev, header.lastRow);
}

bool dbTableMembers::holds(dbDatabase* db, const dbTableDescriptor* desc, oid_t oid, uint32_t commitCount,
                           bool modified) {
    if (const table* t = lastCurrent(desc->tableOid, commitCount)) {
        return isSet(*t, oid);
    }
    std::lock_guard<std::mutex> guard(mutex);
    table* t = current(desc->tableOid, commitCount);
    if (t == nullptr) {
        t = &tables[desc->tableOid];
        gather(db, desc, *t);
        // Gathered in a transaction with changes, the bits hold them.
        t->forgetAtRollback = modified;
        t->state.store(knownFor(commitCount), std::memory_order_release);
        current(desc->tableOid, commitCount);
    }
    return isSet(*t, oid);
}

bool dbTableMembers::knows(oid_t tableOid, uint32_t commitCount) {
    if (lastCurrent(tableOid, commitCount) != nullptr) {
        return true;
    }
    std::lock_guard<std::mutex> guard(mutex);
    return current(tableOid, commitCount) != nullptr;
}

// The transaction holds the exclusive lock: no other thread reads or gathers meanwhile, and the table's
// entry found last needs no mutex.
void dbTableMembers::change(oid_t tableOid, oid_t oid, uint32_t commitCount, bool member) {
    table* t = lastCurrent(tableOid, commitCount);
    if (t == nullptr) {
        std::lock_guard<std::mutex> guard(mutex);
        t = current(tableOid, commitCount);
    }
    if (t != nullptr) {
        if (undoCount != commitCount) {
            // Left by a transaction whose lock was taken away: the recovery moved the count on.
            undo.clear();
            undoCount = commitCount;
        }
        if (undo.size() < maxUndo) {
            undo.push_back({t, oid, isSet(*t, oid)});
        } else {
            t->forgetAtRollback = true;
        }
        set(*t, oid, member);
    }
}

void dbTableMembers::joined(oid_t tableOid, oid_t oid, uint32_t commitCount) { change(tableOid, oid, commitCount, true); }

void dbTableMembers::left(oid_t tableOid, oid_t oid, uint32_t commitCount) { change(tableOid, oid, commitCount, false); }

void dbTableMembers::gatherAll(dbDatabase* db, const dbTableDescriptor* tables, uint32_t commitCount, bool modified) {
    for (const dbTableDescriptor* desc = tables; desc != nullptr; desc = desc->nextInDatabase) {
        if (desc->tableOid != 0) {
            holds(db, desc, 0, commitCount, modified);
        }
    }
}

void dbTableMembers::emptied(oid_t tableOid, uint32_t commitCount) {
    std::lock_guard<std::mutex> guard(mutex);
    if (table* t = current(tableOid, commitCount)) {
        std::fill(t->bits.begin(), t->bits.end(), 0);
        t->forgetAtRollback = true;
    }
}

void dbTableMembers::committed(uint32_t before) {
    std::lock_guard<std::mutex> guard(mutex);
    for (auto& [oid, t] : tables) {
        if (t.state.load(std::memory_order_relaxed) == knownFor(before)) {
            t.forgetAtRollback = false;
            t.state.store(knownFor(before + 1), std::memory_order_release);
        }
    }
    undo.clear();
}

void dbTableMembers::rolledBack(uint32_t before) {
    std::lock_guard<std::mutex> guard(mutex);
    if (undoCount == before) {
        for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
            set(*u->t, u->oid, u->wasMember);
        }
    }
    undo.clear();
    for (auto& [oid, t] : tables) {
        if (t.state.load(std::memory_order_relaxed) == knownFor(before)) {
            t.state.store(t.forgetAtRollback ? 0 : knownFor(before + 1), std::memory_order_release);
            t.forgetAtRollback = false;
        }
    }
}

void dbTableMembers::clear() {
    std::lock_guard<std::mutex> guard(mutex);
    generation.store(generations.fetch_add(1) + 1, std::memory_order_release);
    tables.clear();
    undo.clear();
}
