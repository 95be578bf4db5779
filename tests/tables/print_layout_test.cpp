// Shared print layouts: the exact bytes of the label sheet and receipt codecs, records read back equal,
// short or lying bodies refused, and the three tables as stored in a new database file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/query/typed_cursor.h"
#include "tables/print_layout.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using tabletest::Bytes;
using tabletest::bytesOf;
using tabletest::logFont;
using tabletest::packOf;
using tabletest::setBytes;
using tabletest::StoredField;
using tabletest::StoredTable;
using tabletest::storedTable;
using tabletest::withElements;

// A connection that receives, over a socket pair, the bodies the test sends.
typedef tabletest::Wire Receiver;

// Expected wire bytes, encoded here without the connection: little-endian numbers, texts with their NUL,
// byte arrays as an int32 count and the bytes.
struct Wire {
    Bytes bytes;

    // Appends and returns the same object, so calls can be chained in wire order.
    Wire& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Copies the bytes of the value as the host holds them, so the result is little-endian on a
    // little-endian host. The width comes from T, which is why callers go through i8, i16, i32,
    // f32 or f64: a plain number(5) would write four bytes.
    template <class T>
    Wire& number(T value) {
        unsigned char b[sizeof value];
        memcpy(b, &value, sizeof value);
        return raw(Bytes(b, b + sizeof value));
    }
    // Copies the characters as they stand in the source, plus the NUL. Chinese texts are therefore
    // written with raw(), since their wire bytes differ from the source bytes.
    Wire& text(const char* s) { return raw(Bytes(s, s + strlen(s) + 1)); }
    Wire& i32(int32_t v) { return number(v); }
    Wire& i16(int16_t v) { return number(v); }
    Wire& i8(int8_t v) { return number(v); }
    Wire& f32(float v) { return number(v); }
    Wire& f64(double v) { return number(v); }
    // An empty array is just its count, four zero bytes.
    Wire& array(const Bytes& b) { return i32(int32_t(b.size())).raw(b); }
};

// The value lies above the int32 maximum, hence the unsigned literal and the cast; as a signed
// number it is -2147483640. Both layouts use it, so a colour with the top bit set is covered in
// each codec.
const int32_t windowText = int32_t(0x80000008u);  // the window-text system colour

// A label sheet with a distinct value in every field, so that no two fields can trade places unseen.
void fillBarcodeSetup(BarcodeSetup& r) {
    r.barcode = "QUELM-";
    r.string1 = "貨品:";
    r.string2 = "條碼:";
    r.string3 = "HK$";
    r.barcodeColor = windowText;
    // Font fields are byte arrays filled from logFont. The bytes of the same logFont call are
    // expected again in barcodeSetupBytes, so a change to the arguments here has to be made there
    // too.
    setBytes(r.barcodeFont, logFont(-11, 400, "Arial"));
    r.height = 11;
    r.code = 5;
    r.display = true;
    r.horizontal = 5;
    r.vertical = 12;
    r.string1H = 5.5;
    r.string1V = 0;
    r.string1Color = 0x0000FF;
    setBytes(r.string1Font, logFont(-11, 700, "細明體"));
    r.string2H = 6;
    r.string2V = 4;
    r.string2Color = 0xFF0000;
    r.string2Font.clear();  // travels empty
    r.string3H = 6.5;
    r.string3V = 8;
    r.string3Color = 0x00FF00;
    setBytes(r.string3Font, logFont(-12, 400, "細明體"));
    r.pageSize = 8;
    r.pageHeight = 297;
    r.pageWidth = 210;
    // A negative page number shows that the 16-bit field keeps its sign; it travels as two 0xFF
    // bytes.
    r.pageNo = -1;
    r.top = 15.15;
    r.left = 10;
    r.right = 10.5;
    r.bottom = 15.25;
    // 26.70 and 63.33 have no exact double form. The comparison still holds bit for bit because
    // the expected bytes are built from the same literals.
    r.cellHeight = 26.70;
    r.cellWidth = 63.33;
    r.col = 3;
    r.row = 10;
    r.printBarcode = true;
    r.printString = false;
    r.version = 3;
    // The oid is set but has no place in barcodeSetupBytes, so packing has to leave it out.
    r.oid = 8194;
    r.printPrice = true;
}

// The body that fillBarcodeSetup must pack to, written by hand so that the codec is not checked
// against itself. The order is that of the wire, not of the assignments above: the texts come
// first, code goes before display, and printPrice is followed by the version at the very end.
Bytes barcodeSetupBytes() {
    Wire w;
    // The two labels take two bytes for each Chinese character, one for the colon and one for the
    // NUL, six bytes apiece. The test of lying bodies counts on these lengths.
    w.text("QUELM-").raw({0xB3, 0x66, 0xAB, 0x7E, ':', 0}).raw({0xB1, 0xF8, 0xBD, 0x58, ':', 0}).text("HK$");
    w.i32(windowText).array(logFont(-11, 400, "Arial"));
    w.i16(11).i8(5).i8(1);
    w.f64(5).f64(12).f64(5.5).f64(0);
    w.i32(0x0000FF).array(logFont(-11, 700, "細明體"));
    // The cleared string2Font becomes a count of 0 with nothing behind it.
    w.f64(6).f64(4).i32(0xFF0000).array({});
    w.f64(6.5).f64(8).i32(0x00FF00).array(logFont(-12, 400, "細明體"));
    w.i8(8).f64(297).f64(210).i16(-1);
    w.f64(15.15).f64(10).f64(10.5).f64(15.25).f64(26.70).f64(63.33);
    w.i16(3).i16(10);
    w.i8(1).i8(0).i8(1).i8(3);  // printBarcode, printString, printPrice, version
    return w.bytes;
}

// Fills the record that receiptSetupBytes describes. Unlike the label sheet, a receipt sends its
// oid, so 8200 appears in the expected bytes.
void fillReceiptSetup(ReceiptSetup& r) {
    r.id = "";  // added from a counter program
    r.name = "收據";
    r.chinese = "Sudora";
    r.english = "Sudora Laundry";
    r.address = "Branch\r\nAddress\r\nTel";
    r.foot = "";
    r.title = "發票";
    r.pageHeight = 145;
    r.pageWidth = 210;
    // A negative margin, expected below as the bytes 0xFD 0xFF, the 16-bit form of -3.
    r.chineseLeft = -3;
    r.chineseTop = 10;
    r.chineseColor = windowText;
    setBytes(r.chineseFont, logFont(-27, 700, "細明體"));
    r.englishLeft = 20;
    r.englishTop = 21;
    r.englishColor = 0x010203;
    setBytes(r.englishFont, logFont(-24, 700, "新細明體"));
    r.addressLeft = 90;
    r.addressTop = 11;
    r.addressColor = 0x040506;
    setBytes(r.addressFont, logFont(-11, 400, "細明體"));
    r.footLeft = 12;
    r.footTop = 120;
    r.footColor = 0x070809;
    r.footFont.clear();  // travels empty
    r.remarkLeft = 13;
    r.remarkTop = 115;
    r.remarkColor = 0x0A0B0C;
    setBytes(r.remarkFont, logFont(-16, 400, "細明體"));
    r.titleLeft = 91;
    r.titleTop = 35;
    r.titleColor = 0x0D0E0F;
    setBytes(r.titleFont, logFont(-32, 700, "細明體"));
    r.tableLeft = 14;
    r.tableTop = 50;
    r.tableColor = 0x101112;
    setBytes(r.tableFont, logFont(-13, 400, "Arial"));
    r.row = 9;
    r.tableHeight = 20;
    r.imageLeft = 15;
    r.imageTop = 5;
    // The picture starts empty; a caller that wants one sets it afterwards and passes the same
    // bytes to receiptSetupBytes.
    r.image.clear();
    r.printMethod = true;
    r.printEmployee = false;
    r.background = true;
    r.col0 = 60;
    r.col1 = 200;
    r.col2 = 40;
    r.col3 = 70;
    r.col4 = 80;
    r.oid = 8200;
    r.version = 2;
}

// The picture is the one varying part of the body; everything else mirrors fillReceiptSetup. As
// the picture sits near the end, the bytes before it and the 22 bytes after it are the same for
// each picture.
Bytes receiptSetupBytes(const Bytes& image) {
    Wire w;
    // Each raw({0}) is an empty text, first the id and later the footer: one NUL and no count.
    w.raw({0}).raw({0xA6, 0xAC, 0xBE, 0xDA, 0}).text("Sudora").text("Sudora Laundry");
    w.text("Branch\r\nAddress\r\nTel").raw({0}).raw({0xB5, 0x6F, 0xB2, 0xBC, 0});
    // The height goes before the width, the reverse of their order in the stored table.
    w.f32(145).f32(210);
    w.raw({0xFD, 0xFF}).i16(10).i32(windowText).array(logFont(-27, 700, "細明體"));
    w.i16(20).i16(21).i32(0x010203).array(logFont(-24, 700, "新細明體"));
    w.i16(90).i16(11).i32(0x040506).array(logFont(-11, 400, "細明體"));
    w.i16(12).i16(120).i32(0x070809).array({});
    w.i16(13).i16(115).i32(0x0A0B0C).array(logFont(-16, 400, "細明體"));
    w.i16(91).i16(35).i32(0x0D0E0F).array(logFont(-32, 700, "細明體"));
    w.i16(14).i16(50).i32(0x101112).array(logFont(-13, 400, "Arial"));
    w.i8(9).i16(20);
    w.i16(15).i16(5).array(image);
    w.i8(1).i8(0).i8(1);  // printMethod, printEmployee, background
    w.i16(60).i16(200).i16(40).i16(70).i16(80);
    w.i32(8200).i8(2);
    return w.bytes;
}

TEST(PrintLayout, BarcodeSetupBytesAndReadBack) {
    BarcodeSetup sent{};
    fillBarcodeSetup(sent);
    Bytes expected = barcodeSetupBytes();
    // The packed bytes are settled first, so the read-back below starts from a body known to match
    // the codec.
    ASSERT_EQ(packOf(sent), expected);

    // The receiving record keeps its oid, and its font where the font travels empty.
    BarcodeSetup got{};
    // 777 differs from the sender's 8194, and the kept font is not empty, so either one being
    // overwritten would be seen.
    got.oid = 777;
    Bytes kept = logFont(-9, 400, "Kept");
    setBytes(got.string2Font, kept);
    Receiver link;
    ASSERT_TRUE(link.deliver(expected));
    ASSERT_TRUE(got.unpack(link.con));
    // Reading must end exactly at the end of the body; a position short of it would mean that a
    // field was skipped.
    EXPECT_EQ(link.con.getRequestPosition(), expected.size());
    EXPECT_EQ(got.oid, 777);
    EXPECT_EQ(bytesOf(got.string2Font), kept);
    // The kept font would pack as a full array where the expected body has an empty one. Clearing
    // it makes the whole record comparable, and the differing oid does no harm because it is not
    // packed.
    got.string2Font.clear();
    EXPECT_EQ(packOf(got), expected);
    // Compared with the source literal, this shows that the two-byte wire characters were turned
    // back into the program's own encoding.
    EXPECT_STREQ(got.string1, "貨品:");
}

TEST(PrintLayout, ReceiptSetupBytesAndReadBack) {
    // The picture holds zero bytes in its middle, so code that took it for a NUL-terminated text
    // would cut it short.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
    const struct {
        const char* what;
        Bytes image;
    } cases[] = {{"without a picture", {}}, {"with a picture", jpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReceiptSetup sent{};
        fillReceiptSetup(sent);
        setBytes(sent.image, c.image);
        Bytes expected = receiptSetupBytes(c.image);
        ASSERT_EQ(packOf(sent), expected);

        // The receiving record holds a picture and a footer font: an empty picture removes its picture,
        // an empty font keeps its font.
        ReceiptSetup got{};
        // Three bytes are in place beforehand, so the case without a picture proves removal and
        // the other one replacement.
        setBytes(got.image, {1, 2, 3});
        Bytes kept = logFont(-9, 400, "Kept");
        setBytes(got.footFont, kept);
        Receiver link;
        ASSERT_TRUE(link.deliver(expected));
        ASSERT_TRUE(got.unpack(link.con));
        EXPECT_EQ(link.con.getRequestPosition(), expected.size());
        EXPECT_EQ(bytesOf(got.image), c.image);
        // A removed picture must leave a null pointer, not merely a length of zero.
        if (c.image.empty()) {
            EXPECT_EQ(got.image.data(), nullptr);
        }
        EXPECT_EQ(bytesOf(got.footFont), kept);
        got.footFont.clear();
        // The oid is part of this body, so equal bytes also show that the receiver took over 8200.
        EXPECT_EQ(packOf(got), expected);
        EXPECT_STREQ(got.id, "");
        EXPECT_STREQ(got.title, "發票");
    }
}

// Every cut of a record's body, a font count larger than what follows and a negative picture count are
// refused, and the record is left as it was.
TEST(PrintLayout, ShortOrLyingBodiesAreRefused) {
    const Bytes font = logFont(-9, 400, "Kept");
    const Bytes barcodeBody = barcodeSetupBytes();
    const Bytes receiptBody = receiptSetupBytes({0xFF, 0xD8, 0xFF, 0xD9});
    // One connection carries all the bodies of this test, so a refused body must not leave
    // anything behind that disturbs the next delivery.
    Receiver link;
    // The cuts run from an empty body to one byte short of the whole; the whole length is left out
    // because that body is valid.
    for (size_t cut = 0; cut < barcodeBody.size(); cut++) {
        SCOPED_TRACE(cut);
        BarcodeSetup r{};
        ASSERT_TRUE(link.deliver(Bytes(barcodeBody.begin(), barcodeBody.begin() + cut)));
        EXPECT_FALSE(r.unpack(link.con));
        // Packing the record and a fresh one to the same bytes shows that no packed field was
        // assigned, even when the cut comes near the end and nearly all fields could already be
        // read.
        EXPECT_EQ(packOf(r), packOf(BarcodeSetup{}));
    }
    for (size_t cut = 0; cut < receiptBody.size(); cut++) {
        SCOPED_TRACE(cut);
        ReceiptSetup r{};
        ASSERT_TRUE(link.deliver(Bytes(receiptBody.begin(), receiptBody.begin() + cut)));
        EXPECT_FALSE(r.unpack(link.con));
        EXPECT_EQ(packOf(r), packOf(ReceiptSetup{}));
    }

    // The barcode font's count (after the four texts and the colour) claims two gigabytes.
    Bytes lying = barcodeBody;
    // 7 bytes for the first text, 6 and 6 for the two labels, 4 for the price sign and 4 for the
    // colour put the count at byte 27. A change to those texts moves it.
    size_t countAt = strlen("QUELM-") + 1 + 6 + 6 + 4 + 4;
    const int32_t huge = 0x7FFFFFFF;
    // Copied rather than assigned through an int pointer, since offset 27 is not aligned for an
    // int32.
    memcpy(&lying[countAt], &huge, 4);
    BarcodeSetup r{};
    setBytes(r.barcodeFont, font);
    ASSERT_TRUE(link.deliver(lying));
    EXPECT_FALSE(r.unpack(link.con));
    EXPECT_EQ(bytesOf(r.barcodeFont), font);

    // A negative picture count.
    // Behind the picture's count: 4 picture bytes, 3 flags, 5 column widths, the oid and the version.
    const size_t tail = 4 + 3 + 10 + 4 + 1;
    // Takes off the last 26 bytes, the count and the 22 behind it, then writes -4 and puts the 22
    // back. The body keeps its length and differs from a good one just in the sign of the count,
    // so a refusal cannot come from missing bytes.
    Bytes negative = Wire()
                         .raw(Bytes(receiptBody.begin(), receiptBody.end() - tail - 4))
                         .i32(-4)
                         .raw(Bytes(receiptBody.end() - tail, receiptBody.end()))
                         .bytes;
    ReceiptSetup receipt{};
    setBytes(receipt.image, font);
    // The pointer is held in a variable because the check at the end compares addresses, not text.
    // The id is the first field of the body, read long before the bad count, so finding the old
    // pointer shows that nothing is assigned until the whole body has been accepted.
    const char* keptId = "kept";
    receipt.id = keptId;
    ASSERT_TRUE(link.deliver(negative));
    EXPECT_FALSE(receipt.unpack(link.con));
    EXPECT_EQ(bytesOf(receipt.image), font);
    EXPECT_EQ(receipt.id, keptId);
}

TEST(PrintLayout, TablesStoredInANewDatabase) {
    // A field row gives name, type number, offset and size. Doubles are aligned to 8: display ends
    // at 36, yet horizontal starts at 40. The fixed size is the end of the last field without
    // rounding, as in the envelope table, whose version sits at 172 with one byte and gives 173.
    const struct {
        const dbTableDescriptor* table;
        uint32_t fixedSize;
        std::vector<StoredField> fields;
    } tables[] = {
        {&BarcodeSetup::dbDescriptor,
         264,
         {{"barcode", 7, 12, 8},       {"barcodeColor", 3, 20, 4}, {"barcodeFont", 9, 24, 8},
          {"height", 2, 32, 2},        {"code", 1, 34, 1},         {"display", 0, 35, 1},
          {"horizontal", 6, 40, 8},    {"vertical", 6, 48, 8},     {"string1H", 6, 56, 8},
          {"string1V", 6, 64, 8},      {"string1Color", 3, 72, 4}, {"string1Font", 9, 76, 8},
          {"string2H", 6, 88, 8},      {"string2V", 6, 96, 8},     {"string2Color", 3, 104, 4},
          {"string2Font", 9, 108, 8},  {"string3H", 6, 120, 8},    {"string3V", 6, 128, 8},
          {"string3Color", 3, 136, 4}, {"string3Font", 9, 140, 8}, {"pageSize", 1, 148, 1},
          {"pageHeight", 6, 152, 8},   {"pageWidth", 6, 160, 8},   {"pageNo", 2, 168, 2},
          {"top", 6, 176, 8},          {"left", 6, 184, 8},        {"right", 6, 192, 8},
          {"bottom", 6, 200, 8},       {"cellHeight", 6, 208, 8},  {"cellWidth", 6, 216, 8},
          {"col", 2, 224, 2},          {"row", 2, 226, 2},         {"printBarcode", 0, 228, 1},
          {"printString", 0, 229, 1},  {"version", 1, 230, 1},     {"oid", 3, 232, 4},
          {"printPrice", 0, 236, 1},   {"string1", 7, 240, 8},     {"string2", 7, 248, 8},
          {"string3", 7, 256, 8}}},
        {&ReceiptSetup::dbDescriptor,
         228,
         {{"chinese", 7, 12, 8},       {"english", 7, 20, 8},       {"address", 7, 28, 8},
          {"foot", 7, 36, 8},          {"pageWidth", 5, 44, 4},     {"pageHeight", 5, 48, 4},
          {"chineseLeft", 2, 52, 2},   {"chineseTop", 2, 54, 2},    {"chineseColor", 3, 56, 4},
          {"chineseFont", 9, 60, 8},   {"englishLeft", 2, 68, 2},   {"englishTop", 2, 70, 2},
          {"englishColor", 3, 72, 4},  {"englishFont", 9, 76, 8},   {"addressLeft", 2, 84, 2},
          {"addressTop", 2, 86, 2},    {"addressColor", 3, 88, 4},  {"addressFont", 9, 92, 8},
          {"footLeft", 2, 100, 2},     {"footTop", 2, 102, 2},      {"footColor", 3, 104, 4},
          {"footFont", 9, 108, 8},     {"titleLeft", 2, 116, 2},    {"titleTop", 2, 118, 2},
          {"titleColor", 3, 120, 4},   {"titleFont", 9, 124, 8},    {"tableLeft", 2, 132, 2},
          {"tableTop", 2, 134, 2},     {"tableColor", 3, 136, 4},   {"tableFont", 9, 140, 8},
          {"row", 1, 148, 1},          {"tableHeight", 2, 150, 2},  {"image", 9, 152, 8},
          {"imageLeft", 2, 160, 2},    {"imageTop", 2, 162, 2},     {"title", 7, 164, 8},
          {"printMethod", 0, 172, 1},  {"printEmployee", 0, 173, 1}, {"col0", 2, 174, 2},
          {"col1", 2, 176, 2},         {"col2", 2, 178, 2},         {"col3", 2, 180, 2},
          {"col4", 2, 182, 2},         {"oid", 3, 184, 4},          {"version", 1, 188, 1},
          {"name", 7, 192, 8},         {"id", 7, 200, 8},           {"background", 0, 208, 1},
          {"remarkLeft", 2, 210, 2},   {"remarkTop", 2, 212, 2},    {"remarkColor", 3, 216, 4},
          {"remarkFont", 9, 220, 8}}},
        {&EnvelopeSetup::dbDescriptor,
         173,
         {{"pageWidth", 5, 12, 4},        {"pageHeight", 5, 16, 4},        {"title", 7, 20, 8},
          {"titleLeft", 2, 28, 2},        {"titleTop", 2, 30, 2},          {"titleColor", 3, 32, 4},
          {"titleFont", 9, 36, 8},        {"companyNameLeft", 2, 44, 2},   {"companyNameTop", 2, 46, 2},
          {"companyNameColor", 3, 48, 4}, {"companyNameFont", 9, 52, 8},   {"address1Left", 2, 60, 2},
          {"address1Top", 2, 62, 2},      {"address1Color", 3, 64, 4},     {"address1Font", 9, 68, 8},
          {"address2Left", 2, 76, 2},     {"address2Top", 2, 78, 2},       {"address3Left", 2, 80, 2},
          {"address3Top", 2, 82, 2},      {"attentionLeft", 2, 84, 2},     {"attentionTop", 2, 86, 2},
          {"attentionColor", 3, 88, 4},   {"attentionFont", 9, 92, 8},     {"imageLeft", 3, 100, 4},
          {"imageTop", 2, 104, 2},        {"image2", 9, 108, 8},           {"image2Left", 2, 116, 2},
          {"image2Top", 2, 118, 2},       {"image1", 9, 120, 8},           {"vertical", 0, 128, 1},
          {"name", 7, 132, 8},            {"head", 7, 140, 8},             {"tail", 7, 148, 8},
          {"address4Left", 2, 156, 2},    {"address4Top", 2, 158, 2},      {"id", 7, 160, 8},
          {"oid", 3, 168, 4},             {"version", 1, 172, 1}}},
    };

    testsupport::TempDir dir;
    std::string path = dir.file("layout.kor");
    // The process id keeps two runs at the same time from using one database name.
    std::string name = "PrintLayout" + std::to_string(getpid());
    // The tables have to be registered before the database is opened.
    registerServerTables();
    ReceiptSetup layout{};
    fillReceiptSetup(layout);
    setBytes(layout.image, {0xFF, 0xD8, 0xFF, 0xD9});
    // Packed before the insert, so the later comparison is with what was handed in.
    const Bytes layoutBytes = packOf(layout);
    // Declared outside the block because the oid has to outlive the first database object.
    oid_t layoutOid = 0;
    {
        dbDatabase db;
        ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
        db.lock();
        // The insert names no database, so it needs the one opened above, and it runs between lock
        // and commit.
        layoutOid = insert(layout).getOid();
        db.commit();
        db.close();
    }

    // A second database object opens the same file under the same name, so what follows is read
    // from what the first one committed before closing.
    dbDatabase db;
    ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
    // A shared lock is enough, as nothing is written from here on.
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table->name);
        // An oid of 0 would mean that the table was not tied to the open database, and there would
        // be no stored description to read.
        ASSERT_NE(t.table->tableOid, 0u);
        const StoredTable stored = storedTable(db, *t.table);
        EXPECT_EQ(stored.fixedSize, t.fixedSize);
        EXPECT_EQ(stored.fields, withElements(t.fields));
    }
    {
        // The stored layout reads back as it was sent, fonts and picture included.
        dbCursor<ReceiptSetup> cursor;
        // The record is fetched by the oid kept from the insert. The cursor lives in its own block
        // so that it is gone before the commit and the close.
        ReceiptSetup* stored = cursor.at(dbReference<ReceiptSetup>(layoutOid));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(packOf(*stored), layoutBytes);
    }
    db.commit();
    db.close();
    // Undoes the registration made before the first open, once the database is closed.
    unregisterTables();
}

}  // namespace
