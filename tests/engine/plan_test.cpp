// The execution plan: every strategy finds what a plain scan of the table finds, in the asked order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/query/cursor.h"
#include "engine/query/internal/compiler.h"
#include "engine/query/internal/evaluator.h"
#include "engine/query/internal/plan.h"
#include "engine/query/query.h"
#include "tests/support/test_support.h"

namespace {

// Four threads for parallel scans.
dbDatabase& planDatabase() {
    // A function-local static is built on the first call. The table descriptors below ask for its
    // address while namespace-scope objects are being initialized, so the database exists before
    // them. The tests share this one instance, which the fixture opens and closes.
    static dbDatabase db(dbDatabase::AccessReadWrite, 0, dbDatabase::dbDefaultExtensionQuantum, 0, 4);
    return db;
}

// kinds holds the index flags: dbIndexed for a T-tree, dbHashed for a hash index, 0 for a field
// without an index.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size, uint32_t kinds) {
    return new dbFieldDescriptor(name, int(offset), int(size), kinds);
}

struct Group {
    const char* code;  // T-tree
    int32_t category;  // hash index
};

struct Item {
    int32_t id;        // hash index only
    int32_t qty;       // T-tree only
    const char* name;  // T-tree only
    oid_t group;       // hash index
    int32_t plain;     // no index
    double price;      // hash index only
};

// The first descriptor heads a list to which the others are linked, and the head is returned. A
// string field has the size of the pointer in the struct, not the length of its text.
dbFieldDescriptor* describeGroup() {
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(Group, code), sizeof(char*), dbIndexed));
    linkFieldDescriptors(f, describeInt4Field(field("category", offsetof(Group, category), 4, dbHashed)));
    return f;
}

dbTableDescriptor groupTable("PlanGroup", &planDatabase(), sizeof(Group), describeGroup);

dbFieldDescriptor* describeItem() {
    dbFieldDescriptor* f = describeInt4Field(field("id", offsetof(Item, id), 4, dbHashed));
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(Item, qty), 4, dbIndexed)));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(Item, name), sizeof(char*), dbIndexed)));
    // The hash index on this reference lets a condition on a group's field go on from the groups
    // it finds to their items.
    linkFieldDescriptors(f, describeReferenceField(field("group", offsetof(Item, group), 4, dbHashed), &groupTable));
    linkFieldDescriptors(f, describeInt4Field(field("plain", offsetof(Item, plain), 4, 0)));
    linkFieldDescriptors(f, describeReal8Field(field("price", offsetof(Item, price), 8, dbHashed)));
    return f;
}

dbTableDescriptor itemTable("PlanItem", &planDatabase(), sizeof(Item), describeItem);

// Fields of every width that filters compare with constants and parameters.
struct Flags {
    bool flag;
    int8_t tiny;
    int16_t small;
    // The one indexed field of this table, so a range on it can supply candidates while conditions
    // on the other fields are left to filtering.
    int32_t number;
    int64_t big;
    oid_t owner;
};

dbFieldDescriptor* describeFlags() {
    dbFieldDescriptor* f = describeBoolField(field("flag", offsetof(Flags, flag), 1, 0));
    linkFieldDescriptors(f, describeInt1Field(field("tiny", offsetof(Flags, tiny), 1, 0)));
    linkFieldDescriptors(f, describeInt2Field(field("small", offsetof(Flags, small), 2, 0)));
    linkFieldDescriptors(f, describeInt4Field(field("number", offsetof(Flags, number), 4, dbIndexed)));
    linkFieldDescriptors(f, describeInt8Field(field("big", offsetof(Flags, big), 8, 0)));
    linkFieldDescriptors(f, describeReferenceField(field("owner", offsetof(Flags, owner), 4, 0), &groupTable));
    return f;
}

dbTableDescriptor flagsTable("PlanFlags", &planDatabase(), sizeof(Flags), describeFlags);

// addItems takes these modulo 14, so that number must follow any change of the count. The texts
// include a literal underscore, an empty text, and several that continue a shared prefix with 0xFF
// bytes, which are the borders a LIKE range can get wrong.
const char* const names[] = {"ABC",       "ABCD", "ABC\xA4\xA4", "ABD", "ABXD", "AB_D", "ab", "AB\xFF",
                             "AB\xFF\xFF\xFFZ", "AB\xFF\xFF\xFF\xFF", "AC", "", "\xA4\xA4", "AB"};

// An item as fetched, kept beyond the transaction.
struct Row {
    oid_t oid;
    int32_t id;
    int32_t qty;
    // Holds its own copy of the text, because the fetch buffer has only a pointer that the next
    // fetch replaces.
    std::string name;
    int32_t plain;
    double price;
};

// SetUp leaves the lock held, so a test can insert and select right away. A test that commits or
// rolls back must lock again before it goes on changing records.
class PlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(db.open("PlanTest", dir.file("plan.dbs").c_str()));
        db.lock();
        for (int g = 0; g < 5; g++) {
            codes.push_back("G" + std::to_string(g));
            Group group = {codes.back().c_str(), g % 3};
            // The slot is added first so that insertRecord can write the new oid straight into it.
            groups.push_back(0);
            db.insertRecord(&groupTable, &groups.back(), &group);
        }
    }
    void TearDown() override { db.close(); }

    // Each value follows from i alone, so expected counts can be worked out: item 7 gets id 7, qty
    // 49, group 2, plain 7 and price 3.5. Since 7 and 100 share no factor, any 100 consecutive
    // items hold every qty from 0 to 99 once.
    void addItems(int from, int to) {
        for (int i = from; i < to; i++) {
            Item item = {i % 50, (i * 7) % 100, names[i % 14], groups[i % 5], i % 13, (i % 20) * 0.5};
            oid_t oid = 0;
            db.insertRecord(&itemTable, &oid, &item);
            items.push_back(oid);
        }
    }

    // Selects with the query; the rows in selection order.
    std::vector<Row> run(dbQuery& query, dbAnyCursor& cursor) {
        Item buffer;
        // The fetch target is a local variable, so it is detached again before returning; callers
        // go on using the cursor after this frame is gone.
        cursor.record = &buffer;
        cursor.select(query, dbCursorViewOnly);
        std::vector<Row> rows;
        for (bool on = cursor.toFirst(); on; on = cursor.toNext()) {
            cursor.fetch();
            rows.push_back({cursor.currentOid, buffer.id, buffer.qty, buffer.name, buffer.plain, buffer.price});
        }
        cursor.record = nullptr;
        return rows;
    }

    // What a plain scan of the table finds with the compiled condition, as sorted oids.
    std::vector<oid_t> scan(const dbQuery& query) {
        // The query must have been selected with before, since the evaluation uses its compiled
        // tree. Only the condition is tested, not the order, and only oids listed in items are
        // tried, so a test that removes records must take them out of items too.
        const dbTable* table = reinterpret_cast<const dbTable*>(db.getRow(itemTable.tableOid));
        std::vector<oid_t> found;
        for (oid_t oid : items) {
            if (dbEvaluateCondition(&db, query.tree, oid, table, nullptr)) {
                found.push_back(oid);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Sorting makes the result independent of the strategy's order. Duplicates stay in, so a row
    // selected twice makes the comparison with scan() fail.
    static std::vector<oid_t> sortedOids(const std::vector<Row>& rows) {
        std::vector<oid_t> oids;
        for (const Row& r : rows) {
            oids.push_back(r.oid);
        }
        std::sort(oids.begin(), oids.end());
        return oids;
    }

    testsupport::TempDir dir;
    dbDatabase& db = planDatabase();
    std::vector<std::string> codes;
    std::vector<oid_t> groups;
    std::vector<oid_t> items;
};

template <class T>
int sign(T a, T b) {
    // Compares instead of subtracting, because the difference of two unsigned oids would wrap
    // around and lose its sign.
    return a < b ? -1 : a == b ? 0 : 1;
}

// The system's sort of records as written out step by step: the ascending check, the reversal of a
// non-increasing run, and the quicksort with the fixed pivot, median of three, insertion sort below 51
// entries and heap sort at the depth limit.
template <class Greater>
void recordQuicksort(std::vector<oid_t>& v, Greater greater) {
    // A std::function rather than auto, because the lambda assigned to it below calls itself.
    std::function<void(oid_t*, size_t, int)> sortRange;
    auto isAscending = [&](const oid_t* a, size_t n) {
        for (size_t i = 1; i < n; i++) {
            // Equal neighbours count as ascending, so input that is already in order keeps its
            // ties untouched.
            if (greater(a[i - 1], a[i])) {
                return false;
            }
        }
        return true;
    };
    auto insertionSort = [&](oid_t* a, size_t n) {
        // Needs at least two entries, as a[1] is taken as the first candidate. Bringing the
        // smallest to the front by a swap can reorder equal keys: 2a, 2b, 1 becomes 1, 2b, 2a. The
        // test relies on exactly such effects, so a stable sort could not replace this one.
        size_t smallest = 1;
        for (size_t i = 2; i < n; i++) {
            if (greater(a[smallest], a[i])) {
                smallest = i;
            }
        }
        if (greater(a[0], a[smallest])) {
            std::swap(a[0], a[smallest]);
        }
        for (size_t i = 2; i < n; i++) {
            oid_t x = a[i];
            size_t j = i;
            // No bounds check is needed: a[0] is already the smallest, so the loop stops there at
            // the latest.
            while (greater(a[j - 1], x)) {
                a[j] = a[j - 1];
                j -= 1;
            }
            a[j] = x;
        }
    };
    // Restores the max-heap below root within the first n entries, assuming both subtrees are
    // heaps already. On a tie between the children the left one is taken, and an equal child does
    // not rise.
    auto siftDown = [&](oid_t* a, size_t root, size_t n) {
        for (;;) {
            size_t child = 2 * root + 1;
            if (child >= n) {
                return;
            }
            if (child + 1 < n && greater(a[child + 1], a[child])) {
                child += 1;
            }
            if (!greater(a[child], a[root])) {
                return;
            }
            std::swap(a[root], a[child]);
            root = child;
        }
    };
    auto heapSort = [&](oid_t* a, size_t n) {
        // Decrementing inside the condition lets the unsigned index reach 0 and still end the
        // loop.
        for (size_t i = (n - 1) / 2 + 1; i-- > 0;) {
            siftDown(a, i, n);
        }
        // The largest remaining entry moves behind the shrinking heap, and the entry swapped to
        // the root is sifted down again.
        for (size_t last = n - 1; last > 0; last--) {
            std::swap(a[0], a[last]);
            siftDown(a, 0, last);
        }
    };
    sortRange = [&](oid_t* a, size_t n, int depth) {
        while (n > 50) {
            if (isAscending(a, n)) {
                return;
            }
            // depth is the number of partitions still allowed on this path; once it is used up,
            // heap sort bounds the work for input that keeps splitting badly.
            if (depth == 0) {
                heapSort(a, n);
                return;
            }
            // The remainder lies between 0 and n - 2, so the last entry is never picked. For n =
            // 51 it is index 18. The constant is fixed, so the same input yields the same order of
            // ties on every run.
            std::swap(a[0], a[1527239318u % (n - 1)]);
            // The three comparisons leave a[1] <= a[0] <= a[n - 1], with the median as pivot in
            // a[0]. For example 5, 9, 2 in a[0], a[1], a[n - 1] becomes 5, 2, 9. The outer two
            // also act as sentinels, so the scans below need no bounds checks.
            if (greater(a[1], a[n - 1])) {
                std::swap(a[1], a[n - 1]);
            }
            if (greater(a[0], a[n - 1])) {
                std::swap(a[0], a[n - 1]);
            }
            if (greater(a[1], a[0])) {
                std::swap(a[0], a[1]);
            }
            size_t i = 2, j = n - 2;
            for (;;) {
                // Both scans stop at keys equal to the pivot, so equal keys are swapped across as
                // well. This affects the final order of ties and has to stay a strict comparison.
                while (greater(a[0], a[i])) {
                    i += 1;
                }
                while (greater(a[j], a[0])) {
                    j -= 1;
                }
                if (i >= j) {
                    break;
                }
                std::swap(a[i], a[j]);
                i += 1;
                j -= 1;
            }
            // a[j] is not greater than the pivot, so the swap puts the pivot in its final place
            // between the two parts.
            std::swap(a[0], a[j]);
            depth -= 1;
            // The right part is sorted by recursion and the left part by the next round of the
            // loop, both with the lowered depth. Neither contains the pivot at j.
            sortRange(a + j + 1, n - j - 1, depth);
            n = j;
        }
        if (n > 1) {
            insertionSort(a, n);
        }
    };
    size_t n = v.size();
    if (n <= 1 || isAscending(v.data(), n)) {
        return;
    }
    bool nonIncreasing = true;
    // Ties are allowed here, and the reversal turns them around too: 3a, 3b, 1 becomes 1, 3b, 3a.
    for (size_t i = 1; i < n && nonIncreasing; i++) {
        nonIncreasing = !greater(v[i], v[i - 1]);
    }
    if (nonIncreasing) {
        std::reverse(v.begin(), v.end());
        return;
    }
    // For n >= 2, k ends up as the number of binary digits of n, and the depth limit is twice
    // that. For 999, m runs 249, 124, 62, 31, 15, 7, 3, 1 and k goes from 3 to 10, so the limit is
    // 20.
    int k = 2;
    if (n >= 4) {
        size_t m = n / 4;
        k += 1;
        while (m > 1) {
            m /= 2;
            k += 1;
        }
    }
    sortRange(v.data(), n, 2 * k);
}

TEST_F(PlanTest, EveryStrategyFindsWhatAScanFinds) {
    addItems(0, 400);
    oid_t someItem = items[123];
    oid_t someGroup = groups[2];

    // An empty function means that the case promises no order, and the neighbour check is skipped.
    typedef std::function<int(const Row&, const Row&)> Order;
    auto byQty = [](const Row& a, const Row& b) { return sign(a.qty, b.qty); };
    struct Case {
        const char* text;
        const oid_t* reference;  // appended as a reference parameter
        dbPlanStep step;
        // Searches add up over the whole plan. With category g % 3, groups 1 and 4 have category
        // 1, so "group.category = 1" takes one search for the groups and one for the items of
        // each, three in all.
        int hashSearches;
        int treeSearches;
        bool referencePath;
        bool filtered;
        // False where an index already delivers the asked order, even though the query has an
        // ORDER BY.
        bool sorted;
        // Set for an index range on the ordering field that is asked for in descending order. The
        // ordered walk by name desc expects false.
        bool reversed;
        Order order;  // <= 0 for every neighbour pair
    };
    const dbPlanStep index = dbPlanStep::indexSearch, walk = dbPlanStep::orderedWalk,
                     scanned = dbPlanStep::sequentialScan;
    const Case cases[] = {
        {"", nullptr, dbPlanStep::wholeTable, 0, 0, false, false, false, false, nullptr},
        {"current = ", &someItem, dbPlanStep::oidShortcut, 0, 0, false, false, false, false, nullptr},
        {"id = 7", nullptr, index, 1, 0, false, false, false, false, nullptr},
        {"id between 5 and 5", nullptr, index, 1, 0, false, false, false, false, nullptr},
        {"group = ", &someGroup, index, 1, 0, false, false, false, false, nullptr},
        {"price = 2.5", nullptr, index, 1, 0, false, false, false, false, nullptr},
        // Only the left operand of an AND is tried; the right one filters its candidates.
        {"id = 7 and plain = 3", nullptr, index, 1, 0, false, true, false, false, nullptr},
        {"plain = 3 and id = 7", nullptr, scanned, 0, 0, false, false, false, false, nullptr},
        // An unindexed integer field equal to a value is tested on the stored field, either way round.
        {"plain = 3", nullptr, scanned, 0, 0, false, false, false, false, nullptr},
        {"3 = plain order by price", nullptr, scanned, 0, 0, false, false, true, false,
         [](const Row& a, const Row& b) { return sign(a.price, b.price); }},
        // Ranges need a T-tree.
        {"id > 10", nullptr, scanned, 0, 0, false, false, false, false, nullptr},
        {"qty > 90", nullptr, index, 0, 1, false, false, false, false, nullptr},
        {"qty between 10 and 20", nullptr, index, 0, 1, false, false, false, false, nullptr},
        {"qty = 14", nullptr, index, 0, 1, false, false, false, false, nullptr},
        {"qty <= 5 order by qty", nullptr, index, 0, 1, false, false, false, false, byQty},
        {"qty >= 95 order by qty desc", nullptr, index, 0, 1, false, false, false, true,
         [](const Row& a, const Row& b) { return sign(b.qty, a.qty); }},
        {"qty < 30 order by name", nullptr, index, 0, 1, false, false, true, false,
         [](const Row& a, const Row& b) { return a.name.compare(b.name); }},
        {"id = 3 order by qty", nullptr, index, 1, 0, false, false, true, false, byQty},
        // ORDER BY a T-tree field walks the tree; a hash-only field is scanned and sorted.
        {"order by qty", nullptr, walk, 0, 1, false, false, false, false, byQty},
        {"order by name desc", nullptr, walk, 0, 1, false, false, false, false,
         [](const Row& a, const Row& b) { return b.name.compare(a.name); }},
        {"plain = 2 order by qty", nullptr, walk, 0, 1, false, true, false, false, byQty},
        {"order by price", nullptr, scanned, 0, 0, false, false, true, false,
         [](const Row& a, const Row& b) { return sign(a.price, b.price); }},
        // LIKE: a prefix is a range; other patterns filter the range; a leading "%" scans.
        {"name like 'ABC%'", nullptr, index, 0, 1, false, false, false, false, nullptr},
        {"name like 'AB_D'", nullptr, index, 0, 1, false, true, false, false, nullptr},
        {"name like 'AB!_D' escape '!'", nullptr, index, 0, 1, false, true, false, false, nullptr},
        {"name like '%AB'", nullptr, scanned, 0, 0, false, false, false, false, nullptr},
        {"name like '%'", nullptr, index, 0, 1, false, false, false, false, nullptr},
        {"name like 'ABC'", nullptr, index, 0, 1, false, false, false, false, nullptr},
        {"name like 'AB\xFF%'", nullptr, index, 0, 1, false, false, false, false, nullptr},
        // OR: the indexed disjuncts through their indexes, duplicates dropped; the rest by a scan.
        {"id = 1 or id = 2 or qty = 7", nullptr, index, 2, 1, false, false, false, false, nullptr},
        {"id = 1 or plain = 3", nullptr, scanned, 1, 0, false, false, false, false, nullptr},
        {"id = 1 or plain = 3 order by qty", nullptr, scanned, 1, 0, false, false, true, false, byQty},
        // A field of the referenced record: the groups through their index, then their items through theirs.
        {"group.category = 1", nullptr, index, 3, 0, true, false, false, false, nullptr},
        {"group.code like 'G_' and plain = 1", nullptr, index, 5, 1, true, true, false, false, nullptr},
        {"group.code like 'G3%'", nullptr, index, 1, 1, true, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dbQuery query(c.text);
        if (c.reference != nullptr) {
            // The case texts that use a reference end in "= ", so the parameter completes the
            // condition. The table passed must be the one the oid belongs to.
            query.addReference(c.reference, c.reference == &someGroup ? &groupTable : &itemTable);
        }
        dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
        std::vector<Row> rows = run(query, cursor);
        const dbPlanTrace& trace = dbLastPlanTrace();
        EXPECT_EQ(trace.step, c.step);
        EXPECT_EQ(trace.hashSearches, c.hashSearches);
        EXPECT_EQ(trace.treeSearches, c.treeSearches);
        EXPECT_EQ(trace.referencePath, c.referencePath);
        EXPECT_EQ(trace.filtered, c.filtered);
        EXPECT_EQ(trace.sorted, c.sorted);
        EXPECT_EQ(trace.reversed, c.reversed);
        ASSERT_TRUE(query.compiled());
        std::vector<oid_t> expected = scan(query);
        // Without this, a case that matches nothing would pass whatever the plan did.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(sortedOids(rows), expected);
        if (c.order) {
            for (size_t i = 1; i < rows.size(); i++) {
                ASSERT_LE(c.order(rows[i - 1], rows[i]), 0) << "rows " << i - 1 << " and " << i;
            }
        }
    }
}

// Candidates of an index range whose filter holds an equality of another indexed field are narrowed by
// that field's index first; they are the filter's records, in the range's order, through every change.
TEST_F(PlanTest, AnIndexedEqualityNarrowsTheCandidatesOfARange) {
    // With 900 items the range holds 86 qty values nine times each, 774 candidates. Items of group
    // 2 have a qty ending in 4 or 9, so 17 of those values, or 153 items, pass the equality.
    addItems(0, 900);
    oid_t group = groups[2];
    // Locks and commits by itself, so each call also makes the changes before it permanent. The
    // first call commits the fixture's groups and the 900 items, which is why the later rollback
    // cannot take them back.
    auto expectNarrowed = [&](const char* when, bool narrowed) {
        SCOPED_TRACE(when);
        db.lock();
        dbQuery query("qty between 10 and 95 and plain >= 0 and group = ");
        query.addReference(&group, &groupTable);
        dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
        std::vector<Row> rows = run(query, cursor);
        // The trace describes the latest selection, so it is read before the comparison query
        // runs.
        EXPECT_EQ(dbLastPlanTrace().narrowed, narrowed);
        // The same condition with the equality hidden from the plan: the range's candidates, each filtered.
        dbQuery plain;
        plain.assign("qty between 10 and 95 and plain >= 0 and (group = ");
        plain.addReference(&group, &groupTable);
        plain.append(dbQueryElement::textElement, ") = true");
        dbAnyCursor reference(&itemTable, dbCursorViewOnly, nullptr);
        std::vector<Row> expected = run(plain, reference);
        EXPECT_FALSE(dbLastPlanTrace().narrowed);
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); i++) {
            // Compares position by position, so items with the same qty must come out in the same
            // order as well.
            EXPECT_EQ(rows[i].oid, expected[i].oid) << i;
        }
        EXPECT_EQ(sortedOids(rows), scan(query));
        db.commit();
    };
    expectNarrowed("stored", true);

    db.lock();
    addItems(900, 1000);
    // positionAt loads the record into this buffer and update writes it back, so assigning group
    // alone leaves the other fields as they were.
    Item item{};
    dbAnyCursor changer(&itemTable, dbCursorForUpdate, &item);
    for (size_t i = 0; i < 40; i++) {
        // Item i * 7 starts in group 2i % 5 and goes to group (i + 2) % 5. So item 0 moves from
        // group 0 into group 2, item 7 moves from group 2 to 3, and item 14 stays in group 4.
        changer.positionAt(items[i * 7]);
        item.group = groups[(i + 2) % 5];  // moves into the group or out of it
        changer.update();
    }
    std::vector<oid_t> removed;
    for (size_t i = 0; i < 30; i++) {
        // Some of these were moved just before, such as item 91, so a record can be both changed
        // and removed in one transaction. The oids are erased from items only after the loop, as
        // erasing here would shift the positions still to be used.
        removed.push_back(items[i * 11 + 3]);
        db.remove(&itemTable, removed.back());
    }
    for (oid_t oid : removed) {
        items.erase(std::find(items.begin(), items.end(), oid));
    }
    db.commit();
    expectNarrowed("inserted, moved and removed", true);

    db.lock();
    addItems(1000, 1100);
    // Thirty earlier entries are gone, so this is the item made from i = 530. It belongs to group
    // 0 and enters group 2 only until the rollback.
    changer.positionAt(items[500]);
    item.group = group;
    changer.update();
    db.rollback();
    // The rollback restores the database but not this vector, so the oids of the 100 undone
    // inserts are dropped by hand.
    items.resize(items.size() - 100);
    expectNarrowed("rolled back", true);

    // Few candidates are tested one by one.
    db.lock();
    // A qty of 14 comes from i = 2, 102, 202 and so on up to 902; item 102 was removed above,
    // which leaves nine candidates.
    dbQuery few("qty = 14 and group = ");
    few.addReference(&group, &groupTable);
    dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
    std::vector<Row> rows = run(few, cursor);
    EXPECT_FALSE(dbLastPlanTrace().narrowed);
    EXPECT_EQ(sortedOids(rows), scan(few));
    db.commit();
}

// Filters of flags, numbers of every width and references compared with constants and parameters are
// tested on the stored record; they keep what the evaluator keeps.
TEST_F(PlanTest, FieldFiltersKeepWhatTheEvaluatorKeeps) {
    std::vector<oid_t> flags;
    for (int i = 0; i < 600; i++) {
        // The signed fields run on both sides of zero, and big takes values such as -15000000000
        // that do not fit in 32 bits. Every sixth record has owner 0, a reference to no group.
        Flags record = {i % 3 == 0, int8_t(i % 7 - 3), int16_t(i % 11 * 1000 - 5000), i % 50,
                        int64_t(i % 4) * 10000000000LL - 15000000000LL, i % 6 == 5 ? 0 : groups[size_t(i % 5)]};
        flags.push_back(0);
        db.insertRecord(&flagsTable, &flags.back(), &record);
    }
    oid_t group = groups[1];
    bool yes = true;
    // Compared with the one-byte field tiny, so the parameter is wider than the field and its sign
    // has to survive.
    int32_t three = -3;
    int8_t tiny = 2;
    // At most one pointer is set per case; it supplies the value at the end of the text, and its
    // type decides which kind of parameter is appended.
    const struct {
        const char* text;
        const oid_t* reference;
        const bool* flag;
        const int32_t* number;
        const int8_t* small;
    } cases[] = {
        {"flag = true and tiny = -3", nullptr, nullptr, nullptr, nullptr},
        {"flag = false and tiny <> 2 and small = -5000", nullptr, nullptr, nullptr, nullptr},
        {"big = -15000000000 and owner = ", &group, nullptr, nullptr, nullptr},
        {"owner <> ", &group, nullptr, nullptr, nullptr},
        {"owner = 0 and flag <> ", nullptr, &yes, nullptr, nullptr},
        {"small <> 0 and tiny = ", nullptr, nullptr, &three, nullptr},
        {"number between 10 and 30 and flag = true and tiny = ", nullptr, nullptr, nullptr, &tiny},
        {"number between 10 and 30 and big <> 5000000000", nullptr, nullptr, nullptr, nullptr},
    };
    const dbTable* table = reinterpret_cast<const dbTable*>(db.getRow(flagsTable.tableOid));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dbQuery query(c.text);
        if (c.reference != nullptr) {
            query.addReference(c.reference, &groupTable);
        } else if (c.flag != nullptr) {
            query.append(dbQueryElement::boolParameter, c.flag);
        } else if (c.number != nullptr) {
            query.addInt4(c.number);
        } else if (c.small != nullptr) {
            query.append(dbQueryElement::int1Parameter, c.small);
        }
        dbAnyCursor cursor(&flagsTable, dbCursorViewOnly, nullptr);
        // No record buffer is attached, since only the oids of the selection are read.
        cursor.select(query, dbCursorViewOnly);
        std::vector<oid_t> selected;
        for (bool on = cursor.toFirst(); on; on = cursor.toNext()) {
            selected.push_back(cursor.currentOid);
        }
        std::sort(selected.begin(), selected.end());
        std::vector<oid_t> expected;
        for (oid_t oid : flags) {
            if (dbEvaluateCondition(&db, query.tree, oid, table, nullptr)) {
                expected.push_back(oid);
            }
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(selected, expected);
    }
}

// The sort of a selection puts equal keys where the sort of the records themselves put them: the order
// a scan finds, sorted by the system's quicksort, comparing the records.
TEST_F(PlanTest, SortsKeepTheOrderOfEqualKeysOfTheRecordSort) {
    addItems(0, 999);  // one thread scans
    struct Case {
        const char* text;
        std::function<int(const Item&, const Item&)> compare;
    };
    const Case cases[] = {
        {"plain >= 0 order by plain", [](const Item& a, const Item& b) { return sign(a.plain, b.plain); }},
        {"plain >= 0 order by price desc, plain",
         [](const Item& a, const Item& b) {
             return a.price != b.price ? sign(b.price, a.price) : sign(a.plain, b.plain);
         }},
        {"plain >= 0 order by id, group",
         [](const Item& a, const Item& b) { return a.id != b.id ? sign(a.id, b.id) : sign(a.group, b.group); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The records in the table's order, sorted as the system sorts records.
        std::vector<oid_t> oids = items;
        // Reads the record afresh for every comparison, so the reference sort works on oids alone.
        auto item = [&](oid_t oid) {
            Item record;
            dbAnyCursor reader(&itemTable, dbCursorViewOnly, &record);
            reader.positionAt(oid);
            return record;
        };
        // Only a strictly greater key counts, as the sort's handling of ties depends on it.
        auto greater = [&](oid_t a, oid_t b) { return c.compare(item(a), item(b)) > 0; };
        recordQuicksort(oids, greater);
        dbQuery query(c.text);
        dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
        std::vector<Row> rows = run(query, cursor);
        EXPECT_TRUE(dbLastPlanTrace().sorted);
        // The condition "plain >= 0" holds for every item, so the selection must have as many rows
        // as the table.
        ASSERT_EQ(rows.size(), oids.size());
        for (size_t i = 0; i < rows.size(); i++) {
            // Equality at each position also checks the ties, which a check of the keys alone
            // would miss.
            ASSERT_EQ(rows[i].oid, oids[i]) << i;
        }
    }
}

TEST_F(PlanTest, PrefixEndingInByteFFFindsLongerTexts) {
    // Fourteen items use each name exactly once. The three matches continue with nothing, with
    // 0xFF 0xFF Z and with three more 0xFF bytes, and the last sorts at the very top of the
    // prefix's range. The expected order treats bytes as unsigned.
    addItems(0, 14);
    dbQuery query("name like 'AB\xFF%' order by name");
    dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
    std::vector<Row> rows = run(query, cursor);
    std::vector<std::string> found;
    for (const Row& r : rows) {
        found.push_back(r.name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"AB\xFF", "AB\xFF\xFF\xFFZ", "AB\xFF\xFF\xFF\xFF"}));
}

TEST_F(PlanTest, LimitStopsIndexSearchesAndScans) {
    addItems(0, 400);
    // The texts stand for a T-tree range, a table scan, a union of two hash searches and an
    // ordered walk. Each matches more than three of the 400 items; the union, for instance, has
    // 16.
    for (const char* text : {"qty >= 0", "plain >= 0", "id = 1 or id = 2", "order by qty"}) {
        SCOPED_TRACE(text);
        dbQuery query(text);
        dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
        cursor.limit = 3;
        EXPECT_EQ(cursor.select(query, dbCursorViewOnly), 3u);
    }
}

TEST_F(PlanTest, LargeTablesAreScannedInStripes) {
    addItems(0, 999);
    dbQuery byPlain("plain = 3");
    dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
    run(byPlain, cursor);
    EXPECT_EQ(dbLastPlanTrace().step, dbPlanStep::sequentialScan);  // 999 records: one thread

    // Brings the table to 2500 items, enough for the same condition to be split among threads.
    addItems(999, 2500);
    struct Case {
        const char* text;
        std::function<int(const Row&, const Row&)> order;
    };
    const Case cases[] = {
        {"plain = 3", nullptr},
        {"plain < 5 order by price desc, name",
         [](const Row& a, const Row& b) { return a.price != b.price ? sign(b.price, a.price) : a.name.compare(b.name); }},
        {"order by plain", [](const Row& a, const Row& b) { return sign(a.plain, b.plain); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dbQuery query(c.text);
        std::vector<Row> rows = run(query, cursor);
        EXPECT_EQ(dbLastPlanTrace().step, dbPlanStep::parallelScan);
        EXPECT_EQ(sortedOids(rows), scan(query));
        if (c.order) {
            for (size_t i = 1; i < rows.size(); i++) {
                // The stripes are scanned separately, so this checks that their results end up in
                // one common order.
                ASSERT_LE(c.order(rows[i - 1], rows[i]), 0) << "rows " << i - 1 << " and " << i;
            }
        }
    }

    // A limit keeps the scan on the calling thread.
    cursor.limit = 10;
    EXPECT_EQ(cursor.select(byPlain, dbCursorViewOnly), 10u);
    EXPECT_EQ(dbLastPlanTrace().step, dbPlanStep::sequentialScan);
}

TEST_F(PlanTest, EvaluationErrorInAStripeReachesTheCaller) {
    addItems(0, 1200);
    // plain is i % 13, so the divisor is zero for item 12 and every thirteenth after it, while the
    // other items evaluate normally.
    dbQuery query("100 / (plain - 12) > 0");
    dbAnyCursor cursor(&itemTable, dbCursorViewOnly, nullptr);
    // Capturing starts before the selection because the message is written to stderr while the
    // error is being raised.
    testing::internal::CaptureStderr();
    EXPECT_THROW(cursor.select(query, dbCursorViewOnly), dbException);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Division by zero"), std::string::npos);
}

}  // namespace
