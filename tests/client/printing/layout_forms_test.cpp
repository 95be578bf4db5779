// The receipt layout and label sheet forms: what formToRecord takes from their controls.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <string>

#include "client/printing/barcode_net_form.h"
#include "client/printing/receipt_form.h"
#include "helpers/number_text.h"
#include "platform/ui/ui_application.h"
#include "tests/support/test_support.h"

namespace {

// The face and height stored in a font field.
std::string faceOf(const dbArray<signed char>& font) {
    // A font field is read only when it is exactly 60 bytes long; the face name then starts at
    // byte 28 and runs to its NUL. Any other length gives "?", which matches no expected face, so
    // the comparison fails without reading past the array.
    return font.length() == 60 ? std::string(reinterpret_cast<const char*>(font.data()) + 28) : "?";
}

// The height is the first four bytes in native byte order, copied out because a byte array
// promises no int32_t alignment. The array must hold at least four bytes.
int32_t heightOf(const dbArray<signed char>& font) {
    int32_t height = 0;
    memcpy(&height, font.data(), 4);
    return height;
}

TEST(ReceiptForm, RecordTakesTheControlsAsTheyStand) {
    ensureUiApplication();
    testsupport::TempDir dir;
    TReceiptForm form(nullptr);
    TFont chosen;
    chosen.name = "標楷體";
    chosen.height = 20;
    chosen.color = clRed;
    form.chinese.setFont(chosen);
    form.chinese.setText("新公司");
    form.chineseLeft.setText("33");
    form.address.setText("第一行\r\n第二行");
    form.pageWidth.setText("100.5");
    form.printEmployee.setChecked(false);  // a click redraws the sample, which hides narrow columns
    // Set after the checkbox, since the redraw could hide a column this narrow and col1 would then
    // not come out as 3.
    form.table.setColWidth(1, 3);
    form.layoutId = "105";
    form.layoutVersion = 4;
    QImage bitmap(8, 8, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    ASSERT_TRUE(bitmap.save(QString::fromStdString(dir.file("logo.bmp")), "BMP"));
    ASSERT_TRUE(form.image.loadFromFile(dir.file("logo.bmp")));

    ReceiptSetup record;
    form.formToRecord(record);
    EXPECT_STREQ(record.chinese, "新公司");
    EXPECT_EQ(record.chineseLeft, 33);
    EXPECT_EQ(record.chineseColor, int32_t(clRed));
    EXPECT_EQ(faceOf(record.chineseFont), "標楷體");
    // The sign is turned on the way into the record: the control's 20 is stored as -20.
    EXPECT_EQ(heightOf(record.chineseFont), -20);
    EXPECT_EQ(faceOf(record.englishFont), "新細明體");
    EXPECT_STREQ(record.address, "第一行\r\n第二行");
    // 100.5 has an exact float value, so plain equality holds here.
    EXPECT_EQ(record.pageWidth, 100.5f);
    EXPECT_EQ(record.col1, 3);
    EXPECT_FALSE(record.printEmployee);
    EXPECT_STREQ(record.id, "105");
    EXPECT_EQ(record.version, 4);
    // A bitmap is stored as a JPEG.
    ASSERT_GT(record.image.length(), 2u);
    // The array holds signed char, so without the cast 0xFF would read as -1 and never match.
    EXPECT_EQ(static_cast<unsigned char>(record.image.data()[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(record.image.data()[1]), 0xD8);

    // The same record is filled again, so a length of 0 at the end shows that the earlier JPEG is
    // emptied, not left behind. The top must be a number again before that second call, as "1a"
    // throws.
    form.image.clear();
    form.chineseTop.setText("1a");
    EXPECT_THROW(form.formToRecord(record), EConvertError);
    form.chineseTop.setText("10");
    form.formToRecord(record);
    EXPECT_EQ(record.image.length(), 0u);
}

TEST(BarcodeNetForm, PapersAndTheRecord) {
    ensureUiApplication();
    TBarcodeNetForm form(nullptr);
    EXPECT_EQ(form.pageSize.item(form.pageSize.itemIndex()), "A4");
    EXPECT_TRUE(form.pageHeight.readOnly());

    const struct {
        int paper;
        const char* height;
        const char* width;
    } papers[] = {{6, "279.4", "215.9"}, {7, "355.6", "215.9"}, {2, "210", "148.5"}, {4, "249.936", "175.768"}};
    // The order matters: the last row's 249.936 is the height the custom paper is expected to keep
    // below.
    for (const auto& p : papers) {
        form.pageSize.setItemIndex(p.paper);
        form.pageSizeChange();
        EXPECT_EQ(form.pageHeight.text(), p.height);
        EXPECT_EQ(form.pageWidth.text(), p.width);
        EXPECT_TRUE(form.pageWidth.readOnly());
    }
    // The custom paper keeps the values shown and lets them be typed.
    form.pageSize.setItemIndex(8);
    form.pageSizeChange();
    EXPECT_FALSE(form.pageHeight.readOnly());
    EXPECT_EQ(form.pageHeight.text(), "249.936");
    form.pageHeight.setText("100");

    form.string2.setText("摘要");
    form.code.setItemIndex(5);
    form.col.setText("4");
    form.printPrice.setChecked(true);
    BarcodeSetup record;
    // Set on the record alone and still 77 and 3 afterwards: formToRecord leaves both as they
    // were, whereas the receipt's id and version come from its form.
    record.oid = 77;
    record.version = 3;
    form.formToRecord(record);
    EXPECT_EQ(record.pageSize, 8);
    EXPECT_EQ(record.pageHeight, 100);
    EXPECT_STREQ(record.string2, "摘要");
    EXPECT_EQ(record.code, 5);
    EXPECT_EQ(record.col, 4);
    EXPECT_TRUE(record.printPrice);
    EXPECT_EQ(record.oid, 77);
    EXPECT_EQ(record.version, 3);

    // Blank text counts as 0, but text that merely starts with a number, such as "6x", throws.
    form.row.setText("");
    form.formToRecord(record);
    EXPECT_EQ(record.row, 0);
    form.cellWidth.setText("6x");
    EXPECT_THROW(form.formToRecord(record), EConvertError);
}

}  // namespace
