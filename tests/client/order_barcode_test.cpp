// The one reading of ticket and tag barcodes, for the scanner, the order list's quick change and the touch
// board.
#include <gtest/gtest.h>

#include "client/orders/order_barcode.h"

namespace {

// A text and the reading expected of it. Readings of the kind tag carry 0 as both order and line.
struct Case {
    const char* text;
    TBarcodeKind kind;
    int32_t order, line;
};

void expectReading(const TOrderBarcode& read, const Case& c)
{
    // The kinds are compared as integers so that a mismatch prints two numbers. The scanned text
    // is added to the message, as all rows of a table share these lines.
    EXPECT_EQ(int(read.kind), int(c.kind)) << c.text;
    EXPECT_EQ(read.order, c.order) << c.text;
    EXPECT_EQ(read.line, c.line) << c.text;
}

}  // namespace

TEST(OrderBarcodeTest, ScannedTextsNameAnOrderAGarmentOrATag)
{
    const Case cases[] = {
        {"00001500", TBarcodeKind::ticket, 1500, 0},
        {"0000150002", TBarcodeKind::garment, 1500, 2},
        {"9999999999", TBarcodeKind::garment, 99999999, 99},
        // A line 00 names no garment; signs, hex and letters make ready-made tags.
        {"0000150000", TBarcodeKind::tag, 0, 0},
        {"-0001500", TBarcodeKind::tag, 0, 0},
        {"$00005DC", TBarcodeKind::tag, 0, 0},
        {"A1234567", TBarcodeKind::tag, 0, 0},
        {"A123456789", TBarcodeKind::tag, 0, 0},
        {"1234567", TBarcodeKind::tag, 0, 0},
        {"000015000", TBarcodeKind::tag, 0, 0},
        {"00001500021", TBarcodeKind::tag, 0, 0},
        {"0000 1500", TBarcodeKind::tag, 0, 0},
        {"1500", TBarcodeKind::tag, 0, 0},
        {"", TBarcodeKind::tag, 0, 0},
    };
    for (const Case& c : cases)
        expectReading(parseOrderBarcode(c.text), c);
}

TEST(OrderBarcodeTest, TheQuickChangeAlsoTakesABareOrderNumber)
{
    // Here one to eight digits name an order without leading zeros, so "1500" is a ticket where
    // the scanner's reading makes it a tag. Nine digits, a sign or the letter O in "15O0" still
    // make a tag.
    const Case cases[] = {
        {"1500", TBarcodeKind::ticket, 1500, 0},
        {"7", TBarcodeKind::ticket, 7, 0},
        {"99999999", TBarcodeKind::ticket, 99999999, 0},
        {"0000150003", TBarcodeKind::garment, 1500, 3},
        {"123456789", TBarcodeKind::tag, 0, 0},
        {"15O0", TBarcodeKind::tag, 0, 0},
        {"+1500", TBarcodeKind::tag, 0, 0},
    };
    for (const Case& c : cases)
        expectReading(parseOrderNumberOrBarcode(c.text), c);
    // The way back pads the number with zeros to the eight digits that the scanner's reading
    // needs.
    EXPECT_EQ(ticketBarcode(1500), "00001500");
    EXPECT_EQ(ticketBarcode(0), "00000000");
}
