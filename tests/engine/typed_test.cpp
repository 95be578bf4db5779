// Typed references, arrays, insertion and cursors; the programs' database object and string pool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/describe.h"
#include "engine/core/quelm_database.h"
#include "engine/core/reference.h"
#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "tests/support/test_support.h"

namespace {

// The static local is constructed on the first call, so the table descriptors at namespace scope
// can take its address while they are themselves being constructed. The one object is shared by
// those descriptors and by the TypedTest fixture, which opens and closes it around each test.
quelmDatabase& typedDatabase() {
    static quelmDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
    return db;
}

// Makes a descriptor with the flags 0, that is, a field without an index; keyed fields call the
// constructor directly to pass dbHashed or dbIndexed. The offset counts from the start of the
// struct that directly holds the field, and name has to outlive the call because only the pointer
// is passed on.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size) {
    return new dbFieldDescriptor(name, int(offset), int(size), 0);
}

// Has no key, so records are found by conditions on their fields or by reference. Most tests use
// rank to tell one record from another.
struct TypedPart {
    const char* name;
    int32_t rank;
    static dbTableDescriptor dbDescriptor;
};

struct TypedLine {
    dbReference<TypedPart> part;
    int16_t quantity;
    static dbTableDescriptor dbDescriptor;
};

// Two tables of one layout, each with a hashed text key, and one whose key is in a T-tree.
struct TypedKeyed {
    const char* name;
    int32_t rank;
    static dbTableDescriptor dbDescriptor;
};

// A record here can equal a TypedKeyed record in both fields, so nothing but the table it belongs
// to tells the two apart.
struct TypedTwin {
    const char* name;
    int32_t rank;
    static dbTableDescriptor dbDescriptor;
};

// The integer key stands first, where TypedKeyed has its text, so the two tables disagree on what
// the leading field means.
struct TypedDated {
    int32_t stamp;
    const char* name;
    static dbTableDescriptor dbDescriptor;
};

// Has no dbDescriptor because it is not a table: it is stored inside TypedDoc and described by a
// nested list of fields.
struct TypedSize {
    int32_t width;
    int16_t height;
};

// Holds one field for each describe function used in this test, in mixed sizes. The members up to
// rate take 1 + 1 + 2 + 4 + 4 = 12 bytes, so with 8-byte alignment of double there is a gap before
// amount at 16; the descriptors therefore take their offsets from offsetof and not from a running
// sum.
struct TypedDoc {
    bool paid;
    int8_t kind;
    int16_t count;
    int32_t number;
    float rate;
    double amount;
    const char* remark;
    dbReference<TypedPart> part;
    dbArray<dbReference<TypedLine> > lines;
    dbArray<signed char> picture;
    TypedSize size;
    static dbTableDescriptor dbDescriptor;
};

// The first descriptor is the head of the list: the later ones are linked to it, and the head is
// returned for the whole table. A new member of the struct needs a descriptor linked here as well.
dbFieldDescriptor* describeTypedPart() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(TypedPart, name), sizeof(char*)));
    linkFieldDescriptors(f, describeInt4Field(field("rank", offsetof(TypedPart, rank), 4)));
    return f;
}

// The template argument names the table the reference points into; the size given is that of the
// reference itself, 4 bytes, not of a TypedPart.
dbFieldDescriptor* describeTypedLine() {
    dbFieldDescriptor* f = describeReferenceField<TypedPart>(field("part", offsetof(TypedLine, part), 4));
    linkFieldDescriptors(f, describeInt2Field(field("quantity", offsetof(TypedLine, quantity), 2)));
    return f;
}

// Serves both TypedKeyed and TypedTwin, so T must have the members name and rank. The shared
// description keeps the two tables alike down to the hashed key, which AtTellsIndexedTablesApart
// relies on.
template <class T>
dbFieldDescriptor* describeKeyed() {
    dbFieldDescriptor* f = describeStringField(new dbFieldDescriptor("name", offsetof(T, name), sizeof(char*), dbHashed));
    linkFieldDescriptors(f, describeInt4Field(field("rank", offsetof(T, rank), 4)));
    return f;
}

// dbIndexed on stamp puts the key in a T-tree, where describeKeyed chooses a hash table with
// dbHashed.
dbFieldDescriptor* describeTypedDated() {
    dbFieldDescriptor* f = describeInt4Field(new dbFieldDescriptor("stamp", offsetof(TypedDated, stamp), 4, dbIndexed));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(TypedDated, name), sizeof(char*))));
    return f;
}

// Links the fields in the order of the struct. For the two arrays the size is that of the dbArray
// object in the record, whatever number of elements it holds.
dbFieldDescriptor* describeTypedDoc() {
    dbFieldDescriptor* f = describeBoolField(field("paid", offsetof(TypedDoc, paid), 1));
    linkFieldDescriptors(f, describeInt1Field(field("kind", offsetof(TypedDoc, kind), 1)));
    linkFieldDescriptors(f, describeInt2Field(field("count", offsetof(TypedDoc, count), 2)));
    linkFieldDescriptors(f, describeInt4Field(field("number", offsetof(TypedDoc, number), 4)));
    linkFieldDescriptors(f, describeReal4Field(field("rate", offsetof(TypedDoc, rate), 4)));
    linkFieldDescriptors(f, describeReal8Field(field("amount", offsetof(TypedDoc, amount), 8)));
    linkFieldDescriptors(f, describeStringField(field("remark", offsetof(TypedDoc, remark), sizeof(char*))));
    linkFieldDescriptors(f, describeReferenceField<TypedPart>(field("part", offsetof(TypedDoc, part), 4)));
    linkFieldDescriptors(f, describeReferenceArrayField<TypedLine>(
                                field("lines", offsetof(TypedDoc, lines), sizeof(dbArray<dbReference<TypedLine> >))));
    linkFieldDescriptors(f, describeByteArrayField(
                                field("picture", offsetof(TypedDoc, picture), sizeof(dbArray<signed char>))));
    // The nested fields form a list of their own, headed by width, with offsets counted from the
    // start of TypedSize. The list is handed to describeStructureField, which ties it to the place
    // of size in TypedDoc; linking width straight to f would give it an offset from the wrong
    // start.
    dbFieldDescriptor* size = describeInt4Field(field("width", offsetof(TypedSize, width), 4));
    linkFieldDescriptors(size, describeInt2Field(field("height", offsetof(TypedSize, height), 2)));
    linkFieldDescriptors(f, describeStructureField(field("size", offsetof(TypedDoc, size), sizeof(TypedSize)), size));
    return f;
}

}  // namespace

// These definitions run from top to bottom before main. The argument typedDatabase() finishes
// constructing the database before the first descriptor is constructed, so at exit the descriptors
// are destroyed first and the database after them.
dbTableDescriptor TypedPart::dbDescriptor("TypedPart", &typedDatabase(), sizeof(TypedPart), describeTypedPart);
dbTableDescriptor TypedLine::dbDescriptor("TypedLine", &typedDatabase(), sizeof(TypedLine), describeTypedLine);
dbTableDescriptor TypedKeyed::dbDescriptor("TypedKeyed", &typedDatabase(), sizeof(TypedKeyed),
                                           describeKeyed<TypedKeyed>);
// Same template as TypedKeyed, instantiated for the other struct: the descriptions match and the
// table names differ.
dbTableDescriptor TypedTwin::dbDescriptor("TypedTwin", &typedDatabase(), sizeof(TypedTwin), describeKeyed<TypedTwin>);
dbTableDescriptor TypedDated::dbDescriptor("TypedDated", &typedDatabase(), sizeof(TypedDated), describeTypedDated);
dbTableDescriptor TypedDoc::dbDescriptor("TypedDoc", &typedDatabase(), sizeof(TypedDoc), describeTypedDoc);

namespace {

// Gives each test a new folder but the same database object, so records do not carry over from one
// test to the next while the static descriptors stay bound to one database.
class TypedTest : public ::testing::Test {
  protected:
    // rootPath must be set before open, which looks for the file in that folder. If open fails,
    // the fatal assertion in SetUp keeps the test body from running.
    void SetUp() override {
        db.rootPath = dir.path();
        ASSERT_TRUE(db.open("TypedTest"));
    }
    // Runs before the members are destroyed, so the database is closed while dir still exists.
    void TearDown() override { db.close(); }

    // Inserts in the transaction in progress and leaves the commit to the test. The reference
    // returned can be used at once, also before that commit.
    dbReference<TypedPart> addPart(const char* name, int32_t rank) {
        TypedPart part = {name, rank};
        return insert(part);
    }
    // Like addPart, does not commit; part may be a reference inserted in the same transaction.
    dbReference<TypedLine> addLine(dbReference<TypedPart> part, int16_t quantity) {
        TypedLine line = {part, quantity};
        return insert(line);
    }

    testsupport::TempDir dir;
    quelmDatabase& db = typedDatabase();
};

TEST_F(TypedTest, EveryFieldKindRoundTripsThroughCursors) {
    dbReference<TypedPart> part = addPart("零件", 7);
    // Oids below dbFirstUserId are not given to records inserted by a program.
    EXPECT_GE(part.getOid(), dbFirstUserId);
    // The braces zero the whole record first, so a field left unset would be zero or null and not
    // leftover memory.
    TypedDoc doc{};
    doc.paid = true;
    doc.kind = -5;
    doc.count = -1234;
    doc.number = 123456789;
    // 1.5 and -2.25 are exact in binary, so the comparisons after the fetch can ask for equality
    // without a tolerance.
    doc.rate = 1.5f;
    doc.amount = -2.25;
    doc.remark = "現金";
    doc.part = part;
    for (int16_t q = 1; q <= 3; q++) {
        doc.lines.append(addLine(part, q));
    }
    // The zero in fourth place shows that the length comes from the array and not from a
    // terminator; the negative byte shows that the sign is kept.
    const signed char bytes[] = {1, -2, 3, 0, 127};
    doc.picture.assign(bytes, 5);
    doc.size = {640, 480};
    dbReference<TypedDoc> ref = insert(doc);
    db.commit();

    dbCursor<TypedDoc> docs;
    // Fetches by reference without a selection, and makes the record the current one of the
    // cursor.
    TypedDoc* got = docs.at(ref);
    EXPECT_EQ(docs.currentReference(), ref);
    EXPECT_TRUE(got->paid);
    EXPECT_EQ(got->kind, -5);
    EXPECT_EQ(got->count, -1234);
    EXPECT_EQ(got->number, 123456789);
    EXPECT_EQ(got->rate, 1.5f);
    EXPECT_EQ(got->amount, -2.25);
    EXPECT_STREQ(got->remark, "現金");
    EXPECT_EQ(got->part, part);
    EXPECT_EQ(got->size.width, 640);
    EXPECT_EQ(got->size.height, 480);
    ASSERT_EQ(got->picture.length(), 5u);
    EXPECT_EQ(std::vector<signed char>(got->picture.data(), got->picture.data() + 5),
              std::vector<signed char>(bytes, bytes + 5));
    ASSERT_EQ(got->lines.length(), 3u);
    dbCursor<TypedLine> lines;
    for (uint32_t i = 0; i < 3; i++) {
        // The lines were appended with the quantities 1, 2 and 3, so element i must lead to
        // quantity i + 1 if the array keeps its order.
        TypedLine* line = lines.at(*got->lines.at(i));
        EXPECT_EQ(line->quantity, int16_t(i + 1));
        EXPECT_EQ(line->part, part);
    }

    // Fetched arrays borrow the stored elements; changing them copies first.
    dbCursor<TypedDoc> change(dbCursorForUpdate);
    ASSERT_EQ(change.selectByCondition("number = 123456789"), 1);
    // Removing the first of the quantities 1, 2, 3 leaves 2, 3, which is why element 0 must lead
    // to quantity 2 after the update.
    change->lines.remove(0);
    // Grows the picture from 5 to 7 bytes. The new places 5 and 6 are filled next, and the old
    // bytes have to survive the growth.
    change->picture.resize(7);
    change->picture.data()[5] = 9;
    change->picture.data()[6] = -9;
    change->remark = "";
    // The assignments above change the fetched copy; update writes it back to the current record.
    change.update();
    db.commit();

    // Fetched again, because the record read before the update still shows the old values.
    got = docs.at(ref);
    // An empty text comes back as an empty string, not as a null pointer.
    EXPECT_STREQ(got->remark, "");
    ASSERT_EQ(got->lines.length(), 2u);
    EXPECT_EQ(lines.at(*got->lines.at(0))->quantity, 2);
    ASSERT_EQ(got->picture.length(), 7u);
    EXPECT_EQ(got->picture.data()[0], 1);
    EXPECT_EQ(got->picture.data()[6], -9);
}

// A stored record read field by field gives each field as a fetch of the whole record gives it.
TEST_F(TypedTest, StoredFieldsReadWhatAFetchReads) {
    dbReference<TypedPart> part = addPart("零件", 7);
    TypedDoc doc{};
    doc.paid = true;
    doc.kind = -5;
    doc.count = -1234;
    doc.number = 123456789;
    doc.rate = 1.5f;
    doc.amount = -2.25;
    doc.remark = "現金";
    doc.part = part;
    doc.lines.append(addLine(part, 1));
    doc.lines.append(addLine(part, 2));
    const signed char bytes[] = {1, -2, 3};
    doc.picture.assign(bytes, 3);
    doc.size = {640, 480};
    dbReference<TypedDoc> ref = insert(doc);
    db.commit();

    dbStoredCursor<TypedDoc> stored;
    // The oid belongs to a TypedPart. A stored cursor answers a record of another table with null,
    // where dbCursor::at throws.
    EXPECT_EQ(stored.at(dbReference<TypedDoc>(part.getOid())), nullptr);
    ASSERT_EQ(stored.selectByCondition("number = 123456789"), 1);
    const char* record = stored.get();
    ASSERT_NE(record, nullptr);
    // The same address for the selected record and for the one taken by reference: both lead to
    // the stored bytes themselves and not to a copy made for the cursor.
    EXPECT_EQ(stored.at(ref), record);
    EXPECT_EQ(stored.next(), nullptr);
    // A dbStoredField is made from a pointer to member and applied to the start of the record, so
    // the type of the result follows from the member named.
    EXPECT_TRUE(dbStoredField(&TypedDoc::paid).of(record));
    EXPECT_EQ(dbStoredField(&TypedDoc::kind).of(record), -5);
    EXPECT_EQ(dbStoredField(&TypedDoc::count).of(record), -1234);
    EXPECT_EQ(dbStoredField(&TypedDoc::number).of(record), 123456789);
    EXPECT_EQ(dbStoredField(&TypedDoc::rate).of(record), 1.5f);
    EXPECT_EQ(dbStoredField(&TypedDoc::amount).of(record), -2.25);
    EXPECT_STREQ(dbStoredField(&TypedDoc::remark).of(record), "現金");
    EXPECT_EQ(dbStoredField(&TypedDoc::part).of(record), part);
    const dbArray<dbReference<TypedLine> > lines = dbStoredField(&TypedDoc::lines).of(record);
    ASSERT_EQ(lines.length(), 2u);
    // doc still holds the references it was inserted with, so the second one can be compared
    // directly with the stored one.
    EXPECT_EQ(*lines.at(1), *doc.lines.at(1));
    const dbArray<signed char> picture = dbStoredField(&TypedDoc::picture).of(record);
    EXPECT_EQ(std::vector<signed char>(picture.data(), picture.data() + picture.length()),
              std::vector<signed char>(bytes, bytes + 3));
    const TypedSize size = dbStoredField(&TypedDoc::size).of(record);
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
}

TEST_F(TypedTest, QuelmCursorPagesThroughASelection) {
    std::vector<dbReference<TypedPart> > parts;
    // Rank and index are the same number here, so parts[r] is the record of rank r in the checks
    // below.
    for (int32_t rank = 0; rank < 2500; rank++) {
        parts.push_back(addPart("p", rank));
    }
    quelmCursor<TypedPart> cursor;
    // Ranks 100 to 2499 make 2400 rows. In descending order row n holds rank 2499 - n: row 0 has
    // 2499 and row 2399 has 100.
    ASSERT_EQ(cursor.selectByCondition("rank >= 100 order by rank desc"), 2400);
    EXPECT_EQ(cursor.getRowNumber(), 0);
    EXPECT_EQ(cursor->rank, 2499);

    // A page of 25 rows that crosses from the first segment of the selection into the second.
    ASSERT_NE(cursor.toRow(1010), nullptr);
    for (int row = 1010; row < 1035; row++) {
        EXPECT_EQ(cursor.getRowNumber(), row);
        EXPECT_EQ(cursor->rank, 2499 - row);
        // No step after row 1034, so the loop ends on the last row of the page. The ranks seen run
        // from 1489 down to 1465.
        if (row + 1 < 1035) {
            ASSERT_NE(cursor.next(), nullptr);
        }
    }
    EXPECT_EQ(cursor.toRow(2399)->rank, 100);
    EXPECT_EQ(cursor.next(), nullptr);  // the end: nothing changes
    EXPECT_EQ(cursor.getRowNumber(), 2399);
    EXPECT_EQ(cursor->rank, 100);
    // Rows count from 0, so 2400 is one past the last.
    EXPECT_EQ(cursor.toRow(2400), nullptr);

    // find looks a reference up in the selection and moves to its row, so getRowNumber tells where
    // the record stands in the order by rank.
    EXPECT_EQ(cursor.find(parts[2499])->rank, 2499);
    EXPECT_EQ(cursor.getRowNumber(), 0);
    EXPECT_EQ(cursor.find(parts[100])->rank, 100);
    EXPECT_EQ(cursor.getRowNumber(), 2399);
    // Rank 5 is below the selected 100. Unlike next at the end, a find that fails gives up the
    // position, and the row number becomes -1.
    EXPECT_EQ(cursor.find(parts[5]), nullptr);  // not selected
    EXPECT_EQ(cursor.getRowNumber(), -1);

    // An empty selection: no record, and a whole-table selection starts at row 0 again.
    EXPECT_EQ(cursor.selectByCondition("rank < 0"), 0);
    EXPECT_EQ(cursor.get(), nullptr);
    // get answers null when there is no record, but the arrow has nothing to return and throws.
    EXPECT_THROW(cursor.operator->(), dbException);
    EXPECT_EQ(cursor.find(parts[0]), nullptr);
    // With an empty selection the failed find leaves row 0, not the -1 seen above.
    EXPECT_EQ(cursor.getRowNumber(), 0);
    EXPECT_EQ(cursor.selectAll(), 2500);
    EXPECT_EQ(cursor.toRow(3)->rank, 3);
}

TEST_F(TypedTest, AtRefusesWhatIsNoRecordOfTheTable) {
    dbReference<TypedPart> kept = addPart("kept", 1);
    dbReference<TypedPart> second = addPart("second", 2);
    dbReference<TypedPart> gone = addPart("gone", 3);
    dbReference<TypedLine> line = addLine(kept, 1);
    {
        dbCursor<TypedPart> remover(dbCursorForUpdate);
        // at makes the record current, which removeCurrent needs. The block ends the life of the
        // update cursor before the commit.
        remover.at(gone);
        remover.removeCurrent();
    }
    db.commit();

    quelmCursor<TypedPart> parts;
    ASSERT_EQ(parts.selectAll(), 2);
    // Confirms that the removed record's oid is marked free in the index, so that the case "freed
    // oid" below tests what it says.
    EXPECT_NE(db.getIndexEntry(gone.getOid()) & dbFreeHandleMarker, 0u);
    // Row 1 is chosen as the resting place: a refused at that reset the cursor to row 0 would be
    // noticed.
    ASSERT_NE(parts.next(), nullptr);
    ASSERT_EQ(parts->rank, 2);

    // Each case pairs an oid that is not a live TypedPart with the text shown when its check
    // fails.
    struct Refused {
        const char* what;
        oid_t oid;
    };
    const Refused refused[] = {
        {"null reference", 0},
        {"freed oid", gone.getOid()},
        {"record of another table", line.getOid()},
        {"table record", TypedPart::dbDescriptor.tableOid},
        {"bitmap page", dbBitmapId},
        {"beyond the index", 0x7FFFFFF0},
    };
    dbCursor<TypedPart> plain;
    // The two cursors refuse differently: quelmCursor::at returns null and keeps its record, row
    // and selection, while dbCursor::at throws.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(parts.at(dbReference<TypedPart>(r.oid)), nullptr);
        EXPECT_EQ(parts.currentReference(), second);
        EXPECT_EQ(parts.getRowNumber(), 1);
        EXPECT_EQ(parts->rank, 2);
        EXPECT_THROW(plain.at(dbReference<TypedPart>(r.oid)), dbException);
    }

    // Records changed by the transaction in progress are told apart as well.
    dbReference<TypedLine> newLine = addLine(kept, 2);
    dbReference<TypedPart> newPart = addPart("new", 4);
    EXPECT_EQ(parts.at(dbReference<TypedPart>(newLine.getOid())), nullptr);
    // newPart is not in the selection made earlier, yet at reaches it: at changes the current
    // record and leaves the row number where it was.
    EXPECT_EQ(parts.at(newPart)->rank, 4);
    EXPECT_EQ(parts.getRowNumber(), 1);  // kept by at
    EXPECT_EQ(parts.at(kept)->rank, 1);
    // The same two oids are asked again after the commit, when they are no longer changes of a
    // running transaction.
    db.commit();
    EXPECT_EQ(parts.at(newPart)->rank, 4);
    EXPECT_EQ(parts.at(dbReference<TypedPart>(newLine.getOid())), nullptr);
}

// Records of indexed tables are recognised through the index; what the index does not name (a record of a
// table of the same layout with the same key, of a table whose bytes at the key's place are no text, a record
// of the table removed) is still refused.
TEST_F(TypedTest, AtTellsIndexedTablesApart) {
    TypedKeyed keyed = {"甲", 1};
    dbReference<TypedKeyed> first = insert(keyed);
    // insert takes the values as they are at the call, so the one variable can serve for a second
    // record that differs in rank alone.
    keyed.rank = 2;
    dbReference<TypedKeyed> same = insert(keyed);  // the same key twice
    TypedTwin twin = {"甲", 1};
    dbReference<TypedTwin> twinRef = insert(twin);
    TypedDated dated = {20261212, "甲"};
    dbReference<TypedDated> datedRef = insert(dated);
    dated.stamp = 20261212;
    // The second record with stamp 20261212, so the tree has to tell two oids under one key apart.
    dbReference<TypedDated> sameDay = insert(dated);
    dbReference<TypedLine> line = addLine(addPart("p", 1), 7);
    TypedKeyed goneRecord = {"乙", 3};
    dbReference<TypedKeyed> gone = insert(goneRecord);
    {
        dbCursor<TypedKeyed> remover(dbCursorForUpdate);
        remover.at(gone);
        remover.removeCurrent();
    }

    // The checks run twice: the commit at the end of the first pass turns the same records from
    // uncommitted into committed ones. The cursors are made anew in each pass.
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "after the commit" : "in the transaction");
        quelmCursor<TypedKeyed> keyedCursor;
        quelmCursor<TypedDated> datedCursor;
        ASSERT_NE(keyedCursor.at(first), nullptr);
        EXPECT_EQ(keyedCursor->rank, 1);
        ASSERT_NE(keyedCursor.at(same), nullptr);
        EXPECT_EQ(keyedCursor->rank, 2);
        ASSERT_NE(datedCursor.at(sameDay), nullptr);
        ASSERT_NE(datedCursor.at(datedRef), nullptr);
        EXPECT_STREQ(datedCursor->name, "甲");
        // The last argument says whether a T-tree may be asked. The hashed key is answered even
        // with false; the dated table needs true.
        EXPECT_TRUE(dbIndexHoldsRecord(&db, &TypedKeyed::dbDescriptor, first.getOid(), false));
        EXPECT_TRUE(dbIndexHoldsRecord(&db, &TypedDated::dbDescriptor, sameDay.getOid(), true));

        // A TypedTwin with an equal key, a record keyed by a number, one of a table without an
        // index, and a removed TypedKeyed: the index must not claim them, and at must still refuse
        // them by its further check.
        for (oid_t foreign : {twinRef.getOid(), datedRef.getOid(), line.getOid(), gone.getOid()}) {
            SCOPED_TRACE(foreign);
            EXPECT_FALSE(dbIndexHoldsRecord(&db, &TypedKeyed::dbDescriptor, foreign, true));
            EXPECT_EQ(keyedCursor.at(dbReference<TypedKeyed>(foreign)), nullptr);
        }
        // The last two are not records: a bitmap page and an oid beyond the index. Both must give
        // false rather than an exception.
        for (oid_t foreign : {first.getOid(), twinRef.getOid(), line.getOid(), oid_t(dbBitmapId), oid_t(0x7FFFFFF0)}) {
            SCOPED_TRACE(foreign);
            EXPECT_FALSE(dbIndexHoldsRecord(&db, &TypedDated::dbDescriptor, foreign, true));
            EXPECT_EQ(datedCursor.at(dbReference<TypedDated>(foreign)), nullptr);
        }
        // A table without an index is answered without one.
        EXPECT_FALSE(dbIndexHoldsRecord(&db, &TypedLine::dbDescriptor, line.getOid(), true));
        // The record is in the tree, as the check with true above shows, yet the answer is false.
        // So false means "not confirmed by an index", not "not in the table", and a caller has to
        // look further.
        EXPECT_FALSE(dbIndexHoldsRecord(&db, &TypedDated::dbDescriptor, sameDay.getOid(), false));  // not asked
        dbCursor<TypedLine> lines;
        // at finds the record although dbIndexHoldsRecord gave false for it.
        EXPECT_EQ(lines.at(line)->quantity, 7);
        db.commit();
    }
}

// An update that changes a hashed key moves the record in the index: it is found by its new key and not
// by its old one, also once it takes the old key back.
TEST_F(TypedTest, ARecordIsFoundByItsNewHashedKeyAndNotByItsOldOne) {
    for (const char* name : {"alpha", "beta", "gamma"}) {
        TypedKeyed keyed = {name, 1};
        insert(keyed);
    }
    // Changes the one record with the key from. ASSERT_EQ needs a function returning void, and its
    // failure leaves the lambda but not the test. The rank given marks which rename last wrote the
    // record.
    auto rename = [](const char* from, const char* to, int32_t rank) {
        dbCursor<TypedKeyed> cursor(dbCursorForUpdate);
        dbQuery query;
        query.assign("name=").appendString(from);
        ASSERT_EQ(cursor.select(query), 1);
        cursor->name = to;
        cursor->rank = rank;
        cursor.update();
    };
    // The ranks of the records the key selects.
    auto ranksOf = [](const char* key) {
        dbQuery query;
        query.assign("name=").appendString(key);
        dbCursor<TypedKeyed> cursor;
        // The count is not needed: for a key without records get returns null at once and the list
        // stays empty.
        cursor.select(query);
        std::vector<int32_t> ranks;
        for (TypedKeyed* record = cursor.get(); record != nullptr; record = cursor.next()) {
            ranks.push_back(record->rank);
        }
        return ranks;
    };
    rename("beta", "delta", 2);
    // The first pass looks the keys up inside the transaction that renamed the record, the second
    // after its commit.
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "after the commit" : "in the transaction");
        EXPECT_EQ(ranksOf("delta"), std::vector<int32_t>{2});
        EXPECT_EQ(ranksOf("beta"), std::vector<int32_t>{});
        EXPECT_EQ(ranksOf("alpha"), std::vector<int32_t>{1});
        db.commit();
    }
    // Rank 3 shows that "beta" leads to the record as last written and not to a leftover entry
    // from before the first rename.
    rename("delta", "beta", 3);
    EXPECT_EQ(ranksOf("beta"), std::vector<int32_t>{3});
    EXPECT_EQ(ranksOf("delta"), std::vector<int32_t>{});
}

TEST_F(TypedTest, OidSlotsNumberTheSelectionInOidOrder) {
    std::vector<oid_t> oids;
    // The names are inserted from e to a, so the order by name runs against the order of insertion
    // and slots cannot pass for row numbers.
    for (const char* name : {"e", "d", "c", "b", "a"}) {
        oids.push_back(addPart(name, 1).getOid());
    }
    addPart("z", 2);
    quelmCursor<TypedPart> cursor;
    ASSERT_EQ(cursor.selectByCondition("rank = 1 order by name"), 5);
    // Builds the numbering from the selection and leaves the cursor on row 0, which is "a".
    ASSERT_TRUE(cursor.buildOidSlots());
    EXPECT_EQ(cursor.getRowNumber(), 0);
    EXPECT_STREQ(cursor->name, "a");
    // Sorted here instead of relying on oids being handed out in rising order; slot i belongs to
    // the i-th smallest oid.
    std::vector<oid_t> sorted = oids;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); i++) {
        EXPECT_EQ(cursor.getOidSlot(sorted[i]), int32_t(i));
    }
    // An oid that was not selected has no slot and gives -1.
    EXPECT_EQ(cursor.getOidSlot(cursor.currentReference().getOid() + 1000), -1);

    // An empty selection builds nothing, and the slots of the earlier selection are gone: an oid
    // that had one now gives -1.
    ASSERT_EQ(cursor.selectByCondition("rank = 3"), 0);
    EXPECT_FALSE(cursor.buildOidSlots());
    EXPECT_EQ(cursor.getOidSlot(oids[0]), -1);
}

// Compares addresses from data() to see when the buffer is replaced, so the expected values depend
// on the growth steps 8, 16 and beyond.
TEST(TypedArrayTest, OwnedArraysGrowByDoublingAndShiftInPlace) {
    dbArray<int32_t> a;
    EXPECT_EQ(a.data(), nullptr);
    for (int32_t i = 0; i < 8; i++) {
        a.append(i);
    }
    int32_t* eight = a.data();
    a.append(8);  // the ninth element needs a buffer of 16
    int32_t* sixteen = a.data();
    EXPECT_NE(sixteen, eight);
    for (int32_t i = 9; i < 16; i++) {
        a.append(i);
    }
    // Sixteen elements fill the buffer exactly, without another move.
    EXPECT_EQ(a.data(), sixteen);
    // Removing 0 leaves 1 to 15; 100 goes in before the 4, making 16 elements again, still in
    // place.
    a.remove(0);
    a.insert(100, 3);
    // The array is full, so this insert needs a new buffer while its argument lies in the old one.
    // The value 1 must be taken before the elements move.
    a.insert(*a.at(0), 0);  // an element of the array itself
    std::vector<int32_t> expected = {1, 1, 2, 3, 100, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::vector<int32_t>(a.data(), a.data() + a.length()), expected);
    EXPECT_NE(a.data(), sixteen);  // 17 elements

    int32_t* owned = a.data();
    // Shrinking to nothing keeps the owned buffer, so the append that follows writes to the same
    // address.
    a.resize(0);
    a.append(5);
    EXPECT_EQ(a.data(), owned);
    EXPECT_EQ(*a.at(0), 5);
    EXPECT_THROW(a.at(1), dbException);
    // The arguments are value and index: index 3 lies beyond the length of 1.
    EXPECT_THROW(a.insert(1, 3), dbException);
    EXPECT_THROW(a.remove(1), dbException);

    // A copy has elements of its own: appending to it changes neither the length nor the buffer of
    // a.
    dbArray<int32_t> copy = a;
    copy.append(6);
    EXPECT_EQ(a.length(), 1u);
    EXPECT_NE(copy.data(), a.data());
}

TEST(TypedArrayTest, BorrowedElementsAreCopiedBeforeAChange) {
    const int32_t source[] = {1, 2, 3};
    dbArray<int32_t> a;
    // With false the array points at the caller's elements instead of copying them, so source has
    // to outlive that use.
    a.assign(source, 3, false);
    a.remove(2);  // the last one: still borrowed
    EXPECT_EQ(a.data(), source);
    // Closing the gap at the front would write into source, so the elements are copied to an owned
    // buffer first. Of 1, 2 the 2 remains.
    a.remove(0);
    EXPECT_NE(a.data(), source);
    EXPECT_EQ(a.length(), 1u);
    EXPECT_EQ(*a.at(0), 2);

    dbArray<int32_t> b;
    b.assign(source, 3, false);
    // The borrowed 3 elements double to room for 6. Appending 4, 5 and 6 fills it, and the 7 is
    // the first that moves the elements again.
    b.append(4);  // an owned buffer of 6
    int32_t* six = b.data();
    b.append(5);
    b.append(6);
    EXPECT_EQ(b.data(), six);
    b.append(7);
    EXPECT_NE(b.data(), six);
    EXPECT_EQ(std::vector<int32_t>(b.data(), b.data() + b.length()), std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(std::vector<int32_t>(source, source + 3), std::vector<int32_t>({1, 2, 3}));

    dbArray<int32_t> c;
    c.assign(source, 3, false);
    // clear gives up the borrowed pointer, unlike resize(0) on an owned array, which keeps its
    // buffer.
    c.clear();
    EXPECT_EQ(c.length(), 0u);
    EXPECT_EQ(c.data(), nullptr);

    // The resize operations of fields: borrow what is given, else own n new elements.
    signed char bytes[4] = {1, 2, 3, 4};
    dbArray<signed char> blob;
    blob.assign(bytes, 4);
    // Called with the address of the bytes given, the array ends up pointing at them, as the equal
    // address shows.
    resizeByteArray(&blob, bytes, 4);
    EXPECT_EQ(blob.data(), bytes);
    resizeByteArray(&blob, nullptr, 0);
    EXPECT_EQ(blob.data(), nullptr);
    dbArray<dbReference<TypedPart> > refs;
    // A null source with a length of 3 makes three owned elements, each a null reference with oid
    // 0.
    resizeReferenceArray<TypedPart>(&refs, nullptr, 3);
    ASSERT_EQ(refs.length(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(refs.at(i)->getOid(), 0u);
    }
}

TEST(QuelmBufferTest, KeepsTextsInChainedBlocks) {
    quelmBuffer pool;
    const char* empty = pool.copyString(nullptr);
    EXPECT_STREQ(empty, "");
    // EXPECT_EQ on char pointers compares addresses: null and "" share one empty text.
    EXPECT_EQ(pool.copyString(""), empty);

    // With its terminator a text takes 201 bytes, so the second begins at 201 and ends at 402 in
    // the first block.
    std::string text(200, 'a');
    const char* first = pool.copyString(text.c_str());
    const char* second = pool.copyString(text.c_str());
    const char* third = pool.copyString(text.c_str());  // 402 + 200 + 1 is not below 512
    EXPECT_EQ(second, first + 201);
    EXPECT_NE(third, second + 201);
    EXPECT_EQ(std::string(third), text);
    // Even a request for 0 bytes moves on by one, so two allocations do not share an address.
    char* one = pool.allocate(0);
    EXPECT_EQ(pool.allocate(0), one + 1);

    // reset keeps the blocks and starts again at the first. The same requests then get the same
    // addresses, so pointers handed out earlier must not be used as the old texts after it.
    pool.reset();
    EXPECT_EQ(pool.copyString(text.c_str()), first);
    EXPECT_EQ(pool.copyString(text.c_str()), second);
    EXPECT_EQ(pool.copyString(text.c_str()), third);  // the first block is skipped, not overwritten
}

TEST(QuelmBufferTest, ManyTextsShareFewBlocks) {
    quelmBuffer pool;
    std::string text(100, 'x');
    std::vector<const char*> kept;
    int blocks = 1;
    for (int i = 0; i < 10000; i++) {
        // The first letter changes with i, so a text that overwrote another would show up in the
        // checks below.
        text[0] = char('a' + i % 26);
        kept.push_back(pool.copyString(text.c_str()));
        // Neighbours in a block lie 101 bytes apart, the text and its terminator. Another distance
        // means that a new block was begun.
        if (i > 0 && kept[i] != kept[i - 1] + 101) {
            blocks += 1;
        }
    }
    // 10000 texts of 101 bytes are 1,010,000 bytes; eleven blocks doubling from 512 hold
    // 1,048,064. The limit leaves room for the unused ends of blocks.
    EXPECT_LE(blocks, 20);  // about 1 MB in blocks that double from 512 bytes
    // Steps of 997 give eleven samples across the blocks, with changing first letters because 997
    // is not a multiple of 26.
    for (int i = 0; i < 10000; i += 997) {
        EXPECT_EQ(kept[i][0], char('a' + i % 26));
        EXPECT_EQ(std::string(kept[i] + 1), text.substr(1));
    }
}

TEST(QuelmDatabaseTest, OpensNameDotKorInItsFolder) {
    testsupport::TempDir dir;
    quelmDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
    db.rootPath = dir.path();
    ASSERT_TRUE(db.open("QuelmOpen"));
    EXPECT_EQ(db.name, "QuelmOpen");
    EXPECT_EQ(db.rootPath, dir.path());
    std::string file = dir.file("QuelmOpen.kor");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Opening counts this program as the one user; after close the count is 0.
    EXPECT_EQ(db.getNumberOfUsers(), 1);

    // The two entries are the access and the modification time. Setting them far back makes the
    // change by touchFile visible without waiting for the clock to move on.
    const timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    EXPECT_TRUE(db.touchFile());
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_GT(st.st_mtim.tv_sec, 946684800);
    db.close();
    EXPECT_EQ(db.getNumberOfUsers(), 0);
}

TEST(QuelmDatabaseTest, WithoutARootPathOpensFromTheCurrentFolder) {
    testsupport::TempDir dir;
    // chdir changes the folder of the whole process, so it happens in a child and the other tests
    // keep theirs.
    testsupport::ChildProcess child([&] {
        char here[PATH_MAX];
        if (chdir(dir.path().c_str()) != 0 || getcwd(here, sizeof here) == nullptr) {
            return 1;
        }
        quelmDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
        if (!db.open("QuelmHere")) {
            return 2;
        }
        // rootPath was not set here, so open must have filled it in with the current folder, as
        // getcwd reports it.
        bool named = db.rootPath == here && db.name == "QuelmHere";
        db.close();
        struct stat st;
        // The exit codes tell the steps apart: 1 for the folder, 2 for open, 3 for a wrong path or
        // name, 4 for a file not found, and 0 when all is well.
        return !named ? 3 : stat("QuelmHere.kor", &st) != 0 ? 4 : 0;
    });
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
