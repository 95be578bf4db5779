// Schema load at open: binding, converting and adding tables, building and dropping indexes,
// and what a later process may not change.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"
#include "tests/support/test_support.h"

namespace {

// Opens up what the tests must see but the engine keeps inside: whether an oid is free, how many
// commits the database's monitor has counted, and which descriptors are bound to this database.
class TestDatabase : public dbDatabase {
  public:
    using dbDatabase::dbDatabase;
    // The value kept for an oid carries flag bits beside the position, so the marker is masked out
    // rather than compared with the whole value.
    bool isFreeOid(oid_t oid) const { return (getPos(oid) & dbFreeHandleMarker) != 0; }
    uint32_t commitCount() const { return monitor->commitCount; }
    // Walks the database's own list of tables and compares names by content; null means that no
    // table of that name is bound here. A table declared for a copy per database can be reached
    // only this way, since its registered descriptor stays unbound.
    dbTableDescriptor* boundTable(const char* name) const {
        for (dbTableDescriptor* t = tables; t != nullptr; t = t->nextInDatabase) {
            if (strcmp(t->name, name) == 0) {
                return t;
            }
        }
        return nullptr;
    }
};

// The kinds are index flags such as dbHashed and dbIndexed, and 0 declares no index. Offset and
// size are those of the member in the application's struct, not in the stored record.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
    return new dbFieldDescriptor(name, int(offset), int(size), kinds);
}

// Version 1 of a table: a code, a quantity and an amount; the index kinds of the first two are
// set by each test.
struct ItemV1 {
    const char* code;
    int32_t qty;
    int32_t amount;
};

// Read by describeItemV1 when a descriptor is constructed, so a test sets these before it calls
// declare(); a later change does not reach a descriptor that already exists.
uint32_t codeKinds = 0;
uint32_t qtyKinds = 0;

// The order of linking is the order of the fields: the tests take `code` from fieldListHead, `qty`
// from its nextInTable, and find the two as stored fields 0 and 1.
dbFieldDescriptor* describeItemV1() {
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(ItemV1, code), sizeof(char*), codeKinds));
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(ItemV1, qty), 4, qtyKinds)));
    linkFieldDescriptors(f, describeInt4Field(field("amount", offsetof(ItemV1, amount), 4)));
    return f;
}

// Version 2: a new first field, `qty` dropped, `amount` now real8, a new text and flag.
struct ItemV2 {
    int32_t branch;
    const char* code;
    double amount;
    const char* note;
    bool flag;
};

// Fields are matched with the stored ones by name, not by place: `code` moves from first to second
// and is still found. Without `qty` here, an open of a version 1 file needs dropUndeclaredFields.
dbFieldDescriptor* describeItemV2() {
    dbFieldDescriptor* f = describeInt4Field(field("branch", offsetof(ItemV2, branch), 4));
    linkFieldDescriptors(f, describeStringField(field("code", offsetof(ItemV2, code), sizeof(char*))));
    linkFieldDescriptors(f, describeReal8Field(field("amount", offsetof(ItemV2, amount), 8)));
    linkFieldDescriptors(f, describeStringField(field("note", offsetof(ItemV2, note), sizeof(char*))));
    linkFieldDescriptors(f, describeBoolField(field("flag", offsetof(ItemV2, flag), 1)));
    return f;
}

// Version 1 without `amount`.
dbFieldDescriptor* describeItemWithoutAmount() {
    // The offsets are those of ItemV1, so this goes with sizeof(ItemV1); the struct's `amount` is
    // simply never described.
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(ItemV1, code), sizeof(char*)));
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(ItemV1, qty), 4)));
    return f;
}

// Version 1 with `qty` turned into a text.
struct ItemQtyText {
    const char* code;
    const char* qty;
    int32_t amount;
};

// `qty` keeps its name but not its type, so an open must either convert the stored int4 or refuse.
dbFieldDescriptor* describeItemQtyText() {
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(ItemQtyText, code), sizeof(char*)));
    linkFieldDescriptors(f, describeStringField(field("qty", offsetof(ItemQtyText, qty), sizeof(char*))));
    linkFieldDescriptors(f, describeInt4Field(field("amount", offsetof(ItemQtyText, amount), 4)));
    return f;
}

// Version 1 with one more int4 at the end (the indexes undeclared).
struct ItemV1Plus {
    const char* code;
    int32_t qty;
    int32_t amount;
    int32_t extra;
};

// Passes no index kinds at all, so codeKinds and qtyKinds have no effect on this version, unlike
// on describeItemV1.
dbFieldDescriptor* describeItemV1Plus() {
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(ItemV1Plus, code), sizeof(char*)));
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(ItemV1Plus, qty), 4)));
    linkFieldDescriptors(f, describeInt4Field(field("amount", offsetof(ItemV1Plus, amount), 4)));
    linkFieldDescriptors(f, describeInt4Field(field("extra", offsetof(ItemV1Plus, extra), 4)));
    return f;
}

const char* const itemTable = "SchemaItem";

// A descriptor that is registered only while a test needs it.
std::unique_ptr<dbTableDescriptor> declare(const char* name, size_t size, dbDescribeFunction describe) {
    // With nullptr instead of perDatabaseCopy() the open binds this very descriptor, so a test can
    // read tableOid, hashTable and tTree from the object it declared.
    return std::make_unique<dbTableDescriptor>(name, nullptr, size, describe);
}

// Collects what an index search hands out.
struct Collector : dbIndexSink {
    // Kept in the order the search delivers them, which the range and walk checks rely on.
    std::vector<oid_t> oids;
    // Returning true lets the search go on to the next match; the range search needs this to
    // collect all of its nine records.
    bool addToSelection(oid_t oid) override {
        oids.push_back(oid);
        return true;
    }
    // Accepts any record, so what is collected depends on the keys and bounds of the search alone.
    bool evaluateCondition(const dbExprNode*, oid_t) override { return true; }
};

// The usual course of a test is to declare the descriptors, open, work, commit and close. The path
// stays the same through a test, so a second open meets the file the first one left, with whatever
// classes are declared by then.
class SchemaTest : public testing::Test {
  protected:
    // The kinds are globals and outlive a test; without the reset, one test's indexes would be
    // declared in the next.
    void SetUp() override { codeKinds = qtyKinds = 0; }
    // A failed ASSERT leaves the test body early, perhaps with the database still open. After an
    // ordinary close(), db is null and there is nothing to do.
    void TearDown() override {
        if (db != nullptr && db->isOpen()) {
            db->close();
        }
    }
    // Opens the file with the tables declared at that moment (both programs drop undeclared fields).
    bool open(bool dropFields = true, uint8_t access = dbDatabase::AccessReadWrite) {
        // Every open gets a new database object, and the drop flag is set before the open that
        // obeys it. A failed open leaves db non-null, so a test can still ask isOpen().
        db = std::make_unique<TestDatabase>(access);
        db->dropUndeclaredFields = dropFields;
        return db->open("Schema", path.c_str());
    }
    void close() {
        // The descriptors are not touched here: a test may open again with the same ones and
        // compare their oids with those of the first open.
        db->close();
        db.reset();
    }
    // Takes the struct the table was described with, and does not commit: the caller does so after
    // its last insert.
    void insert(dbTableDescriptor& table, const void* record) {
        oid_t oid = 0;
        db->insertRecord(&table, &oid, record);
    }
    // A reference to the row itself, not a copy, so the tests use it before the commit that ends
    // their transaction.
    const dbTable& tableRecord(oid_t tableOid) { return *reinterpret_cast<const dbTable*>(db->getRow(tableOid)); }
    // Oids of the table's records in chain order.
    std::vector<oid_t> rows(const dbTableDescriptor& table) {
        std::vector<oid_t> oids;
        // Starts at the table's firstRow and follows `next` until oid 0, so an empty table gives
        // an empty list. New records go to the end of the chain: front() is the oldest and back()
        // the latest.
        for (oid_t oid = tableRecord(table.tableOid).firstRow; oid != 0;
             oid = reinterpret_cast<const dbRecord*>(db->getRow(oid))->next) {
            oids.push_back(oid);
        }
        return oids;
    }
    // T must be the struct whose offsets the table's descriptor was given, since the fields are
    // written through those offsets. The record starts zeroed, so a member that is not described
    // reads as 0.
    template <class T>
    T fetch(dbTableDescriptor& table, oid_t oid) {
        T record{};
        dbFieldDescriptor::loadRecordFields(table.columnList, reinterpret_cast<char*>(&record), db->getRow(oid));
        return record;
    }
    // Copies the whole record, header included, with the length taken from the header. Being a
    // copy, it can be compared after a commit, a close or a new open.
    std::vector<char> bytes(oid_t oid) {
        const char* record = db->getRow(oid);
        return std::vector<char>(record, record + reinterpret_cast<const dbRecord*>(record)->size);
    }
    // The table's record holds its field descriptions as an array that begins fields.offs bytes
    // from the record's start. The index follows the stored field order and is not checked against
    // fields.size.
    const dbField& storedField(const dbTableDescriptor& table, int i) {
        const char* record = db->getRow(table.tableOid);
        return reinterpret_cast<const dbField*>(record + tableRecord(table.tableOid).fields.offs)[i];
    }
    // Creates the file with three items of version 1.
    void createItems() {
        // Local on purpose: the descriptor is gone when this returns, so the test can declare
        // another class under the same table name. Indexes are built too if codeKinds or qtyKinds
        // ask for them.
        auto v1 = declare(itemTable, sizeof(ItemV1), describeItemV1);
        ASSERT_TRUE(open());
        ItemV1 items[] = {{"A", 1, 10}, {"BB", -2, -20}, {"CCC", 3, 30}};
        for (auto& item : items) {
            insert(*v1, &item);
        }
        // Counted from the file instead of assumed, so that tests can expect "one more table"
        // whatever else the metatable lists.
        storedTables = tableRecord(dbMetaTableId).nRows;
        db->commit();
        close();
    }

    // Must stay declared before `path`, whose initializer calls it; members are initialized in the
    // order of declaration.
    testsupport::TempDir dir;
    std::string path = dir.file("schema.kor");
    std::unique_ptr<TestDatabase> db;
    uint32_t storedTables = 0;  // tables in the file made by createItems
};

TEST_F(SchemaTest, ChangedClassConvertsEveryRecordAndReopenKeepsThem) {
    createItems();
    auto v2 = declare(itemTable, sizeof(ItemV2), describeItemV2);
    ASSERT_TRUE(open());
    oid_t tableOid = v2->tableOid;
    ASSERT_NE(tableOid, 0u);
    // Expects exactly three records, so it has to run before the fourth is inserted. Fields that
    // version 1 lacked must read as 0, an empty text and false.
    auto check = [&] {
        EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
        const dbTable& t = tableRecord(tableOid);
        EXPECT_EQ(t.nRows, 3u);
        EXPECT_EQ(t.fields.size, 5u);
        EXPECT_EQ(t.fixedSize, uint32_t(v2->fixedSize));
        struct {
            const char* code;
            double amount;
        } expected[] = {{"A", 10.0}, {"BB", -20.0}, {"CCC", 30.0}};
        std::vector<oid_t> oids = rows(*v2);
        ASSERT_EQ(oids.size(), 3u);
        for (size_t i = 0; i < oids.size(); i++) {
            ItemV2 item = fetch<ItemV2>(*v2, oids[i]);
            EXPECT_EQ(item.branch, 0);
            EXPECT_STREQ(item.code, expected[i].code);
            EXPECT_EQ(item.amount, expected[i].amount);
            EXPECT_STREQ(item.note, "");
            EXPECT_FALSE(item.flag);
            // The record holds exactly the new layout: fixed part, the code, the empty note.
            EXPECT_EQ(bytes(oids[i]).size(), size_t(v2->fixedSize) + strlen(expected[i].code) + 1 + 1);
        }
        db->commit();
    };
    check();
    // The converted table takes new records in the new layout.
    ItemV2 added = {7, "D", 1.5, "new", true};
    // Appended behind the converted records, so after the reopen it is rows().back(), while
    // front() is still the converted "A".
    insert(*v2, &added);
    db->commit();
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    std::vector<char> before = bytes(rows(*v2).front());
    db->commit();
    close();

    ASSERT_TRUE(open());
    EXPECT_EQ(v2->tableOid, tableOid);
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    EXPECT_EQ(bytes(rows(*v2).front()), before);  // matched: nothing rewritten
    ItemV2 last = fetch<ItemV2>(*v2, rows(*v2).back());
    EXPECT_EQ(last.branch, 7);
    EXPECT_STREQ(last.note, "new");
    EXPECT_TRUE(last.flag);
    db->commit();
    close();
}

TEST_F(SchemaTest, IncompatibleChangesFailOpenAndKeepTheData) {
    // A dropped field needs the drop flag; a number cannot become a text while there are records.
    const struct {
        const char* what;
        size_t size;
        dbDescribeFunction describe;
        bool dropFields;
        bool withRows;
        bool opens;
    } cases[] = {
        {"dropped field without flag", sizeof(ItemV1), describeItemWithoutAmount, false, true, false},
        {"dropped field with flag", sizeof(ItemV1), describeItemWithoutAmount, true, true, true},
        {"int4 to text with rows", sizeof(ItemQtyText), describeItemQtyText, true, true, false},
        {"int4 to text without rows", sizeof(ItemQtyText), describeItemQtyText, true, false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a file of its own making; otherwise it would meet the table as the case
        // before left it.
        unlink(path.c_str());
        if (c.withRows) {
            createItems();
        } else {
            // Creates the table but no record, so the change of type has no value to convert and
            // is allowed.
            auto v1 = declare(itemTable, sizeof(ItemV1), describeItemV1);
            ASSERT_TRUE(open());
            close();
        }
        {
            // The inner block ends this descriptor's life before version 1 is declared again under
            // the same name.
            auto changed = declare(itemTable, c.size, c.describe);
            if (c.opens) {
                ASSERT_TRUE(open(c.dropFields));
                EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
                EXPECT_EQ(changed->fieldCount, int32_t(tableRecord(changed->tableOid).fields.size));
                db->commit();
                close();
                // Once converted, the file no longer has the version 1 layout, so the check below
                // applies to refused opens only.
                continue;
            }
            // The conversion's internal check fails the open like any other error of it.
            EXPECT_FALSE(open(c.dropFields));
            EXPECT_FALSE(db->isOpen());
            // A refused open must leave the descriptor unbound, not half bound to a table it does
            // not match.
            EXPECT_EQ(changed->tableOid, 0u);
            db.reset();
        }
        // The failed open changed nothing: version 1 still finds its records.
        auto v1 = declare(itemTable, sizeof(ItemV1), describeItemV1);
        ASSERT_TRUE(open());
        EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
        std::vector<oid_t> oids = rows(*v1);
        ASSERT_EQ(oids.size(), 3u);
        ItemV1 item = fetch<ItemV1>(*v1, oids[1]);
        EXPECT_STREQ(item.code, "BB");
        EXPECT_EQ(item.qty, -2);
        EXPECT_EQ(item.amount, -20);
        db->commit();
        close();
    }
}

TEST_F(SchemaTest, DeclaredIndexesAreBuiltFromExistingRows) {
    {
        auto v1 = declare(itemTable, sizeof(ItemV1), describeItemV1);
        ASSERT_TRUE(open());
        for (int i = 0; i < 300; i++) {
            std::string code = "K" + std::to_string(i);
            // Since 7 and 100 share no factor, i * 7 % 100 takes each value from 0 to 99 once per
            // hundred records, thus three times in 300. A qty of 50, for example, comes at i = 50,
            // 150 and 250. `amount` holds i, so it tells which record a search found.
            ItemV1 item = {code.c_str(), (i * 7) % 100, i};
            insert(*v1, &item);
        }
        db->commit();
        close();
    }
    // Set only now, after the file was written without indexes: the first open below has to build
    // both from the stored rows.
    codeKinds = dbHashed;
    qtyKinds = dbIndexed;
    auto indexed = declare(itemTable, sizeof(ItemV1), describeItemV1);
    dbFieldDescriptor* code = indexed->fieldListHead;
    dbFieldDescriptor* qty = code->nextInTable;
    oid_t hashOid = 0, treeOid = 0;
    // The same descriptors are opened twice. The first pass builds the indexes and notes their
    // oids; the second must find the same oids, and both run the same searches.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "built" : "reopened");
        ASSERT_TRUE(open());
        ASSERT_NE(code->hashTable, 0u);
        ASSERT_NE(qty->tTree, 0u);
        if (pass == 0) {
            hashOid = code->hashTable;
            treeOid = qty->tTree;
        } else {
            EXPECT_EQ(code->hashTable, hashOid);  // bound, not built again
            EXPECT_EQ(qty->tTree, treeOid);
        }
        EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
        EXPECT_EQ(storedField(*indexed, 0).hashTable, code->hashTable);
        EXPECT_EQ(storedField(*indexed, 1).tTree, qty->tTree);

        Collector found;
        dbSearchContext sc{};
        sc.db = db.get();
        sc.cursor = &found;
        // For a string the key is the text itself, while the int4 search below takes pointers to
        // its bounds.
        sc.lowKey = "K123";
        sc.type = dbTypeString;
        sc.storedOffset = code->storedOffset;
        sc.rows = 300;
        dbHashIndex::find(db.get(), code->hashTable, sc);
        ASSERT_EQ(found.oids.size(), 1u);
        EXPECT_EQ(fetch<ItemV1>(*indexed, found.oids[0]).amount, 123);

        // qty 50 .. 52: three values, three records each.
        Collector range;
        int32_t low = 50, high = 52;
        dbSearchContext tc{};
        tc.db = db.get();
        tc.cursor = &range;
        tc.lowKey = &low;
        // Mode 1 includes the bound itself. Were either end left out, the search would give six
        // records instead of nine.
        tc.lowMode = 1;
        tc.highKey = &high;
        tc.highMode = 1;
        tc.type = dbTypeInt4;
        tc.storedSize = 4;
        tc.comparator = qty->comparator;
        tc.storedOffset = qty->storedOffset;
        dbTreeIndex::find(db.get(), qty->tTree, tc);
        ASSERT_EQ(range.oids.size(), 9u);
        // Each value is compared with the one before, which checks both the lower bound and the
        // ascending order; equal values are allowed, as each comes three times.
        int32_t previous = low;
        for (oid_t oid : range.oids) {
            int32_t value = fetch<ItemV1>(*indexed, oid).qty;
            EXPECT_GE(value, previous);
            EXPECT_LE(value, high);
            previous = value;
        }
        db->commit();
        close();
    }
}

TEST_F(SchemaTest, IndexAddedBesideAKeptOneHoldsEachRecordOnce) {
    codeKinds = dbHashed;
    createItems();
    // dbHashed stays declared, so the hash index is kept and only the tree is new. If building the
    // tree also fed the rows to the kept index again, the search for "BB" would find its record
    // twice.
    codeKinds = dbHashed | dbIndexed;
    auto both = declare(itemTable, sizeof(ItemV1), describeItemV1);
    ASSERT_TRUE(open());
    dbFieldDescriptor* code = both->fieldListHead;
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    Collector hashed;
    dbSearchContext sc{};
    sc.db = db.get();
    sc.cursor = &hashed;
    sc.lowKey = "BB";
    sc.type = dbTypeString;
    sc.storedOffset = code->storedOffset;
    sc.rows = tableRecord(both->tableOid).nRows;
    dbHashIndex::find(db.get(), code->hashTable, sc);
    EXPECT_EQ(hashed.oids.size(), 1u);
    Collector walked;
    // The codes were inserted in ascending order, so a walk of the tree must equal the record
    // chain; a record entered twice would make it longer.
    dbTreeIndex::walkAscending(db.get(), code->tTree, &walked);
    EXPECT_EQ(walked.oids, rows(*both));  // A, BB, CCC
    db->commit();
    close();
}

TEST_F(SchemaTest, UndeclaredIndexStaysUntilTheTableChanges) {
    codeKinds = dbHashed;
    qtyKinds = dbIndexed;
    createItems();
    // Cleared before the next declare(), so the fields below ask for no index although the file
    // has two.
    codeKinds = qtyKinds = 0;
    oid_t hashOid = 0, treeOid = 0;
    {
        // Same layout: the stored indexes stay in use and the fields regain their kinds.
        auto bare = declare(itemTable, sizeof(ItemV1), describeItemV1);
        ASSERT_TRUE(open());
        dbFieldDescriptor* code = bare->fieldListHead;
        dbFieldDescriptor* qty = code->nextInTable;
        // Noted here because the later open drops the indexes, and the test then asks whether
        // these same oids were freed.
        hashOid = code->hashTable;
        treeOid = qty->tTree;
        EXPECT_NE(hashOid, 0u);
        EXPECT_NE(treeOid, 0u);
        EXPECT_TRUE(code->indexKinds & dbHashed);
        EXPECT_TRUE(qty->indexKinds & dbIndexed);
        close();
    }
    // A changed layout without the declarations drops both indexes with their objects.
    auto plus = declare(itemTable, sizeof(ItemV1Plus), describeItemV1Plus);
    ASSERT_TRUE(open());
    // The drop must show in three places: the bound descriptors, the field descriptions stored in
    // the file, and the handles of the index objects.
    for (dbFieldDescriptor* fd = plus->fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        EXPECT_EQ(fd->hashTable, 0u) << fd->name;
        EXPECT_EQ(fd->tTree, 0u) << fd->name;
    }
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    for (int i = 0; i < plus->fieldCount; i++) {
        EXPECT_EQ(storedField(*plus, i).hashTable, 0u);
        EXPECT_EQ(storedField(*plus, i).tTree, 0u);
    }
    EXPECT_TRUE(db->isFreeOid(hashOid));
    EXPECT_TRUE(db->isFreeOid(treeOid));
    ItemV1Plus last = fetch<ItemV1Plus>(*plus, rows(*plus).back());
    EXPECT_STREQ(last.code, "CCC");
    EXPECT_EQ(last.amount, 30);
    EXPECT_EQ(last.extra, 0);
    db->commit();
    close();
}

// A second table for the tests of added tables.
struct Note {
    const char* text;
    // The oid of a record in the item table, declared as a reference to that table.
    oid_t item;
};

// A describe function takes no arguments, so the referenced table reaches describeNote through
// this global.
dbTableDescriptor* noteItems;  // the table notes refer to

dbFieldDescriptor* describeNote() {
    dbFieldDescriptor* f = describeStringField(field("text", offsetof(Note, text), sizeof(char*)));
    linkFieldDescriptors(f, describeReferenceField(field("item", offsetof(Note, item), 4), noteItems));
    return f;
}

std::unique_ptr<dbTableDescriptor> declareNote(dbTableDescriptor* items) {
    // Must come before declare(), since constructing the descriptor runs describeNote, which reads
    // it.
    noteItems = items;
    return declare("SchemaNote", sizeof(Note), describeNote);
}

TEST_F(SchemaTest, NewTableIsAddedToAnExistingFile) {
    createItems();
    auto items = declare(itemTable, sizeof(ItemV1), describeItemV1);
    auto notes = declareNote(items.get());
    ASSERT_TRUE(open());
    oid_t itemsOid = items->tableOid, notesOid = notes->tableOid;
    ASSERT_NE(notesOid, 0u);
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    // One row per table in the metatable: the open added the note table and nothing else.
    EXPECT_EQ(tableRecord(dbMetaTableId).nRows, storedTables + 1);
    EXPECT_EQ(tableRecord(notesOid).nRows, 0u);
    oid_t firstItem = rows(*items).front();
    db->commit();
    Note note = {"first", firstItem};
    insert(*notes, &note);
    db->commit();
    close();

    ASSERT_TRUE(open());
    EXPECT_EQ(items->tableOid, itemsOid);
    EXPECT_EQ(notes->tableOid, notesOid);
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    // Still one more than at first: the second open bound the stored note table instead of adding
    // it again.
    EXPECT_EQ(tableRecord(dbMetaTableId).nRows, storedTables + 1);
    Note stored = fetch<Note>(*notes, rows(*notes).front());
    EXPECT_STREQ(stored.text, "first");
    EXPECT_EQ(stored.item, firstItem);
    EXPECT_EQ(rows(*items).size(), 3u);
    db->commit();
    close();
}

TEST_F(SchemaTest, ReadOnlyOpenNeitherAddsNorConvertsTables) {
    const struct {
        const char* what;
        size_t size;
        dbDescribeFunction describe;
        bool withNote;
        const char* error;
    } cases[] = {
        {"a new table", sizeof(ItemV1), describeItemV1, true,
         "New table definition can not be added to read only database\n"},
        {"a changed class", sizeof(ItemV2), describeItemV2, false, "Incompatible class definition in application\n"},
    };
    // Made once for both cases: a refused read-only open must leave the file as it was, so the
    // second case can use it too.
    createItems();
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto items = declare(itemTable, c.size, c.describe);
        auto notes = c.withNote ? declareNote(items.get()) : nullptr;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(open(true, dbDatabase::AccessReadOnly));
        // Compares the whole output, so the open must print this message and nothing besides.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
        EXPECT_EQ(items->tableOid, 0u);
        db.reset();
    }
}

TEST_F(SchemaTest, LaterProcessOnlyBindsOrAddsTables) {
    // The first process keeps the file open with version 1; a child opens it with other classes.
    const struct {
        const char* what;
        size_t size;
        dbDescribeFunction describe;
        uint32_t codeKinds;
        bool withNote;
        const char* error;  // null: the open succeeds
    } cases[] = {
        {"same classes", sizeof(ItemV1), describeItemV1, 0, false, nullptr},
        {"a new table", sizeof(ItemV1), describeItemV1, 0, true, nullptr},
        {"a changed class", sizeof(ItemV2), describeItemV2, 0, false,
         "Incompatible class definition in application\n"},
        {"a new index", sizeof(ItemV1), describeItemV1, dbHashed, true,
         "Failed to alter indices with active applications\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        createItems();
        auto v1 = declare(itemTable, sizeof(ItemV1), describeItemV1);
        ASSERT_TRUE(open());
        oid_t tableOid = v1->tableOid;
        EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
        std::vector<char> before = bytes(tableOid);
        // Ends the shared transaction before the child starts: the parent keeps the file open but
        // holds no lock while the child works.
        db->commit();
        uint32_t commits = db->commitCount();
        std::string errors = dir.file("child.err");

        // The exit code tells how the child fared: 0 opened and bound as expected, 1 refused with
        // the table unbound, 10 stderr could not be redirected, 11 refused but the table bound, 12
        // opened but bound to a wrong oid.
        testsupport::ChildProcess child([&] {
            if (freopen(errors.c_str(), "w", stderr) == nullptr) {
                return 10;
            }
            codeKinds = c.codeKinds;
            // The parent's descriptor is bound to the parent's database object and is passed over.
            auto items = declare(itemTable, c.size, c.describe);
            auto notes = c.withNote ? declareNote(items.get()) : nullptr;
            dbDatabase other;
            other.dropUndeclaredFields = true;
            bool opened = other.open("Schema", path.c_str());
            // Written out before either return, so the parent finds the full message once the
            // child has ended.
            fflush(stderr);
            if (!opened) {
                return items->tableOid == 0 ? 1 : 11;
            }
            int rc = items->tableOid == tableOid && (notes == nullptr || notes->tableOid != 0) ? 0 : 12;
            other.close();
            return rc;
        });
        int rc = child.wait();
        FILE* f = fopen(errors.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char text[256] = "";
        // One byte is kept for the terminator. Output beyond 255 bytes is cut, but would still
        // differ from every expected text.
        size_t n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        text[n] = '\0';
        if (c.error == nullptr) {
            EXPECT_EQ(rc, 0);
            EXPECT_STREQ(text, "");
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_STREQ(text, c.error);
        }

        // The first process sees its table as it was (but for the chain link to a table a child added
        // after it); a table a child added is committed.
        EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
        std::vector<char> after = bytes(tableOid);
        // The two comparisons below leave out bytes 4 to 7, the link that changes when a table is
        // added behind this one.
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::equal(after.begin() + 8, after.end(), before.begin() + 8));
        EXPECT_EQ(0, memcmp(after.data(), before.data(), 4));
        // The "a new index" case declares a new table as well; as its open is refused, that table
        // must not be added either.
        EXPECT_EQ(tableRecord(dbMetaTableId).nRows, storedTables + (c.withNote && c.error == nullptr ? 1 : 0));
        db->commit();
        if (c.withNote && c.error == nullptr) {
            // The parent sees the child's commit through its own monitor. Its own shared
            // transactions do not raise the count, or the equality in the other branch could not
            // hold.
            EXPECT_GT(db->commitCount(), commits);
        } else if (c.error == nullptr) {
            EXPECT_EQ(db->commitCount(), commits);  // binding changed nothing
        }
        close();
    }
}

// Tables declared for a copy per database: members refer to groups.
struct Group {
    const char* name;
};

struct Member {
    const char* name;
    oid_t group;
};

// Points to the registered descriptor, not to any database's copy; the test checks that each
// copy's reference is led on to the copy in its own database.
dbTableDescriptor* registeredGroups;

dbFieldDescriptor* describeGroup() { return describeStringField(field("name", offsetof(Group, name), sizeof(char*))); }

dbFieldDescriptor* describeMember() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(Member, name), sizeof(char*)));
    linkFieldDescriptors(f, describeReferenceField(field("group", offsetof(Member, group), 4), registeredGroups));
    return f;
}

TEST_F(SchemaTest, EveryDatabaseBindsItsOwnCopy) {
    dbTableDescriptor groups("SchemaGroup", dbTableDescriptor::perDatabaseCopy(), sizeof(Group), describeGroup);
    // Set between the two declarations because constructing `members` runs describeMember, which
    // reads it.
    registeredGroups = &groups;
    dbTableDescriptor members("SchemaMember", dbTableDescriptor::perDatabaseCopy(), sizeof(Member), describeMember);
    TestDatabase first, second;
    ASSERT_TRUE(first.open("SchemaFirst", dir.file("first.kor").c_str()));
    ASSERT_TRUE(second.open("SchemaSecond", dir.file("second.kor").c_str()));
    // The opens bind the copies only; the registered descriptors serve as patterns and keep no
    // oid.
    EXPECT_EQ(groups.tableOid, 0u);
    EXPECT_EQ(members.tableOid, 0u);
    dbTableDescriptor* groupCopy[2];
    int i = 0;
    for (TestDatabase* each : {&first, &second}) {
        groupCopy[i] = each->boundTable("SchemaGroup");
        dbTableDescriptor* memberCopy = each->boundTable("SchemaMember");
        ASSERT_NE(groupCopy[i], nullptr);
        ASSERT_NE(memberCopy, nullptr);
        EXPECT_EQ(groupCopy[i]->copiedFrom, &groups);
        EXPECT_EQ(groupCopy[i]->database, each);
        EXPECT_NE(groupCopy[i]->tableOid, 0u);
        // The copy's reference leads to the group copy of the same database.
        EXPECT_EQ(memberCopy->fieldListHead->nextInTable->referencedTable, groupCopy[i]);
        i++;
    }
    EXPECT_NE(groupCopy[0], groupCopy[1]);
    first.close();
    second.close();
    // `groups` is local to this test, so the global must not go on pointing to it.
    registeredGroups = nullptr;
}

}  // namespace
