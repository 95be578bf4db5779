// What the process keeps of the file between its transactions: the members of each table and the orders
// of whole tables that selects remember. After every kind of change (the process's own inserts, updates and
// removals in and after their transaction, its rollbacks, another process's commits) each answers as the
// file does: the members as the table's chain, a remembered order as a scan and sort that remember nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/quelm_database.h"
#include "engine/query/cursor.h"
#include "engine/query/internal/plan.h"
#include "engine/query/query.h"
#include "tests/support/test_support.h"

namespace {

dbFieldDescriptor* field(const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
    return new dbFieldDescriptor(name, int(offset), int(size), kinds);
}

// A table with a T-tree (on `day`) and one without an index. Every database gets its own copy of each, so
// that a child process can open the file as well.
struct MemoEntry {
    const char* name;
    int32_t rank;
    int32_t day;
};

struct MemoNote {
    const char* text;
    int32_t weight;
};

dbFieldDescriptor* describeMemoEntry() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(MemoEntry, name), sizeof(char*)));
    linkFieldDescriptors(f, describeInt4Field(field("rank", offsetof(MemoEntry, rank), 4)));
    linkFieldDescriptors(f, describeInt4Field(field("day", offsetof(MemoEntry, day), 4, dbIndexed)));
    return f;
}

dbFieldDescriptor* describeMemoNote() {
    dbFieldDescriptor* f = describeStringField(field("text", offsetof(MemoNote, text), sizeof(char*)));
    linkFieldDescriptors(f, describeInt4Field(field("weight", offsetof(MemoNote, weight), 4)));
    return f;
}

const char* const entryTable = "MemoEntry";
const char* const noteTable = "MemoNote";

// The database's own copy of a table.
dbTableDescriptor* own(dbDatabase& db, const char* name) {
    for (dbTableDescriptor* t = db.getTables(); t != nullptr; t = t->nextInDatabase) {
        if (strcmp(t->name, name) == 0) {
            return t;
        }
    }
    return nullptr;
}

// Names with many equal ones, so that the order of equal names is the sort's own.
std::string nameFor(int i) { return "N" + std::to_string(i * 7 % 13); }

class ProcessMemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registered while the test runs, for every database that opens then (a child's too).
        entryDeclaration = std::make_unique<dbTableDescriptor>(entryTable, dbTableDescriptor::perDatabaseCopy(),
                                                               sizeof(MemoEntry), describeMemoEntry);
        noteDeclaration = std::make_unique<dbTableDescriptor>(noteTable, dbTableDescriptor::perDatabaseCopy(),
                                                              sizeof(MemoNote), describeMemoNote);
        db.rootPath = dir.path();
        ASSERT_TRUE(db.open("MemoTest"));
        entries = own(db, entryTable);
        notes = own(db, noteTable);
        ASSERT_NE(entries, nullptr);
        ASSERT_NE(notes, nullptr);
    }
    void TearDown() override { db.close(); }

    oid_t addEntry(dbDatabase& into, dbTableDescriptor* table, int i) {
        std::string name = nameFor(i);
        MemoEntry entry = {name.c_str(), i, i % 5};
        oid_t oid = 0;
        into.insertRecord(table, &oid, &entry);
        return oid;
    }
    oid_t addNote(int i) {
        std::string text = "note " + std::to_string(i);
        MemoNote note = {text.c_str(), i};
        oid_t oid = 0;
        db.insertRecord(notes, &oid, &note);
        return oid;
    }
    void setEntry(oid_t oid, const char* name, int32_t rank) {
        MemoEntry entry{};
        dbAnyCursor cursor(entries, dbCursorForUpdate, &entry);
        cursor.database = &db;
        cursor.positionAt(oid);
        std::string keep = name != nullptr ? name : entry.name;
        entry.name = keep.c_str();
        entry.rank = rank;
        cursor.update();
    }

    // The table's records as its chain holds them now.
    std::vector<oid_t> chain(dbTableDescriptor* table) {
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        std::vector<oid_t> oids;
        dbTable header;
        memcpy(&header, db.getRow(table->tableOid), sizeof header);
        for (oid_t oid = header.firstRow; oid != 0;) {
            oids.push_back(oid);
            dbRecord record;
            memcpy(&record, db.getRow(oid), sizeof record);
            oid = record.next;
        }
        return oids;
    }

    // Every oid of the index is one of the table's records exactly when its chain holds it.
    void expectMembers(const char* when) {
        SCOPED_TRACE(when);
        for (dbTableDescriptor* table : {entries, notes}) {
            std::vector<oid_t> members = chain(table);
            std::sort(members.begin(), members.end());
            for (oid_t oid = 1; oid < db.getIndexSize() + 8; oid++) {
                bool member = std::binary_search(members.begin(), members.end(), oid);
                ASSERT_EQ(dbIsRecordOf(&db, table, oid), member) << table->name << " " << oid;
            }
        }
    }

    std::vector<oid_t> select(dbQuery& query, dbPlanStep* step = nullptr) {
        dbAnyCursor cursor(entries, dbCursorViewOnly, nullptr);
        cursor.database = &db;
        cursor.select(query, dbCursorViewOnly);
        if (step != nullptr) {
            *step = dbLastPlanTrace().step;
        }
        std::vector<oid_t> oids;
        for (bool on = cursor.toFirst(); on; on = cursor.toNext()) {
            oids.push_back(cursor.currentOid);
        }
        return oids;
    }
    std::vector<oid_t> select(const char* condition, dbPlanStep* step = nullptr) {
        dbQuery query(condition);
        return select(query, step);
    }

    // The whole table by name, and the records of low rank by name, each as the same sort of the same scan
    // (with a parameter, which nothing remembers) finds them.
    void expectOrder(const char* when, dbPlanStep expected) {
        SCOPED_TRACE(when);
        int32_t lowest = -1;
        int32_t highest = 150;
        struct {
            const char* text;
            const char* bound;
            int32_t* value;
        } queries[] = {{"order by name, rank desc", "rank > ", &lowest},
                       {"rank < 150 order by name, rank desc", "rank < ", &highest}};
        for (const auto& q : queries) {
            SCOPED_TRACE(q.text);
            dbPlanStep step;
            std::vector<oid_t> ordered = select(q.text, &step);
            EXPECT_EQ(step, expected);
            dbQuery fresh;
            fresh.assign(q.bound).addInt4(q.value).append(dbQueryElement::textElement, "order by name, rank desc");
            EXPECT_EQ(ordered, select(fresh));
            EXPECT_EQ(select(q.text, &step), ordered);
            EXPECT_EQ(step, dbPlanStep::rememberedOrder);
        }
        EXPECT_EQ(select("order by name, rank desc").size(), chain(entries).size());
    }

    std::unique_ptr<dbTableDescriptor> entryDeclaration;
    std::unique_ptr<dbTableDescriptor> noteDeclaration;
    testsupport::TempDir dir;
    quelmDatabase db{dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1};
    dbTableDescriptor* entries = nullptr;
    dbTableDescriptor* notes = nullptr;
};

TEST_F(ProcessMemoTest, MembersFollowEveryChange) {
    db.lock();
    std::vector<oid_t> added;
    for (int i = 0; i < 300; i++) {
        added.push_back(addEntry(db, entries, i));
        addNote(i);
    }
    expectMembers("inserted in the transaction");
    db.commit();
    expectMembers("committed");
    db.commit();

    db.lock();
    db.remove(entries, added[5]);
    addNote(1000);  // may take the removed record's oid
    expectMembers("removed and inserted in the transaction");
    db.rollback();
    // The rollback set back what it changed: nothing is gathered again from a table of any size.
    ASSERT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    EXPECT_TRUE(dbKnowsMembersOf(&db, entries));
    EXPECT_TRUE(dbKnowsMembersOf(&db, notes));
    expectMembers("rolled back");
    db.commit();

    db.lock();
    for (int i = 0; i < 100; i++) {
        db.remove(entries, added[size_t(i) * 3]);
    }
    addEntry(db, entries, 500);
    db.commit();
    expectMembers("removed and committed");
    db.commit();

    // Another process removes and adds records of both tables.
    std::string file = dir.file("MemoTest.kor");
    testsupport::ChildProcess child([&] {
        quelmDatabase other(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
        other.rootPath = dir.path();
        if (!other.open("MemoTest")) {
            return 1;
        }
        other.lock();
        dbTableDescriptor* otherEntries = own(other, entryTable);
        other.remove(otherEntries, added[1]);
        other.remove(otherEntries, added[2]);
        addEntry(other, otherEntries, 700);
        std::string text = "from the other process";
        MemoNote note = {text.c_str(), 1};
        oid_t oid = 0;
        other.insertRecord(own(other, noteTable), &oid, &note);
        other.commit();
        other.close();
        return 0;
    });
    ASSERT_EQ(child.wait(), 0);
    expectMembers("after another process committed");
    db.commit();

    db.lock();
    db.removeAll(notes);
    expectMembers("a table emptied in the transaction");
    db.commit();
    expectMembers("a table emptied");
    db.commit();
}

TEST_F(ProcessMemoTest, RememberedOrderFollowsEveryChange) {
    db.lock();
    std::vector<oid_t> added;
    for (int i = 0; i < 200; i++) {
        added.push_back(addEntry(db, entries, i));
    }
    db.commit();
    expectOrder("first select", dbPlanStep::sequentialScan);
    db.commit();

    // The process's own changes keep the order in place, in their transaction and after it.
    db.lock();
    setEntry(added[10], nullptr, 999);  // a sort field changes
    expectOrder("a rank changed in the transaction", dbPlanStep::rememberedOrder);
    db.commit();
    expectOrder("the change committed", dbPlanStep::rememberedOrder);
    db.commit();

    db.lock();
    addNote(1);  // another table changes
    db.commit();
    expectOrder("another table changed", dbPlanStep::rememberedOrder);
    db.commit();

    db.lock();
    setEntry(added[20], "N0", 20);
    addEntry(db, entries, 300);
    db.remove(entries, added[30]);
    expectOrder("renamed, inserted and removed in the transaction", dbPlanStep::rememberedOrder);
    db.commit();
    expectOrder("renamed, inserted and removed", dbPlanStep::rememberedOrder);
    db.commit();

    // Many changes, some of the same records, then undone.
    db.lock();
    for (int i = 0; i < 40; i++) {
        oid_t oid = addEntry(db, entries, 400 + i);
        setEntry(added[size_t(50 + i)], nameFor(i + 3).c_str(), 1000 + i);
        if (i % 3 == 0) {
            setEntry(oid, "N5", 2000 + i);
            db.remove(entries, added[size_t(100 + i)]);
        }
    }
    expectOrder("changed many times in the transaction", dbPlanStep::rememberedOrder);
    db.rollback();
    expectOrder("rolled back", dbPlanStep::rememberedOrder);
    db.commit();

    db.lock();
    db.remove(entries, added[40]);
    db.commit();
    expectOrder("removed", dbPlanStep::rememberedOrder);
    db.commit();

    // What another process changed is sorted afresh.
    testsupport::ChildProcess child([&] {
        quelmDatabase other(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
        other.rootPath = dir.path();
        if (!other.open("MemoTest")) {
            return 1;
        }
        other.lock();
        addEntry(other, own(other, entryTable), 800);
        other.commit();
        other.close();
        return 0;
    });
    ASSERT_EQ(child.wait(), 0);
    expectOrder("after another process committed", dbPlanStep::sequentialScan);
    db.commit();
}

// A record put in or moved goes after the records whose whole key equals its own; the others keep their
// places. (A fresh sort orders equal keys as it likes: the remembered order is compared with itself.)
TEST_F(ProcessMemoTest, ARecordPutInOrMovedGoesAfterThoseOfItsWholeKey) {
    const char* const byKey = "order by name, rank desc";
    auto put = [&](const char* name, int32_t rank) {
        MemoEntry entry = {name, rank, 0};
        oid_t oid = 0;
        db.insertRecord(entries, &oid, &entry);
        return oid;
    };
    db.lock();
    std::vector<oid_t> equal;
    for (int i = 0; i < 20; i++) {
        put(i % 2 == 0 ? "A" : "C", i);
        if (i % 5 == 0) {
            equal.push_back(put("B", 7));
        }
    }
    const oid_t other = put("D", 1);
    db.commit();
    dbPlanStep step;
    std::vector<oid_t> expected = select(byKey, &step);
    EXPECT_EQ(step, dbPlanStep::sequentialScan);
    db.commit();
    // Right after the last of the equal keys, wherever the sort put that one.
    auto afterTheEqualOnes = [&](oid_t oid) {
        auto last = std::find_first_of(expected.rbegin(), expected.rend(), equal.begin(), equal.end());
        expected.insert(last.base(), oid);
        equal.push_back(oid);
    };

    db.lock();
    afterTheEqualOnes(put("B", 7));
    expected.erase(std::find(expected.begin(), expected.end(), other));
    setEntry(other, "B", 7);
    afterTheEqualOnes(other);
    EXPECT_EQ(select(byKey, &step), expected);
    EXPECT_EQ(step, dbPlanStep::rememberedOrder);
    db.commit();
    EXPECT_EQ(select(byKey, &step), expected);
    EXPECT_EQ(step, dbPlanStep::rememberedOrder);
    db.commit();
}

// A window of a select is the part of the whole selection from its first position; the total counts the
// whole, whether the order is remembered, sorted afresh or the table's own.
TEST_F(ProcessMemoTest, WindowsAreThePartsOfTheWholeSelection) {
    db.lock();
    for (int i = 0; i < 2100; i++) {
        addEntry(db, entries, i);
    }
    db.commit();
    for (const char* condition : {"order by name, rank desc", "order by name, rank desc", "rank > 5 order by name",
                                  "", "day = 3", "rank < 0"}) {
        SCOPED_TRACE(condition);
        std::vector<oid_t> whole = select(condition);
        for (uint32_t first : {0u, 1u, 1023u, 1024u, 2000u, uint32_t(whole.size()), 5000u}) {
            for (uint32_t count : {1u, 25u, 3000u}) {
                dbQuery query(condition);
                dbAnyCursor cursor(entries, dbCursorViewOnly, nullptr);
                cursor.database = &db;
                EXPECT_EQ(cursor.selectWindow(query, dbCursorViewOnly, first, count), whole.size());
                std::vector<oid_t> window;
                for (bool on = cursor.toFirst(); on; on = cursor.toNext()) {
                    window.push_back(cursor.currentOid);
                }
                size_t from = std::min<size_t>(first, whole.size());
                size_t to = std::min<size_t>(whole.size(), from + count);
                EXPECT_EQ(window, std::vector<oid_t>(whole.begin() + long(from), whole.begin() + long(to)))
                    << first << " " << count;
            }
        }
        db.commit();
    }
}

}  // namespace
