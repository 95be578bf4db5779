// Return and collection tables: the bytes of every codec, short bodies, and the tables as stored in a new
// database file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tables/returns.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

TEST(ReturnTables, ReturnCodecs) {
    Wire wire;
    {
        SCOPED_TRACE("return: the remark, number, date, three references, then the refund");
        // The remark is the last but one member yet leads the body. The oid 800 and the items are
        // left out.
        SR sample{77, dbDateTime(time_t(1700000000)), 8500, {}, 8201, 8202, 800, "破損", 120};
        SR received{0, dbDateTime(), 0, {}, 0, 0, 9, "", 0};
        // The body carries no items, so this reference must still be there after unpack.
        received.items.append(dbReference<SRItem>(70));
        // text() counts bytes and not characters, so the Chinese remark goes out in the encoding
        // of the literal with a single NUL behind it.
        expectCodec(sample,
                    text("破損") + i32(77) + i32(1700000000) + i32(8500) + i32(8201) + i32(8202) + i32(120),
                    received, wire);
        EXPECT_EQ(received.oid, 9);
        ASSERT_EQ(received.items.length(), 1u);
        EXPECT_EQ(received.items.at(0)->getOid(), 70u);
    }
    {
        SCOPED_TRACE("return with an empty remark and nothing set is 25 bytes");
        // Each number and the date start out set, so a zero or an unset date that unpack failed to
        // store would show when the record is packed again.
        SR received{77, dbDateTime(time_t(1700000000)), 8500, {}, 8201, 8202, 9, "", 120};
        // The twelve zero bytes are the three references. With the remark's NUL, the number, the
        // date and the refund that makes 1 + 4 + 4 + 12 + 4 = 25. The refund of -5 shows that the
        // amount is signed.
        expectCodec(SR{0, dbDateTime(), 0, {}, 0, 0, 800, "", -5},
                    Bytes{0} + i32(0) + i32(-1) + Bytes(12, 0) + i32(-5), received, wire);
        EXPECT_EQ(packOf(received).size(), 25u);
    }
    {
        SCOPED_TRACE("return line: the order line, then the quantity in two bytes");
        SRItem received{0, 0};
        // The quantity comes first in the record but last on the wire, behind the reference.
        expectCodec(SRItem{3, 8600}, i32(8600) + i16(3), received, wire);
        SRItem negative{0, 0};
        // -2 is 0xFFFE in two bytes, sent low byte first as FE FF. The literal bytes fix that
        // order without going through i16.
        expectCodec(SRItem{-2, 8601}, i32(8601) + Bytes{0xfe, 0xff}, negative, wire);
    }
}

TEST(ReturnTables, CollectionCodecs) {
    Wire wire;
    {
        SCOPED_TRACE("collection request: four references, the date, the remark, the amount, the version");
        // The customer 8200 is the last member but travels fourth, before the date. The version -1
        // fits its single byte as FF, and the oid 900 is not sent.
        RO sample{8202, 8700, 8201, dbDateTime(time_t(1700042400)), "兩件西裝", 12.5f, -1, 900, 8200};
        RO received{0, 0, 0, dbDateTime(), "", 0, 0, 9, 0};
        expectCodec(sample,
                    i32(8202) + i32(8700) + i32(8201) + i32(8200) + i32(1700042400) + text("兩件西裝") +
                        f32(12.5f) + Bytes{0xff},
                    received, wire);
        EXPECT_EQ(received.oid, 9);
    }
    {
        SCOPED_TRACE("collection request without a customer or a date");
        // The receiver begins with a customer and a date, so the zero reference and the stamp -1
        // have to replace them.
        RO received{8202, 8700, 8201, dbDateTime(time_t(1700042400)), "", 12.5f, 4, 9, 8200};
        expectCodec(RO{8202, 8700, 8201, dbDateTime(), "", 0, 0, 901, 0},
                    i32(8202) + i32(8700) + i32(8201) + i32(0) + i32(-1) + Bytes{0} + f32(0) + Bytes{0}, received,
                    wire);
    }
    {
        SCOPED_TRACE("collection place: the code before the name");
        ROCategory received{"", "", 0, 0};
        // Unlike the return and the collection request above, this codec sends the oid: 8700
        // travels between the name and the version, and the receiver's 0 is replaced by it.
        expectCodec(ROCategory{"大廈大堂", "A1", 8700, 2}, text("A1") + text("大廈大堂") + i32(8700) + Bytes{2},
                    received, wire);
    }
}

// Each table as its field order lays it out in a new database file.
TEST(ReturnTables, StoredInANewDatabase) {
    const char* none = "";
    // Rows follow the stored field order, which is not the wire order. A one-byte field leaves a
    // gap before a 4-byte one: in RO the version sits at 40 and the oid at 44. Of these four
    // tables only SR and RO have an index, a tree on the stamp inside transDate.
    const std::vector<ExpectedTable> tables = {
        {"SR",
         &SR::dbDescriptor,
         {{"transDate", dbTypeStructure, 12, 4, none, ' '},
          {"transDate.stamp", dbTypeInt4, 12, 4, none, 't'},
          {"id", dbTypeInt4, 16, 4, none, ' '},
          {"so", dbTypeReference, 20, 4, "SO", ' '},
          {"items", dbTypeArray, 24, 8, none, ' '},
          {"items[]", dbTypeReference, 0, 4, "SRItem", ' '},
          {"employee", dbTypeReference, 32, 4, "Employee", ' '},
          {"branch", dbTypeReference, 36, 4, "Branch", ' '},
          {"oid", dbTypeInt4, 40, 4, none, ' '},
          {"remark", dbTypeString, 44, 8, none, ' '},
          {"refund", dbTypeInt4, 52, 4, none, ' '}}},
        {"SRItem",
         &SRItem::dbDescriptor,
         {{"quantity", dbTypeInt2, 12, 2, none, ' '}, {"item", dbTypeReference, 16, 4, "SItem", ' '}}},
        {"RO",
         &RO::dbDescriptor,
         {{"branch", dbTypeReference, 12, 4, "Branch", ' '},
          {"category", dbTypeReference, 16, 4, "ROCategory", ' '},
          {"employee", dbTypeReference, 20, 4, "Employee", ' '},
          {"transDate", dbTypeStructure, 24, 4, none, ' '},
          {"transDate.stamp", dbTypeInt4, 24, 4, none, 't'},
          {"description", dbTypeString, 28, 8, none, ' '},
          {"amount", dbTypeReal4, 36, 4, none, ' '},
          {"version", dbTypeInt1, 40, 1, none, ' '},
          {"oid", dbTypeInt4, 44, 4, none, ' '},
          {"customer", dbTypeReference, 48, 4, "Customer", ' '}}},
        {"ROCategory",
         &ROCategory::dbDescriptor,
         {{"name", dbTypeString, 12, 8, none, ' '},
          {"id", dbTypeString, 20, 8, none, ' '},
          {"oid", dbTypeInt4, 28, 4, none, ' '},
          {"version", dbTypeInt1, 32, 1, none, ' '}}},
    };

    // The tables must be registered before the file is created, which this call does itself. It
    // then reads the stored records inside a shared transaction and unregisters the tables at the
    // end.
    expectStoredTables("ReturnTablesTest", tables);
}

}  // namespace
