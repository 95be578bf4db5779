// The roll receipt: its local row stored by the editor, the sample, an order's receipt drawn and printed on
// the stored printer, a collection's receipt without lines, and the wrapping of item names.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>

#include "client/printing/layout_font.h"
#include "client/printing/pos_order_receipt.h"
#include "client/printing/pos_receipt_form.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "platform/big5.h"
#include "platform/logfont.h"
#include "platform/ui/modal_script.h"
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


std::string fontRecord(const char* face, int height, int weight) {
    LogFontDesign design;
    design.faceName = face;
    design.height = height;
    design.weight = weight;
    LogFontRecord record = writeLogFont(design);
    return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

const TPageOperation* findText(const TPage& page, const std::string& text) {
    for (const TPageOperation& op : page) {
        if (op.kind == TPageOperation::text && op.textValue == text) return &op;
    }
    return nullptr;
}

std::vector<const TPageOperation*> blackLines(const TPage& page) {
    std::vector<const TPageOperation*> lines;
    for (const TPageOperation& op : page) {
        if (op.kind == TPageOperation::line && op.pen.color == clBlack) lines.push_back(&op);
    }
    return lines;
}

std::string pageText(const std::string& pdf) {
    QString text = QString::fromUtf8(testsupport::pdfPageText(pdf, 1)).normalized(QString::NormalizationForm_KC);
    return utf8ToBig5(text.toUtf8().toStdString());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every field of a row: its fonts and texts, then its numbers and switches.
std::string rowBytes(const POSReceiptSetup& row) {
    std::string bytes;
    for (auto font : {&POSReceiptSetup::chineseFont, &POSReceiptSetup::englishFont, &POSReceiptSetup::titleFont,
                      &POSReceiptSetup::footFont, &POSReceiptSetup::tableFont, &POSReceiptSetup::image}) {
        bytes += bytesOf(row.*font) + '|';
    }
    for (const char* text : {row.chinese, row.english, row.title, row.foot}) bytes += std::string(text) + '|';
    bytes += numberBytes(row.pageWidth, row.chineseLeft, row.chineseTop, row.chineseColor, row.englishLeft,
                         row.englishTop, row.englishColor, row.footColor, row.tableColor, row.idWidth,
                         row.productWidth, row.quantityWidth, row.priceWidth, row.tableLeft, row.tableTop,
                         row.titleLeft, row.titleTop, row.titleColor, row.tableHeight, row.footLeft, row.charCount,
                         row.printer, row.printLine, row.unitPriceWidth, row.imageTop, row.imageLeft,
                         row.printRemark, row.printCount, row.used);
    return bytes;
}

class PosReceipt : public LocalFolderTest {
  protected:
    int storedRows() {
        dbCursor<POSReceiptSetup> rows;
        int count = rows.selectAll();
        localDatabase.commit();
        return count;
    }
    // The stored row as bytes of every field, to see that nothing changed.
    POSReceiptSetup storedRow() {
        dbCursor<POSReceiptSetup> rows;
        EXPECT_EQ(rows.selectAll(), 1);
        POSReceiptSetup row = *rows.get();
        chinese = row.chinese, english = row.english, title = row.title, foot = row.foot;
        row.chinese = chinese.c_str(), row.english = english.c_str(), row.title = title.c_str();
        row.foot = foot.c_str();
        localDatabase.commit();
        return row;
    }

    // The printers are those of a scheduler of the test's own, from before any form asks for them.
    PrivateCups& cups = PrivateCups::instance();
    std::string chinese, english, title, foot;
};

TEST_F(PosReceipt, TheEditorStoresItsRowWhenItCloses) {
    cups.addCaptureQueue("PosFirst");
    cups.addCaptureQueue("PosSecond", true);
    {
        TPOSReceiptForm form(nullptr);
        form.FormClose();
    }
    POSReceiptSetup row = storedRow();
    EXPECT_EQ(chinese, "貴公司名稱");
    EXPECT_EQ(english, "Your Company Name");
    EXPECT_EQ(title, "收據");
    EXPECT_EQ(foot, "       歡迎再次光臨\r\n** THANK YOU - COME AGAIN **");
    EXPECT_EQ(row.pageWidth, 70.0f);
    const int16_t positions[] = {row.chineseLeft, row.chineseTop, row.englishLeft, row.englishTop, row.titleLeft,
                                 row.titleTop, row.footLeft, row.tableTop, row.tableHeight, row.idWidth,
                                 row.productWidth, row.unitPriceWidth, row.quantityWidth, row.priceWidth,
                                 row.imageLeft, row.imageTop};
    EXPECT_EQ(std::vector<int16_t>(std::begin(positions), std::end(positions)),
              (std::vector<int16_t>{17, 1, 7, 7, 27, 13, 13, 33, 15, 0, 100, 50, 40, 60, 10, 5}));
    EXPECT_EQ(row.tableLeft, 2);
    EXPECT_EQ(row.charCount, 16);
    EXPECT_EQ(row.printCount, 1);
    EXPECT_EQ(row.printer, 1);  // the current printer's position
    EXPECT_TRUE(row.printLine);
    EXPECT_FALSE(row.printRemark);
    EXPECT_FALSE(row.used);
    EXPECT_EQ(row.image.length(), 0u);
    EXPECT_EQ(bytesOf(row.chineseFont), fontRecord("細明體", 19, 700));
    EXPECT_EQ(bytesOf(row.englishFont), fontRecord("細明體", 16, 700));
    EXPECT_EQ(bytesOf(row.titleFont), fontRecord("細明體", 24, 700));
    EXPECT_EQ(bytesOf(row.footFont), fontRecord("細明體", 11, 400));
    EXPECT_EQ(bytesOf(row.tableFont), fontRecord("細明體", 11, 400));
    for (int32_t color : {row.chineseColor, row.englishColor, row.titleColor, row.footColor, row.tableColor}) {
        EXPECT_EQ(uint32_t(color), clWindowText);
    }

    // Reopened and closed again, the row is updated, not added, and not a byte changes.
    std::string before = rowBytes(row);
    {
        TPOSReceiptForm form(nullptr);
        form.FormClose();
    }
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(rowBytes(storedRow()), before);
}

TEST_F(PosReceipt, CountsAreStoredInTheirLowByte) {
    const struct {
        const char* charCount;
        const char* printCount;
        int8_t storedChars;
        int8_t storedCopies;
    } cases[] = {{"5", "2", 10, 2}, {"200", "200", 10, -56}, {"300", "0", 44, 0}, {"20", "-1", 20, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charCount);
        {
            TPOSReceiptForm form(nullptr);
            form.charCount.setText(c.charCount);
            form.printCount.setText(c.printCount);
            form.FormClose();
        }
        POSReceiptSetup row = storedRow();
        EXPECT_EQ(row.charCount, c.storedChars);
        EXPECT_EQ(row.printCount, c.storedCopies);
    }
    // The sample wraps at no fewer than 10 bytes and shows it.
    TPOSReceiptForm form(nullptr);
    form.charCount.setText("5");
    form.refreshClick();
    EXPECT_EQ(form.charCount.text(), "10");
    EXPECT_EQ(form.table.cell(1, 1), "1234567890");
    EXPECT_EQ(form.table.rowCount(), 4);
    // A number that does not parse stores nothing.
    form.pageWidth.setText("7O");
    EXPECT_THROW(form.FormClose(), EConvertError);
    EXPECT_EQ(storedRow().pageWidth, 70.0f);
}

TEST(PosWrapping, NamesBreakAtSpacesAndWholeCharacters) {
    const std::string chinese16 = "a" + std::string("洗衣襯衫西褲大衣外套絲綢");  // a byte, then 2-byte characters
    const struct {
        std::string name;
        int limit;
        Texts rows;
    } cases[] = {
        {"abcdefghij klmnop", 10, {"abcdefghij", "klmnop"}},
        {"abcde fghijklmnopq", 10, {"abcde", "fghijklmno", "pq"}},
        {"abcde fghijklmnopqr", 10, {"abcde", "fghijklmno", "pqr"}},
        {"123456789012345678901234567890", 10, {"1234567890", "1234567890", "1234567890"}},
        {"123456789012345678901234567890", 16, {"1234567890123456", "78901234567890"}},
        {"短", 10, {"短"}},
        // Byte 16 leads a character: the row keeps 15 bytes.
        {chinese16, 16, {chinese16.substr(0, 15), chinese16.substr(15)}},
        // A row holds at least one character.
        {"洗衣", 1, {"洗", "衣"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(big5ToUtf8(c.name));
        EXPECT_EQ(wrapItemName(c.name, c.limit), c.rows);
    }
}

TEST_F(PosReceipt, TheSampleDrawsOnlyWideColumnsAndTwoRules) {
    TPOSReceiptForm form(nullptr);
    form.refreshClick();
    const TPage& page = form.GmPreview1.page(1);
    EXPECT_FALSE(findText(page, "貨號"));
    EXPECT_FALSE(findText(page, "0001"));
    for (const char* text : {"貨品", "單價", "量", "總額", "1234567890123456", "78901234567890", "4000", "2", "8000",
                             "銷售編號: 123456", "日期: 20/12/2002 13:59", "總額:", "4000.00", "收取:", "5000.00",
                             "找贖:", "1000.00", "員工: 岱朗", "客戶: 陳大文", "       歡迎再次光臨"}) {
        EXPECT_TRUE(findText(page, text)) << text;
    }
    EXPECT_FALSE(findText(page, "備註:"));
    // A rule along the top of the header row and one under the last row, under the drawn columns only.
    std::vector<const TPageOperation*> rules = blackLines(page);
    ASSERT_EQ(rules.size(), 8u);  // four drawn columns, two rules each
    double left = millimetresToPixels(2);
    for (const TPageOperation* rule : rules) EXPECT_GE(rule->x1, left - 1e-9);
    // Every amount ends 10 mm inside the table's right edge, cut to whole millimetres.
    double right = 2 + 250 * 25.4 / 96;
    EXPECT_DOUBLE_EQ(form.tableRight(), right);
    const TPageOperation* total = findText(page, "4000.00");
    TCanvas& canvas = form.GmPreview1.canvas();
    canvas.font = total->font;
    EXPECT_DOUBLE_EQ(total->x1, millimetresToPixels(right - int(textWidthMm(canvas, "4000.00")) - 10));
    // The page: 70 mm wide, 10 mm below the footer's last line.
    const TPageOperation* thanks = findText(page, "** THANK YOU - COME AGAIN **");
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageWidthMm(), 70);
    EXPECT_NEAR(form.GmPreview1.pageHeightMm(), pixelsToMillimetres(thanks->y1) + 4 + 10, 1e-9);

    // Without rules none is drawn; a column of 22 pixels (5.8 mm) is left out, one of 23 drawn; the remark
    // line follows the customer.
    form.printLine.setChecked(false);
    EXPECT_TRUE(blackLines(form.GmPreview1.page(1)).empty());
    form.idWidth.setText("22");
    form.printRemark.setChecked(true);
    EXPECT_FALSE(findText(form.GmPreview1.page(1), "0001"));
    EXPECT_TRUE(findText(form.GmPreview1.page(1), "備註:"));
    form.idWidth.setText("23");
    form.refreshClick();
    EXPECT_TRUE(findText(form.GmPreview1.page(1), "0001"));
}

// An order of Big5 names (one whose 16th byte leads a character), a weighed line, a remark and a customer,
// printed twice on the printer stored at position 2.
TEST_F(PosReceipt, AnOrdersReceiptPrintsItsCopiesOnTheStoredPrinter) {
    for (const char* queue : {"Roll0", "Roll1", "Roll2"}) cups.addCaptureQueue(queue);
    {
        TPOSReceiptForm editor(nullptr);
        editor.printer.setItemIndex(2);
        editor.printCount.setText("2");
        editor.printRemark.setChecked(true);
        editor.FormClose();
    }
    TForm host;
    TStringGrid lines(host);
    lines.setColCount(13);
    lines.setRowCount(4);
    const std::string longName = "A" + std::string("羊毛大衣乾洗連襟皮革");  // byte 16 leads a character
    const char* cells[3][6] = {{"", "01", "西裝外套", "1", "120", "120"},
                               {"", "02", nullptr, "2", "80", "160"},
                               {"", "03", "磅洗衣物", "0", "磅後計", ""}};
    for (int r = 0; r < 3; r++) {
        for (int c = 1; c < 6; c++) lines.setCell(c, r + 1, cells[r][c] ? cells[r][c] : longName.c_str());
    }
    TPOSReceiptForm form(nullptr);
    EXPECT_EQ(form.printer.itemIndex(), 2);
    form.fillFromOrder(&lines, "24/12/2024 10:30:00", "A00123");
    // The table, row for row: the header, then each line with its name wrapped at 16 bytes.
    Texts rows;
    for (int r = 0; r < form.table.rowCount(); r++) {
        std::string row;
        for (int c = 0; c < 5; c++) row += (c ? "|" : "") + form.table.cell(c, r);
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (Texts{"貨號|貨品|量|單價|總額", "01|西裝外套|1|120|120", "02|" + longName.substr(0, 15) + "|2|80|160",
                           "|" + longName.substr(15) + "|||", "03|磅洗衣物|0|磅後計|"}));
    TPOSOrderFoot foot{"0", "0", "280", "300", "陳小明", "李先生", "不要漿"};
    drawOrderFoot(form, foot);
    const TPage& page = form.GmPreview1.page(1);
    const TPageOperation* number = findText(page, "單號: A00123");
    ASSERT_TRUE(number);
    TCanvas& canvas = form.GmPreview1.canvas();
    canvas.font = number->font;
    EXPECT_DOUBLE_EQ(number->x1, millimetresToPixels(int((70 - int(textWidthMm(canvas, "單號: A00123"))) * 0.5)));
    EXPECT_DOUBLE_EQ(number->y1, millimetresToPixels(33 - 12));
    EXPECT_DOUBLE_EQ(findText(page, "日期: 24/12/2024 10:30:00")->y1, millimetresToPixels(33 - 12 + 7));
    EXPECT_FALSE(findText(page, "支付:"));
    EXPECT_FALSE(findText(page, "儲值:"));
    // The end: two amount lines, 10 mm, two footer lines 4 mm apart, 5 mm.
    int start = int(form.tableBottom / 100.0);
    EXPECT_DOUBLE_EQ(findText(page, "總額:")->y1, millimetresToPixels(start + 5));
    EXPECT_DOUBLE_EQ(findText(page, "員工: 陳小明")->y1, millimetresToPixels(start + 5));
    EXPECT_DOUBLE_EQ(findText(page, "不要漿")->y1, millimetresToPixels(start + 20));
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageWidthMm(), 70);
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageHeightMm(), start + 25 + 8 + 5);

    printCopies(form, 2);
    Texts jobs = cups.capturedJobs("Roll2", 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(cups.capturedJobs("Roll0", 1, 0).empty());
    std::string pdf = dir.file("roll.pdf");
    testsupport::writeFileBytes(pdf, jobs[1]);
    std::string text = pageText(pdf);
    for (const char* part : {"單號: A00123", "日期: 24/12/2024 10:30:00", "西裝外套", "磅後計", "總額:", "280",
                             "收取:", "300", "員工: 陳小明", "客戶: 李先生", "備註:", "不要漿", "歡迎再次光臨",
                             "** THANK YOU - COME AGAIN **"}) {
        EXPECT_TRUE(contains(text, part)) << part;
    }
    // A printer that refuses the job: the error ends the copies at the first.
    cups.rejectJobs("Roll2");
    EXPECT_THROW(printCopies(form, 3), std::runtime_error);
}

// A collection's receipt: no lines, no number; the date line takes the number's place.
TEST_F(PosReceipt, ACollectionsReceiptHasNoTable) {
    TPOSReceiptForm form(nullptr);
    form.fillFromOrder(nullptr, "24/12/2024 10:30", "");
    const TPage& page = form.GmPreview1.page(1);
    EXPECT_FALSE(findText(page, "貨品"));
    EXPECT_TRUE(blackLines(page).empty());
    const TPageOperation* date = findText(page, "收貨日期時間: 24/12/2024 10:30");
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->y1, millimetresToPixels(21));
    EXPECT_EQ(form.tableBottom, 21);
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageHeightMm(), 600);
}

}  // namespace
