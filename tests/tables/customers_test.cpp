// Customer tables: the bytes of every codec, short bodies, and the tables as stored in a new database file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/query/typed_cursor.h"
#include "tables/customers.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// A sample with nearly every member set to its own value, so that two swapped fields show up in
// the bytes. address3 stays empty to put an empty text between filled ones. The same record serves
// as codec input, as a stale receiver and as the customer stored in the database.
Customer fullCustomer() {
    Customer c;
    c.id = "0912345678";
    c.name = "陳大文";
    c.address1 = "台北市";
    c.address2 = "中山路 1 號";
    c.address3 = "";
    c.address4 = "3F";
    c.person = "陳太";
    c.telephone = "22334455";
    c.fax = "22334456";
    c.email = "chan@example.com";
    c.remark = "不要漿";
    c.category = 14;
    c.lastUpdate = dbDateTime(time_t(1700000000));
    c.employee = 21;
    c.version = 3;
    // The oid has no place in the expected bytes below, so tests that compare packed records have
    // to check it separately.
    c.oid = 801;
    // 12.5 and -45.25 are exact in binary floating point, so the packed bytes can be compared
    // without rounding.
    c.markLeft = 12.5f;
    c.couponLeft = 300;
    c.balance = -45.25f;
    c.cardNo = "A0001";
    return c;
}

TEST(CustomerTables, CustomerCodec) {
    // The wire has its own field order: cardNo comes second here, but last in the stored layout
    // checked further down. The empty address3 is the single zero byte between the second and
    // fourth address lines.
    const Bytes full = text("0912345678") + text("A0001") + i32(14) + text("陳大文") + i32(1700000000) + i32(21) +
                       text("chan@example.com") + text("不要漿") + text("22334455") + text("22334456") +
                       text("台北市") + text("中山路 1 號") + Bytes{0} + text("3F") + text("陳太") + f32(12.5f) +
                       f32(300) + f32(-45.25f) + Bytes{3};
    // A new customer: twelve empty texts, no category or employee, no date, nothing held.
    const Bytes bare = Bytes{0, 0} + i32(0) + Bytes{0} + i32(-1) + i32(0) + Bytes(9, 0) + f32(0) + f32(0) +
                       f32(0) + Bytes{0};
    // Guards the expected bytes themselves: twelve one-byte empty texts, six four-byte values
    // (category, date, employee and three amounts) and one version byte make 12 + 24 + 1 = 37.
    ASSERT_EQ(bare.size(), 37u);

    Customer fresh;
    EXPECT_EQ(fresh.markLeft, 0);
    EXPECT_EQ(fresh.couponLeft, 0);
    EXPECT_EQ(fresh.balance, 0);
    EXPECT_EQ(fresh.category.getOid(), 0u);
    EXPECT_EQ(fresh.employee.getOid(), 0u);
    // Not set is -1 and not 0, because 0 is a real moment, the start of 1970.
    EXPECT_EQ(fresh.lastUpdate.getStamp(), -1);
    EXPECT_STREQ(fresh.cardNo, "");

    // The oid is not carried: the receiving record keeps its own.
    Wire wire;
    Customer received;
    received.oid = 9;
    expectCodec(fullCustomer(), full, received, wire);
    EXPECT_EQ(received.oid, 9);
    EXPECT_STREQ(received.address2, "中山路 1 號");

    // The receiver starts full and gets an empty record, so a field that unpacking forgot would
    // keep its old value and fail. The date must go back to -1, while the oid stays at 801.
    Customer stale = fullCustomer();
    expectCodec(Customer(), bare, stale, wire);
    EXPECT_EQ(stale.oid, 801);
    EXPECT_EQ(stale.lastUpdate.getStamp(), -1);
}

// The address levels and surnames send name, code and version; the oid stays where it was.
template <class T>
void expectAddressLayout(Wire& wire) {
    // The initializers run name, code, oid, version. The 700 must not appear in the bytes, and
    // version -2 travels as one two's complement byte, 0xfe.
    T sample{"海景花園", "C01", 700, -2};
    T received{"old", "old", 5, 1};
    expectCodec(sample, text("海景花園") + text("C01") + Bytes{0xfe}, received, wire);
    EXPECT_EQ(received.oid, 5);
    EXPECT_EQ(received.version, -2);
    T stale{"old", "old", 6, 1};
    // The shortest body of this layout: two empty texts and a zero version, three bytes in all.
    expectCodec(T{"", "", 0, 0}, Bytes{0, 0, 0}, stale, wire);
    EXPECT_EQ(stale.oid, 6);
}

TEST(CustomerTables, CodeTableCodecs) {
    Wire wire;
    {
        SCOPED_TRACE("address levels and surnames");
        expectAddressLayout<AddressCourt>(wire);
        expectAddressLayout<AddressBlock>(wire);
        expectAddressLayout<AddressFloor>(wire);
        expectAddressLayout<AddressRoom>(wire);
        expectAddressLayout<Surname>(wire);
    }
    {
        SCOPED_TRACE("building: the court before the version");
        // The initializers end with oid, version, court, but the wire has the court before the
        // version. The building's own oid, 701, is not sent, so the receiver keeps 5.
        AddressBuilding stale{"x", "y", 5, 1, 6};
        expectCodec(AddressBuilding{"A座", "B1", 701, 4, 700}, text("A座") + text("B1") + i32(700) + Bytes{4}, stale,
                    wire);
        EXPECT_EQ(stale.oid, 5);
        EXPECT_EQ(stale.court.getOid(), 700u);
    }
    {
        SCOPED_TRACE("customer category: code, name, oid, version, VIP");
        // Unlike the address levels, this codec puts the code before the name and does carry the
        // oid, so the receiver's 1 is replaced by 42.
        CustomerCategory stale{"x", "y", 1, 1, false};
        expectCodec(CustomerCategory{"會員", "M", 42, 2, true}, text("M") + text("會員") + i32(42) + Bytes{2, 1}, stale,
                    wire);
        EXPECT_EQ(stale.oid, 42);
        EXPECT_TRUE(stale.vip);
    }
    {
        SCOPED_TRACE("payment method: code, name, cash, oid, version");
        // The cash flag starts false and arrives as 1, and the oid is carried: 1 becomes 3. Code
        // and name again change places between the initializers and the wire.
        PaymentMethod stale{"x", "y", false, 1, 1};
        expectCodec(PaymentMethod{"現金", "01", true, 3, 0}, text("01") + text("現金") + Bytes{1} + i32(3) + Bytes{0},
                    stale, wire);
        EXPECT_STREQ(stale.name, "現金");
        EXPECT_EQ(stale.oid, 3);
    }
    {
        SCOPED_TRACE("stored-value offer");
        // The body is two floats and the version, nine bytes. The 77 is left out and the
        // receiver's oid 5 survives.
        CouponBuy stale{1, 1, 5, 1};
        expectCodec(CouponBuy{100, 110, 77, 6}, f32(100) + f32(110) + Bytes{6}, stale, wire);
        EXPECT_EQ(stale.oid, 5);
    }
    {
        SCOPED_TRACE("point redemption rule");
        MarkUse stale{1, 1, 5, 1};
        expectCodec(MarkUse{500, 25.5f, 78, 0}, f32(500) + f32(25.5f) + Bytes{0}, stale, wire);
        EXPECT_EQ(stale.oid, 5);
    }
}

TEST(CustomerTables, DiscountWithItsLines) {
    Discount scheme{};
    scheme.name = "三件九折";
    scheme.employee = 21;
    scheme.oid = 900;
    scheme.version = 2;
    scheme.stop = true;
    scheme.category = 11;
    // A negative quantity shows that the two-byte field keeps its sign on the way through.
    scheme.quantity = -3;
    scheme.amount = 250.5f;
    // Price, quantity, product. The quantities include both ends of the 16-bit range, and the last
    // line has a null product reference and a negative price.
    const DiscountItem lines[] = {{19.5f, 1, 501}, {0, 32767, 502}, {-1, -32768, 0}};

    WWWconnection out;
    out.appendString("Discount");
    // pack writes the scheme's own fields but neither its oid nor its items. The caller therefore
    // appends the line count and then the lines, and a reader has to follow the same order.
    scheme.pack(out);
    out.appendInt4(3);
    for (const DiscountItem& line : lines) {
        line.pack(out);
    }
    const Bytes record =
        text("三件九折") + i32(21) + i32(11) + Bytes{1} + i16(-3) + f32(250.5f) + Bytes{2};
    const Bytes items = i32(501) + f32(19.5f) + i16(1) + i32(502) + f32(0) + i16(32767) + i32(0) + f32(-1) +
                        i16(-32768);
    // A line takes 4 bytes of product, 4 of price and 2 of quantity, so three lines make 30. The
    // slice of the last ten bytes further down relies on this.
    ASSERT_EQ(items.size(), 30u);
    EXPECT_EQ(sent(out), text("Discount") + record + i32(3) + items);

    // The server's side: the scheme without its lines, then the lines one by one.
    Wire wire;
    ASSERT_TRUE(wire.deliver(sent(out)));
    EXPECT_STREQ(wire.con.readString(), "Discount");
    Discount received;
    // The oid and the one item are set beforehand to show that unpack leaves both alone:
    // afterwards the oid is still 7 and the list still holds just reference 70.
    received.oid = 7;
    received.items.append(dbReference<DiscountItem>(70));
    ASSERT_TRUE(received.unpack(wire.con));
    EXPECT_STREQ(received.name, "三件九折");
    EXPECT_EQ(received.quantity, -3);
    EXPECT_EQ(received.oid, 7);
    ASSERT_EQ(received.items.length(), 1u);
    EXPECT_EQ(received.items.at(0)->getOid(), 70u);
    ASSERT_EQ(wire.con.readInt4(), 3);
    for (const DiscountItem& line : lines) {
        // Lines are compared through their packed bytes, which cover product, price and quantity
        // together.
        DiscountItem got{};
        ASSERT_TRUE(got.unpack(wire.con));
        EXPECT_EQ(packOf(got), packOf(line));
    }
    EXPECT_FALSE(wire.con.readFailed());
    // The read position must end exactly at the length sent. A codec that read too little would
    // pass the value checks yet leave bytes behind.
    EXPECT_EQ(wire.con.getRequestPosition(), sent(out).size());

    // Every shorter body is refused.
    Discount stale{};
    stale.name = "old";
    stale.items.append(dbReference<DiscountItem>(71));
    expectCodec(scheme, record, stale, wire);
    DiscountItem staleLine{1, 1, 1};
    // The last ten bytes of items are exactly the third line, the one with the null product and
    // the lowest quantity.
    expectCodec(lines[2], Bytes(items.end() - 10, items.end()), staleLine, wire);
}

// Each table as its field order lays it out in a new database file; a customer found by its telephone
// number and a scheme with its lines read back.
TEST(CustomerTables, StoredInANewDatabase) {
    // Name, type, offset and size of each field. The first field starts at 12 and a text takes 8
    // bytes of the fixed part: 12, 20, 28, 32, and the one-byte version ends at 33, the fixed size
    // expected for these tables.
    const std::vector<StoredField> codeTable = {{"name", dbTypeString, 12, 8},
                                                {"id", dbTypeString, 20, 8},
                                                {"oid", dbTypeInt4, 28, 4},
                                                {"version", dbTypeInt1, 32, 1}};
    std::vector<StoredField> building = codeTable;
    // The version ends at 33, but a four-byte reference is aligned to 4, so the court starts at 36
    // and the fixed size becomes 40.
    building.push_back({"court", dbTypeReference, 36, 4, "AddressCourt"});
    // Expected layouts. A structure is listed first and then its member at the same offset, as
    // with lastUpdate and lastUpdate.stamp at 104. An array is followed by its element, whose
    // offset is counted from the element itself and is therefore 0.
    const struct {
        const dbTableDescriptor* table;
        uint32_t fixedSize;
        std::vector<StoredField> fields;
    } tables[] = {
        {&Customer::dbDescriptor,
         140,
         {{"id", dbTypeString, 12, 8, "", 'h'},
          {"name", dbTypeString, 20, 8},
          {"address1", dbTypeString, 28, 8},
          {"address2", dbTypeString, 36, 8},
          {"address3", dbTypeString, 44, 8},
          {"address4", dbTypeString, 52, 8},
          {"person", dbTypeString, 60, 8},
          {"telephone", dbTypeString, 68, 8},
          {"fax", dbTypeString, 76, 8},
          {"email", dbTypeString, 84, 8},
          {"remark", dbTypeString, 92, 8},
          {"category", dbTypeReference, 100, 4, "CustomerCategory"},
          {"lastUpdate", dbTypeStructure, 104, 4},
          {"lastUpdate.stamp", dbTypeInt4, 104, 4},
          {"employee", dbTypeReference, 108, 4, "Employee"},
          {"version", dbTypeInt1, 112, 1},
          {"oid", dbTypeInt4, 116, 4},
          {"markLeft", dbTypeReal4, 120, 4},
          {"couponLeft", dbTypeReal4, 124, 4},
          {"balance", dbTypeReal4, 128, 4},
          {"cardNo", dbTypeString, 132, 8}}},
        {&CustomerCategory::dbDescriptor,
         34,
         {{"name", dbTypeString, 12, 8},
          {"id", dbTypeString, 20, 8},
          {"oid", dbTypeInt4, 28, 4},
          {"version", dbTypeInt1, 32, 1},
          {"vip", dbTypeBool, 33, 1}}},
        {&AddressCourt::dbDescriptor, 33, codeTable},
        {&AddressBuilding::dbDescriptor, 40, building},
        {&AddressBlock::dbDescriptor, 33, codeTable},
        {&AddressFloor::dbDescriptor, 33, codeTable},
        {&AddressRoom::dbDescriptor, 33, codeTable},
        {&Surname::dbDescriptor, 33, codeTable},
        {&Discount::dbDescriptor,
         52,
         {{"name", dbTypeString, 12, 8},
          {"items", dbTypeArray, 20, 8},
          {"items[]", dbTypeReference, 0, 4, "DiscountItem"},
          {"employee", dbTypeReference, 28, 4, "Employee"},
          {"oid", dbTypeInt4, 32, 4},
          {"version", dbTypeInt1, 36, 1},
          {"stop", dbTypeBool, 37, 1},
          {"category", dbTypeReference, 40, 4, "ProductCategory"},
          {"quantity", dbTypeInt2, 44, 2},
          {"amount", dbTypeReal4, 48, 4}}},
        {&DiscountItem::dbDescriptor,
         24,
         {{"price", dbTypeReal4, 12, 4},
          {"quantity", dbTypeInt2, 16, 2},
          {"product", dbTypeReference, 20, 4, "Product"}}},
        {&CouponBuy::dbDescriptor,
         25,
         {{"price", dbTypeReal4, 12, 4},
          {"value", dbTypeReal4, 16, 4},
          {"oid", dbTypeInt4, 20, 4},
          {"version", dbTypeInt1, 24, 1}}},
        {&MarkUse::dbDescriptor,
         25,
         {{"mark", dbTypeReal4, 12, 4},
          {"discount", dbTypeReal4, 16, 4},
          {"oid", dbTypeInt4, 20, 4},
          {"version", dbTypeInt1, 24, 1}}},
        {&PaymentMethod::dbDescriptor,
         37,
         {{"name", dbTypeString, 12, 8},
          {"id", dbTypeString, 20, 8},
          {"cash", dbTypeBool, 28, 1},
          {"oid", dbTypeInt4, 32, 4},
          {"version", dbTypeInt1, 36, 1}}},
    };

    testsupport::TempDir dir;
    std::string path = dir.file("customers.kor");
    // The process id keeps test processes that run side by side from using the same database name.
    std::string name = "CustomerTables" + std::to_string(getpid());
    // Registration comes before the first open, so that opening the new file can create the
    // tables.
    registerServerTables();
    {
        dbDatabase db;
        ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
        db.lock();
        insert(fullCustomer());
        Customer other;
        other.id = "0922000000";
        insert(other);
        Discount scheme{};
        scheme.name = "三件九折";
        scheme.quantity = 3;
        // The lines go in before the scheme, because insert returns the reference that the scheme
        // stores in its items.
        scheme.items.append(insert(DiscountItem{19.5f, 1, 501}));
        scheme.items.append(insert(DiscountItem{9, 2, 502}));
        insert(scheme);
        db.commit();
        db.close();
    }

    // A second database object opens the same file after the first was closed and destroyed, so
    // what follows is read back from storage.
    dbDatabase db;
    ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table->name);
        // A zero oid would mean that the table was not tied to this database, and its stored
        // description could not be looked up.
        ASSERT_NE(t.table->tableOid, 0u);
        const StoredTable stored = storedTable(db, *t.table);
        EXPECT_EQ(stored.name, t.table->name);
        EXPECT_EQ(stored.fields, t.fields);
        EXPECT_EQ(stored.fixedSize, t.fixedSize);
    }

    {
        // The cursors live in a block of their own and are gone before the database is committed
        // and closed. Of the two stored customers the condition must select exactly one.
        dbCursor<Customer> customers;
        ASSERT_EQ(customers.selectByCondition("id='0912345678'"), 1);
        // The packed bytes leave out the oid, hence the separate check for 801.
        EXPECT_EQ(packOf(*customers.get()), packOf(fullCustomer()));
        EXPECT_EQ(customers->oid, 801);

        dbCursor<Discount> schemes;
        ASSERT_EQ(schemes.selectAll(), 1);
        ASSERT_EQ(schemes->items.length(), 2u);
        EXPECT_EQ(schemes->quantity, 3);
        dbCursor<DiscountItem> line;
        // Follows the second stored reference to its line. No product 502 exists in this file, so
        // the product is checked by its oid and never fetched.
        ASSERT_NE(line.at(*schemes->items.at(1)), nullptr);
        EXPECT_EQ(line->quantity, 2);
        EXPECT_EQ(line->product.getOid(), 502u);
    }
    db.commit();
    db.close();
    // Registration outlives the database object, so it is undone here for the tests that run later
    // in the same process.
    unregisterTables();
}

}  // namespace
