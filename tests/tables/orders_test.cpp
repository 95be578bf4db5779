// Order tables: the bytes of every codec, short bodies, and the tables as stored in a new database file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tables/orders.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// A header with nothing set: no dates, no references, no amounts, an empty remark.
SO bareOrder() {
    // Brace initialisation gives an order whose references are 0 and whose dates carry the stamp
    // -1; the golden bytes of the cancelled order below rest on both. The remark is then set to an
    // empty text, which packs as a single NUL.
    SO order{};
    order.remark = "";
    return order;
}

TEST(OrderTables, OrderHeaderCodec) {
    Wire wire;
    {
        SCOPED_TRACE("the remark, the number, four dates, seven references, then the amounts and flags");
        SO order = bareOrder();
        order.remark = "急件";
        order.id = 1234;
        // Stamps are seconds. transDate and takeDate lie 86400 apart, one day, so swapping them
        // would change the bytes. pickDate stays unset and travels as -1, which differs from the 0
        // of payDate: a stamp of 0 is a stored value, while -1 means no date.
        order.transDate = dbDateTime(time_t(1700000000));
        order.payDate = dbDateTime(time_t(0));  // saved with money still owed
        order.takeDate = dbDateTime(time_t(1700086400));
        // The references run from 8200 to 8205 so that each can be told from its neighbours in the
        // bytes. payment2 is left unset and shows up as the 0 between payment 8203 and soCategory
        // 8204.
        order.customer = 8200;
        order.employee = 8201;
        order.branch = 8202;
        order.payment = 8203;
        order.soCategory = 8204;
        order.factory = 8205;
        // The amounts differ from one another, so two exchanged amounts cannot cancel out.
        // Fractions such as 12.5 and 20.25 are exact in a 4-byte float, so comparing bytes
        // involves no rounding.
        order.ar = 12.5f;
        order.couponUse = 10;
        order.couponDiscount = 5;
        order.markDiscount = 20;
        order.markUse = 200;
        order.couponBuy = 500;
        order.couponValue = 550;
        order.pay = 100;
        order.mark = 3;
        order.status = 4;
        order.receive1 = 80;
        order.receive2 = 20.25f;
        order.urgentAmount = 7.5f;
        order.isDry = true;
        order.oid = 700;
        order.items.append(dbReference<SItem>(701));

        SO received = bareOrder();
        received.oid = 9;
        received.items.append(dbReference<SItem>(70));
        received.items.append(dbReference<SItem>(71));
        expectCodec(order,
                    text("急件") + i32(1234) + i32(1700000000) + i32(0) + i32(-1) + i32(1700086400) + i32(8200) +
                        i32(8201) + i32(8202) + i32(8203) + i32(0) + i32(8204) + i32(8205) + f32(12.5f) + f32(10) +
                        f32(5) + f32(20) + f32(200) + f32(500) + f32(550) + f32(100) + f32(3) + Bytes{4} +
                        f32(80) + f32(20.25f) + f32(7.5f) + Bytes{1, 0},
                    received, wire);
        EXPECT_EQ(received.oid, 9);
        // The length is asserted before the lookup because at(1) needs a second element.
        ASSERT_EQ(received.items.length(), 2u);
        EXPECT_EQ(received.items.at(1)->getOid(), 71u);
    }
    {
        SCOPED_TRACE("a cancelled order with nothing set is 100 bytes");
        SO order = bareOrder();
        // The two closing bytes are isDry and then cancel. The first case sends 1, 0 and this one
        // 0, 1, so together they pin the order of the two flags.
        order.cancel = true;
        // The sum is 1 for the remark's NUL, 4 for the number, 16 for four dates, 28 for seven
        // references, 36 for nine amounts, 1 for the status, 12 for three more amounts and 2
        // flags, which makes 100.
        Bytes golden = Bytes{0} + i32(0) + i32(-1) + i32(-1) + i32(-1) + i32(-1) + Bytes(28, 0) + Bytes(36, 0) +
                       Bytes{0} + Bytes(12, 0) + Bytes{0, 1};
        EXPECT_EQ(golden.size(), 100u);
        SO received = bareOrder();
        // These values are there to be overwritten: a decode that skipped zeros or unset dates
        // would leave 55, the pick date or customer 8200 behind.
        received.id = 55;
        received.pickDate = dbDateTime(time_t(1700000000));
        received.customer = 8200;
        expectCodec(order, golden, received, wire);
    }
}

TEST(OrderTables, OrderLineCodec) {
    Wire wire;
    {
        SCOPED_TRACE("five texts, the product, price, original price and quantity; cost, status, barcode stay");
        SItem line;
        line.productColor = "Nike";
        line.productBrand = "紅";
        line.productInstruction = "手洗";
        line.productPart = "腰帶";
        line.remark = "污漬";
        line.product = 8300;
        // Price, original price and quantity travel in that order, although the stored table puts
        // quantity second and oPrice much later. The values 45, 50 and 2.5 keep the three floats
        // apart.
        line.price = 45;
        line.oPrice = 50;
        line.quantity = 2.5f;
        line.cost = 3.75;
        line.status = 7;
        line.barcode = "T0001";

        // The receiver's cost, status and barcode differ from those of the sent line. They are
        // absent from the golden bytes and must come out of the decode as they went in.
        SItem received;
        received.price = 0;
        received.quantity = 0;
        received.oPrice = 0;
        received.cost = 12.25;
        received.status = 3;
        received.barcode = "T9";
        expectCodec(line,
                    text("Nike") + text("紅") + text("手洗") + text("腰帶") + text("污漬") + i32(8300) + f32(45) +
                        f32(50) + f32(2.5f),
                    received, wire);
        EXPECT_EQ(received.cost, 12.25);
        EXPECT_EQ(received.status, 3);
        EXPECT_STREQ(received.barcode, "T9");
    }
    {
        SCOPED_TRACE("a new line: no product, five empty texts, 21 bytes");
        SItem line;
        // The three numbers are set here, while the product and the five texts rest on the
        // defaults of SItem, expected as reference 0 and one NUL each. The values -1, 0 and 1
        // still show the order of the floats.
        line.price = -1;
        line.oPrice = 0;
        line.quantity = 1;
        SItem received;
        received.product = 8300;
        received.price = 45;
        received.oPrice = 50;
        received.quantity = 2;
        expectCodec(line, Bytes(5, 0) + i32(0) + f32(-1) + f32(0) + f32(1), received, wire);
        // Five NULs, a 4-byte product and three 4-byte floats add up to 21.
        EXPECT_EQ(packOf(line).size(), 21u);
    }
}

TEST(OrderTables, CodeTableCodecs) {
    Wire wire;
    {
        SCOPED_TRACE("order remark: the code before the remark");
        SOStatus received{"", "", 0, 0};
        // The braces follow the field order, name before code, while the wire has the code first.
        // The version is a signed byte: -128, its lowest value, travels as 0x80.
        expectCodec(SOStatus{"請盡快", "01", 8400, -128}, text("01") + text("請盡快") + i32(8400) + Bytes{0x80},
                    received, wire);
    }
    {
        SCOPED_TRACE("way of taking back, empty texts");
        // The receiver begins with non-empty texts, so that two empty ones, a bare NUL each, have
        // to replace them.
        SOCategory received{"old", "9", 1, 1};
        expectCodec(SOCategory{"", "", 8401, 0}, Bytes{0, 0} + i32(8401) + Bytes{0}, received, wire);
    }
    {
        SCOPED_TRACE("way of taking back");
        SOCategory received{"", "", 0, 0};
        expectCodec(SOCategory{"送貨", "D", 8402, 3}, text("D") + text("送貨") + i32(8402) + Bytes{3}, received,
                    wire);
    }
}

// Each table as its field order lays it out in a new database file.
TEST(OrderTables, StoredInANewDatabase) {
    // Stands in the column for the referenced table wherever a field is not a reference.
    const char* none = "";
    // The columns of a row are name, type, offset, size, referenced table and index mark. Offsets
    // follow alignment: cancel takes one byte at 44, yet payment starts at 48, and the first field
    // of each table sits at 12. Adding, moving or retyping a field shifts the offsets after it,
    // and with them the layout of existing files.
    const std::vector<ExpectedTable> tables = {
        {"SO",
         &SO::dbDescriptor,
         {{"transDate", dbTypeStructure, 12, 4, none, ' '},
          {"transDate.stamp", dbTypeInt4, 12, 4, none, 't'},
          {"id", dbTypeInt4, 16, 4, none, ' '},
          {"customer", dbTypeReference, 20, 4, "Customer", 'h'},  // hashed for a customer's statements
          {"items", dbTypeArray, 24, 8, none, ' '},
          {"items[]", dbTypeReference, 0, 4, "SItem", ' '},
          {"employee", dbTypeReference, 32, 4, "Employee", ' '},
          {"branch", dbTypeReference, 36, 4, "Branch", 't'},  // indexed for the reports of a branch
          {"oid", dbTypeInt4, 40, 4, none, ' '},
          {"cancel", dbTypeBool, 44, 1, none, ' '},
          {"payment", dbTypeReference, 48, 4, "PaymentMethod", ' '},
          {"remark", dbTypeString, 52, 8, none, ' '},
          {"ar", dbTypeReal4, 60, 4, none, 't'},  // indexed for what a branch is owed
          {"couponUse", dbTypeReal4, 64, 4, none, ' '},
          {"couponDiscount", dbTypeReal4, 68, 4, none, ' '},
          {"markDiscount", dbTypeReal4, 72, 4, none, ' '},
          {"markUse", dbTypeReal4, 76, 4, none, ' '},
          {"couponBuy", dbTypeReal4, 80, 4, none, ' '},
          {"couponValue", dbTypeReal4, 84, 4, none, ' '},
          {"pay", dbTypeReal4, 88, 4, none, ' '},
          {"mark", dbTypeReal4, 92, 4, none, ' '},
          {"soCategory", dbTypeReference, 96, 4, "SOCategory", ' '},
          {"takeDate", dbTypeStructure, 100, 4, none, ' '},
          {"takeDate.stamp", dbTypeInt4, 100, 4, none, ' '},
          {"status", dbTypeInt1, 104, 1, none, ' '},
          {"payment2", dbTypeReference, 108, 4, "PaymentMethod", ' '},
          {"receive1", dbTypeReal4, 112, 4, none, ' '},
          {"receive2", dbTypeReal4, 116, 4, none, ' '},
          {"urgentAmount", dbTypeReal4, 120, 4, none, ' '},
          {"factory", dbTypeReference, 124, 4, "Factory", ' '},
          {"payDate", dbTypeStructure, 128, 4, none, ' '},
          {"payDate.stamp", dbTypeInt4, 128, 4, none, 't'},  // indexed for the payments of a period
          {"isDry", dbTypeBool, 132, 1, none, ' '},
          {"pickDate", dbTypeStructure, 136, 8, none, ' '},  // with the padding after isDry
          {"pickDate.stamp", dbTypeInt4, 136, 4, none, ' '}}},
        {"SItem",
         &SItem::dbDescriptor,
         {{"price", dbTypeReal4, 12, 4, none, ' '},
          {"quantity", dbTypeReal4, 16, 4, none, ' '},
          {"product", dbTypeReference, 20, 4, "Product", 'h'},  // indexed for the lines of a product
          {"cost", dbTypeReal8, 24, 8, none, ' '},
          {"productColor", dbTypeString, 32, 8, none, ' '},
          {"productBrand", dbTypeString, 40, 8, none, ' '},
          {"productInstruction", dbTypeString, 48, 8, none, ' '},
          {"productPart", dbTypeString, 56, 8, none, ' '},
          {"remark", dbTypeString, 64, 8, none, ' '},
          {"oPrice", dbTypeReal4, 72, 4, none, ' '},
          {"status", dbTypeInt1, 76, 1, none, ' '},
          {"barcode", dbTypeString, 80, 8, none, ' '}}},
        {"SOUpdate",
         &SOUpdate::dbDescriptor,
         {{"so", dbTypeReference, 12, 4, "SO", ' '},
          {"fromItem", dbTypeReference, 16, 4, "SItem", ' '},
          {"toItem", dbTypeReference, 20, 4, "SItem", ' '},
          {"employee", dbTypeReference, 24, 4, "Employee", ' '}}},
        {"SOStatus",
         &SOStatus::dbDescriptor,
         {{"name", dbTypeString, 12, 8, none, ' '},
          {"id", dbTypeString, 20, 8, none, ' '},
          {"oid", dbTypeInt4, 28, 4, none, ' '},
          {"version", dbTypeInt1, 32, 1, none, ' '}}},
        {"SOCategory",
         &SOCategory::dbDescriptor,
         {{"name", dbTypeString, 12, 8, none, ' '},
          {"id", dbTypeString, 20, 8, none, ' '},
          {"oid", dbTypeInt4, 28, 4, none, ' '},
          {"version", dbTypeInt1, 32, 1, none, ' '}}},
    };

    // References may name tables outside this list, such as Customer or Branch.
    expectStoredTables("OrderTablesTest", tables);
}

}  // namespace
