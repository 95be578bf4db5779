// Barcodes of every symbology drawn on a page, printed into a PDF and read back with the barcode reader;
// the texts that a symbology cannot encode.
#include "platform/print/barcode.h"
#include "platform/print/preview.h"
#include "platform/ui/form.h"
#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Encodes texts as barcode symbols and checks them from both ends: drawn on a preview page,
// printed to PDF and decoded again by a reader, or examined directly as runs and modules.
// encodeBarcode() gives either a symbol or nothing, so each test first requires a symbol before
// using it, and the last test expects nothing for texts that do not fit the symbology.
TEST(Barcode, EverySymbologyReadsBack) {
    const struct {
        TBarcodeType type;
        const char* text;
        // What the reader reports, with its own name for the symbology: a UPC-A code comes back as
        // EAN-13 with a leading 0.
        const char* read;
        // The text belonging to the symbol, including an added check digit: 0001234 weighs
        // 4*3+3+2*3+1 = 22, so 8 is appended to reach 30.
        const char* shown;
    } cases[] = {
        {bcCode128B, "QUELM-a1", "CODE-128:QUELM-a1", "QUELM-a1"},
        {bcCode128C, "0000123403", "CODE-128:0000123403", "0000123403"},
        {bcEan128B, "AB12", "CODE-128:AB12", "AB12"},
        {bcCode39, "SO123", "CODE-39:SO123", "SO123"},
        {bcCode93, "SO-93", "CODE-93:SO-93", "SO-93"},
        {bcCode25, "0000123403", "I2/5:0000123403", "0000123403"},
        {bcEan13, "000000000123", "EAN-13:0000000001236", "0000000001236"},
        {bcEan8, "0001234", "EAN-8:00012348", "00012348"},
        {bcUpcA, "03600029145", "EAN-13:0036000291452", "036000291452"},
    };
    TForm form;
    TPreview preview(form);
    preview.setCustomPaper(40, 80);
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<TBarcodeSymbol> symbol = encodeBarcode(c.type, c.text);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->text, c.shown);
        // The page is reused, and the reader must find exactly one code on it, so the previous one
        // has to go first.
        preview.clear();
        preview.canvas().font.name = "Arial";
        preview.canvas().font.height = 11;
        drawBarcode(preview.canvas(), *symbol, 20, 20, 1, 40, true);
        preview.pdfFileName = dir.file("code.pdf");
        preview.print(1, 1);
        EXPECT_EQ(testsupport::pdfPageBarcodes(preview.pdfFileName, 1), std::vector<std::string>{c.read});
    }
}

TEST(Barcode, WideElementsAreTwiceTheNarrow) {
    for (TBarcodeType type : {bcCode25, bcCode39}) {
        std::optional<TBarcodeSymbol> symbol = encodeBarcode(type, "1234");
        ASSERT_TRUE(symbol);
        for (int run : symbol->runs) EXPECT_TRUE(run == 1 || run == 2) << run;
    }
    // Start B, FNC1, "A", the check character, the stop.
    std::optional<TBarcodeSymbol> ean128 = encodeBarcode(bcEan128B, "A");
    ASSERT_TRUE(ean128);
    // Four characters of 11 modules and a stop of 13 make 57.
    EXPECT_EQ(ean128->modules(), 11 * 4 + 13);
}

TEST(Barcode, TextsASymbologyCannotEncode) {
    const struct {
        TBarcodeType type;
        const char* text;
    } cases[] = {
        {bcCode128B, "衣物"}, {bcCode128B, "tab\there"}, {bcCode128B, ""}, {bcEan128B, "衣"},
        {bcCode128C, "123"},  {bcCode128C, "12A4"},      {bcCode25, "12A4"}, {bcEan13, "123"},
        {bcEan13, "12345678901234"}, {bcEan8, "12345"}, {bcUpcA, "1234567890123"}, {bcCode93, ""},
    };
    // The refusals cover characters outside the set, an odd number of digits for Code 128 C, wrong
    // lengths for the EAN and UPC codes, and empty texts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(encodeBarcode(c.type, c.text));
    }
}

}  // namespace
