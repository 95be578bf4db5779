// Cursors: selecting, sorting, walking and positioning, and changing records through a cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/query/cursor.h"
#include "engine/query/internal/plan.h"
#include "engine/query/query.h"
#include "tests/support/test_support.h"

namespace {

// Builds two small tables, fills them with known rows and checks where a cursor stands, what its
// buffer holds and how its selection is laid out. The describe functions list the struct fields
// for the table descriptors; the fixture opens the shared database on a new file for each test and
// inserts through it. Tests compare the oids the inserts returned with currentOid, where 0 stands
// for no record. The database is a function-local static, constructed on the first call, because
// the table descriptors need its address during static initialization.
dbDatabase& cursorDatabase() {
    static dbDatabase db;
    return db;
}

dbFieldDescriptor* field(const char* name, size_t offset, size_t size) {
    return new dbFieldDescriptor(name, int(offset), int(size), 0);
}

struct Group {
    const char* name;
    int32_t rank;
};

struct Stamp {
    int32_t stamp;
};

struct Item {
    const char* name;
    int32_t qty;
    double price;
    Stamp date;
    oid_t group;
};

// The first field heads the list and is returned; the others are linked to it in the order of the
// struct. The names given here are the ones the queries use.
dbFieldDescriptor* describeGroup() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(Group, name), sizeof(char*)));
    linkFieldDescriptors(f, describeInt4Field(field("rank", offsetof(Group, rank), 4)));
    return f;
}

dbTableDescriptor groupTable("CursorGroup", &cursorDatabase(), sizeof(Group), describeGroup);

dbFieldDescriptor* describeItem() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(Item, name), sizeof(char*)));
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(Item, qty), 4)));
    linkFieldDescriptors(f, describeReal8Field(field("price", offsetof(Item, price), 8)));
    // The offset of the inner field counts from the start of Stamp, hence 0, while that of date
    // counts from Item. Queries name it date.stamp.
    linkFieldDescriptors(f, describeStructureField(field("date", offsetof(Item, date), sizeof(Stamp)),
                                                   describeInt4Field(field("stamp", 0, 4))));
    linkFieldDescriptors(f, describeReferenceField(field("group", offsetof(Item, group), 4), &groupTable));
    return f;
}

dbTableDescriptor itemTable("CursorItem", &cursorDatabase(), sizeof(Item), describeItem);

class CursorTest : public ::testing::Test {
  protected:
    // Leaves the database locked, so a test can insert and select at once; one that commits locks
    // again before it goes on.
    void SetUp() override {
        ASSERT_TRUE(db.open("CursorTest", dir.file("cursor.dbs").c_str()));
        db.lock();
    }
    // Runs before the fixture's members are destroyed, so the file is closed while dir still
    // exists.
    void TearDown() override { db.close(); }

    oid_t addGroup(const char* name, int32_t rank) {
        Group g = {name, rank};
        oid_t oid = 0;
        db.insertRecord(&groupTable, &oid, &g);
        return oid;
    }
    oid_t addItem(const char* name, int32_t qty, double price = 0, int32_t stamp = 0, oid_t group = 0) {
        Item item = {name, qty, price, {stamp}, group};
        oid_t oid = 0;
        db.insertRecord(&itemTable, &oid, &item);
        return oid;
    }
    // Items 0 .. n - 1 with qty i; returns their oids.
    std::vector<oid_t> addNumbered(int n) {
        std::vector<oid_t> oids;
        for (int i = 0; i < n; i++) {
            // The quantity equals the index, so oids[i] is the record with qty i; the tests below
            // lean on this.
            oids.push_back(addItem("n", i));
        }
        return oids;
    }

    testsupport::TempDir dir;
    dbDatabase& db = cursorDatabase();
};

// A fetched item with its group resolved, kept beyond the transaction.
struct Row {
    oid_t oid;
    // Strings of its own, so that a row does not depend on the pointer the buffer held when it was
    // fetched.
    std::string name;
    int32_t qty;
    double price;
    int32_t stamp;
    std::string groupName;
    int32_t groupRank;
};

template <class T>
int sign(T a, T b) {
    return a < b ? -1 : a == b ? 0 : 1;
}

// Checks order and content apart from each other: neighbours have to satisfy the comparison of the
// case, and the oids have to be those of a plain walk filtered by its condition. Rows with equal
// keys may come in either order.
TEST_F(CursorTest, OrderByKeysOfEveryKind) {
    // Byte order of texts: upper case before lower case, Big5 bytes (0xA4.., 0xA5..) last.
    const char* names[] = {"b", "B", "a", "A", "ab", "\xA4\xA4", "\xA5\xC1", "\xA4\x40", "Zz", ""};
    oid_t groups[] = {addGroup("west", 3), addGroup("East", 1), addGroup("\xA4\xA4", 2)};
    std::map<oid_t, Group> groupOf = {{groups[0], {"west", 3}}, {groups[1], {"East", 1}}, {groups[2], {"\xA4\xA4", 2}}};
    uint32_t seed = 12345;
    // Gives the same sequence in each run. The seed wraps modulo 2^32, and the upper 16 bits are
    // used because the low bits of such a generator repeat after short periods.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % bound;
    };
    for (int i = 0; i < 300; i++) {  // enough for the partitioning sort, with many equal keys
        // The order in which C++ evaluates these arguments is not fixed, so the rows can differ
        // between compilers; the checks hold regardless, since they compare with what was stored.
        // Quantities run from -20 to 19, and prices are eighths, which a double holds exactly.
        addItem(names[next(10)], int32_t(next(40)) - 20, next(1000) / 8.0, int32_t(next(100000)) - 50000,
                groups[next(3)]);
    }

    struct Case {
        const char* query;
        std::function<bool(const Row&)> selected;
        std::function<int(const Row&, const Row&)> compare;  // <= 0 for every neighbour pair
    };
    auto all = [](const Row&) { return true; };
    // std::string compares bytes as unsigned, so 0xA4 comes after the letters even where char is
    // signed.
    const Case cases[] = {
        {"order by name", all, [](const Row& a, const Row& b) { return a.name.compare(b.name); }},
        {"order by name desc", all, [](const Row& a, const Row& b) { return b.name.compare(a.name); }},
        {"order by qty", all, [](const Row& a, const Row& b) { return sign(a.qty, b.qty); }},
        {"order by qty desc", all, [](const Row& a, const Row& b) { return sign(b.qty, a.qty); }},
        {"order by price", all, [](const Row& a, const Row& b) { return sign(a.price, b.price); }},
        {"order by date.stamp", all, [](const Row& a, const Row& b) { return sign(a.stamp, b.stamp); }},
        {"order by date.stamp desc", all, [](const Row& a, const Row& b) { return sign(b.stamp, a.stamp); }},
        {"order by group.name", all, [](const Row& a, const Row& b) { return a.groupName.compare(b.groupName); }},
        {"order by group.rank desc", all, [](const Row& a, const Row& b) { return sign(b.groupRank, a.groupRank); }},
        {"order by qty, name desc", all,
         [](const Row& a, const Row& b) { return a.qty != b.qty ? sign(a.qty, b.qty) : b.name.compare(a.name); }},
        {"qty > 5 order by name", [](const Row& r) { return r.qty > 5; },
         [](const Row& a, const Row& b) { return a.name.compare(b.name); }},
    };

    // Every item, through a plain walk of the table.
    std::vector<Row> everything;
    // Shared by the walker and the cursors of the cases, so each row has to be copied out before
    // the next fetch.
    Item buffer;
    dbAnyCursor walker(&itemTable, dbCursorViewOnly, &buffer);
    ASSERT_EQ(walker.selectAll(dbCursorViewOnly), 300u);
    for (bool on = walker.toFirst(); on; on = walker.toNext()) {
        walker.fetch();
        const Group& g = groupOf[buffer.group];
        everything.push_back({walker.currentOid, buffer.name, buffer.qty, buffer.price, buffer.date.stamp, g.name,
                              g.rank});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        dbAnyCursor cursor(&itemTable, dbCursorViewOnly, &buffer);
        cursor.selectByCondition(c.query, dbCursorViewOnly);
        std::vector<Row> rows;
        for (bool on = cursor.toFirst(); on; on = cursor.toNext()) {
            cursor.fetch();
            const Group& g = groupOf[buffer.group];
            rows.push_back({cursor.currentOid, buffer.name, buffer.qty, buffer.price, buffer.date.stamp, g.name,
                            g.rank});
        }
        for (size_t i = 1; i < rows.size(); i++) {
            ASSERT_LE(c.compare(rows[i - 1], rows[i]), 0) << "rows " << i - 1 << " and " << i;
        }
        std::vector<oid_t> got, expected;
        for (const Row& r : rows) {
            got.push_back(r.oid);
        }
        for (const Row& r : everything) {
            if (c.selected(r)) {
                expected.push_back(r.oid);
            }
        }
        // Sorting both lists takes the order out of the comparison; a row missing or returned
        // twice still shows.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(CursorTest, SortKeepsOrderedInputAndReversesDescendingInput) {
    // Equal keys: an ascending selection stays as selected, a non-increasing one is reversed.
    std::vector<oid_t> oids;
    for (int i = 0; i < 120; i++) {
        oids.push_back(addItem("x", i / 10));
    }
    Item buffer;
    dbAnyCursor cursor(&itemTable, dbCursorViewOnly, &buffer);
    cursor.selectByCondition("order by qty", dbCursorViewOnly);
    std::vector<oid_t> got;
    for (bool on = cursor.toFirst(); on; on = cursor.toNext()) {
        got.push_back(cursor.currentOid);
    }
    EXPECT_EQ(got, oids);

    cursor.selectByCondition("order by qty desc", dbCursorViewOnly);
    got.clear();
    for (bool on = cursor.toFirst(); on; on = cursor.toNext()) {
        got.push_back(cursor.currentOid);
    }
    // Ascending input is the reverse of what desc asks for, so the list is turned round as a
    // whole, equal keys included: the first is oids[119], where a stable sort would have put
    // oids[110].
    EXPECT_EQ(got, std::vector<oid_t>(oids.rbegin(), oids.rend()));
}

TEST_F(CursorTest, SelectsWithAndWithoutCondition) {
    std::vector<oid_t> oids = addNumbered(10);
    Item buffer;
    dbAnyCursor cursor(&itemTable, dbCursorViewOnly, &buffer);

    EXPECT_EQ(cursor.selectAll(dbCursorViewOnly), 10u);
    EXPECT_TRUE(cursor.wholeTable);
    EXPECT_EQ(cursor.currentOid, oids[0]);
    EXPECT_EQ(buffer.qty, 0);  // fetched

    EXPECT_EQ(cursor.selectByCondition("", dbCursorViewOnly), 10u);
    EXPECT_EQ(dbLastPlanTrace().step, dbPlanStep::wholeTable);

    EXPECT_EQ(cursor.selectByCondition("qty >= 7", dbCursorViewOnly), 3u);
    EXPECT_FALSE(cursor.wholeTable);
    EXPECT_EQ(cursor.currentOid, oids[7]);
    EXPECT_EQ(buffer.qty, 7);

    // With prefetch off, the select still positions the cursor. No row has a qty of -1, so that
    // value shows that the buffer was left alone.
    cursor.prefetch = false;
    buffer.qty = -1;
    EXPECT_EQ(cursor.selectByCondition("qty = 2", dbCursorViewOnly), 1u);
    EXPECT_EQ(cursor.currentOid, oids[2]);
    EXPECT_EQ(buffer.qty, -1);  // positioned, not fetched

    EXPECT_EQ(cursor.selectByCondition("qty > 100", dbCursorViewOnly), 0u);
    EXPECT_EQ(cursor.currentOid, 0u);

    // A selection limit stops the select; a limit below 2 never turns on the duplicate check.
    cursor.limit = 4;
    EXPECT_EQ(cursor.selectByCondition("qty >= 0", dbCursorViewOnly), 4u);
    cursor.limit = 1;
    cursor.enableDuplicateCheck();
    EXPECT_FALSE(cursor.checkDuplicates);
}

TEST_F(CursorTest, QueryThatFailsToCompileSelectsNothing) {
    addNumbered(3);
    Item buffer;
    dbAnyCursor cursor(&itemTable, dbCursorViewOnly, &buffer);
    // Gives the cursor a record to stand on, so the 0 in currentOid below shows that the failed
    // select cleared the earlier position.
    ASSERT_EQ(cursor.selectAll(dbCursorViewOnly), 3u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cursor.selectByCondition("qty = ", dbCursorViewOnly), 0u);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find(" in position "), std::string::npos) << printed;  // reported, not thrown
    EXPECT_EQ(cursor.currentOid, 0u);
    EXPECT_FALSE(cursor.toFirst());
    EXPECT_EQ(dbLastPlanTrace().step, dbPlanStep::none);
}

TEST_F(CursorTest, AnEmptyTableHasNoRowToGoTo) {
    quelmAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
    EXPECT_EQ(cursor.selectAll(dbCursorViewOnly), 0u);
    EXPECT_FALSE(cursor.toRow(0));
    EXPECT_EQ(cursor.currentOid, 0u);
}

TEST_F(CursorTest, WalksAndPositionsAcrossSegments) {
    // Segments take 1024 oids, so 2100 rows fill two and leave 52 in a third.
    std::vector<oid_t> oids = addNumbered(2100);
    quelmAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
    ASSERT_EQ(cursor.selectByCondition("qty >= 0", dbCursorViewOnly), 2100u);
    dbSelection& s = cursor.selection;
    ASSERT_NE(s.firstSegment->next, nullptr);
    EXPECT_EQ(s.firstSegment->count, 1024u);
    EXPECT_EQ(s.lastSegment->count, 2100u - 2048u);

    ASSERT_TRUE(cursor.first());
    for (int i = 0; i < 1023; i++) {
        ASSERT_TRUE(cursor.next());
    }
    EXPECT_EQ(cursor.currentOid, oids[1023]);
    ASSERT_TRUE(cursor.next());  // from position 1023 to position 0 of the second segment
    EXPECT_EQ(s.currentSegment, s.firstSegment->next);
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(cursor.currentOid, oids[1024]);
    EXPECT_EQ(cursor.getRowNumber(), 1024);
    ASSERT_TRUE(cursor.prev());
    EXPECT_EQ(cursor.currentOid, oids[1023]);

    ASSERT_TRUE(cursor.toRow(1500));
    EXPECT_EQ(s.currentSegment, s.firstSegment->next);
    // 1500 - 1024 = 476, counted from the start of the second segment.
    EXPECT_EQ(s.position, 476u);
    EXPECT_EQ(cursor.currentOid, oids[1500]);
    EXPECT_EQ(cursor.getRowNumber(), 1500);
    // A selection refuses a row past its end and keeps its position; the whole table, further
    // down, ends up on its last record instead.
    EXPECT_FALSE(cursor.toRow(2100));
    EXPECT_EQ(cursor.currentOid, oids[1500]);

    ASSERT_TRUE(cursor.toRow(2099));
    EXPECT_FALSE(cursor.toNext());  // past the end: stays
    EXPECT_EQ(cursor.currentOid, oids[2099]);
    // seek moves to the oid and returns its row number, or returns -1 when the selection does not
    // hold it.
    EXPECT_EQ(cursor.seek(oids[1800]), 1800);
    EXPECT_EQ(cursor.currentOid, oids[1800]);
    EXPECT_EQ(cursor.seek(12345678), -1);
    ASSERT_TRUE(cursor.toFirst());
    EXPECT_FALSE(cursor.toPrevious());

    // The whole table follows the records' own chain and counts its way to a row.
    EXPECT_EQ(cursor.selectAll(dbCursorViewOnly), 2100u);
    ASSERT_TRUE(cursor.first());
    ASSERT_TRUE(cursor.toRow(10));
    EXPECT_EQ(cursor.currentOid, oids[10]);
    ASSERT_TRUE(cursor.toRow(4));  // six steps back
    EXPECT_EQ(cursor.currentOid, oids[4]);
    EXPECT_EQ(cursor.getRowNumber(), 4);
    // Counting forward runs out of records at row 2099 and stays there, so the step after it fails
    // too.
    EXPECT_FALSE(cursor.toRow(2100));
    EXPECT_EQ(cursor.currentOid, oids[2099]);
    EXPECT_FALSE(cursor.toNext());
}

TEST_F(CursorTest, UpdatesThroughCursor) {
    std::vector<oid_t> oids = addNumbered(5);
    Item buffer;
    dbAnyCursor cursor(&itemTable, dbCursorForUpdate, &buffer);
    ASSERT_EQ(cursor.selectByCondition("qty = 3", dbCursorForUpdate), 1u);
    buffer.qty = 30;
    // The record grows, yet its oid has to stay the same, as the reader checks below.
    buffer.name = "a much longer name than before";
    cursor.update();
    db.commit();
    db.lock();

    // Reads into the same buffer, so its select overwrites the values set above and the
    // comparisons see what was stored.
    dbAnyCursor reader(&itemTable, dbCursorViewOnly, &buffer);
    ASSERT_EQ(reader.selectByCondition("qty = 30", dbCursorViewOnly), 1u);
    EXPECT_EQ(reader.currentOid, oids[3]);
    EXPECT_STREQ(buffer.name, "a much longer name than before");
    EXPECT_EQ(reader.selectByCondition("qty = 3", dbCursorViewOnly), 0u);

    // Only a for-update cursor on a record writes back.
    ASSERT_EQ(reader.selectByCondition("qty = 30", dbCursorViewOnly), 1u);
    // The select before it puts the reader on a record, so the exception comes from the view-only
    // mode and not from a missing record.
    EXPECT_THROW(reader.update(), dbException);
    EXPECT_THROW(reader.removeCurrent(), dbException);
    EXPECT_THROW(reader.removeSelected(), dbException);
    EXPECT_THROW(reader.positionAt(0), dbException);
}

TEST_F(CursorTest, RemovesThroughWholeTableCursor) {
    std::vector<oid_t> oids = addNumbered(3);
    dbAnyCursor cursor(&itemTable, dbCursorForUpdate, nullptr);
    ASSERT_EQ(cursor.selectAll(dbCursorForUpdate), 3u);
    cursor.removeCurrent();  // the first: on to the next, which is now first
    EXPECT_EQ(cursor.currentOid, oids[1]);
    EXPECT_EQ(cursor.firstOid, oids[1]);
    EXPECT_TRUE(cursor.removedFlag);
    // The removal had already moved the cursor to oids[1]; toNext still goes on from there to
    // oids[2], and clears the flag.
    ASSERT_TRUE(cursor.toNext());
    EXPECT_FALSE(cursor.removedFlag);
    cursor.removeCurrent();  // the last: back to the previous, which is now last
    EXPECT_EQ(cursor.currentOid, oids[1]);
    EXPECT_EQ(cursor.lastOid, oids[1]);
    cursor.removeCurrent();  // the only one
    EXPECT_EQ(cursor.currentOid, 0u);
    EXPECT_EQ(cursor.firstOid, 0u);
    EXPECT_EQ(cursor.lastOid, 0u);
    EXPECT_EQ(cursor.recordCount(), 3u);  // counted until the next select
    EXPECT_EQ(cursor.selectAll(dbCursorForUpdate), 0u);
}

TEST_F(CursorTest, RemovesThroughSelectionAcrossSegments) {
    std::vector<oid_t> oids = addNumbered(2050);  // segments of 1024, 1024 and 2
    quelmAnyCursor cursor(&itemTable, dbCursorForUpdate, nullptr);
    ASSERT_EQ(cursor.selectByCondition("qty >= 0", dbCursorForUpdate), 2050u);
    dbSelection& s = cursor.selection;
    // Kept to recognise the segment once the one before it has gone.
    dbSelection::segment* last = s.lastSegment;

    // The last oid of a segment that holds others: back to the oid before it.
    ASSERT_TRUE(cursor.toRow(2049));
    cursor.removeCurrent();
    EXPECT_EQ(cursor.currentOid, oids[2048]);
    EXPECT_EQ(s.currentSegment, last);
    EXPECT_EQ(s.position, 0u);

    // Emptying the second segment, which is not the last: on to the first oid of the next one.
    ASSERT_TRUE(cursor.toRow(1024));
    // 1023 removals, rows 1024 to 2046, each going on to the oid that followed; one is left in the
    // segment.
    for (int i = 1024; i < 2047; i++) {
        cursor.removeCurrent();
        ASSERT_EQ(cursor.currentOid, oids[i + 1]);
    }
    EXPECT_EQ(s.currentSegment->count, 1u);
    // The 1024th removal empties the segment, which leaves the chain, so the first is now followed
    // by the last.
    cursor.removeCurrent();
    EXPECT_EQ(s.currentSegment, last);
    EXPECT_EQ(s.firstSegment->next, last);
    EXPECT_EQ(cursor.currentOid, oids[2048]);

    // Emptying the last segment: back to the last oid of the one before.
    cursor.removeCurrent();
    EXPECT_EQ(s.lastSegment, s.firstSegment);
    EXPECT_EQ(cursor.currentOid, oids[1023]);
    EXPECT_EQ(s.position, 1023u);

    // The rest at once.
    cursor.removeSelected();
    EXPECT_EQ(cursor.currentOid, 0u);
    // Shows that the records are gone from the table and not just from the selection: 1 + 1024 + 1
    // removed singly and 1024 at once make the 2050 inserted.
    EXPECT_EQ(cursor.selectAll(dbCursorForUpdate), 0u);
}

TEST_F(CursorTest, OtherCursorsFollowUpdatesAndRemovals) {
    std::vector<oid_t> oids = addNumbered(3);
    // A buffer for each cursor, so that a change in theirs can only come from a fetch of the
    // reader.
    Item mine, theirs;
    dbAnyCursor writer(&itemTable, dbCursorForUpdate, &mine);
    dbAnyCursor reader(&itemTable, dbCursorViewOnly, &theirs);
    ASSERT_EQ(writer.selectByCondition("qty = 1", dbCursorForUpdate), 1u);
    ASSERT_EQ(reader.selectByCondition("qty >= 1", dbCursorViewOnly), 2u);
    ASSERT_EQ(reader.currentOid, oids[1]);

    mine.qty = 10;
    writer.update();
    EXPECT_EQ(theirs.qty, 10);  // fetched again

    writer.removeCurrent();
    // The reader does not move on to oids[2], although its selection held it.
    EXPECT_EQ(reader.currentOid, 0u);  // forgets the removed record
    EXPECT_EQ(writer.currentOid, 0u);
}

TEST_F(CursorTest, PositionsOnOneRecord) {
    std::vector<oid_t> oids = addNumbered(4);
    Item buffer;
    dbAnyCursor cursor(&itemTable, dbCursorForUpdate, &buffer);
    // Makes a selection of this one record and fetches it, so toNext has nowhere to go and
    // removeSelected takes just this record of the four.
    cursor.positionAt(oids[2]);
    EXPECT_EQ(cursor.recordCount(), 1u);
    EXPECT_EQ(buffer.qty, 2);
    EXPECT_FALSE(cursor.toNext());
    cursor.removeSelected();
    EXPECT_EQ(cursor.selectByCondition("qty = 2", dbCursorForUpdate), 0u);
    EXPECT_EQ(cursor.selectAll(dbCursorForUpdate), 3u);
}

}  // namespace
