// Record images and the record operations that store them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "tests/support/test_support.h"

namespace {

// An array member as the engine's arrays lay it out, owning what it allocates.
template <class T>
struct TestArray : dbArrayMember {
    TestArray() : dbArrayMember{0, nullptr, 0} {}
    // Resizing to nothing frees an owned buffer and leaves a borrowed one alone, since allocated
    // is 0 for borrowed data.
    ~TestArray() { resize(this, nullptr, 0); }
    // A copy would share the data pointer and the allocated count, and both destructors would
    // delete the same buffer.
    TestArray(const TestArray&) = delete;
    TestArray& operator=(const TestArray&) = delete;

    // The array arrives as void* so that a field descriptor can hold this function for any element
    // type. Given data, the array borrows it; given null and a count, it allocates its own
    // elements; given null and 0, it becomes empty. Earlier contents are never carried over.
    static void resize(void* array, void* data, size_t n) {
        TestArray* a = static_cast<TestArray*>(array);
        // A nonzero allocated is the sole mark of ownership. Testing data instead would delete
        // memory that belongs to a record image.
        if (a->allocated != 0) {
            delete[] static_cast<T*>(a->data);
        }
        a->length = uint32_t(n);
        if (data != nullptr || n == 0) {
            a->data = data;
            a->allocated = 0;
        } else {
            // The parentheses value-initialize the elements, so numbers start at zero and the name
            // pointer of a Line at null.
            a->data = new T[n]();
            a->allocated = uint32_t(n);
        }
    }
    T& operator[](size_t i) const { return static_cast<T*>(data)[i]; }
};
// The engine handles these members as plain dbArrayMember, so the wrapper must add no fields of
// its own.
static_assert(sizeof(TestArray<int>) == sizeof(dbArrayMember));

// Offset and size describe the member in the C++ struct, not its place in the stored record. The
// kinds are index flags such as dbHashed.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
    return new dbFieldDescriptor(name, int(offset), int(size), kinds);
}

template <class T>
dbFieldDescriptor* arrayField(const char* name, size_t offset, dbFieldDescriptor* element) {
    // The resize function must match the element type T, because it decides the type that new[]
    // and delete[] work on. The element descriptor has offset 0 within one element.
    return describeArrayField(field(name, offset, sizeof(TestArray<T>)), TestArray<T>::resize, element);
}

struct Stamp {
    // Every date fillOrder writes is positive, so a stamp that loading failed to fill would still
    // read -1 and differ.
    int32_t stamp = -1;
};

// The component carries index flags of its own, and a change is reported on it under the qualified
// name, such as "date.stamp", not on the enclosing structure.
dbFieldDescriptor* stampField(const char* name, size_t offset, uint32_t kinds) {
    return describeStructureField(field(name, offset, sizeof(Stamp), kinds),
                                  describeInt4Field(field("stamp", 0, 4, dbHashed | dbIndexed)));
}

// An array element with variable-size parts of its own: a text and a nested array. Its memory
// layout differs from its stored one, so an array of lines cannot be borrowed from an image.
struct Line {
    const char* name;
    int16_t qty;
    TestArray<int8_t> tags;
};

// Mixes fixed-size fields, texts, a structure and two arrays. One array holds structures and has
// to be unpacked, while the other holds plain integers that are stored as they lie in memory.
struct Order {
    int32_t id = 0;
    const char* note = nullptr;
    Stamp date;
    double amount = 0;
    TestArray<Line> lines;
    TestArray<int32_t> codes;
    const char* memo = nullptr;
    int64_t big = 0;
};

// linkFieldDescriptors chains each further field to the first, and the head of the chain is
// returned. The chain's order decides the stored order: name at 0, qty at 8, tags at 12.
dbFieldDescriptor* describeLine() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(Line, name), sizeof(char*)));
    linkFieldDescriptors(f, describeInt2Field(field("qty", offsetof(Line, qty), 2)));
    linkFieldDescriptors(f, arrayField<int8_t>("tags", offsetof(Line, tags), describeInt1Field(field("[]", 0, 1))));
    return f;
}

// The order of linking fixes the stored offsets that PackFetchRoundTrip checks, so moving or
// inserting a field here changes its numbers. The keys are id, note and the stamp within date.
dbFieldDescriptor* describeOrder() {
    dbFieldDescriptor* f = describeInt4Field(field("id", offsetof(Order, id), 4, dbHashed));
    linkFieldDescriptors(f, describeStringField(field("note", offsetof(Order, note), sizeof(char*), dbIndexed)));
    linkFieldDescriptors(f, stampField("date", offsetof(Order, date), dbIndexed));
    linkFieldDescriptors(f, describeReal8Field(field("amount", offsetof(Order, amount), 8)));
    linkFieldDescriptors(f, arrayField<Line>("lines", offsetof(Order, lines),
                                             describeStructureField(field("[]", 0, sizeof(Line)), describeLine())));
    linkFieldDescriptors(f, arrayField<int32_t>("codes", offsetof(Order, codes), describeInt4Field(field("[]", 0, 4))));
    linkFieldDescriptors(f, describeStringField(field("memo", offsetof(Order, memo), sizeof(char*))));
    linkFieldDescriptors(f, describeInt8Field(field("big", offsetof(Order, big), 8)));
    return f;
}

// Set only while an OrderTable exists.
dbTableDescriptor* currentOrderTable = nullptr;

// The Order table of one test: in the process's registry while the test runs and out of it after,
// so that a later test of the same process opens its files without it.
struct OrderTable {
    dbTableDescriptor table{"Order", nullptr, sizeof(Order), describeOrder};
    // One OrderTable may exist at a time: a second would replace the pointer, and whichever is
    // destroyed first would clear it for both.
    OrderTable() { currentOrderTable = &table; }
    ~OrderTable() { currentOrderTable = nullptr; }
};

// Must be called while an OrderTable is alive, since the pointer is null otherwise.
dbTableDescriptor& orderTable() { return *currentOrderTable; }

// Derives nearly everything from id and lines. With id 7 and 3 lines, the amount is 87.5, the
// codes are 700 to 702, the quantities 1 to 3, and the lines hold no tag, {-1} and {-1, -2}. The
// note is kept as a pointer, so its text must outlive the order.
void fillOrder(Order& o, int32_t id, const char* note, int lines) {
    static const char* names[] = {"shirt", "coat", "\xA6\xE7\xAA\x41"};  // Big5 text is bytes like any other
    o.id = id;
    o.note = note;
    o.date.stamp = 20240315 + id;
    o.amount = 12.5 * id;
    TestArray<Line>::resize(&o.lines, nullptr, lines);
    for (int i = 0; i < lines; i++) {
        o.lines[i].name = names[i % 3];
        o.lines[i].qty = int16_t(i + 1);
        TestArray<int8_t>::resize(&o.lines[i].tags, nullptr, i);
        for (int j = 0; j < i; j++) {
            o.lines[i].tags[j] = int8_t(-j - 1);
        }
    }
    TestArray<int32_t>::resize(&o.codes, nullptr, 3);
    for (int i = 0; i < 3; i++) {
        o.codes[i] = id * 100 + i;
    }
    o.memo = nullptr;
    // The shift binds tighter than the |, so this sets bit 40 and adds the id in the low bits. A
    // copy cut to 32 bits would lose the high part and fail the comparison.
    o.big = int64_t(1) << 40 | id;
}

// Null and empty texts count as equal, because a null text is stored as an empty one and comes
// back as such.
void expectSameOrder(const Order& a, const Order& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_STREQ(a.note != nullptr ? a.note : "", b.note != nullptr ? b.note : "");
    EXPECT_EQ(a.date.stamp, b.date.stamp);
    EXPECT_EQ(a.amount, b.amount);
    // The lengths are asserted before the loops, since b is indexed by a's length.
    ASSERT_EQ(a.lines.length, b.lines.length);
    for (size_t i = 0; i < a.lines.length; i++) {
        EXPECT_STREQ(a.lines[i].name, b.lines[i].name);
        EXPECT_EQ(a.lines[i].qty, b.lines[i].qty);
        ASSERT_EQ(a.lines[i].tags.length, b.lines[i].tags.length);
        for (size_t j = 0; j < a.lines[i].tags.length; j++) {
            EXPECT_EQ(a.lines[i].tags[j], b.lines[i].tags[j]);
        }
    }
    ASSERT_EQ(a.codes.length, b.codes.length);
    for (size_t i = 0; i < a.codes.length; i++) {
        EXPECT_EQ(a.codes[i], b.codes[i]);
    }
    EXPECT_STREQ(a.memo != nullptr ? a.memo : "", b.memo != nullptr ? b.memo : "");
    EXPECT_EQ(a.big, b.big);
}

// Measures the record, then packs it into a buffer of exactly that size; the two walks must agree
// on the size. The fixed size is passed as the place where the variable bodies begin. Zero filling
// gives alignment gaps a known value, so whole images can be compared.
std::vector<char> packed(dbTableDescriptor& table, const void* record) {
    const char* r = static_cast<const char*>(record);
    size_t size = dbFieldDescriptor::measurePackedSize(table.columnList, r, table.fixedSize);
    std::vector<char> image(size, 0);
    // The first four bytes of an image hold its size. Copying them from a size_t takes the low
    // half on a little-endian machine.
    memcpy(image.data(), &size, 4);
    EXPECT_EQ(dbFieldDescriptor::packRecordFields(table.columnList, image.data(), r, table.fixedSize), size);
    return image;
}

// The image after its 12-byte header (size, next, prev belong to the allocator).
std::vector<char> body(const std::vector<char>& image) { return std::vector<char>(image.begin() + 12, image.end()); }

// Reads through memcpy because a value's offset in the image need not suit its type's alignment.
template <class T>
T at(const std::vector<char>& image, size_t offset) {
    T value;
    memcpy(&value, image.data() + offset, sizeof value);
    return value;
}

TEST(RecordImage, PackFetchRoundTrip) {
    OrderTable orders;
    ASSERT_EQ(orderTable().fixedSize, 72);  // id 12, note 16, date 24, amount 32, lines 40, codes 48, memo 56, big 64
    Order order;
    fillOrder(order, 7, "ab", 3);
    std::vector<char> image = packed(orderTable(), &order);

    // Bodies in field order after the fixed part.
    EXPECT_EQ(at<dbVarying>(image, 16).size, 3u);
    // Offsets of top-level bodies count from the start of the record. The text takes three bytes
    // with its terminator, 72 to 74, so the next body could begin at 75.
    EXPECT_EQ(at<dbVarying>(image, 16).offs, 72u);
    EXPECT_STREQ(image.data() + 72, "ab");
    dbVarying lines = at<dbVarying>(image, 40);
    EXPECT_EQ(lines.size, 3u);
    EXPECT_EQ(lines.offs, 76u);  // aligned to the element's 4
    // Elements of 20 bytes (name 0, qty 8, tags 12); their bodies follow all three, counted from each element:
    // "shirt" at 136, no tags, "coat" at 142, one tag at 147, the third name at 148, two tags at 153.
    size_t element = lines.offs + 2 * 20;
    // The third element starts at 76 + 40 = 116. Its name reference therefore holds 148 - 116 =
    // 32, an offset from the element and not from the record.
    dbVarying lastName = at<dbVarying>(image, element);
    EXPECT_EQ(lastName.size, 5u);
    EXPECT_EQ(element + lastName.offs, 148u);
    EXPECT_STREQ(image.data() + element + lastName.offs, "\xA6\xE7\xAA\x41");
    dbVarying lastTags = at<dbVarying>(image, element + 12);
    EXPECT_EQ(lastTags.size, 2u);
    EXPECT_EQ(element + lastTags.offs, 153u);
    // The tags occupy 153 and 154, and the second one is -1 - 1 = -2. They end at 155, and the
    // codes move up to 156 to meet their alignment of 4.
    EXPECT_EQ(image[154], -2);
    dbVarying codes = at<dbVarying>(image, 48);
    EXPECT_EQ(codes.size, 3u);
    EXPECT_EQ(codes.offs, 156u);
    // Index 2 of the codes lies 8 bytes in, and its value is 7 * 100 + 2.
    EXPECT_EQ(at<int32_t>(image, codes.offs + 8), 702);
    dbVarying memo = at<dbVarying>(image, 56);
    EXPECT_EQ(memo.size, 1u);  // a null text is stored empty
    EXPECT_EQ(memo.offs, codes.offs + 12);
    // The codes take 12 bytes from 156 to 168 and the empty memo one more, which makes 169.
    EXPECT_EQ(image.size(), memo.offs + 1);
    EXPECT_EQ(at<int64_t>(image, 64), order.big);

    // The fetched order points into the image, so the image must stay alive and in place while the
    // order is read.
    Order fetched;
    dbFieldDescriptor::loadRecordFields(orderTable().columnList, reinterpret_cast<char*>(&fetched), image.data());
    expectSameOrder(fetched, order);
    EXPECT_EQ(fetched.note, image.data() + 72);        // texts are not copied
    EXPECT_EQ(fetched.codes.data, image.data() + codes.offs);  // stored one to one: borrowed
    EXPECT_EQ(fetched.codes.allocated, 0u);
    EXPECT_EQ(fetched.lines.allocated, 3u);  // laid out differently: owned
    // Packing the fetched order again has to give the same bytes, even though memo was null before
    // and is now an empty text.
    EXPECT_EQ(packed(orderTable(), &fetched), image);

    // The mapping moved: fetched pointers follow it.
    std::vector<char> moved = image;
    // Takes the old base, the image size and the distance to the new base. The lines array is
    // memory the order owns, so it stays where it is, while the name and tags pointers inside its
    // elements move along.
    dbFieldDescriptor::relocateFetchedPointers(orderTable().columnList, reinterpret_cast<char*>(&fetched), image.data(),
                                               image.size(), moved.data() - image.data());
    EXPECT_EQ(fetched.note, moved.data() + 72);
    EXPECT_EQ(fetched.codes.data, moved.data() + codes.offs);
    EXPECT_EQ(fetched.lines[2].name, moved.data() + element + lastName.offs);
    EXPECT_EQ(fetched.lines[2].tags.data, moved.data() + element + lastTags.offs);
}

struct TwoTexts {
    const char* first;
    const char* second;
};

dbFieldDescriptor* describeTwoTexts() {
    dbFieldDescriptor* f = describeStringField(field("first", offsetof(TwoTexts, first), sizeof(char*)));
    linkFieldDescriptors(f, describeStringField(field("second", offsetof(TwoTexts, second), sizeof(char*))));
    return f;
}

TEST(RecordImage, NullTextIsStoredEmpty) {
    dbTableDescriptor table("TwoTexts", nullptr, sizeof(TwoTexts), describeTwoTexts);
    TwoTexts record = {"ab", nullptr};
    // Three bytes for "ab" with its terminator and one for the empty text that stands for null.
    EXPECT_EQ(dbFieldDescriptor::measurePackedSize(table.columnList, reinterpret_cast<char*>(&record), table.fixedSize),
              size_t(table.fixedSize + 4));
    std::vector<char> image = packed(table, &record);
    EXPECT_EQ(at<dbVarying>(image, 12).size, 3u);
    EXPECT_EQ(at<dbVarying>(image, 12).offs, uint32_t(table.fixedSize));
    // Each text reference takes eight bytes after the 12-byte header, hence 12 and 20. The null
    // text still gets a size of 1 and a place of its own behind the first.
    EXPECT_EQ(at<dbVarying>(image, 20).size, 1u);
    EXPECT_EQ(at<dbVarying>(image, 20).offs, uint32_t(table.fixedSize + 3));
    EXPECT_EQ(image[table.fixedSize + 3], '\0');
}

// markChangedKeys compares the stored image with a record in memory and sets a flag on the
// descriptor of each key whose value differs. Fields without an index are not flagged, however
// much they change.
TEST(RecordImage, ChangedKeysAreMarked) {
    OrderTable orders;
    Order stored;
    fillOrder(stored, 1, "note", 1);
    std::vector<char> image = packed(orderTable(), &stored);
    struct Case {
        const char* name;
        void (*change)(Order&);
        std::vector<std::string> marked;
    };
    // The expected names follow the table's field order, because the flags are collected by
    // walking the field list from its head.
    std::vector<Case> cases = {
        {"nothing indexed", [](Order& o) { o.amount = 99; o.codes[0] = 5; }, {}},
        {"hashed id", [](Order& o) { o.id = 2; }, {"id"}},
        {"text key", [](Order& o) { o.note = "other"; }, {"note"}},
        {"component of a structure", [](Order& o) { o.date.stamp += 1; }, {"date.stamp"}},
        {"two keys", [](Order& o) { o.id = 3; o.date.stamp = 0; }, {"id", "date.stamp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Order changed;
        // Starts out equal to the stored order, so any flag comes from the case's own change.
        fillOrder(changed, 1, "note", 1);
        c.change(changed);
        dbFieldDescriptor::markChangedKeys(orderTable().columnList, image.data(), reinterpret_cast<char*>(&changed));
        std::vector<std::string> marked;
        // The nextInTable list reaches components inside structures as well, which a walk over the
        // top-level columns would miss.
        for (dbFieldDescriptor* fd = orderTable().fieldListHead; fd != nullptr; fd = fd->nextInTable) {
            if (fd->layoutFlags & dbIndexedValueChanged) {
                marked.push_back(fd->qualifiedName);
                // The flags live in the shared descriptors. Left set, they would show up as marks
                // in the next case.
                fd->layoutFlags &= ~dbIndexedValueChanged;
            }
        }
        EXPECT_EQ(marked, c.marked);
    }
}

// A record stored under one definition, read under a changed one.
struct ItemV1 {
    // Of these fields, qty, price, sizes and flag change type in ItemV2, name keeps its type, and
    // dropped has no counterpart.
    int32_t qty;
    double price;
    const char* name;
    TestArray<int16_t> sizes;
    bool flag;
    int32_t dropped;
};

// The fields carry the names that tie them to ItemV2. They stand in a different order there, so
// position cannot match them.
dbFieldDescriptor* describeItemV1() {
    dbFieldDescriptor* f = describeInt4Field(field("qty", offsetof(ItemV1, qty), 4));
    linkFieldDescriptors(f, describeReal8Field(field("price", offsetof(ItemV1, price), 8)));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(ItemV1, name), sizeof(char*))));
    linkFieldDescriptors(f, arrayField<int16_t>("sizes", offsetof(ItemV1, sizes), describeInt2Field(field("[]", 0, 2))));
    linkFieldDescriptors(f, describeBoolField(field("flag", offsetof(ItemV1, flag), 1)));
    linkFieldDescriptors(f, describeInt4Field(field("dropped", offsetof(ItemV1, dropped), 4)));
    return f;
}

struct ItemV2 {
    // The fields whose names begin with "added" have no stored value and must come out as zero,
    // empty or false.
    int32_t added;
    double qty;
    int32_t price;
    const char* name;
    TestArray<int32_t> sizes;
    int16_t flag;
    const char* addedText;
    oid_t addedRef;
    TestArray<int32_t> addedArray;
    bool addedBool;
};

// The stored offsets follow from this order: added 12, qty 16, price 24, name 28, sizes 36, flag
// 44, addedText 48, addedRef 56, addedArray 60 and addedBool 68, for a fixed part of 69 bytes.
dbFieldDescriptor* describeItemV2() {
    dbFieldDescriptor* f = describeInt4Field(field("added", offsetof(ItemV2, added), 4));
    linkFieldDescriptors(f, describeReal8Field(field("qty", offsetof(ItemV2, qty), 8)));
    linkFieldDescriptors(f, describeInt4Field(field("price", offsetof(ItemV2, price), 4)));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(ItemV2, name), sizeof(char*))));
    linkFieldDescriptors(f, arrayField<int32_t>("sizes", offsetof(ItemV2, sizes), describeInt4Field(field("[]", 0, 4))));
    linkFieldDescriptors(f, describeInt2Field(field("flag", offsetof(ItemV2, flag), 2)));
    linkFieldDescriptors(f, describeStringField(field("addedText", offsetof(ItemV2, addedText), sizeof(char*))));
    linkFieldDescriptors(f, describeReferenceField(field("addedRef", offsetof(ItemV2, addedRef), 4), nullptr));
    linkFieldDescriptors(f, arrayField<int32_t>("addedArray", offsetof(ItemV2, addedArray),
                                                describeInt4Field(field("[]", 0, 4))));
    linkFieldDescriptors(f, describeBoolField(field("addedBool", offsetof(ItemV2, addedBool), 1)));
    return f;
}

TEST(RecordImage, ConvertsToAChangedLayout) {
    dbTableDescriptor v1("ItemV1", nullptr, sizeof(ItemV1), describeItemV1);
    dbTableDescriptor v2("ItemV2", nullptr, sizeof(ItemV2), describeItemV2);
    // The old table record serves as the description of the stored fields. Matching it against v2
    // must come before any conversion, since the conversion calls receive just v2's columns and
    // the image. False reports that the layouts differ.
    std::vector<char> storedTable(v1.tableRecordSize());
    v1.writeTableRecord(storedTable.data());
    EXPECT_FALSE(v2.matchStoredFields(storedTable.data(), true));

    struct Case {
        int32_t qty;
        double price;
        int32_t expectedPrice;
        bool flag;
    };
    // Reals lose their fraction toward zero, so 2.7 gives 2 and -2.7 gives -2. A value too large
    // for 32 bits keeps its low bits: 10000000000 less twice 4294967296 is 1410065408.
    for (const Case& c : {Case{7, 2.7, 2, true}, Case{-3, -2.7, -2, false}, Case{0, 1e10, int32_t(uint32_t(10000000000ll)), true}}) {
        SCOPED_TRACE(c.price);
        ItemV1 old{};
        old.qty = c.qty;
        old.price = c.price;
        old.name = "kept";
        TestArray<int16_t>::resize(&old.sizes, nullptr, 2);
        old.sizes[0] = -1;
        old.sizes[1] = 300;
        old.flag = c.flag;
        old.dropped = 42;
        std::vector<char> image = packed(v1, &old);

        // Conversion works in two passes like packing: the first finds the size, the second fills
        // the buffer and must return the same number.
        size_t size = dbFieldDescriptor::measureConverted(v2.columnList, image.data(), v2.fixedSize);
        std::vector<char> converted(size, 0);
        memcpy(converted.data(), &size, 4);  // the record's size, as its allocation writes it
        EXPECT_EQ(dbFieldDescriptor::convertStoredFields(v2.columnList, converted.data(), image.data(), v2.fixedSize),
                  size);
        // Its texts point into converted, which therefore has to outlive the checks below.
        ItemV2 item{};
        dbFieldDescriptor::loadRecordFields(v2.columnList, reinterpret_cast<char*>(&item), converted.data());
        EXPECT_EQ(item.added, 0);
        EXPECT_EQ(item.qty, double(c.qty));
        EXPECT_EQ(item.price, c.expectedPrice);
        EXPECT_STREQ(item.name, "kept");
        ASSERT_EQ(item.sizes.length, 2u);
        // Widening from 16 to 32 bits has to keep the sign; without it this would read 65535.
        EXPECT_EQ(item.sizes[0], -1);
        EXPECT_EQ(item.sizes[1], 300);
        EXPECT_EQ(item.flag, c.flag ? 1 : 0);
        EXPECT_STREQ(item.addedText, "");
        EXPECT_EQ(item.addedRef, 0u);
        EXPECT_EQ(item.addedArray.length, 0u);
        EXPECT_FALSE(item.addedBool);
        // An array the old layout lacked takes no room.
        EXPECT_EQ(at<dbVarying>(converted, 60).offs, 0u);
        EXPECT_EQ(size, 85u);  // fixed part 69, "kept" to 74, sizes aligned at 76 to 84, the empty text
    }
}

// ---- through the database ----

class RecordOps : public testing::Test {
  public:
    void SetUp() override {
        open();
    }
    void TearDown() override { close(); }

    void open() {
        // A new database object each time over the same file in the test's directory, so what an
        // earlier one committed is read back from the file.
        db = std::make_unique<dbDatabase>();
        ASSERT_TRUE(db->open("RecordOps", dir.file("records.kor").c_str()));
    }
    // May be called twice, since the second call finds db null and bound empty. Clearing the oid
    // and the database pointer keeps a later bind from taking a table for bound to a database that
    // is gone.
    void close() {
        if (db != nullptr) {
            db->close();
            db.reset();
        }
        for (dbTableDescriptor* t : bound) {
            t->tableOid = 0;
            t->database = nullptr;
        }
        bound.clear();
    }
    // Gives the table a table record (first time) and binds it to the open database.
    void bind(dbTableDescriptor& table, oid_t& tableOid) {
        if (table.database == db.get() && table.tableOid != 0) {
            tableOid = table.tableOid;  // bound by the open
            return;
        }
        // The caller keeps tableOid across a reopen. While it is 0, a table record is created and
        // committed; later calls just attach the descriptor to the record that is already in the
        // file.
        if (tableOid == 0) {
            db->lock();
            tableOid = db->allocateRecord(dbMetaTableId, table.tableRecordSize());
            table.writeTableRecord(db->getRow(tableOid));
            db->commit();
        }
        table.tableOid = tableOid;
        table.database = db.get();
        bound.push_back(&table);
    }
    // Returns a copy, header included, so it can still be compared after the transaction has ended
    // or the database was reopened. The first four bytes of the record give its length.
    std::vector<char> bytes(oid_t oid) {
        const char* record = db->getRow(oid);
        uint32_t size;
        memcpy(&size, record, 4);
        return std::vector<char>(record, record + size);
    }
    dbTable tableRecord(oid_t tableOid) {
        dbTable t;
        memcpy(&t, db->getRow(tableOid), sizeof t);
        return t;
    }

    OrderTable orders;  // declared before the first open, so that the schema load builds it with its indexes
    // Members are destroyed in reverse order, so the database goes before the directory that holds
    // its file and before the Order table it works with.
    testsupport::TempDir dir;
    std::unique_ptr<dbDatabase> db;
    std::vector<dbTableDescriptor*> bound;
};

TEST_F(RecordOps, CommittedChangesSurviveReopen) {
    oid_t tableOid = 0;
    bind(orderTable(), tableOid);

    // The metatable record reads as its descriptor writes it.
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    std::vector<char> meta = bytes(dbMetaTableId);
    std::vector<char> expected(meta.size());
    // The header is taken from the stored record, as are the row count and row links below. They
    // depend on the tables in the database, while the descriptor must reproduce the rest.
    memcpy(expected.data(), meta.data(), sizeof(dbRecord));
    dbTableDescriptor::metatable().writeTableRecord(expected.data());
    memcpy(expected.data() + offsetof(dbTable, nRows), meta.data() + offsetof(dbTable, nRows), 4);
    memcpy(expected.data() + offsetof(dbTable, firstRow), meta.data() + offsetof(dbTable, firstRow), 8);
    EXPECT_EQ(meta, expected);
    db->commit();

    Order a, b, c;
    fillOrder(a, 1, "first", 1);
    fillOrder(b, 2, "second", 2);
    fillOrder(c, 3, nullptr, 0);
    oid_t oa, ob, oc;
    db->insertRecord(&orderTable(), &oa, &a);
    db->insertRecord(&orderTable(), &ob, &b);
    db->insertRecord(&orderTable(), &oc, &c);
    db->commit();
    EXPECT_GE(oa, dbFirstUserId);

    Order longer;
    fillOrder(longer, 2, "a much longer note than before", 3);
    db->update(ob, &orderTable(), &longer);  // grows: a new place
    Order same;
    fillOrder(same, 3, nullptr, 0);
    // A real takes eight bytes whatever its value, so the record keeps its size.
    same.amount = -1;
    db->update(oc, &orderTable(), &same);  // same size: in place
    // The removed order was the first row, so the table's first link has to move on to ob.
    db->remove(&orderTable(), oa);
    db->commit();

    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    std::vector<char> storedB = bytes(ob), storedC = bytes(oc), storedTable = bytes(tableOid);
    // The headers are left out because the database sets the row links there, which a freshly
    // packed image does not have.
    EXPECT_EQ(body(storedB), body(packed(orderTable(), &longer)));
    db->commit();

    close();
    open();
    bind(orderTable(), tableOid);
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    // After the reopen the whole records are compared, headers included, so the row links must
    // have reached the file as well.
    EXPECT_EQ(bytes(ob), storedB);
    EXPECT_EQ(bytes(oc), storedC);
    EXPECT_EQ(bytes(tableOid), storedTable);
    dbTable t = tableRecord(tableOid);
    EXPECT_EQ(t.nRows, 2u);
    EXPECT_EQ(t.firstRow, ob);
    EXPECT_EQ(t.lastRow, oc);
    Order fetched;
    dbFieldDescriptor::loadRecordFields(orderTable().columnList, reinterpret_cast<char*>(&fetched), db->getRow(oc));
    expectSameOrder(fetched, same);
    db->commit();
}

// Mixes an insert, a growing update, a single removal and the removal of every row in one
// transaction, then expects the table record and both old rows byte for byte as they were.
TEST_F(RecordOps, RollbackLeavesNoTrace) {
    oid_t tableOid = 0;
    bind(orderTable(), tableOid);
    Order a, b;
    fillOrder(a, 1, "first", 1);
    fillOrder(b, 2, "second", 2);
    oid_t oa, ob;
    db->insertRecord(&orderTable(), &oa, &a);
    db->insertRecord(&orderTable(), &ob, &b);
    db->commit();
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    std::vector<char> before[] = {bytes(tableOid), bytes(oa), bytes(ob)};
    db->commit();

    // The second round runs against the reopened file, where the same changes must again be undone
    // completely.
    for (int reopen = 0; reopen < 2; reopen++) {
        Order c, changed;
        fillOrder(c, 3, "third", 3);
        fillOrder(changed, 1, "changed", 2);
        oid_t oc;
        db->insertRecord(&orderTable(), &oc, &c);
        db->update(oa, &orderTable(), &changed);
        db->remove(&orderTable(), ob);
        db->removeAll(&orderTable());
        db->rollback();

        EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
        EXPECT_EQ(bytes(tableOid), before[0]);
        EXPECT_EQ(bytes(oa), before[1]);
        EXPECT_EQ(bytes(ob), before[2]);  // its next link set back too
        db->commit();
        close();
        open();
        bind(orderTable(), tableOid);
    }
}

// Records that keep inverse references to each other.
struct Parent {
    // The children array and Child's parent field are inverses of each other: changing one side
    // makes the database adjust the other.
    const char* name;
    TestArray<oid_t> children;
};

struct Child {
    oid_t parent;
    int32_t code;
};

// Room for two tables that refer to each other: each address is known before either is built.
union TableSlot {
    // The empty constructor and destructor leave the descriptor unbuilt. The test creates it with
    // placement new and must destroy it explicitly.
    TableSlot() {}
    ~TableSlot() {}
    dbTableDescriptor table;
};
TableSlot parentSlot, childSlot;
dbTableDescriptor& parentTable = parentSlot.table;
dbTableDescriptor& childTable = childSlot.table;

dbFieldDescriptor* describeParent() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(Parent, name), sizeof(char*)));
    // The last argument names the field of the child table that mirrors this one, and
    // dbCascadeDelete ties the children's lives to their parent.
    dbFieldDescriptor* children = new dbFieldDescriptor("children", offsetof(Parent, children), sizeof(TestArray<oid_t>),
                                                        dbCascadeDelete, "parent");
    linkFieldDescriptors(f, describeArrayField(children, TestArray<oid_t>::resize,
                                               describeReferenceField(field("[]", 0, 4), &childTable)));
    return f;
}

dbFieldDescriptor* describeChild() {
    // The address of parentTable is all that is needed here. Whether that descriptor has been
    // built matters later, when the inverse fields are resolved.
    dbFieldDescriptor* f = describeReferenceField(
        new dbFieldDescriptor("parent", offsetof(Child, parent), 4, 0, "children"), &parentTable);
    linkFieldDescriptors(f, describeInt4Field(field("code", offsetof(Child, code), 4)));
    return f;
}

TEST_F(RecordOps, InverseReferencesFollowTheirRecords) {
    new (&parentTable) dbTableDescriptor("Parent", nullptr, sizeof(Parent), describeParent);
    new (&childTable) dbTableDescriptor("Child", nullptr, sizeof(Child), describeChild);
    // A destructor does the cleanup so that it also runs when an ASSERT returns early. The
    // database closes first, as it and the bound list still refer to the tables; TearDown's later
    // close then finds nothing to do.
    struct Destroy {
        RecordOps* test;
        ~Destroy() {
            test->close();
            childTable.~dbTableDescriptor();
            parentTable.~dbTableDescriptor();
        }
    } destroy{this};
    oid_t parentOid = 0, childOid = 0;
    bind(parentTable, parentOid);
    bind(childTable, childOid);
    // Resolving looks up the named field in the other table, so both descriptors must have been
    // built by now.
    parentTable.resolveInverseReferences();
    childTable.resolveInverseReferences();
    ASSERT_NE(parentTable.firstWithInverse->inverseField, nullptr);

    // Reads the ids straight from the stored record: the reference at the field's stored offset
    // gives their count and where they start, four bytes for each.
    auto childrenOf = [&](oid_t parent) {
        const char* record = db->getRow(parent);
        dbVarying v;
        memcpy(&v, record + parentTable.firstWithInverse->storedOffset, sizeof v);
        std::vector<oid_t> oids(v.size);
        memcpy(oids.data(), record + v.offs, v.size * 4);
        return oids;
    };
    auto parentOf = [&](oid_t child) {
        oid_t parent;
        memcpy(&parent, db->getRow(child) + childTable.firstWithInverse->storedOffset, 4);
        return parent;
    };

    Parent p{"parent one", {}}, q{"parent two", {}};
    oid_t p1, p2;
    db->insertRecord(&parentTable, &p1, &p);
    db->insertRecord(&parentTable, &p2, &q);
    db->commit();
    oid_t c[4];
    // Children 0 to 2 refer to the first parent and child 3 to the second. Each insert appends the
    // child's id to its parent's array, though the parents were stored with empty ones.
    for (int i = 0; i < 4; i++) {
        Child child{i < 3 ? p1 : p2, i};
        db->insertRecord(&childTable, &c[i], &child);
    }
    EXPECT_EQ(childrenOf(p1), (std::vector<oid_t>{c[0], c[1], c[2]}));
    EXPECT_EQ(childrenOf(p2), (std::vector<oid_t>{c[3]}));
    Parent fetched{};
    dbFieldDescriptor::loadRecordFields(parentTable.columnList, reinterpret_cast<char*>(&fetched), db->getRow(p1));
    EXPECT_STREQ(fetched.name, "parent one");  // the other bodies moved with the array

    Child moved{p2, 1};
    // Moving a child takes its id out of the old parent's array and appends it to the new one's,
    // hence c[1] after c[3].
    db->update(c[1], &childTable, &moved);
    EXPECT_EQ(childrenOf(p1), (std::vector<oid_t>{c[0], c[2]}));
    EXPECT_EQ(childrenOf(p2), (std::vector<oid_t>{c[3], c[1]}));
    db->remove(&childTable, c[0]);
    EXPECT_EQ(childrenOf(p1), (std::vector<oid_t>{c[2]}));

    // The owner lets go of a child it owns alone: the child goes (cascade).
    Parent released{"parent two", {}};
    // The new array names c[1] alone, so c[3] is the child the second parent lets go.
    TestArray<oid_t>::resize(&released.children, nullptr, 1);
    released.children[0] = c[1];
    db->update(p2, &parentTable, &released);
    EXPECT_EQ(parentOf(c[1]), p2);
    // Four children were inserted, c[0] was removed and c[3] went with the cascade, which leaves
    // c[1] and c[2].
    EXPECT_EQ(tableRecord(childOid).nRows, 2u);
    db->commit();

    // Removing an owner removes its children.
    db->remove(&parentTable, p1);
    EXPECT_TRUE(db->beginTransaction(dbDatabase::lockShared));
    // The first parent still had c[2], which goes with it. The remaining c[1] must then be both
    // the first and the last row.
    EXPECT_EQ(tableRecord(childOid).nRows, 1u);
    EXPECT_EQ(tableRecord(childOid).firstRow, c[1]);
    EXPECT_EQ(tableRecord(childOid).lastRow, c[1]);
    db->commit();
}

}  // namespace
