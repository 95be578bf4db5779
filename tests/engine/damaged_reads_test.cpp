// Records, chains and indexes damaged after the open, where the open's proof of the file cannot see them:
// every read over them answers or refuses the request with dbException. None reads beyond a record, none
// goes round a chain for ever, and a reference that names no record of its table reads as none.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/describe.h"
#include "engine/core/quelm_database.h"
#include "engine/core/reference.h"
#include "engine/core/stored_field.h"
#include "engine/index/internal/hashtab.h"
#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "tests/support/test_support.h"

namespace {

// Builds a small database file, damages it, runs one read or insert over it and compares the
// answer as text, where a thrown dbException counts as the answer "refused". A table of cases
// pairs each damage with a read and the expected text, and a fixture gives each case new rows. The
// table descriptors and the fixture share this one static database object, so one fixture must
// have closed it before the next opens it. Most damage is written straight into the mapped file,
// and the read then runs in its own transaction, ended by commit or rollback.
quelmDatabase& readsDatabase() {
    static quelmDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
    return db;
}

// Narrows the offsetof and sizeof results to the int that the descriptor takes. An indexKinds of 0
// leaves the field without an index, as for rank and note.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size, uint32_t indexKinds = 0) {
    return new dbFieldDescriptor(name, int(offset), int(size), indexKinds);
}

// The table that documents refer to. Its hashed name is the index that the hash damage cases
// spoil.
struct ReadPart {
    const char* name;  // hashed
    int32_t rank;
    static dbTableDescriptor dbDescriptor;
};

// Each kind of field is read by another route: code through a hash, title through a tree, note and
// number without an index, part through a reference and picture as an array.
struct ReadDoc {
    const char* code;   // hashed
    const char* title;  // in a T-tree
    const char* note;
    int32_t number;
    dbReference<ReadPart> part;
    dbArray<signed char> picture;
    static dbTableDescriptor dbDescriptor;
};

dbFieldDescriptor* describeReadPart() {
    // name is the one hashed field of this table, which is why partNames can take firstHashIndexed
    // for its index.
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(ReadPart, name), sizeof(char*), dbHashed));
    linkFieldDescriptors(f, describeInt4Field(field("rank", offsetof(ReadPart, rank), 4)));
    return f;
}

// The names given here are the ones that the conditions and Damaged::at look fields up by. The
// offsets are those of the struct in memory; where a field lies in a stored record is a separate
// value, storedOffset.
dbFieldDescriptor* describeReadDoc() {
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(ReadDoc, code), sizeof(char*), dbHashed));
    linkFieldDescriptors(f, describeStringField(field("title", offsetof(ReadDoc, title), sizeof(char*), dbIndexed)));
    linkFieldDescriptors(f, describeStringField(field("note", offsetof(ReadDoc, note), sizeof(char*))));
    linkFieldDescriptors(f, describeInt4Field(field("number", offsetof(ReadDoc, number), 4)));
    linkFieldDescriptors(f, describeReferenceField<ReadPart>(field("part", offsetof(ReadDoc, part), 4)));
    linkFieldDescriptors(f, describeByteArrayField(field("picture", offsetof(ReadDoc, picture), sizeof(dbArray<signed char>))));
    return f;
}

}  // namespace

// Calling readsDatabase() here constructs the database before the descriptor that takes its
// address, whatever the order in which static objects of different files are initialised.
dbTableDescriptor ReadPart::dbDescriptor("ReadPart", &readsDatabase(), sizeof(ReadPart), describeReadPart);
dbTableDescriptor ReadDoc::dbDescriptor("ReadDoc", &readsDatabase(), sizeof(ReadDoc), describeReadDoc);

namespace {

// Must stay above the table of cases, which copies it during static initialisation: within a file,
// objects are initialised in the order of their definitions.
const std::string refused = "refused";
// numbersOf joins the numbers without a separator, so its answers are unambiguous only while each
// number has one digit.
const int rows = 5;

// Five parts p0..p4 and five documents, document i with code ci, title ti, note ni, number i, part pi and a
// picture of i bytes, committed; the test's damage then goes into the file where it lies.
class Damaged {
  public:
    Damaged() {
        // Set before the open, which is given a name but no path.
        db.rootPath = dir.path();
        EXPECT_TRUE(db.open("DamagedReads"));
        // Four texts a row, 20 in all. If the vector had to grow, its strings would move, and
        // short strings keep their characters inside themselves, so the pointers that keep has
        // handed out would dangle.
        texts.reserve(4 * rows);
        for (int i = 0; i < rows; i++) {
            ReadPart part{keep("p", i), i};
            parts.push_back(insert(part));
            ReadDoc doc;
            doc.code = keep("c", i);
            doc.title = keep("t", i);
            doc.note = keep("n", i);
            doc.number = i;
            // The part inserted just above, so document i refers to part i.
            doc.part = parts.back();
            const signed char bytes[rows] = {1, 2, 3, 4, 5};
            // Document 0 gets an empty picture and document 2 the bytes 1 and 2.
            doc.picture.assign(bytes, size_t(i));
            docs.push_back(insert(doc));
        }
        // Committed before any damage, so the rollback after a refused read cannot take the rows
        // away.
        db.commit();
    }
    // Runs before the members are destroyed, so the file is closed while its temporary directory
    // still exists, and the shared object is free for the next case.
    ~Damaged() { db.close(); }

    // Writes the bytes over the object in the mapped file, as a fault would, with no transaction knowing.
    template <class T>
    void overwrite(oid_t oid, size_t at, T value) {
        db.lock();
        // The type of value decides how much is replaced: a uint32_t changes four bytes, one half
        // of a {size, offset} pair, and leaves the other half as it was.
        memcpy(db.getObject(oid) + at, &value, sizeof value);
        db.commit();
    }
    // Where the field's {size, offset} pair or value lies in the document's record.
    static size_t at(const char* name) {
        // The loop has no end test, so name must be one of the fields listed in describeReadDoc.
        for (const dbFieldDescriptor* fd = dbTableOf<ReadDoc>()->fieldListHead;; fd = fd->nextInTable) {
            if (strcmp(fd->name, name) == 0) {
                return size_t(fd->storedOffset);
            }
        }
    }
    // The hash index of the parts' names, and the first item of the chain of a key.
    static oid_t partNames() { return dbTableOf<ReadPart>()->firstHashIndexed->hashTable; }
    oid_t firstItemOf(const char* key) {
        db.lock();
        const dbHashTable* table = reinterpret_cast<const dbHashTable*>(db.getObject(partNames()));
        // The table's own size picks the chain, so this must run before the size is damaged to 0.
        uint32_t chain = dbHashIndex::hashCode(key, strlen(key)) % table->size;
        // The buckets lie in consecutive objects of 1024 oids each: chain 2050 would be entry 2 of
        // the object firstBucketPage + 2.
        oid_t item = reinterpret_cast<const oid_t*>(db.getObject(table->firstBucketPage + chain / 1024))[chain % 1024];
        db.commit();
        return item;
    }

    // Runs the read in a transaction of its own: what it answers, or `refused` when it throws dbException.
    std::string outcome(const std::function<std::string()>& read) {
        std::string answer;
        try {
            answer = read();
            // Inside the try, so a dbException from the commit counts as a refusal too.
            db.commit();
        } catch (const dbException&) {
            // Ends the transaction that the exception broke off, so the database can be used
            // again. Exceptions of other types are not caught and fail the test.
            db.rollback();
            answer = refused;
        }
        return answer;
    }

    // The numbers of the documents that the condition selects, in the order selected.
    static std::string numbersOf(const char* condition) {
        dbCursor<ReadDoc> cursor;
        std::string numbers;
        // The count is not needed: an empty selection skips the loop and gives an empty string.
        cursor.selectByCondition(condition);
        for (ReadDoc* doc = cursor.get(); doc != nullptr; doc = cursor.next()) {
            numbers += std::to_string(doc->number);
        }
        return numbers;
    }

    // Declared first and so destroyed last among the members.
    testsupport::TempDir dir;
    quelmDatabase& db = readsDatabase();
    std::vector<dbReference<ReadPart> > parts;
    std::vector<dbReference<ReadDoc> > docs;

  private:
    // The pointer stays good as long as texts does not reallocate, which the reserve in the
    // constructor ensures for 20 calls.
    const char* keep(const char* prefix, int i) { return texts.emplace_back(prefix + std::to_string(i)).c_str(); }
    std::vector<std::string> texts;
};

// The reads of the cases.
std::string fetchedNote(Damaged& d) {
    // This cursor turns the whole record into a ReadDoc, so damage to another field, such as a
    // huge picture, makes the fetch refuse as well.
    quelmCursor<ReadDoc> cursor;
    ReadDoc* doc = cursor.at(d.docs[2]);
    return doc != nullptr ? doc->note : "none";
}

// Reads the one field out of the stored record, without building a ReadDoc as fetchedNote does.
std::string storedNote(Damaged& d) {
    dbStoredCursor<ReadDoc> cursor;
    const char* doc = cursor.at(d.docs[2]);
    return doc != nullptr ? dbStoredField<ReadDoc, const char*>(&ReadDoc::note).of(doc) : "none";
}

// Asks for the length alone, so a damaged element count has to be noticed when the field is read.
std::string storedPicture(Damaged& d) {
    dbStoredCursor<ReadDoc> cursor;
    return std::to_string(dbStoredField<ReadDoc, dbArray<signed char> >(&ReadDoc::picture).of(cursor.at(d.docs[2])).length());
}

std::string countedWalk(Damaged&) {
    dbCursor<ReadDoc> cursor;
    int walked = 0;
    // Has no limit of its own. On a chain that goes round, the walk ends only because the cursor
    // throws.
    for (bool on = cursor.selectAll() != 0; on; on = cursor.next() != nullptr) {
        walked += 1;
    }
    return std::to_string(walked);
}

std::string partOfDoc2(Damaged& d) {
    quelmCursor<ReadDoc> docs;
    quelmCursor<ReadPart> parts;
    // The result of docs.at is used without a null test, because the part cases spoil the
    // reference in document 2 or its target, never document 2 itself.
    ReadPart* part = parts.at(docs.at(d.docs[2])->part);
    return part != nullptr ? part->name : "none";
}

// The same step from document to part as partOfDoc2, taken on stored records.
std::string storedPartOfDoc2(Damaged& d) {
    dbStoredCursor<ReadDoc> docs;
    dbStoredCursor<ReadPart> parts;
    const char* part = parts.at(dbStoredField<ReadDoc, dbReference<ReadPart> >(&ReadDoc::part).of(docs.at(d.docs[2])));
    return part != nullptr ? dbStoredField<ReadPart, const char*>(&ReadPart::name).of(part) : "none";
}

std::string partAtOid(Damaged& d) {
    // ref is an object of its own, so it outlives the temporary cursor, which is gone at the end
    // of this statement.
    dbReference<ReadPart> ref = dbStoredField<ReadDoc, dbReference<ReadPart> >(&ReadDoc::part).of(
        dbStoredCursor<ReadDoc>().at(d.docs[2]));
    dbCursor<ReadPart> parts;
    dbQuery current;
    // The reference is handed over by address and stays in scope until select has run. A reference
    // that names no part selects 0 rows here and is not refused.
    current.assign("current = ").addReference(&ref, dbTableOf<ReadPart>());
    return std::to_string(parts.select(current));
}

std::string insertedPart(Damaged&) {
    ReadPart part{"p9", 9};
    // The insert has to enter p9 in the hash index of the names, which brings it to the damaged
    // table.
    insert(part);
    return "inserted";
}

// damage and read are labels for the failure trace; make and run do the work, and expected must
// equal the answer of run exactly.
struct Case {
    const char* damage;
    std::function<void(Damaged&)> make;
    const char* read;
    std::function<std::string(Damaged&)> run;
    std::string expected;
};

// A text whose offset lies far beyond its record, an array of more elements than the file holds.
void noteFarAway(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("note") + 4, uint32_t(0x7FFFFF00)); }
// Without the + 4 the write hits the first half of the pair, the size, and the offset stays right.
void codeTooLong(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("code"), uint32_t(0x7FFFFF00)); }
void titleFarAway(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("title") + 4, uint32_t(0x7FFFFF00)); }
// The stored size counts the closing NUL, so n2 has size 3. With size 2 the text ends on the
// character 2.
void noteWithoutNul(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("note"), uint32_t(2)); }
// A note that starts inside its record and ends past it, on the first NUL that lies beyond the record.
void noteEndsPastTheRecord(Damaged& d) {
    const oid_t doc = d.docs[2].getOid();
    d.db.lock();
    const char* record = d.db.getObject(doc);
    dbVarying note;
    memcpy(&note, record + Damaged::at("note"), sizeof note);
    // Starts at the first byte behind the record and moves on to a NUL there.
    size_t end = dbStoredRecordSize(record);
    while (record[end] != '\0') {
        end += 1;
    }
    d.db.commit();
    // The new size reaches from the note's offset to that NUL inclusive. With offs 60 and the NUL
    // at 103 it is 44, and the last byte is 60 + 43 = 103. The text is thus properly closed, and
    // only a check against the record's end can refuse it.
    d.overwrite(doc, Damaged::at("note"), uint32_t(end + 1 - note.offs));
}
void pictureHuge(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("picture"), uint32_t(0x7FFFFF00)); }
// Document 3's `next` leads back to document 1: the chain goes round.
void chainLeadsBack(Damaged& d) { d.overwrite(d.docs[3].getOid(), offsetof(dbRecord, next), d.docs[1].getOid()); }
// A chain is chosen by hash % size, so a size of 0 must be refused before the division.
void hashOfNoChains(Damaged& d) { d.overwrite(Damaged::partNames(), offsetof(dbHashTable, size), uint32_t(0)); }
// The first item of the chain of p1 becomes its own successor, so following the chain never
// reaches an end.
void hashItemNamesItself(Damaged& d) {
    oid_t item = d.firstItemOf("p1");
    d.overwrite(item, offsetof(dbHashTableItem, next), item);
}
// Document 2's part: removed, a document, an object that is no record, an oid beyond the index.
void partRemoved(Damaged& d) {
    dbCursor<ReadPart> parts(dbCursorForUpdate);
    parts.at(d.parts[2]);
    parts.removeCurrent();
    // Committed, so the removal stands whatever the read does later. Document 2 is not touched
    // here and still holds the oid of the removed part.
    d.db.commit();
}
// The oid names a sound record, but one of another table.
void partIsADoc(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("part"), d.docs[3].getOid()); }
void partIsAnIndex(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("part"), Damaged::partNames()); }
void partBeyondTheIndex(Damaged& d) { d.overwrite(d.docs[2].getOid(), Damaged::at("part"), uint32_t(0x7FFFFFF0)); }

// The cases without damage are controls: they show that the reads answer on a whole file, so a
// refusal elsewhere comes from the damage. Some damaged cases still expect an answer, such as
// number = 4 beside a bad note. A reference to no part reads as none when followed by a cursor,
// but a condition that goes through it is refused.
const std::vector<Case> cases = {
    {"nothing", [](Damaged&) {}, "fetch", fetchedNote, "n2"},
    {"nothing", [](Damaged&) {}, "scan", [](Damaged&) { return Damaged::numbersOf("note like 'n%'"); }, "01234"},
    {"nothing", [](Damaged&) {}, "sort", [](Damaged&) { return Damaged::numbersOf("number >= 0 order by note desc"); }, "43210"},
    {"nothing", [](Damaged&) {}, "part", partOfDoc2, "p2"},
    {"nothing", [](Damaged&) {}, "part's name", [](Damaged&) { return Damaged::numbersOf("part.name = 'p2'"); }, "2"},
    {"note far away", noteFarAway, "fetch", fetchedNote, refused},
    {"note far away", noteFarAway, "stored field", storedNote, refused},
    {"note far away", noteFarAway, "scan", [](Damaged&) { return Damaged::numbersOf("note like 'n%'"); }, refused},
    {"note far away", noteFarAway, "sort", [](Damaged&) { return Damaged::numbersOf("number >= 0 order by note"); }, refused},
    {"note far away", noteFarAway, "other fields", [](Damaged&) { return Damaged::numbersOf("number = 4"); }, "4"},
    {"note without its NUL", noteWithoutNul, "fetch", fetchedNote, refused},
    {"note ending past the record", noteEndsPastTheRecord, "fetch", fetchedNote, refused},
    {"note ending past the record", noteEndsPastTheRecord, "stored field", storedNote, refused},
    {"note ending past the record", noteEndsPastTheRecord, "scan", [](Damaged&) { return Damaged::numbersOf("note like 'n%'"); }, refused},
    {"code too long", codeTooLong, "hash find", [](Damaged&) { return Damaged::numbersOf("code = 'c2'"); }, refused},
    {"code too long", codeTooLong, "hash find of another key", [](Damaged&) { return Damaged::numbersOf("code = 'c3'"); }, "3"},
    {"title far away", titleFarAway, "tree search", [](Damaged&) { return Damaged::numbersOf("title = 't2'"); }, refused},
    {"picture huge", pictureHuge, "fetch", fetchedNote, refused},
    {"picture huge", pictureHuge, "stored field", storedPicture, refused},
    {"picture huge", pictureHuge, "condition", [](Damaged&) { return Damaged::numbersOf("length(picture) = 3"); }, refused},
    {"chain leads back", chainLeadsBack, "scan", [](Damaged&) { return Damaged::numbersOf("note like 'n%'"); }, refused},
    {"chain leads back", chainLeadsBack, "walk", countedWalk, refused},
    {"hash of no chains", hashOfNoChains, "hash find", [](Damaged&) {
         // numbersOf selects documents, so a find in the parts needs a cursor of its own.
         dbCursor<ReadPart> parts;
         return std::to_string(parts.selectByCondition("name = 'p1'"));
     }, refused},
    {"hash of no chains", hashOfNoChains, "insert", insertedPart, refused},
    {"hash item names itself", hashItemNamesItself, "hash find", [](Damaged&) {
         dbCursor<ReadPart> parts;
         return std::to_string(parts.selectByCondition("name = 'p1'"));
     }, refused},
    {"part removed", partRemoved, "part", partOfDoc2, "none"},
    {"part removed", partRemoved, "stored part", storedPartOfDoc2, "none"},
    {"part removed", partRemoved, "part's name", [](Damaged&) { return Damaged::numbersOf("part.name = 'p2'"); }, refused},
    {"part removed", partRemoved, "current", partAtOid, "0"},
    {"part is a doc", partIsADoc, "part", partOfDoc2, "none"},
    {"part is a doc", partIsADoc, "stored part", storedPartOfDoc2, "none"},
    {"part is a doc", partIsADoc, "part's name", [](Damaged&) { return Damaged::numbersOf("part.name = 'c3'"); }, refused},
    {"part is a doc", partIsADoc, "current", partAtOid, "0"},
    {"part is an index", partIsAnIndex, "part", partOfDoc2, "none"},
    {"part is an index", partIsAnIndex, "part's name", [](Damaged&) { return Damaged::numbersOf("part.rank = 1"); }, refused},
    {"part beyond the index", partBeyondTheIndex, "stored part", storedPartOfDoc2, "none"},
    {"part beyond the index", partBeyondTheIndex, "part's name", [](Damaged&) { return Damaged::numbersOf("part.rank = 1"); }, refused},
};

TEST(DamagedReads, EachReadAnswersOrRefuses) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damage) + ", " + c.read);
        Damaged d;
        // Called outside outcome, so an exception while doing the damage fails the test and cannot
        // pass for the expected refusal.
        c.make(d);
        EXPECT_EQ(d.outcome([&] { return c.run(d); }), c.expected);
    }
}

// Refused reads leave the database serving: the same records read again once the damage is gone.
TEST(DamagedReads, TheDatabaseServesOnAfterARefusal) {
    Damaged d;
    uint32_t offset = 0;
    d.db.lock();
    // Saves the offset half of the note's pair, the four bytes that noteFarAway overwrites, so
    // they can be put back below.
    memcpy(&offset, d.db.getObject(d.docs[2].getOid()) + Damaged::at("note") + 4, sizeof offset);
    d.db.commit();
    noteFarAway(d);
    EXPECT_EQ(d.outcome([&] { return fetchedNote(d); }), refused);
    d.overwrite(d.docs[2].getOid(), Damaged::at("note") + 4, offset);
    EXPECT_EQ(d.outcome([&] { return fetchedNote(d); }), "n2");
    // A find through the hash index must work after the refusal too, not just a fetch by
    // reference.
    EXPECT_EQ(d.outcome([] { return Damaged::numbersOf("code = 'c2'"); }), "2");
}

}  // namespace
