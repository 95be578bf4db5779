// The A4 receipt: an order's or a return's pages drawn on its layout, the editor's sample, printing on A4.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

#include "client/printing/layout_font.h"
#include "client/printing/receipt_form.h"
#include "platform/big5.h"
#include "platform/ui/ui_application.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"
#include "tests/support/test_support.h"

namespace {

// A page's text as the reader finds it, in Big5, its compatibility characters folded (the PDF may name
// an ideograph by the radical that looks like it).
std::string pageText(const std::string& pdf, int page) {
    QString text = QString::fromUtf8(testsupport::pdfPageText(pdf, page)).normalized(QString::NormalizationForm_KC);
    return utf8ToBig5(text.toUtf8().toStdString());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The texts drawn on a page, in order.
std::vector<std::string> textsOf(const TPage& page) {
    std::vector<std::string> texts;
    for (const TPageOperation& op : page) {
        if (op.kind == TPageOperation::text) texts.push_back(op.textValue);
    }
    return texts;
}

const TPageOperation* findText(const TPage& page, const std::string& text) {
    for (const TPageOperation& op : page) {
        if (op.kind == TPageOperation::text && op.textValue == text) return &op;
    }
    return nullptr;
}

double mm(double pixels) { return pixelsToMillimetres(pixels); }

class A4Receipt : public testing::Test {
  protected:
    void SetUp() override { ensureUiApplication(); }

    // An order grid: header row, then the lines in the columns of the order form (1 code, 2 item,
    // 3 pieces, 4 price, 5 amount, 7 brand, which a return prints as its returned quantity).
    void fillLines(int count) {
        lines.setColCount(13);
        lines.setRowCount(count + 1);
        for (int r = 1; r <= count; r++) {
            std::string n = std::to_string(r);
            lines.setCell(1, r, "C" + n);
            lines.setCell(2, r, "襯衫" + n);
            lines.setCell(3, r, "1");
            lines.setCell(4, r, "1" + n);
            lines.setCell(5, r, "2" + n);
            lines.setCell(7, r, "R" + n);
        }
    }
    std::string printToPdf() {
        form.GmPreview1.pdfFileName = dir.file("receipt.pdf");
        form.GmPreview1.print(1, form.GmPreview1.pageCount());
        return form.GmPreview1.pdfFileName;
    }

    // The printers are those of a scheduler of the test's own, from before the form asks for them.
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    testsupport::TempDir dir;
    TReceiptForm form{nullptr};
    TForm host;
    TStringGrid lines{host};
};

TEST_F(A4Receipt, PagesHoldTheLayoutsRowsAndRepeatTheHeads) {
    fillLines(10);
    form.drawDocument(lines, "陳先生", "12/24/2024 10:30", "A000123", false);
    EXPECT_EQ(form.GmPreview1.pageCount(), 1);

    fillLines(11);
    form.drawDocument(lines, "陳先生", "12/24/2024 10:30", "A000123", false);
    ASSERT_EQ(form.GmPreview1.pageCount(), 2);
    EXPECT_EQ(form.GmPreview1.currentPage(), 2);
    // The second page: the eleventh line, then nine empty rows, their column rulings still drawn.
    EXPECT_EQ(form.table.rowCount(), 11);
    EXPECT_EQ(form.table.cell(1, 1), "襯衫11");
    for (int r = 2; r <= 10; r++) EXPECT_EQ(form.table.cell(1, r), "") << r;
    // The table's bottom: the top at 50 mm and eleven rows of 20 pixels.
    EXPECT_EQ(form.tableBottom, int(std::lround((millimetresToPixels(50) + 11 * 20) / pixelsPerMillimetre * 100)));
    EXPECT_EQ(form.tableRight, 192);

    std::string pdf = printToPdf();
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "595 x 411 pts");
    std::string page1 = pageText(pdf, 1), page2 = pageText(pdf, 2);
    for (const std::string& page : {page1, page2}) {
        for (const char* head : {"客戶: 陳先生", "日期: 12/24/2024 10:30", "編號: A000123", "發票", "貨品編號",
                                 "顧客注意事項:", "貴公司名稱", "Your Company Name"}) {
            EXPECT_TRUE(contains(page, head)) << head;
        }
    }
    EXPECT_TRUE(contains(page1, "襯衫10"));
    EXPECT_FALSE(contains(page1, "襯衫11"));
    EXPECT_TRUE(contains(page2, "襯衫11"));
    EXPECT_FALSE(contains(page2, "襯衫1 "));

    // Right-aligned heads end at the table's right edge, cut to whole millimetres.
    const TPage& last = form.GmPreview1.page(2);
    const TPageOperation* number = findText(last, "編號: A000123");
    ASSERT_TRUE(number);
    TCanvas& canvas = form.GmPreview1.canvas();
    canvas.font = number->font;
    EXPECT_DOUBLE_EQ(number->x1, millimetresToPixels(int(192 - mm(canvas.textWidth("編號: A000123")))));
    EXPECT_DOUBLE_EQ(number->y1, millimetresToPixels(45));
    EXPECT_EQ(number->font.height, 16);  // 12 points

    // A document without lines: one page, its heads and an empty table.
    lines.setRowCount(1);
    form.drawDocument(lines, "", "", "", false);
    EXPECT_EQ(form.GmPreview1.pageCount(), 1);
    EXPECT_TRUE(findText(form.GmPreview1.page(1), "客戶: "));
}

// A layout of no rows per page still takes one line a page.
TEST_F(A4Receipt, NoRowsPerPageTakesOne) {
    fillLines(3);
    form.row.setText("0");
    form.drawDocument(lines, "", "", "", false);
    EXPECT_EQ(form.GmPreview1.pageCount(), 3);
}

TEST_F(A4Receipt, AReturnPrintsSixColumns) {
    fillLines(2);
    form.drawDocument(lines, "陳先生", "12/24/2024 10:30", "R0001", true);
    ASSERT_EQ(form.table.colCount(), 6);
    EXPECT_EQ(form.table.cell(5, 0), "退貨");
    EXPECT_EQ(form.table.cell(5, 2), "R2");
    EXPECT_EQ(form.table.colWidth(5), 50);
    EXPECT_EQ(form.table.colWidth(1), 350);
    EXPECT_EQ(form.tableRight, 192);
    std::string page = pageText(printToPdf(), 1);
    EXPECT_TRUE(contains(page, "退貨"));
    EXPECT_TRUE(contains(page, "R1"));
}

TEST_F(A4Receipt, TheSampleOnBlankPaperAndOnStationery) {
    form.refreshClick();
    const TPage& page = form.GmPreview1.page(1);
    for (const char* text : {"0001", "西裝外套", "1000", "真絲恤衫", "3000", "客戶: 陳大文", "日期: 20/12/2002",
                             "編號: 123456", "總額:", "付款方式: 現金", "負責員工: 岱朗"}) {
        EXPECT_TRUE(findText(page, text)) << text;
    }
    // The amount ends at the table's right edge, 192 mm for the default columns and left edge.
    const TPageOperation* total = findText(page, "4000");
    ASSERT_TRUE(total);
    TCanvas& canvas = form.GmPreview1.canvas();
    canvas.font = total->font;
    EXPECT_TRUE(total->font.bold());
    EXPECT_DOUBLE_EQ(total->x1, millimetresToPixels(int(192 - mm(canvas.textWidth("4000")))));
    EXPECT_LE(mm(total->x1 + canvas.textWidth("4000")), 192);
    EXPECT_GT(mm(total->x1 + canvas.textWidth("4000")), 191);
    EXPECT_DOUBLE_EQ(findText(page, "總額:")->x1, millimetresToPixels(162));
    EXPECT_DOUBLE_EQ(findText(page, "付款方式: 現金")->x1, millimetresToPixels(112));
    EXPECT_DOUBLE_EQ(findText(page, "付款方式: 現金")->y1, findText(page, "4000")->y1);
    EXPECT_NEAR(findText(page, "負責員工: 岱朗")->y1 - findText(page, "4000")->y1, millimetresToPixels(5), 1e-9);
    bool ruled = std::any_of(page.begin(), page.end(), [](const TPageOperation& op) {
        return op.kind == TPageOperation::line && op.pen.color == clBlack;
    });
    EXPECT_TRUE(ruled);

    // Pre-printed stationery: only the data, labels replaced by spaces, no header row, no rulings.
    form.background.setChecked(false);
    form.refreshClick();
    std::vector<std::string> texts = textsOf(form.GmPreview1.page(1));
    for (const char* label : {"客戶: ", "日期: ", "編號: ", "總額:", "貨品編號", "付款方式: ", "負責員工: "}) {
        EXPECT_TRUE(std::none_of(texts.begin(), texts.end(),
                                 [&](const std::string& t) { return contains(t, label); }))
            << label;
    }
    const TPage& stationery = form.GmPreview1.page(1);
    EXPECT_TRUE(findText(stationery, "         陳大文"));
    EXPECT_TRUE(findText(stationery, "20/12/2002"));
    EXPECT_TRUE(findText(stationery, "123456"));
    EXPECT_TRUE(findText(stationery, std::string(15, ' ') + "現金"));
    EXPECT_TRUE(findText(stationery, std::string(15, ' ') + "岱朗"));
    EXPECT_TRUE(std::none_of(stationery.begin(), stationery.end(), [](const TPageOperation& op) {
        return op.kind == TPageOperation::line && op.pen.color == clBlack;
    }));

    // The sample lines need three rows.
    form.row.setText("2");
    form.refreshClick();
    EXPECT_FALSE(findText(form.GmPreview1.page(1), "西裝外套"));
}

TEST_F(A4Receipt, ElementsOffAtTopZeroAndLineSteps) {
    form.chineseTop.setText("0");
    form.footTop.setText("0");
    TFont bigger = form.address.font();
    bigger.height = 16;  // 12 points
    form.address.setFont(bigger);
    form.remark.setFontColor(clRed);
    form.refreshClick();
    const TPage& page = form.GmPreview1.page(1);
    EXPECT_FALSE(findText(page, "貴公司名稱"));
    EXPECT_FALSE(findText(page, "顧客注意事項:"));
    const TPageOperation* second = findText(page, "CWB 分店:  地址:                    Tel: ");
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->y1, millimetresToPixels(14));
    EXPECT_EQ(findText(page, "備註: 這行列出銷售單內的備註")->font.color, clRed);

    // The default address font of 11 pixels is 8 points: lines 3 mm apart.
    TReceiptForm fresh(nullptr);
    fresh.refreshClick();
    EXPECT_DOUBLE_EQ(findText(fresh.GmPreview1.page(1), "CWB 分店:  地址:                    Tel: ")->y1,
                     millimetresToPixels(13));
}

// The layout prints at its millimetre positions at the top of A4 sheets on the current printer, and the
// preview shows its own page again afterwards.
TEST_F(A4Receipt, PrintsOnA4Sheets) {
    cups.addCaptureQueue("A4Sheets", true);
    fillLines(11);
    form.drawDocument(lines, "陳先生", "12/24/2024 10:30", "A000123", false);
    form.print();
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageWidthMm(), 210);
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageHeightMm(), 145);
    std::vector<std::string> jobs = cups.capturedJobs("A4Sheets");
    ASSERT_EQ(jobs.size(), 1u);
    std::string pdf = dir.file("job.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Pages:"), "2");
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "595 x 842 pts (A4)");
    EXPECT_TRUE(contains(pageText(pdf, 2), "襯衫11"));

    // A printer that does not take the job: the page layer's error, and the page size restored.
    cups.rejectJobs("A4Sheets");
    EXPECT_THROW(form.print(), std::runtime_error);
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageHeightMm(), 145);
}

}  // namespace
