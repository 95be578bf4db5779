// Purchasing and stock tables: the bytes of every codec, short bodies, and the tables as stored in a new
// database file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tables/purchasing.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// Both calls rely on expectCodec. It packs the sample, delivers each shorter prefix of the golden
// bytes and expects unpack to refuse it and leave the receiver unchanged, then delivers the whole
// body, unpacks it and packs it again. The wire order is not the member order: date and employee
// lead, and the e-mail and remark come before the telephone numbers and address lines. A change to
// pack therefore needs the same change in unpack and in these bytes.
TEST(PurchasingTables, SupplierCodec) {
    Wire wire;
    const Supplier full{"S01", "Acme", "a1", "a2", "a3", "a4", "Mr Lee", "2345", "2346", "s@x", "net 30",
                        dbDateTime(time_t(1700000000)), 21, 5, 400, 30};
    // The oid 9 differs from the sample's 400, so a codec that touched the oid would be noticed.
    Supplier received{"", "", "", "", "", "", "", "", "", "", "", dbDateTime(), 0, 0, 9, 0};
    // The last two bytes are payDay 30 and then version 5, the reverse of their order in the
    // initialiser. The oid 400 appears nowhere in the body.
    expectCodec(full,
                i32(1700000000) + i32(21) + text("S01") + text("Acme") + text("s@x") + text("net 30") +
                    text("2345") + text("2346") + text("a1") + text("a2") + text("a3") + text("a4") +
                    text("Mr Lee") + Bytes{30, 5},
                received, wire);
    EXPECT_EQ(received.oid, 9);

    // No date and no employee: the stamp -1 and the oid 0 before the texts.
    Supplier bare{"", "", "", "", "", "", "", "", "", "", "", dbDateTime(), 0, 0, 0, 0};
    // A copy of the full record makes unpack replace every sent field with an empty or zero value.
    // A field skipped because it arrived empty would show up when the record is packed again. The
    // texts of received now point into the wire's buffer, so that record is not reused here.
    Supplier stale = full;
    // The eleven zero bytes are the NULs of eleven empty texts, so the whole body is 4 + 4 + 11 +
    // 2 = 21 bytes.
    expectCodec(bare, i32(-1) + i32(0) + Bytes(11, 0) + Bytes{0, 0}, stale, wire);
}

TEST(PurchasingTables, DocumentCodecs) {
    Wire wire;
    {
        SCOPED_TRACE("purchase order: the remark first, the rate right after the cancel byte");
        Purchase sample{10001, dbDateTime(time_t(1700000000)), 31, {}, 21, 600, true, "ref 7", 1.5};
        Purchase received{0, dbDateTime(), 0, {}, 0, 9, false, "", 0};
        // The items are not part of the body. One reference is put in beforehand so the checks
        // below can tell that unpack neither clears nor replaces the array.
        received.items.append(dbReference<PurchaseItem>(70));
        expectCodec(sample, text("ref 7") + i32(10001) + i32(1700000000) + i32(31) + i32(21) + Bytes{1} + f64(1.5),
                    received, wire);
        EXPECT_EQ(received.oid, 9);
        // This has to be an ASSERT, because the next check reads element 0.
        ASSERT_EQ(received.items.length(), 1u);
        EXPECT_EQ(received.items.at(0)->getOid(), 70u);
    }
    {
        SCOPED_TRACE("goods-in note, unpaid and paid");
        // An unset payDate goes out as -1. It travels straight after transDate, ahead of the
        // supplier, although it is the last but one value in the initialiser.
        PO unpaid{7, dbDateTime(time_t(1700000000)), 31, {}, 21, 12, 601, false, "", dbDateTime(), 1};
        PO paid = unpaid;
        paid.payDate = dbDateTime(time_t(1700500000));
        paid.remark = "DN-88";
        // The receiver starts cancelled and with a remark, the opposite of the sample, so unpack
        // has to write the false flag and the empty text too.
        PO received{0, dbDateTime(), 0, {}, 0, 0, 9, true, "old", dbDateTime(), 0};
        expectCodec(unpaid,
                    Bytes{0} + i32(7) + i32(1700000000) + i32(-1) + i32(31) + i32(21) + i32(12) + Bytes{0} + f64(1),
                    received, wire);
        // After the first round trip this text points into the wire's buffer, which the next
        // deliveries overwrite. A literal keeps the packed form of received steady while
        // expectCodec compares it after each short body.
        received.remark = "old";
        expectCodec(paid,
                    text("DN-88") + i32(7) + i32(1700000000) + i32(1700500000) + i32(31) + i32(21) + i32(12) +
                        Bytes{0} + f64(1),
                    received, wire);
        EXPECT_EQ(received.oid, 9);
    }
    {
        SCOPED_TRACE("transfer");
        Shift received{0, dbDateTime(), {}, 0, 0, 0, 9, false};
        // Members travel in their own order, leaving out the items and the oid 602: five numbers
        // of 4 bytes and the cancel byte, 21 bytes in all.
        expectCodec(Shift{55, dbDateTime(time_t(1700000000)), {}, 21, 12, 13, 602, true},
                    i32(55) + i32(1700000000) + i32(21) + i32(12) + i32(13) + Bytes{1}, received, wire);
        EXPECT_EQ(received.oid, 9);
    }
    {
        SCOPED_TRACE("stock adjustment: the cost does not travel");
        Stock sample{dbDateTime(time_t(1700000000)), 501, 21, 12, 99.5, 603, -32768, false, "broken"};
        Stock received{dbDateTime(), 0, 0, 0, 12.25, 9, 0, true, ""};
        // The quantity -32768 is the lowest a two-byte number holds, 0x8000, so it goes out as 00
        // 80. Spelling the bytes out fixes the little-endian order, whereas i16 only copies the
        // host's memory. The product 501 follows the branch on the wire although it is the second
        // member.
        expectCodec(sample,
                    text("broken") + i32(1700000000) + i32(21) + i32(12) + i32(501) + Bytes{0x00, 0x80} + Bytes{0},
                    received, wire);
        // The receiver keeps its own 12.25 because the sample's 99.5 is not in the body.
        EXPECT_EQ(received.cost, 12.25);
        EXPECT_EQ(received.oid, 9);
    }
}

TEST(PurchasingTables, LineCodecs) {
    Wire wire;
    {
        SCOPED_TRACE("purchase order line: remark, product, price, quantity; a new line has neither");
        // Only price and quantity are set here. The leading zero byte and the zero oid in the
        // golden bytes show that a new line starts with an empty remark and no product.
        PurchaseItem fresh;
        fresh.price = 2.5f;
        fresh.quantity = 32767;
        PurchaseItem received;
        // Both numbers need a value before the call, since expectCodec packs the receiver once
        // before anything is unpacked into it.
        received.price = 0;
        received.quantity = 0;
        // 32767 is the highest quantity two bytes can hold. The body is 1 + 4 + 4 + 2 = 11 bytes,
        // so the lengths 0 to 10 must be refused.
        expectCodec(fresh, Bytes{0} + i32(0) + f32(2.5f) + i16(32767), received, wire);
        received.remark = "";  // it pointed into the wire's buffer
        PurchaseItem line = fresh;
        line.product = 501;
        line.remark = "blue";
        expectCodec(line, text("blue") + i32(501) + f32(2.5f) + i16(32767), received, wire);
    }
    {
        SCOPED_TRACE("goods-in line, the same layout");
        PItem fresh;
        fresh.price = -1;
        // Negative numbers must survive the trip: the quantity -1 becomes FF FF and the price
        // stays a signed float.
        fresh.quantity = -1;
        PItem received;
        received.price = 0;
        received.quantity = 0;
        expectCodec(fresh, Bytes{0} + i32(0) + f32(-1) + i16(-1), received, wire);
        received.remark = "";
        PItem line = fresh;
        line.product = 502;
        line.remark = "x";
        expectCodec(line, text("x") + i32(502) + f32(-1) + i16(-1), received, wire);
    }
    {
        SCOPED_TRACE("transfer line: a quantity of -1 is 0xFFFF after the product's oid");
        ShItem received{0, 0};
        // The initialiser gives the quantity first, but the wire puts the product's oid first.
        expectCodec(ShItem{-1, 501}, i32(501) + Bytes{0xff, 0xff}, received, wire);
    }
}

// Each table as its field order lays it out in a new database file.
TEST(PurchasingTables, StoredInANewDatabase) {
    // Stands in the referenced-table column of each field that refers to no table.
    const char* none = "";
    // Each row gives name, type, offset, size, referenced table and index kind. Offsets start at
    // 12 and follow each field's alignment. In Supplier, eleven strings of 8 bytes end at 100, and
    // the one-byte version at 108 pushes oid to 112. In Purchase, remark ends at 52 but the 8-byte
    // ratio waits until 56. A ".stamp" row repeats the offset of its structure, and a "[]" row has
    // offset 0 because it describes an array element. Moving, adding or resizing a member changes
    // these numbers.
    const std::vector<ExpectedTable> tables = {
        {"Supplier",
         &Supplier::dbDescriptor,
         {{"id", dbTypeString, 12, 8, none, 'h'},
          {"name", dbTypeString, 20, 8, none, ' '},
          {"address1", dbTypeString, 28, 8, none, ' '},
          {"address2", dbTypeString, 36, 8, none, ' '},
          {"address3", dbTypeString, 44, 8, none, ' '},
          {"address4", dbTypeString, 52, 8, none, ' '},
          {"person", dbTypeString, 60, 8, none, ' '},
          {"telephone", dbTypeString, 68, 8, none, ' '},
          {"fax", dbTypeString, 76, 8, none, ' '},
          {"email", dbTypeString, 84, 8, none, ' '},
          {"remark", dbTypeString, 92, 8, none, ' '},
          {"lastUpdate", dbTypeStructure, 100, 4, none, ' '},
          {"lastUpdate.stamp", dbTypeInt4, 100, 4, none, ' '},
          {"employee", dbTypeReference, 104, 4, "Employee", ' '},
          {"version", dbTypeInt1, 108, 1, none, ' '},
          {"oid", dbTypeInt4, 112, 4, none, ' '},
          {"payDay", dbTypeInt1, 116, 1, none, ' '}}},
        {"Purchase",
         &Purchase::dbDescriptor,
         {{"transDate", dbTypeStructure, 12, 4, none, ' '},
          {"transDate.stamp", dbTypeInt4, 12, 4, none, 't'},
          {"id", dbTypeInt4, 16, 4, none, ' '},
          {"supplier", dbTypeReference, 20, 4, "Supplier", ' '},
          {"items", dbTypeArray, 24, 8, none, ' '},
          {"items[]", dbTypeReference, 0, 4, "PurchaseItem", ' '},
          {"employee", dbTypeReference, 32, 4, "Employee", ' '},
          {"oid", dbTypeInt4, 36, 4, none, ' '},
          {"cancel", dbTypeBool, 40, 1, none, ' '},
          {"remark", dbTypeString, 44, 8, none, ' '},
          {"ratio", dbTypeReal8, 56, 8, none, ' '}}},
        {"PurchaseItem",
         &PurchaseItem::dbDescriptor,
         {{"price", dbTypeReal4, 12, 4, none, ' '},
          {"quantity", dbTypeInt2, 16, 2, none, ' '},
          {"product", dbTypeReference, 20, 4, "Product", ' '},
          {"remark", dbTypeString, 24, 8, none, ' '},
          {"received", dbTypeInt2, 32, 2, none, ' '}}},
        {"PurchaseReceipt",
         &PurchaseReceipt::dbDescriptor,
         {{"purchase", dbTypeReference, 12, 4, "Purchase", ' '},
          {"item", dbTypeReference, 16, 4, "PurchaseItem", ' '},
          {"quantity", dbTypeInt2, 20, 2, none, ' '}}},
        {"PO",
         &PO::dbDescriptor,
         {{"transDate", dbTypeStructure, 12, 4, none, ' '},
          {"transDate.stamp", dbTypeInt4, 12, 4, none, 't'},
          {"id", dbTypeInt4, 16, 4, none, ' '},
          {"supplier", dbTypeReference, 20, 4, "Supplier", ' '},
          {"pItems", dbTypeArray, 24, 8, none, ' '},
          {"pItems[]", dbTypeReference, 0, 4, "PItem", ' '},
          {"employee", dbTypeReference, 32, 4, "Employee", ' '},
          {"branch", dbTypeReference, 36, 4, "Branch", ' '},
          {"oid", dbTypeInt4, 40, 4, none, ' '},
          {"cancel", dbTypeBool, 44, 1, none, ' '},
          {"remark", dbTypeString, 48, 8, none, ' '},
          {"payDate", dbTypeStructure, 56, 4, none, ' '},
          {"payDate.stamp", dbTypeInt4, 56, 4, none, ' '},
          {"ratio", dbTypeReal8, 64, 8, none, ' '}}},
        {"PItem",
         &PItem::dbDescriptor,
         {{"price", dbTypeReal4, 12, 4, none, ' '},
          {"quantity", dbTypeInt2, 16, 2, none, ' '},
          {"product", dbTypeReference, 20, 4, "Product", ' '},
          {"remark", dbTypeString, 24, 8, none, ' '},
          {"offOrder", dbTypeInt2, 32, 2, none, ' '},
          {"receipts", dbTypeArray, 36, 8, none, ' '},
          {"receipts[]", dbTypeReference, 0, 4, "PurchaseReceipt", ' '}}},
        {"Shift",
         &Shift::dbDescriptor,
         {{"transDate", dbTypeStructure, 12, 4, none, ' '},
          {"transDate.stamp", dbTypeInt4, 12, 4, none, 't'},
          {"id", dbTypeInt4, 16, 4, none, ' '},
          {"items", dbTypeArray, 20, 8, none, ' '},
          {"items[]", dbTypeReference, 0, 4, "ShItem", ' '},
          {"employee", dbTypeReference, 28, 4, "Employee", ' '},
          {"from", dbTypeReference, 32, 4, "Branch", ' '},
          {"to", dbTypeReference, 36, 4, "Branch", ' '},
          {"oid", dbTypeInt4, 40, 4, none, ' '},
          {"cancel", dbTypeBool, 44, 1, none, ' '}}},
        {"ShItem",
         &ShItem::dbDescriptor,
         {{"quantity", dbTypeInt2, 12, 2, none, ' '}, {"product", dbTypeReference, 16, 4, "Product", ' '}}},
        {"Stock",
         &Stock::dbDescriptor,
         {{"transDate", dbTypeStructure, 12, 4, none, ' '},
          {"transDate.stamp", dbTypeInt4, 12, 4, none, 't'},
          {"product", dbTypeReference, 16, 4, "Product", ' '},
          {"cost", dbTypeReal8, 24, 8, none, ' '},
          {"employee", dbTypeReference, 32, 4, "Employee", ' '},
          {"branch", dbTypeReference, 36, 4, "Branch", ' '},
          {"quantity", dbTypeInt2, 40, 2, none, ' '},
          {"oid", dbTypeInt4, 44, 4, none, ' '},
          {"cancel", dbTypeBool, 48, 1, none, ' '},
          {"remark", dbTypeString, 52, 8, none, ' '}}},
    };

    // The rows are compared as whole vectors, so their order counts as well as their contents. The
    // name given here also names the database file in a temporary directory.
    expectStoredTables("PurchasingTablesTest", tables);
}

}  // namespace
