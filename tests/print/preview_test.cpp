// Pages of the preview printed into PDF files, read back with the PDF tools: paper, orientation, the page
// range and the texts.
#include "platform/big5.h"
#include "platform/print/preview.h"
#include "platform/ui/form.h"
#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// The text of one page, in Big5.
std::string pdfText(const std::string& file, int page) { return utf8ToBig5(testsupport::pdfPageText(file, page)); }

using testsupport::pdfInfo;

// The form comes first because the preview is built on it; the temporary folder takes the PDF
// files.
struct PreviewFixture : ::testing::Test {
    TForm form;
    TPreview preview{form};
    testsupport::TempDir dir;
};

TEST_F(PreviewFixture, PrintsAPageRangeIntoPdf) {
    for (int page = 1; page <= 3; page++) {
        // A new preview already has its first page, so newPage() is called only from the second
        // one on.
        if (page > 1) {
            preview.newPage();
        }
        preview.canvas().font.name = "新細明體";
        preview.canvas().font.height = 24;
        preview.canvas().textOut(50, 50, "洗衣連鎖 第" + std::to_string(page) + "頁");
        preview.canvas().line(50, 100, preview.pageWidth() - 50, 100);
    }
    EXPECT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(preview.currentPage(), 3);
    // The two operations are the text and the line, kept in the order they were drawn.
    ASSERT_EQ(preview.page(2).size(), 2u);
    EXPECT_EQ(preview.page(2)[0].kind, TPageOperation::text);
    EXPECT_EQ(preview.page(2)[0].textValue, "洗衣連鎖 第2頁");

    preview.pdfFileName = dir.file("range.pdf");
    // The range ends at the last page there is: 2 to 99 prints pages 2 and 3, which become pages 1
    // and 2 of the PDF.
    preview.print(2, 99);
    EXPECT_EQ(pdfInfo(preview.pdfFileName, "Pages:"), "2");
    EXPECT_EQ(pdfInfo(preview.pdfFileName, "Page size:"), "595 x 842 pts (A4)");
    EXPECT_NE(pdfText(preview.pdfFileName, 1).find("洗衣連鎖 第2頁"), std::string::npos);
    EXPECT_NE(pdfText(preview.pdfFileName, 2).find("洗衣連鎖 第3頁"), std::string::npos);
}

TEST_F(PreviewFixture, PapersAndOrientation) {
    const struct {
        TPaperSize paper;
        TPrinterOrientation orientation;
        // The size after turning: landscape A4 is 297 wide and 210 high.
        double widthMm, heightMm;
        const char* pdfSize;
    } cases[] = {
        {paperA4, poLandscape, 297, 210, "842 x 595 pts (A4)"},
        {paperLetter, poPortrait, 215.9, 279.4, "612 x 792 pts (letter)"},
        {paperLegal, poPortrait, 215.9, 355.6, "612 x 1008 pts"},
        {paperA3, poPortrait, 297, 420, "842 x 1191 pts (A3)"},
    };
    for (const auto& c : cases) {
        preview.setPaperSize(c.paper);
        preview.setOrientation(c.orientation);
        EXPECT_DOUBLE_EQ(preview.pageWidthMm(), c.widthMm);
        EXPECT_DOUBLE_EQ(preview.pageHeightMm(), c.heightMm);
        // Pixels are counted at 96 to the inch, so 297 mm become about 1122.5.
        EXPECT_NEAR(preview.pageWidth(), c.widthMm * 96 / 25.4, 1e-9);
        preview.pdfFileName = dir.file("paper.pdf");
        // Nothing was drawn, yet the empty page is printed and carries its paper size.
        preview.print(1, 1);
        EXPECT_EQ(pdfInfo(preview.pdfFileName, "Page size:"), c.pdfSize);
    }
    preview.setOrientation(poPortrait);
    // The height comes first and the width second: the page is 100 mm wide and 150 mm high, which
    // at 72 points to the inch gives 283 x 425.
    preview.setCustomPaper(150, 100);
    EXPECT_EQ(preview.paperSize(), paperCustom);
    EXPECT_DOUBLE_EQ(preview.pageWidthMm(), 100);
    EXPECT_DOUBLE_EQ(preview.pageHeightMm(), 150);
    preview.print(1, 1);
    EXPECT_EQ(pdfInfo(preview.pdfFileName, "Page size:"), "283 x 425 pts");
    // A side of 0 is refused with an exception instead of making an empty page.
    EXPECT_THROW(preview.setCustomPaper(0, 100), std::invalid_argument);
}

}  // namespace
