// Product tables: the bytes of every codec, short bodies, and the tables as stored in a new database file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tables/products.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// A product with nearly every sent field set to something other than nothing. References, dates
// and numbers of the same width differ, so an exchange changes the bytes. The arrays stay empty
// because they are not sent.
Product fullProduct() {
    Product p;
    p.barcode = "4710001";
    p.category = 11;
    p.id = "P-01";
    p.name = "white shirt";
    p.description1 = "cotton";
    // One empty text after four filled ones must still send its NUL, or the numbers after it would
    // shift by a byte.
    p.description2 = "";
    p.purchaseCost = 12.5f;
    p.commission = 1.25f;
    p.averageCost = 13.375;
    // The largest 16-bit value; with the -1 of bareProduct and the purchase of -3 the signed range
    // is tried on both sides.
    p.quantity = 32767;
    p.employee = 21;
    p.lastUpdate = dbDateTime(time_t(1700000000));
    p.printBarcode = true;
    p.noStock = false;
    p.version = 7;
    p.oid = 501;
    p.canSale = true;
    p.purchase = -3;
    p.poEmployee = 22;
    p.poDate = dbDateTime(time_t(1700100000));
    p.supplier = 31;
    p.lowestSupplier = 32;
    p.lowestCost = 11.75f;
    p.miniOrder = 6;
    p.type = 41;
    p.printCount = 2;
    p.piece = 3;
    p.needScale = true;
    return p;
}

// A new product with what its constructor leaves unset filled with nothing.
Product bareProduct() {
    Product p;
    // The five texts share one empty literal and pack as five NULs.
    p.barcode = p.id = p.name = p.description1 = p.description2 = "";
    p.purchaseCost = p.commission = 0;
    p.averageCost = 0;
    // Travels as 0xFF 0xFF, so the quantity can be found among the surrounding zeros.
    p.quantity = -1;
    p.printBarcode = p.noStock = false;
    p.version = 0;
    p.oid = 0;
    p.miniOrder = 0;
    // canSale and printCount are not set here: the constructor makes them true and 1, and the bare
    // bytes below expect exactly that.
    return p;
}

TEST(ProductTables, ProductCodec) {
    // The wire has its own order, unlike the stored table: six references, two dates, five texts,
    // then the numbers. The closing bytes 2, 3, 1, 7 are printCount, piece, needScale and version.
    const Bytes full = i32(11) + i32(41) + i32(21) + i32(22) + i32(31) + i32(32) + i32(1700000000) +
                       i32(1700100000) + text("4710001") + text("P-01") + text("white shirt") + text("cotton") +
                       Bytes{0} + f32(12.5f) + f32(1.25f) + f64(13.375) + i16(32767) + Bytes{1, 0, 1} + i16(-3) +
                       i16(6) + f32(11.75f) + Bytes{2, 3, 1, 7};
    // No references, no dates: six oids of 0 and two stamps of -1; sellable, one tag per unit.
    const Bytes bare = i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(-1) + i32(-1) +
                       Bytes{0, 0, 0, 0, 0} + f32(0) + f32(0) + f64(0) + Bytes{0xff, 0xff} + Bytes{0, 0, 1} +
                       i16(0) + i16(0) + f32(0) + Bytes{1, 0, 0, 0};
    // Both bodies share 65 bytes of fixed fields and five NULs, which makes 70. The characters of
    // the four filled texts, 7 + 4 + 11 + 6 = 28, bring the full one to 98. The check guards the
    // hand-written bytes themselves.
    ASSERT_EQ(full.size(), 98u);
    ASSERT_EQ(bare.size(), 70u);

    // The oid and the arrays of the receiving record stay as they were.
    Wire wire;
    Product received = bareProduct();
    // 9 differs from the sender's 501, and the sender has empty arrays, so a decode that copied or
    // cleared any of the three would show.
    received.oid = 9;
    received.branchInfos.append(dbReference<BranchInfo>(70));
    received.prices.append(dbReference<ProductPrice>(80));
    expectCodec(fullProduct(), full, received, wire);
    EXPECT_EQ(received.oid, 9);
    ASSERT_EQ(received.branchInfos.length(), 1u);
    EXPECT_EQ(received.branchInfos.at(0)->getOid(), 70u);
    ASSERT_EQ(received.prices.length(), 1u);
    EXPECT_EQ(received.prices.at(0)->getOid(), 80u);

    // The opposite direction: a filled record receives a bare one, so each sent field has to fall
    // back to nothing, zero or no date, while the oid 501 stays.
    Product stale = fullProduct();
    expectCodec(bareProduct(), bare, stale, wire);
    EXPECT_EQ(stale.oid, 501);
}

TEST(ProductTables, LineAndCategoryCodecs) {
    Wire wire;
    {
        SCOPED_TRACE("branch line: the minimum level before the stock");
        // The braces give the stock before the minimum level, so the sample has quantity -2 and
        // bound 3, while the wire sends 3 and then -2. Both are 16-bit, so a swap would keep the
        // length and just mix up the values.
        BranchInfo stale{5, 1, 1, 1, 1, 1};
        expectCodec(BranchInfo{12, -2, 3, 19.5f, 32767, 17.25f},
                    i32(12) + i16(3) + i16(-2) + f32(19.5f) + i16(32767) + f32(17.25f), stale, wire);
        EXPECT_EQ(stale.bound, 3);
        EXPECT_EQ(stale.quantity, -2);
    }
    {
        SCOPED_TRACE("price break");
        ProductPrice stale{1, 1, 1};
        expectCodec(ProductPrice{45, 10, 40.5f}, f32(45) + f32(10) + f32(40.5f), stale, wire);
    }
    {
        SCOPED_TRACE("category: code, name, oid, version; not the arrays");
        // The braces start with the name and the wire with the code. The two trailing braces are
        // the empty coupon and type arrays.
        ProductCategory sample{"dry clean", "D1", 300, 4, {}, {}};
        ProductCategory stale{"x", "y", 1, 1, {}, {}};
        // One coupon in the receiver, against none in the sample, shows whether a decode clears
        // the array.
        stale.coupons.append(dbReference<ProductCoupon>(5));
        expectCodec(sample, text("D1") + text("dry clean") + i32(300) + Bytes{4}, stale, wire);
        EXPECT_EQ(stale.coupons.length(), 1u);
        EXPECT_EQ(stale.types.length(), 0u);
        ProductCategory empty{"", "", 0, 0, {}, {}};
        // The first decode left the sample's texts here; fresh ones are put in so that the two
        // empty texts have something to replace. The oid 300 and version 4 from that decode must
        // likewise turn to 0.
        stale.name = "x";
        stale.id = "y";
        expectCodec(empty, Bytes{0, 0} + i32(0) + Bytes{0}, stale, wire);
    }
    {
        SCOPED_TRACE("points rule");
        ProductCoupon stale{1, 1};
        expectCodec(ProductCoupon{100, 2.5f}, f32(100) + f32(2.5f), stale, wire);
    }
    {
        SCOPED_TRACE("type: the name, then the type record's oid");
        ProductType stale{"old", 1};
        // The oid travels here although the table below has no column for it, so a receiver learns
        // it from the wire.
        expectCodec(ProductType{"shirt", 812}, text("shirt") + i32(812), stale, wire);
        EXPECT_EQ(stale.oid, 812);
    }
}

TEST(ProductTables, LookupCodec) {
    // Unlike a product, a look-up sends its oid, after the two prices. Stock -4 and purchase 12
    // travel side by side, as do price 35 and branch price 38.5, so the different values guard
    // against a swap within each pair.
    ProductLookup sample;
    sample.id = "P-01";
    sample.name = "white shirt";
    sample.quantity = -4;
    sample.price = 35;
    sample.oid = 501;
    sample.purchase = 12;
    sample.category = 11;
    sample.miniOrder = 6;
    sample.branchPrice = 38.5f;
    sample.piece = 2;
    sample.needScale = true;
    ProductLookup stale;
    Wire wire;
    expectCodec(sample,
                text("P-01") + text("white shirt") + i16(-4) + i16(12) + f32(35) + f32(38.5f) + i32(501) + i32(11) +
                    i16(6) + Bytes{2, 1},
                stale, wire);
    EXPECT_STREQ(stale.name, "white shirt");
    EXPECT_EQ(stale.price, 35.0f);
    EXPECT_EQ(stale.branchPrice, 38.5f);

    // What a look-up leaves unfilled goes out as nothing and zeros.
    EXPECT_EQ(packOf(ProductLookup()), Bytes(2 + 2 + 2 + 4 + 4 + 4 + 4 + 2 + 1 + 1, 0));
}

// Each table as its field order lays it out in a new database file.
TEST(ProductTables, StoredInANewDatabase) {
    // Fills the referenced-table column of fields that are not references.
    const char* none = "";
    // An array row is followed by a row for its element, marked with [] and given offset 0. The
    // size of a structure can exceed the room it takes: lastUpdate is listed with 8 bytes at 100,
    // yet noStock starts at 104. Small fields leave gaps, as with monthSale, two bytes at 24
    // before vip at 28.
    const std::vector<ExpectedTable> tables = {
        {"Product",
         &Product::dbDescriptor,
         {{"barcode", dbTypeString, 12, 8, none, 'h'},
          {"category", dbTypeReference, 20, 4, "ProductCategory", ' '},
          {"id", dbTypeString, 24, 8, none, ' '},
          {"name", dbTypeString, 32, 8, none, ' '},
          {"description1", dbTypeString, 40, 8, none, ' '},
          {"description2", dbTypeString, 48, 8, none, ' '},
          {"purchaseCost", dbTypeReal4, 56, 4, none, ' '},
          {"commission", dbTypeReal4, 60, 4, none, ' '},
          {"averageCost", dbTypeReal8, 64, 8, none, ' '},
          {"quantity", dbTypeInt2, 72, 2, none, ' '},
          {"employee", dbTypeReference, 76, 4, "Employee", ' '},
          {"branchInfos", dbTypeArray, 80, 8, none, ' '},
          {"branchInfos[]", dbTypeReference, 0, 4, "BranchInfo", ' '},
          {"printBarcode", dbTypeBool, 88, 1, none, ' '},
          {"oid", dbTypeInt4, 92, 4, none, ' '},
          {"version", dbTypeInt1, 96, 1, none, ' '},
          {"lastUpdate", dbTypeStructure, 100, 8, none, ' '},
          {"lastUpdate.stamp", dbTypeInt4, 100, 4, none, ' '},
          {"noStock", dbTypeBool, 104, 1, none, ' '},
          {"canSale", dbTypeBool, 105, 1, none, ' '},
          {"purchase", dbTypeInt2, 106, 2, none, ' '},
          {"poEmployee", dbTypeReference, 108, 4, "Employee", ' '},
          {"poDate", dbTypeStructure, 112, 4, none, ' '},
          {"poDate.stamp", dbTypeInt4, 112, 4, none, ' '},
          {"supplier", dbTypeReference, 116, 4, "Supplier", ' '},
          {"miniOrder", dbTypeInt2, 120, 2, none, ' '},
          {"lowestSupplier", dbTypeReference, 124, 4, "Supplier", ' '},
          {"lowestCost", dbTypeReal4, 128, 4, none, ' '},
          {"prices", dbTypeArray, 132, 8, none, ' '},
          {"prices[]", dbTypeReference, 0, 4, "ProductPrice", ' '},
          {"type", dbTypeReference, 140, 4, "ProductType", ' '},
          {"printCount", dbTypeInt1, 144, 1, none, ' '},
          {"piece", dbTypeInt1, 145, 1, none, ' '},
          {"needScale", dbTypeBool, 146, 1, none, ' '}}},
        {"BranchInfo",
         &BranchInfo::dbDescriptor,
         {{"branch", dbTypeReference, 12, 4, "Branch", ' '},
          {"bound", dbTypeInt2, 16, 2, none, ' '},
          {"quantity", dbTypeInt2, 18, 2, none, ' '},
          {"price", dbTypeReal4, 20, 4, none, ' '},
          {"monthSale", dbTypeInt2, 24, 2, none, ' '},
          {"vip", dbTypeReal4, 28, 4, none, ' '}}},
        {"ProductPrice",
         &ProductPrice::dbDescriptor,
         {{"price", dbTypeReal4, 12, 4, none, ' '},
          {"quantity", dbTypeReal4, 16, 4, none, ' '},
          {"vip", dbTypeReal4, 20, 4, none, ' '}}},
        {"ProductCategory",
         &ProductCategory::dbDescriptor,
         {{"name", dbTypeString, 12, 8, none, ' '},
          {"id", dbTypeString, 20, 8, none, ' '},
          {"oid", dbTypeInt4, 28, 4, none, ' '},
          {"version", dbTypeInt1, 32, 1, none, ' '},
          {"coupons", dbTypeArray, 36, 8, none, ' '},
          {"coupons[]", dbTypeReference, 0, 4, "ProductCoupon", ' '},
          {"types", dbTypeArray, 44, 8, none, ' '},
          {"types[]", dbTypeReference, 0, 4, "ProductType", ' '}}},
        {"ProductCoupon",
         &ProductCoupon::dbDescriptor,
         {{"price", dbTypeReal4, 12, 4, none, ' '}, {"coupon", dbTypeReal4, 16, 4, none, ' '}}},
        // The type's oid is not stored.
        {"ProductType", &ProductType::dbDescriptor, {{"name", dbTypeString, 12, 8, none, ' '}}},
    };

    // All six descriptions are checked in one call, against what a new database file holds.
    expectStoredTables("ProductTablesTest", tables);
}

}  // namespace
