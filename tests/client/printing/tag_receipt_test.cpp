// The garment tag: its local row stored by the editor, the tag drawn from its edits, its barcode in the
// symbologies of its list read back from the printed page, and printing turned on the stored printer.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "client/printing/tag_receipt_form.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "platform/logfont.h"
#include "platform/ui/ui_application.h"
#include "tables/declare.h"
#include "tests/client/printing/local_folder_fixture.h"
#include "tests/support/database_support.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"
#include "tests/support/test_support.h"

namespace {

using Texts = std::vector<std::string>;
using testsupport::bytesOf;
using testsupport::numberBytes;
using testsupport::PrivateCups;


const TPageOperation* findText(const TPage& page, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < page.size(); i++) {
        if (page[i].kind == TPageOperation::text && page[i].textValue == text) return &page[i];
    }
    return nullptr;
}

class TagReceipt : public LocalFolderTest {
  protected:
    // The stored row's fonts as bytes, then every other field.
    std::string storedBytes(int* count = nullptr) {
        dbCursor<TagReceiptSetup> rows;
        int found = rows.selectAll();
        if (count) *count = found;
        std::string bytes;
        if (found > 0) {
            const TagReceiptSetup& row = *rows.get();
            for (auto font : {&TagReceiptSetup::chineseFont, &TagReceiptSetup::englishFont, &TagReceiptSetup::titleFont,
                              &TagReceiptSetup::quantityFont, &TagReceiptSetup::nameFont, &TagReceiptSetup::brandFont,
                              &TagReceiptSetup::colorFont}) {
                bytes += bytesOf(row.*font);
            }
            bytes += numberBytes(
                row.pageWidth, row.pageHeight, row.barcodeHeight, row.printer, row.imageLeft, row.imageTop, row.code,
                row.landscape, row.autoPrint, row.useFastReport, row.useMatch, row.chineseColor, row.chineseLeft,
                row.chineseTop, row.chineseLeft2, row.chineseTop2, row.englishLeft, row.englishTop, row.englishLeft2,
                row.englishTop2, row.titleLeft, row.titleTop, row.titleLeft2, row.titleTop2, row.quantityLeft,
                row.quantityTop, row.quantityLeft2, row.quantityTop2, row.nameLeft, row.nameTop, row.nameLeft2,
                row.nameTop2, row.brandLeft, row.brandTop, row.brandLeft2, row.brandTop2, row.colorLeft, row.colorTop,
                row.colorLeft2, row.colorTop2, row.englishColor, row.titleColor, row.quantityColor, row.nameColor,
                row.brandColor, row.colorColor);
        }
        localDatabase.commit();
        return bytes;
    }

    PrivateCups& cups = PrivateCups::instance();
    std::filesystem::path previous;
};

TEST_F(TagReceipt, TheEditorStoresItsDefaultsAndNotItsTexts) {
    cups.addCaptureQueue("TagPrinter", true);
    {
        TTagReceiptForm form(nullptr);
        form.FormClose();
    }
    {
        dbCursor<TagReceiptSetup> rows;
        ASSERT_EQ(rows.selectAll(), 1);
        const TagReceiptSetup& row = *rows.get();
        EXPECT_EQ(row.pageWidth, 100.0f);
        EXPECT_EQ(row.pageHeight, 20.0f);
        EXPECT_TRUE(row.landscape);
        EXPECT_EQ(row.barcodeHeight, 30);
        EXPECT_EQ(row.code, 0);
        EXPECT_EQ(row.imageLeft, 10);
        EXPECT_EQ(row.imageTop, 5);
        EXPECT_EQ(row.printer, 0);
        EXPECT_TRUE(row.autoPrint);
        EXPECT_FALSE(row.useFastReport);
        EXPECT_FALSE(row.useMatch);
        const int16_t places[] = {row.chineseLeft, row.chineseTop, row.englishLeft, row.englishTop, row.titleLeft,
                                  row.titleTop, row.quantityLeft, row.quantityTop, row.nameLeft, row.nameTop,
                                  row.brandLeft, row.brandTop, row.colorLeft, row.colorTop, row.chineseLeft2,
                                  row.chineseTop2, row.colorLeft2, row.colorTop2};
        EXPECT_EQ(std::vector<int16_t>(std::begin(places), std::end(places)),
                  (std::vector<int16_t>{10, 1, 10, 13, 58, 9, 58, 13, 58, 1, 58, 5, 80, 5, 0, 0, 0, 0}));
        LogFontDesign design;
        design.faceName = "細明體";
        design.height = 16;
        LogFontRecord record = writeLogFont(design);
        EXPECT_EQ(bytesOf(row.brandFont), std::string(reinterpret_cast<char*>(record.data()), 60));
        EXPECT_EQ(uint32_t(row.nameColor), clWindowText);
        localDatabase.commit();
    }
    // Reopened it shows its own sample texts again; closed again, not a byte of the row changes.
    std::string first = storedBytes();
    {
        TTagReceiptForm form(nullptr);
        EXPECT_EQ(form.chinese.text(), "24/08/2012");
        EXPECT_EQ(form.english.text(), "123456");
        EXPECT_EQ(form.quantity.text(), "總 5 件");
        form.english.setText("0000999901");
        form.FormClose();
    }
    int rows = 0;
    EXPECT_EQ(storedBytes(&rows), first);
    EXPECT_EQ(rows, 1);
}

// Without a printer the tags are not printed with each new order until the shop ticks it.
TEST_F(TagReceipt, WithoutAPrinterTagsAreNotPrintedWithEachOrder) {
    {
        TTagReceiptForm form(nullptr);
        EXPECT_EQ(form.printer.itemCount(), 0);
        EXPECT_FALSE(form.autoPrint.checked());
        form.FormClose();
    }
    dbCursor<TagReceiptSetup> rows;
    ASSERT_EQ(rows.selectAll(), 1);
    EXPECT_FALSE(rows.get()->autoPrint);
    localDatabase.commit();
}

TEST_F(TagReceipt, TheTagsElementsAtTheirPlaces) {
    TTagReceiptForm form(nullptr);
    const TPage& page = form.GmPreview1.page(1);
    // The barcode picture at (10, 5) mm in its own size, then the texts in their order.
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page[0].kind, TPageOperation::picture);
    EXPECT_DOUBLE_EQ(page[0].x1, millimetresToPixels(10));
    EXPECT_DOUBLE_EQ(page[0].y1, millimetresToPixels(5));
    EXPECT_DOUBLE_EQ(page[0].x2 - page[0].x1, 167);
    EXPECT_EQ(form.image.picture().width(), 167);
    Texts order;
    for (const TPageOperation& op : page) {
        if (op.kind == TPageOperation::text) order.push_back(op.textValue);
    }
    EXPECT_EQ(order, (Texts{"24/08/2012", "123456", "此行為銷售單備註", "總 5 件", "color", "brand", "name"}));
    EXPECT_DOUBLE_EQ(findText(page, "123456")->y1, millimetresToPixels(13));
    // The line's texts right of the barcode picture, each at a place of its own.
    const struct {
        const char* text;
        int left, top;
    } places[] = {{"name", 58, 1}, {"brand", 58, 5}, {"color", 80, 5}, {"此行為銷售單備註", 58, 9}, {"總 5 件", 58, 13}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.text);
        ASSERT_TRUE(findText(page, p.text));
        EXPECT_DOUBLE_EQ(findText(page, p.text)->x1, millimetresToPixels(p.left));
        EXPECT_DOUBLE_EQ(findText(page, p.text)->y1, millimetresToPixels(p.top));
        EXPECT_GE(findText(page, p.text)->x1, page[0].x2);
    }

    // A second place prints the date again; a top of 0 takes the first away.
    form.chineseTop2.setText("15");
    form.chineseLeft2.setText("60");
    form.refreshClick();
    const TPageOperation* second = findText(form.GmPreview1.page(1), "24/08/2012", 2);
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->x1, millimetresToPixels(60));
    EXPECT_DOUBLE_EQ(second->y1, millimetresToPixels(15));
    form.chineseTop.setText("0");
    form.refreshClick();
    const TPageOperation* only = findText(form.GmPreview1.page(1), "24/08/2012");
    EXPECT_DOUBLE_EQ(only->x1, millimetresToPixels(60));

    // No bars at a height of 0; taller than the picture, they are cut at its edge.
    form.barcodeHeight.setText("0");
    form.refreshClick();
    EXPECT_NE(form.GmPreview1.page(1)[0].kind, TPageOperation::picture);
    EXPECT_TRUE(form.image.picture().empty());
    form.barcodeHeight.setText("200");
    form.refreshClick();
    const QImage& bars = form.image.picture().image();
    EXPECT_EQ(bars.height(), 167);
    EXPECT_EQ(bars.pixelColor(0, 166), QColor(Qt::black));
}

// The tag number of an order's third line in the symbologies that take it, read back from the page.
TEST_F(TagReceipt, TagNumbersReadBack) {
    const struct {
        int code;
        const char* read;
    } cases[] = {{0, "CODE-128:0000123403"}, {1, "CODE-128:0000123403"}, {4, "I2/5:0000123403"}};
    TTagReceiptForm form(nullptr);
    form.english.setText("0000123403");
    form.barcodeHeight.setText("60");
    form.landscape.setChecked(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        form.code.setItemIndex(c.code);
        form.GmPreview1.pdfFileName = dir.file("tag.pdf");
        form.print();
        EXPECT_EQ(testsupport::pdfPageBarcodes(form.GmPreview1.pdfFileName, 1), Texts{c.read});
    }
    // Code 128 C and Code 25 take digits only: letters leave the tag without bars.
    form.english.setText("SO12AB");
    form.code.setItemIndex(1);
    form.refreshClick();
    EXPECT_EQ(form.image.picture().image().pixelColor(0, 0), QColor(Qt::white));
}

// A print turns the page as the layout says and goes to the stored printer; a drawing alone does not turn it.
TEST_F(TagReceipt, PrintsTurnedOnTheStoredPrinter) {
    cups.addCaptureQueue("Tags0", true);
    cups.addCaptureQueue("Tags1");
    TTagReceiptForm form(nullptr);
    form.printer.setItemIndex(1);
    EXPECT_EQ(form.GmPreview1.orientation(), poPortrait);
    form.print();
    EXPECT_EQ(form.GmPreview1.orientation(), poLandscape);
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageWidthMm(), 100);
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageHeightMm(), 20);
    Texts jobs = cups.capturedJobs("Tags1");
    ASSERT_EQ(jobs.size(), 1u);
    std::string pdf = dir.file("job.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "283 x 57 pts");
    EXPECT_TRUE(cups.capturedJobs("Tags0", 1, 0).empty());

    form.landscape.setChecked(false);
    form.refreshClick();
    EXPECT_EQ(form.GmPreview1.orientation(), poLandscape);
}

}  // namespace
