// Local layouts of a counter machine: the four tables as stored in a new local database file, and their
// rows read back, fonts and pictures included, with the designer rows found by form and control name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/query/typed_cursor.h"
#include "tables/local_layout.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// Name, type, offset and size of each member, shared by both designer tables. The last member
// starts at 68 and takes one byte, which gives the fixed size of 69 used below.
const std::vector<StoredField> designerFields = {
    {"formName", 7, 12, 8}, {"fieldName", 7, 20, 8}, {"Top", 3, 28, 4},       {"Left", 3, 32, 4},
    {"Width", 3, 36, 4},    {"Height", 3, 40, 4},    {"Font", 9, 44, 8},      {"FontColor", 3, 52, 4},
    {"Color", 3, 56, 4},    {"value", 7, 60, 8},     {"Visible", 0, 68, 1}};

// A LOGFONTA of the given height for the face "細明體".
Bytes logFont(int32_t height) { return tabletest::logFont(height, 0, "細明體"); }

// Builds a row for either designer table, since both record types have the same members. The
// arguments are what the tests tell rows apart by; the other members get the same fixed values in
// every row.
template <class Row>
Row designerRow(const char* form, const char* field, int32_t top, const Bytes& font, const char* value) {
    Row r{};
    r.formName = form;
    r.fieldName = field;
    r.Top = top;
    r.Left = 8;
    r.Width = 120;
    r.Height = 21;
    setBytes(r.Font, font);
    // 0x80000008 is above the range of int32_t and is stored as -2147483640 with the same bits.
    // The check at the end of the test makes the same conversion.
    r.FontColor = int32_t(0x80000008u);
    r.Color = 0xFFFFFF;
    r.value = value;
    r.Visible = true;
    return r;
}

// Works in two passes: rows are written and the database closed, then the file is opened again
// through a new object. What is checked has therefore been through the file and is not left over
// in memory.
TEST(LocalLayout, TablesStoredInANewDatabase) {
    // Members are aligned, so gaps occur: landscape takes one byte at 80 and quantityLeft starts
    // at 82; quantityTop ends at 86 and quantityColor starts at 88. Fonts and pictures take 8
    // bytes in the fixed part and need no more than an offset divisible by 4, such as 92. The
    // fixed size ends with the last member, without padding: 182 + 1 = 183 and 166 + 1 = 167.
    const struct {
        const dbTableDescriptor* table;
        uint32_t fixedSize;
        std::vector<StoredField> fields;
    } tables[] = {
        {&TagReceiptSetup::dbDescriptor,
         183,
         {{"pageWidth", 5, 12, 4},       {"chineseLeft", 2, 16, 2},    {"chineseTop", 2, 18, 2},
          {"chineseColor", 3, 20, 4},    {"chineseFont", 9, 24, 8},    {"englishLeft", 2, 32, 2},
          {"englishTop", 2, 34, 2},      {"englishColor", 3, 36, 4},   {"englishFont", 9, 40, 8},
          {"titleLeft", 2, 48, 2},       {"titleTop", 2, 50, 2},       {"titleColor", 3, 52, 4},
          {"titleFont", 9, 56, 8},       {"printer", 3, 64, 4},        {"imageTop", 2, 68, 2},
          {"imageLeft", 2, 70, 2},       {"pageHeight", 5, 72, 4},     {"barcodeHeight", 3, 76, 4},
          {"landscape", 0, 80, 1},       {"quantityLeft", 2, 82, 2},   {"quantityTop", 2, 84, 2},
          {"quantityColor", 3, 88, 4},   {"quantityFont", 9, 92, 8},   {"code", 1, 100, 1},
          {"chineseLeft2", 2, 102, 2},   {"chineseTop2", 2, 104, 2},   {"englishLeft2", 2, 106, 2},
          {"englishTop2", 2, 108, 2},    {"titleLeft2", 2, 110, 2},    {"titleTop2", 2, 112, 2},
          {"quantityLeft2", 2, 114, 2},  {"quantityTop2", 2, 116, 2},  {"brandLeft", 2, 118, 2},
          {"brandTop", 2, 120, 2},       {"brandLeft2", 2, 122, 2},    {"brandTop2", 2, 124, 2},
          {"brandColor", 3, 128, 4},     {"brandFont", 9, 132, 8},     {"colorLeft", 2, 140, 2},
          {"colorTop", 2, 142, 2},       {"colorLeft2", 2, 144, 2},    {"colorTop2", 2, 146, 2},
          {"colorColor", 3, 148, 4},     {"colorFont", 9, 152, 8},     {"nameLeft", 2, 160, 2},
          {"nameTop", 2, 162, 2},        {"nameLeft2", 2, 164, 2},     {"nameTop2", 2, 166, 2},
          {"nameColor", 3, 168, 4},      {"nameFont", 9, 172, 8},      {"autoPrint", 0, 180, 1},
          {"useFastReport", 0, 181, 1},  {"useMatch", 0, 182, 1}}},
        {&POSReceiptSetup::dbDescriptor,
         167,
         {{"chinese", 7, 12, 8},         {"english", 7, 20, 8},        {"foot", 7, 28, 8},
          {"pageWidth", 5, 36, 4},       {"chineseLeft", 2, 40, 2},    {"chineseTop", 2, 42, 2},
          {"chineseColor", 3, 44, 4},    {"chineseFont", 9, 48, 8},    {"englishLeft", 2, 56, 2},
          {"englishTop", 2, 58, 2},      {"englishColor", 3, 60, 4},   {"englishFont", 9, 64, 8},
          {"footColor", 3, 72, 4},       {"footFont", 9, 76, 8},       {"tableColor", 3, 84, 4},
          {"tableFont", 9, 88, 8},       {"idWidth", 2, 96, 2},        {"productWidth", 2, 98, 2},
          {"quantityWidth", 2, 100, 2},  {"priceWidth", 2, 102, 2},    {"tableLeft", 3, 104, 4},
          {"tableTop", 2, 108, 2},       {"title", 7, 112, 8},         {"titleLeft", 2, 120, 2},
          {"titleTop", 2, 122, 2},       {"titleColor", 3, 124, 4},    {"titleFont", 9, 128, 8},
          {"tableHeight", 2, 136, 2},    {"footLeft", 2, 138, 2},      {"charCount", 1, 140, 1},
          {"printer", 3, 144, 4},        {"printLine", 0, 148, 1},     {"unitPriceWidth", 2, 150, 2},
          {"imageTop", 2, 152, 2},       {"imageLeft", 2, 154, 2},     {"image", 9, 156, 8},
          {"printRemark", 0, 164, 1},    {"printCount", 1, 165, 1},    {"used", 0, 166, 1}}},
        {&FieldRecord::dbDescriptor, 69, designerFields},
        {&FieldRecordCard::dbDescriptor, 69, designerFields},
    };

    testsupport::TempDir dir;
    std::string path = dir.file("SudoraClient.kor");
    // The process id keeps the database name apart from that of another process running this test
    // at the same moment.
    std::string name = "LocalLayout" + std::to_string(getpid());
    // Registered before the first open and kept until after the last close, so both passes work
    // with the same descriptors.
    registerCounterTables();

    // The tag row with its seven fonts, and item positions at both ends of the record.
    dbArray<signed char> TagReceiptSetup::*const tagFonts[] = {
        &TagReceiptSetup::chineseFont, &TagReceiptSetup::englishFont, &TagReceiptSetup::titleFont,
        &TagReceiptSetup::quantityFont, &TagReceiptSetup::brandFont, &TagReceiptSetup::colorFont,
        &TagReceiptSetup::nameFont};
    // Starts with every number zero and every flag false; members not set below are expected to
    // read back that way, as useFastReport shows.
    TagReceiptSetup tag{};
    for (size_t i = 0; i < std::size(tagFonts); i++) {
        // Heights run from -16 for the first font to -22 for the seventh. As no two are alike, a
        // font stored under the wrong member is noticed when the same list is used for reading.
        setBytes(tag.*tagFonts[i], logFont(-16 - int32_t(i)));
    }
    tag.pageWidth = 100;
    tag.chineseLeft = 10;
    tag.englishTop = 13;
    tag.barcodeHeight = 30;
    tag.landscape = true;
    tag.code = 1;
    // A negative value shows that the two-byte positions keep their sign.
    tag.nameTop2 = -2;
    tag.autoPrint = true;
    tag.useMatch = true;

    // The members english and chineseFont stay unset on purpose: they must come back as an empty
    // text and an array of length 0.
    POSReceiptSetup roll{};
    roll.chinese = "Sudora";
    // Mixes Chinese, a line break and Latin letters, to show that the text is stored whole and not
    // cut at the line end.
    roll.foot = "多謝惠顧\r\nThank you";
    roll.title = "收據";
    roll.pageWidth = 70;
    setBytes(roll.titleFont, logFont(-24));
    setBytes(roll.image, {0xFF, 0xD8, 0xFF, 0xD9});
    roll.tableLeft = 2;
    roll.charCount = 16;
    roll.printCount = 2;
    roll.used = false;

    {
        dbDatabase db;
        ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
        // The inserts run under the lock, and the commit makes them permanent before the close.
        // The second pass depends on that commit.
        db.lock();
        insert(tag);
        insert(roll);
        insert(designerRow<FieldRecord>("Receipt2Form", "Label1", 10, logFont(-12), "客戶: "));
        // Here Font carries the bytes of a picture instead of a font: the member takes bytes of
        // whatever length and content.
        insert(designerRow<FieldRecord>("Receipt2Form", "Image1", 40, {0xFF, 0xD8, 0xFF, 0xD9}, ""));
        // The form has a row of its own, with its name as the control name too and with no font
        // bytes. It counts in the query by form alone.
        insert(designerRow<FieldRecord>("Receipt2Form", "Receipt2Form", 0, {}, ""));
        insert(designerRow<FieldRecordCard>("ReceiptCardForm", "Label1", 30, logFont(-14), "會員"));
        db.commit();
        db.close();
    }

    dbDatabase db;
    // The same name and path as before, so this open finds the existing file instead of creating
    // one.
    ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table->name);
        // Must be nonzero before storedTable looks the table up.
        ASSERT_NE(t.table->tableOid, 0u);
        const StoredTable stored = storedTable(db, *t.table);
        EXPECT_EQ(stored.fixedSize, t.fixedSize);
        EXPECT_EQ(stored.fields, withElements(t.fields));
    }

    {
        dbCursor<TagReceiptSetup> tags;
        // Exactly one row was inserted. The count is asserted because the row fetched next is used
        // through its pointer.
        ASSERT_EQ(tags.selectAll(), 1);
        TagReceiptSetup* got = tags.get();
        ASSERT_NE(got, nullptr);
        for (size_t i = 0; i < std::size(tagFonts); i++) {
            // Computes the expected font by the formula used when writing; the index in the
            // message tells which of the seven differs.
            EXPECT_EQ(bytesOf(got->*tagFonts[i]), logFont(-16 - int32_t(i))) << i;
        }
        EXPECT_EQ(got->pageWidth, 100);
        EXPECT_EQ(got->chineseLeft, 10);
        EXPECT_EQ(got->englishTop, 13);
        EXPECT_EQ(got->barcodeHeight, 30);
        EXPECT_TRUE(got->landscape);
        EXPECT_EQ(got->code, 1);
        EXPECT_EQ(got->nameTop2, -2);
        EXPECT_TRUE(got->autoPrint);
        EXPECT_FALSE(got->useFastReport);
        EXPECT_TRUE(got->useMatch);

        dbCursor<POSReceiptSetup> rolls;
        ASSERT_EQ(rolls.selectAll(), 1);
        POSReceiptSetup* r = rolls.get();
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->chinese, "Sudora");
        EXPECT_STREQ(r->english, "");
        EXPECT_STREQ(r->foot, "多謝惠顧\r\nThank you");
        EXPECT_STREQ(r->title, "收據");
        EXPECT_EQ(r->pageWidth, 70);
        EXPECT_EQ(bytesOf(r->titleFont), logFont(-24));
        EXPECT_EQ(r->chineseFont.length(), 0u);
        EXPECT_EQ(bytesOf(r->image), (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
        EXPECT_EQ(r->tableLeft, 2);
        EXPECT_EQ(r->charCount, 16);
        EXPECT_EQ(r->printCount, 2);
        EXPECT_FALSE(r->used);
    }

    // Designer rows by form and control name; each designer keeps its rows in its own table.
    const struct {
        const char* condition;
        int receiptRows;
        int cardRows;
    } queries[] = {
        {"formName='Receipt2Form' and fieldName='Label1'", 1, 0},
        {"formName='Receipt2Form'", 3, 0},
        {"formName='ReceiptCardForm' and fieldName='Label1'", 0, 1},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.condition);
        // Both tables get the same condition. The form alone gives 3 receipt rows, Label1, Image1
        // and the form itself, and no card row. The last query turns this round with 0 and 1,
        // although both tables have a control named Label1.
        dbCursor<FieldRecord> receipt;
        dbCursor<FieldRecordCard> card;
        EXPECT_EQ(receipt.selectByCondition(q.condition), q.receiptRows);
        EXPECT_EQ(card.selectByCondition(q.condition), q.cardRows);
    }
    dbCursor<FieldRecord> label;
    // The pair of form and control name picks out a single row, which is how one control's
    // settings are found.
    ASSERT_EQ(label.selectByCondition("formName='Receipt2Form' and fieldName='Label1'"), 1);
    FieldRecord* row = label.get();
    ASSERT_NE(row, nullptr);
    // The blank after the colon belongs to the value and must survive storage.
    EXPECT_STREQ(row->value, "客戶: ");
    EXPECT_EQ(row->Top, 10);
    EXPECT_EQ(bytesOf(row->Font), logFont(-12));
    EXPECT_EQ(row->FontColor, int32_t(0x80000008u));
    EXPECT_TRUE(row->Visible);

    // Ends the transaction begun for reading; nothing was changed in this pass.
    db.commit();
    db.close();
    unregisterTables();
}

}  // namespace
