// Table and field descriptors: stored layout, table records, schema matching.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/internal/symbol.h"

namespace {

// Checks how dbTableDescriptor turns a chain of field descriptors into stored offsets, index
// chains and a table record, and how it matches itself against a stored record. Each describe
// function builds and links the descriptors of one structure, and the table's constructor runs it,
// so a test inspects the finished layout right after construction. Constructed tables join a
// static registry and leave it on destruction, which is why the descriptors here are locals of a
// test. The last test writes one definition's record with storedTableOf and has other definitions
// match it.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
    return new dbFieldDescriptor(name, int(offset), int(size), kinds);
}

// A date-like structure: one int4 and a query method.
struct Stamp {
    int32_t stamp = -1;
    // Integer division keeps the leading digits of a yyyymmdd number: 20240315 / 10000 is 2024.
    // The default stamp of -1 gives year 0.
    int32_t year() { return stamp / 10000; }
};

// The stamp asks for both index kinds, but the structure round it decides which survive: with
// kinds 0, as in AllTypes, the stamp gets no index, and with dbIndexed, as in EmpMsg, it keeps
// only the tree index.
dbFieldDescriptor* describeStamp(const char* name, size_t offset, uint32_t kinds) {
    dbFieldDescriptor* s = describeInt4Field(field("stamp", 0, 4, dbHashed | dbIndexed));
    dbFieldDescriptor* m = new dbFieldDescriptor("year");
    describeMethodField(m, dbTypeInt4, new dbMethodTrampoline<Stamp, int32_t>(m, &Stamp::year));
    // The method is linked behind the stored component, so a structure's components pointer leads
    // to the stamp and its nextSibling to the method. Several tests reach the method by that path.
    linkFieldDescriptors(s, m);
    return describeStructureField(field(name, offset, sizeof(Stamp), kinds), s);
}

// describeStamp installs a plain dbMethodTrampoline. Finding this type in a finished table
// therefore shows that building the table replaced it, and a dynamic_cast that yields null shows
// that it did not.
typedef dbMethodFastTrampoline<Stamp, int32_t> FastYear;

struct Expected {
    const char* name;
    int type;
    // Counted from the start of the record, also for a structure's component (st.stamp is at 68,
    // like st itself). Below an array it is counted from the start of the element, so "arr[]" has
    // 0.
    int offset;
    int size;
};

// Walks the table's flat field list, in which a component or array element follows directly after
// its parent and methods do not appear. Position in the list, ordinal and position in the expected
// list must all agree.
void expectFields(const dbTableDescriptor& table, const std::vector<Expected>& expected) {
    std::vector<dbFieldDescriptor*> fields;
    for (dbFieldDescriptor* fd = table.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        fields.push_back(fd);
    }
    // Guards the indexing below. A fatal failure leaves only this helper, so the calling test
    // carries on with its own checks.
    ASSERT_EQ(fields.size(), expected.size());
    ASSERT_EQ(table.fieldCount, int(expected.size()));
    for (size_t i = 0; i < fields.size(); i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fields[i]->qualifiedName, expected[i].name);
        EXPECT_EQ(fields[i]->storedType, expected[i].type);
        EXPECT_EQ(fields[i]->storedOffset, expected[i].offset);
        EXPECT_EQ(fields[i]->storedSize, expected[i].size);
        EXPECT_EQ(fields[i]->ordinal, int(i));
    }
}

// Every type code in one record.
struct AllTypes {
    bool b;
    int8_t i1;
    int16_t i2;
    int32_t i4;
    int64_t i8;
    float r4;
    double r8;
    const char* s;
    oid_t ref;
    dbArrayMember arr;
    Stamp st;
    char raw[6];
};

// Declared ahead because AllTypesTables names it, while its definition stands with the test of
// incomplete descriptions.
dbFieldDescriptor* describeShort();

// The table the reference of AllTypes refers to, while a test's AllTypesTables lives.
dbTableDescriptor* referencedTable = nullptr;

dbFieldDescriptor* describeAllTypes() {
    dbFieldDescriptor* f = describeBoolField(field("b", offsetof(AllTypes, b), 1));
    linkFieldDescriptors(f, describeInt1Field(field("i1", offsetof(AllTypes, i1), 1)));
    linkFieldDescriptors(f, describeInt2Field(field("i2", offsetof(AllTypes, i2), 2)));
    linkFieldDescriptors(f, describeInt4Field(field("i4", offsetof(AllTypes, i4), 4)));
    linkFieldDescriptors(f, describeInt8Field(field("i8", offsetof(AllTypes, i8), 8)));
    linkFieldDescriptors(f, describeReal4Field(field("r4", offsetof(AllTypes, r4), 4)));
    linkFieldDescriptors(f, describeReal8Field(field("r8", offsetof(AllTypes, r8), 8)));
    linkFieldDescriptors(f, describeStringField(field("s", offsetof(AllTypes, s), sizeof(char*))));
    // Reads referencedTable at the moment the description runs, so the pointer has to be set
    // before the AllTypes descriptor is constructed.
    linkFieldDescriptors(f, describeReferenceField(field("ref", offsetof(AllTypes, ref), 4), referencedTable));
    // The element has a descriptor of its own, named "[]" and placed at offset 0. The table joins
    // it to the array's name as "arr[]".
    linkFieldDescriptors(f, describeArrayField(field("arr", offsetof(AllTypes, arr), sizeof(dbArrayMember)), nullptr,
                                               describeInt4Field(field("[]", 0, 4))));
    linkFieldDescriptors(f, describeStamp("st", offsetof(AllTypes, st), 0));
    linkFieldDescriptors(f, describeRawBinaryField(field("raw", offsetof(AllTypes, raw), 6), 2));
    return f;
}

// AllTypes and the table it refers to, registered for one test only: a descriptor left in the
// registry would be created in every database a later test of the same process opens.
struct AllTypesTables {
    dbTableDescriptor referenced{"Referenced", nullptr, 0, describeShort};
    // The member exists for its initializer's side effect. Members are initialized in the order of
    // their declaration, so the pointer is set after `referenced` exists and before `allTypes`
    // runs describeAllTypes. Moving this line below `allTypes` would describe the reference with a
    // null table.
    bool named = (referencedTable = &referenced, true);
    dbTableDescriptor allTypes{"AllTypes", nullptr, sizeof(AllTypes), describeAllTypes};
    ~AllTypesTables() { referencedTable = nullptr; }
};

// Fields are packed after a 12-byte header, each at its alignment: i4 ends at 20, so i8 moves up
// to 24; r4 ends at 36, so r8 moves to 40. Strings and arrays take 8 bytes but need only 4-byte
// alignment, which is how arr can lie at 60.
TEST(TableDescriptor, EveryTypeCodeHasItsStoredPlace) {
    AllTypesTables tables;
    dbTableDescriptor& t = tables.allTypes;
    expectFields(t, {{"b", dbTypeBool, 12, 1},
                     {"i1", dbTypeInt1, 13, 1},
                     {"i2", dbTypeInt2, 14, 2},
                     {"i4", dbTypeInt4, 16, 4},
                     {"i8", dbTypeInt8, 24, 8},
                     {"r4", dbTypeReal4, 32, 4},
                     {"r8", dbTypeReal8, 40, 8},
                     {"s", dbTypeString, 48, 8},
                     {"ref", dbTypeReference, 56, 4},
                     {"arr", dbTypeArray, 60, 8},
                     {"arr[]", dbTypeInt4, 0, 4},
                     {"st", dbTypeStructure, 68, 4},
                     {"st.stamp", dbTypeInt4, 68, 4},
                     {"raw", dbTypeRawBinary, 72, 6}});
    // The raw field starts at 72 and takes 6 bytes. The size is not rounded up at the end of the
    // record.
    EXPECT_EQ(t.fixedSize, 78);
    // Only top-level fields count as columns: the list above has 14 entries, less "arr[]" and
    // "st.stamp".
    EXPECT_EQ(t.columnCount, 12);
    EXPECT_EQ(t.firstHashIndexed, nullptr);  // the structure allows no index to its component
    EXPECT_EQ(t.firstTreeIndexed, nullptr);
    EXPECT_EQ(t.findColumn(t.columnList->nextSibling->name), t.columnList->nextSibling);
    // The siblings form a ring, so the first column's prevSibling is the last column, raw, and the
    // one before that is st.
    dbFieldDescriptor* st = t.columnList->prevSibling->prevSibling;
    const char* year = "year";
    dbSymbolTable::add(year, 0);
    dbFieldDescriptor* method = st->findComponent(year);
    ASSERT_NE(method, nullptr);
    // Described with dbTypeInt4 as its result, the method gets a type code of its own. It takes no
    // stored space: it shares the structure's offset and points back to the structure's
    // components.
    EXPECT_EQ(method->storedType, dbTypeMethodInt4);
    EXPECT_EQ(method->storedOffset, 68);
    EXPECT_EQ(method->components, st->components);
    const char* refName = "ref";
    dbSymbolTable::add(refName, 0);
    EXPECT_EQ(t.findColumn(refName)->referencedTable, &tables.referenced);
    const char* arrName = "arr";
    dbSymbolTable::add(arrName, 0);
    dbFieldDescriptor* arr = t.findColumn(arrName);
    EXPECT_NE(arr->layoutFlags & dbInsideArray, 0u);
    EXPECT_NE(arr->components->layoutFlags & dbInsideArray, 0u);
    EXPECT_NE(arr->layoutFlags & dbOneToOneMapping, 0u);  // int4 elements are stored as they are
}

struct ServerSetup {
    int32_t port;
    // One byte in a place of four: stored at 16, it leaves 17 to 19 unused, since maxCount must
    // start at 20.
    bool autoStart;
    int32_t maxCount;
    int32_t maxClient;
    int32_t remainDay;
    int32_t webPort;
};

dbFieldDescriptor* describeServerSetup() {
    dbFieldDescriptor* f = describeInt4Field(field("port", offsetof(ServerSetup, port), 4));
    linkFieldDescriptors(f, describeBoolField(field("autoStart", offsetof(ServerSetup, autoStart), 1)));
    linkFieldDescriptors(f, describeInt4Field(field("maxCount", offsetof(ServerSetup, maxCount), 4)));
    linkFieldDescriptors(f, describeInt4Field(field("maxClient", offsetof(ServerSetup, maxClient), 4)));
    linkFieldDescriptors(f, describeInt4Field(field("remainDay", offsetof(ServerSetup, remainDay), 4)));
    linkFieldDescriptors(f, describeInt4Field(field("webPort", offsetof(ServerSetup, webPort), 4)));
    return f;
}

struct EmpMsg {
    Stamp transDate;
    int32_t from;
    int32_t to;
    const char* message;
    int8_t version;
    int32_t oid;
};

dbFieldDescriptor* describeEmpMsg() {
    // The tree index is requested on the structure, and the stamp inside it is what ends up
    // indexed.
    dbFieldDescriptor* f = describeStamp("transDate", offsetof(EmpMsg, transDate), dbIndexed);
    linkFieldDescriptors(f, describeInt4Field(field("from", offsetof(EmpMsg, from), 4)));
    linkFieldDescriptors(f, describeInt4Field(field("to", offsetof(EmpMsg, to), 4)));
    linkFieldDescriptors(f, describeStringField(field("message", offsetof(EmpMsg, message), sizeof(char*))));
    linkFieldDescriptors(f, describeInt1Field(field("version", offsetof(EmpMsg, version), 1)));
    linkFieldDescriptors(f, describeInt4Field(field("oid", offsetof(EmpMsg, oid), 4)));
    return f;
}

struct FirstReal {
    double amount;
    int32_t count;
};

dbFieldDescriptor* describeFirstReal() {
    dbFieldDescriptor* f = describeReal8Field(field("amount", offsetof(FirstReal, amount), 8));
    linkFieldDescriptors(f, describeInt4Field(field("count", offsetof(FirstReal, count), 4)));
    return f;
}

// These layouts are fixed by the numbers written here, so a change in packing that would misread
// existing records shows as a failure. In ServerSetup and EmpMsg every stored offset is 12 plus
// the member's offset in memory.
TEST(TableDescriptor, LayoutsOfTheSystemsTables) {
    dbTableDescriptor serverSetup("ServerSetup", nullptr, sizeof(ServerSetup), describeServerSetup);
    expectFields(serverSetup, {{"port", dbTypeInt4, 12, 4},
                               {"autoStart", dbTypeBool, 16, 1},
                               {"maxCount", dbTypeInt4, 20, 4},
                               {"maxClient", dbTypeInt4, 24, 4},
                               {"remainDay", dbTypeInt4, 28, 4},
                               {"webPort", dbTypeInt4, 32, 4}});
    EXPECT_EQ(serverSetup.fixedSize, 36);
    EXPECT_EQ(serverSetup.columnCount, 6);

    dbTableDescriptor empMsg("EmpMsg", nullptr, sizeof(EmpMsg), describeEmpMsg);
    expectFields(empMsg, {{"transDate", dbTypeStructure, 12, 4},
                          {"transDate.stamp", dbTypeInt4, 12, 4},
                          {"from", dbTypeInt4, 16, 4},
                          {"to", dbTypeInt4, 20, 4},
                          {"message", dbTypeString, 24, 8},
                          {"version", dbTypeInt1, 32, 1},
                          {"oid", dbTypeInt4, 36, 4}});
    EXPECT_EQ(empMsg.fixedSize, 40);
    EXPECT_EQ(empMsg.columnCount, 6);
    // The tree index lies on the stamp; the structure itself is in no chain.
    ASSERT_NE(empMsg.firstTreeIndexed, nullptr);
    EXPECT_EQ(empMsg.firstTreeIndexed->qualifiedName, "transDate.stamp");
    EXPECT_EQ(empMsg.firstTreeIndexed->indexKinds & (dbHashed | dbIndexed), uint32_t(dbIndexed));
    EXPECT_EQ(empMsg.firstTreeIndexed->nextTreeIndexed, nullptr);
    EXPECT_EQ(empMsg.firstHashIndexed, nullptr);
    // Stored as laid out in memory: the date's method is called in place.
    dbFieldDescriptor* method = empMsg.columnList->components->nextSibling;
    EXPECT_NE(dynamic_cast<FastYear*>(method->method), nullptr);
    // The table record: 7 entries, names and texts after them.
    EXPECT_EQ(empMsg.tableRecordSize(), 48 + 44 * 7 + strlen("EmpMsg") + 1 +
                                            (strlen("transDate") + strlen("transDate.stamp") + strlen("from") +
                                             strlen("to") + strlen("message") + strlen("version") + strlen("oid") +
                                             7 * 3));

    // A leading double cannot start right behind the 12-byte header: it moves to 16, count follows
    // at 24, and the record ends at 28.
    dbTableDescriptor firstReal("FirstReal", nullptr, sizeof(FirstReal), describeFirstReal);
    expectFields(firstReal, {{"amount", dbTypeReal8, 16, 8}, {"count", dbTypeInt4, 24, 4}});
    EXPECT_EQ(firstReal.fixedSize, 28);
}

TEST(TableDescriptor, SlowTrampolineWhereTheLayoutsDiffer) {
    // In AllTypes the structure's stored offset differs from 12 + its member offset.
    AllTypesTables tables;
    dbFieldDescriptor* st = tables.allTypes.columnList->prevSibling->prevSibling;
    dbAnyMethodTrampoline* method = st->components->nextSibling->method;
    EXPECT_EQ(dynamic_cast<FastYear*>(method), nullptr);
    // Holds the record up to and beyond the stamp, which occupies bytes 68 to 71.
    char stored[80] = {};
    int32_t stamp = 20240315;
    memcpy(stored + 68, &stamp, 4);
    int32_t year = 0;
    // The method gets the start of the record, not of the structure, and has to find the stamp at
    // its stored offset by itself. The result is written through the second pointer.
    method->invoke(stored, &year);
    EXPECT_EQ(year, 2024);
}

dbFieldDescriptor* describeShort() { return describeInt4Field(field("only", 0, 4)); }

TEST(TableDescriptor, WarnsWhenFieldsDoNotCoverTheRecord) {
    // The warning is written while the constructor runs, so capturing has to begin before the
    // table is declared.
    testing::internal::CaptureStderr();
    dbTableDescriptor table("ShortOne", nullptr, 16, describeShort);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: may be not all fields of the class 'ShortOne' were described\n");
    // Counted from the described fields, one int4, and not taken from the 16 passed to the
    // constructor.
    EXPECT_EQ(table.memberSize, 4);
}

struct Line {
    int32_t code;
};

// The index is asked for on a component of the element structure, one level deeper than in
// describeIndexedArrayElement.
dbFieldDescriptor* describeIndexInArray() {
    dbFieldDescriptor* element = describeStructureField(field("[]", 0, sizeof(Line)),
                                                        describeInt4Field(field("code", 0, 4, dbHashed)));
    return describeArrayField(field("lines", 0, sizeof(dbArrayMember)), nullptr, element);
}

dbFieldDescriptor* describeIndexedArrayElement() {
    // Index kinds are not allowed inside arrays: they are dropped, no check fails.
    return describeArrayField(field("codes", 0, sizeof(dbArrayMember)), nullptr,
                              describeInt4Field(field("[]", 0, 4, dbHashed)));
}

// A chain headed by a method, outside any structure. The table's constructor refuses it.
dbFieldDescriptor* describeMethodFirst() {
    dbFieldDescriptor* m = new dbFieldDescriptor("year");
    describeMethodField(m, dbTypeInt4, new dbMethodTrampoline<Stamp, int32_t>(m, &Stamp::year));
    return linkFieldDescriptors(m, describeInt4Field(field("stamp", 0, 4)));
}

TEST(TableDescriptor, InternalChecksFailConstruction) {
    // No destructor runs for an object whose constructor threw, so the failed constructor itself
    // must leave the registry without a pointer to the dead table.
    dbTableDescriptor* before = dbTableDescriptor::registry;
    try {
        dbTableDescriptor table("Broken", nullptr, 0, describeMethodFirst);
        ADD_FAILURE() << "constructed";
    } catch (const dbException& e) {
        // A failed internal check carries neither an error code nor a message, unlike an exception
        // raised with a code such as dbDatabase::FileError.
        EXPECT_EQ(e.getErrCode(), 0);
        EXPECT_EQ(e.getMsg(), nullptr);
    }
    EXPECT_EQ(dbTableDescriptor::registry, before);

    dbFieldDescriptor method("year");
    // An array is not accepted as the result type of a method. The check comes at the description
    // itself, before any table is involved.
    EXPECT_THROW(describeMethodField(&method, dbTypeArray, new dbMethodTrampoline<Stamp, int32_t>(&method, &Stamp::year)),
                 dbException);

    // An element component with an index: its structure passes no index kind down.
    dbTableDescriptor lines("Lines", nullptr, 0, describeIndexInArray);
    EXPECT_EQ(lines.firstHashIndexed, nullptr);
    dbTableDescriptor codes("Codes", nullptr, 0, describeIndexedArrayElement);
    EXPECT_EQ(codes.firstHashIndexed, nullptr);
}

// The registry is a singly linked list with the newest table at its head: from second it leads to
// first and then to whatever was registered before. Leaving the block destroys second, then first,
// and restores the old head.
TEST(TableDescriptor, RegistryKeepsConstructionOrder) {
    dbTableDescriptor* before = dbTableDescriptor::registry;
    {
        dbTableDescriptor first("RegFirst", nullptr, 0, describeShort);
        dbTableDescriptor second("RegSecond", nullptr, 0, describeShort);
        EXPECT_EQ(dbTableDescriptor::registry, &second);
        EXPECT_EQ(second.nextRegistered, &first);
        EXPECT_EQ(first.nextRegistered, before);
        // A copy has the layout of its source but stays out of the registry, both when it is made
        // and when it is deleted. Its database field holds a marker instead of a database, so
        // getDatabase throws.
        dbTableDescriptor* copy = second.makeDatabaseCopy();
        EXPECT_EQ(dbTableDescriptor::registry, &second);
        EXPECT_EQ(copy->copiedFrom, &second);
        EXPECT_EQ(copy->database, dbTableDescriptor::perDatabaseCopy());
        EXPECT_THROW(copy->getDatabase(), dbException);
        EXPECT_EQ(copy->fixedSize, second.fixedSize);
        delete copy;
        EXPECT_EQ(dbTableDescriptor::registry, &second);
    }
    EXPECT_EQ(dbTableDescriptor::registry, before);
}

TEST(TableDescriptor, MetatableReadsAsTheFileFormat) {
    dbTableDescriptor& meta = dbTableDescriptor::metatable();
    // The type codes are written as plain numbers, so renumbering a constant fails here even where
    // all code uses it consistently. Offsets restart at 0 inside the element: three 8-byte
    // references and five 4-byte numbers make its 44 bytes.
    expectFields(meta, {{"name", 7, 12, 8},
                        {"fields", 9, 20, 8},
                        {"fields[]", 19, 0, 44},
                        {"fields[].name", 7, 0, 8},
                        {"fields[].tableName", 7, 8, 8},
                        {"fields[].inverse", 7, 16, 8},
                        {"fields[].type", 3, 24, 4},
                        {"fields[].offset", 3, 28, 4},
                        {"fields[].size", 3, 32, 4},
                        {"fields[].hashTable", 8, 36, 4},
                        {"fields[].tTree", 8, 40, 4},
                        {"fixedSize", 3, 28, 4},
                        {"nRows", 3, 32, 4},
                        {"nColumns", 3, 36, 4},
                        {"firstRow", 8, 40, 4},
                        {"lastRow", 8, 44, 4}});
    EXPECT_EQ(meta.fixedSize, 48);
    EXPECT_EQ(meta.columnCount, 5);
    size_t names = 0;
    for (dbFieldDescriptor* fd = meta.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        // Besides the qualified name, each field stores three terminators: the name's own and
        // those of the empty tableName and inverse texts.
        names += fd->qualifiedName.size() + 3;
    }
    EXPECT_EQ(meta.tableRecordSize(), 752 + strlen("Metatable") + 1 + names);

    // writeTableRecord is given no length, so the buffer must have tableRecordSize() bytes
    // beforehand.
    std::vector<char> record(meta.tableRecordSize());
    meta.writeTableRecord(record.data());
    dbTable table;
    memcpy(&table, record.data(), sizeof table);
    EXPECT_EQ(table.name.size, 10u);
    // The texts start behind the 48-byte head and the 16 field records of 44 bytes: 48 + 704 =
    // 752. The table's name takes 10 bytes with its terminator, so the first field's texts start
    // at 762.
    EXPECT_EQ(table.name.offs, 752u);
    EXPECT_STREQ(record.data() + 752, "Metatable");
    EXPECT_EQ(table.fields.size, 16u);
    EXPECT_EQ(table.fields.offs, 48u);
    EXPECT_EQ(table.fixedSize, 48u);
    EXPECT_EQ(table.nColumns, 5u);
    // Each field record's texts follow, offsets counted from the field record.
    size_t text = 762;
    // Follows the texts in the order they are written: name, tableName, inverse, then the next
    // field's. Ending exactly at the record's size shows that there is neither a gap nor a byte
    // left over.
    for (int i = 0; i < 16; i++) {
        dbField f;
        memcpy(&f, record.data() + 48 + 44 * i, sizeof f);
        EXPECT_EQ(48 + 44 * i + f.name.offs, text);
        text += f.name.size;
        EXPECT_EQ(f.tableName.size, 1u);
        EXPECT_EQ(48 + 44 * i + f.tableName.offs, text);
        text += 1;
        EXPECT_EQ(f.inverse.size, 1u);
        text += 1;
        EXPECT_EQ(f.hashTable, 0u);
        EXPECT_EQ(f.tTree, 0u);
    }
    EXPECT_EQ(text, record.size());
}

// Schema matching against stored table records written from other definitions.
struct Item {
    int32_t code;
    const char* name;
    int32_t amount;
    // Left undescribed by describeItemV1, so a record stored from that definition lacks it, and
    // ItemV2 meets it as a new field.
    oid_t owner;
};

dbFieldDescriptor* describeItemV1() {
    dbFieldDescriptor* f = describeInt4Field(field("code", offsetof(Item, code), 4, dbHashed));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(Item, name), sizeof(char*))));
    linkFieldDescriptors(f, describeInt4Field(field("amount", offsetof(Item, amount), 4, dbIndexed)));
    return f;
}

struct ItemV2 {
    int32_t code;
    const char* name;
    double amount;
    oid_t owner;
};

dbFieldDescriptor* describeItemV2() {
    dbFieldDescriptor* f = describeInt4Field(field("code", offsetof(ItemV2, code), 4, dbHashed));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(ItemV2, name), sizeof(char*))));
    linkFieldDescriptors(f, describeReal8Field(field("amount", offsetof(ItemV2, amount), 8, dbIndexed)));
    linkFieldDescriptors(f, describeReferenceField(field("owner", offsetof(ItemV2, owner), 4), nullptr));
    return f;
}

// Declares name as an int4 where the other definitions store a string, a pair of types that
// matching refuses to convert.
dbFieldDescriptor* describeItemNameAsInt() {
    dbFieldDescriptor* f = describeInt4Field(field("code", offsetof(Item, code), 4));
    linkFieldDescriptors(f, describeInt4Field(field("name", offsetof(Item, amount), 4)));
    return f;
}

dbFieldDescriptor* describeItemWithoutIndexes() {
    dbFieldDescriptor* f = describeInt4Field(field("code", offsetof(Item, code), 4));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(Item, name), sizeof(char*))));
    linkFieldDescriptors(f, describeInt4Field(field("amount", offsetof(Item, amount), 4)));
    return f;
}

// The stored table record of a definition, with index oids set on its indexed fields.
std::vector<char> storedTableOf(dbTableDescriptor& table, oid_t hashOid, oid_t treeOid) {
    // The oids are set on the table's own descriptors, from which writeTableRecord copies them.
    // The call thus overwrites any oids the table held: checks on those must come before it.
    for (dbFieldDescriptor* fd = table.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        fd->hashTable = (fd->indexKinds & dbHashed) ? hashOid : 0;
        fd->tTree = (fd->indexKinds & dbIndexed) ? treeOid : 0;
    }
    std::vector<char> record(table.tableRecordSize());
    table.writeTableRecord(record.data());
    return record;
}

dbField storedField(const std::vector<char>& record, int i) {
    dbField f;
    // Records lie in field-list order, so nested components count too. For Item the list is flat:
    // field 2, amount, is read from 48 + 88 = 136.
    memcpy(&f, record.data() + 48 + 44 * i, sizeof f);
    return f;
}

TEST(TableDescriptor, MatchingStoredDefinitions) {
    dbTableDescriptor v1("ItemV1", nullptr, sizeof(Item), describeItemV1);
    // The same buffer serves the matches that follow, and their order matters: matching v2 clears
    // the hash index oid in it, so the definitions that expect both indexes are matched first.
    std::vector<char> stored = storedTableOf(v1, 9001, 9002);

    // The same definition: no rewrite, the indexes are taken.
    dbTableDescriptor same("ItemSame", nullptr, sizeof(Item), describeItemV1);
    EXPECT_TRUE(same.matchesStoredTable(stored.data()));
    EXPECT_EQ(same.columnList->hashTable, 9001u);
    // The last column, amount, reached backwards round the ring of siblings.
    EXPECT_EQ(same.columnList->prevSibling->tTree, 9002u);

    // A class without the indexes keeps using the stored ones.
    dbTableDescriptor bare("ItemBare", nullptr, sizeof(Item), describeItemWithoutIndexes);
    EXPECT_TRUE(bare.matchesStoredTable(stored.data()));
    // Nothing in this class's description asks for an index, so the kinds and chains checked below
    // can come only from the stored oids. It runs after the match, which is what brings those oids
    // to the descriptors.
    bare.takeIndexKindsFromStoredIndices();
    EXPECT_EQ(bare.firstHashIndexed, bare.columnList);
    EXPECT_EQ(bare.firstTreeIndexed, bare.columnList->prevSibling);
    EXPECT_EQ(bare.columnList->indexKinds & dbHashed, uint32_t(dbHashed));

    // int4 to real8 and a new reference: converted; the retyped field drops its index.
    dbTableDescriptor v2("ItemV2", nullptr, sizeof(ItemV2), describeItemV2);
    EXPECT_FALSE(v2.matchesStoredTable(stored.data()));
    // False means that the stored rows need converting, not that matching failed; an impossible
    // conversion throws instead. The previous* fields then tell where the old value lies: amount
    // at 24, behind code at 12 and the 8-byte name at 16.
    EXPECT_FALSE(v2.matchStoredFields(stored.data(), false));
    dbFieldDescriptor* code = v2.columnList;
    dbFieldDescriptor* amount = code->nextSibling->nextSibling;
    dbFieldDescriptor* owner = amount->nextSibling;
    EXPECT_EQ(code->previousType, dbTypeInt4);
    EXPECT_EQ(code->hashTable, 9001u);
    EXPECT_EQ(storedField(stored, 0).hashTable, 0u);  // taken over, so the rewrite keeps it
    EXPECT_EQ(amount->previousType, dbTypeInt4);
    EXPECT_EQ(amount->previousOffset, 24);
    EXPECT_EQ(amount->previousSize, 4);
    EXPECT_EQ(amount->tTree, 0u);
    EXPECT_EQ(storedField(stored, 2).tTree, 9002u);  // left for the rewrite to drop
    EXPECT_EQ(owner->previousType, dbTypeAbsent);

    // int4 to string fails the internal check.
    std::vector<char> storedV2 = storedTableOf(v2, 0, 0);
    // Dropping stored fields is allowed in this call, so the absence of amount cannot be what
    // throws: it is the type of name.
    dbTableDescriptor nameAsInt("ItemNameAsInt", nullptr, 0, describeItemNameAsInt);
    EXPECT_THROW(nameAsInt.matchStoredFields(stored.data(), true), dbException);

    // A stored field the class lacks: dropped only when allowed.
    dbTableDescriptor fewer("ItemFewer", nullptr, 0, describeShort);
    EXPECT_THROW(fewer.matchStoredFields(storedV2.data(), false), dbException);
    // Allowed to drop the stored fields, the match succeeds but still reports false, since the
    // rows have to be rewritten without them.
    EXPECT_FALSE(fewer.matchStoredFields(storedV2.data(), true));
}

}  // namespace
