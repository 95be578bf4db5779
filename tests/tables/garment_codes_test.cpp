// Garment code tables: the bytes of the pick-list and factory codecs, short bodies, and the tables as
// stored in a new database file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tables/garment_codes.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// The entry packs to the golden bytes, which unpack to the last byte into a record whose oid is 4242;
// every body shorter than that is refused and leaves the record as it was.
template <class T>
void expectCodec(const T& entry, const Bytes& golden, int32_t oidAfter) {
    // Packing is checked against bytes written out by hand, not by a round trip, since an error
    // made alike in pack and unpack would cancel out there.
    EXPECT_EQ(packOf(entry), golden);
    Wire wire;
    // Runs over every proper prefix, from the empty body to one byte short, so the cut falls once
    // inside or before each value. The same wire serves all of them, as each delivery starts a new
    // request.
    for (size_t n = 0; n < golden.size(); n++) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(wire.deliver(Bytes(golden.begin(), golden.begin() + n)));
        // The values differ from those of every entry tested. A codec that stored each value as it
        // was read would leave a mixed record here; it has to read everything before it changes
        // the first member.
        T kept{"kept", "k", 1, 9};
        EXPECT_FALSE(kept.unpack(wire.con));
        EXPECT_STREQ(kept.name, "kept");
        EXPECT_STREQ(kept.id, "k");
        EXPECT_EQ(kept.oid, 1);
        EXPECT_EQ(kept.version, 9);
    }
    ASSERT_TRUE(wire.deliver(golden));
    // 4242 is in none of the golden bytes, so it survives exactly when unpack leaves the oid
    // alone.
    T received{"", "", 4242, 0};
    ASSERT_TRUE(received.unpack(wire.con));
    EXPECT_EQ(wire.con.getRequestPosition(), golden.size());
    EXPECT_STREQ(received.name, entry.name);
    EXPECT_STREQ(received.id, entry.id);
    EXPECT_EQ(received.version, entry.version);
    // The pick-list codecs send no oid and keep the receiver's 4242; the factory codec sends its
    // own and overwrites it.
    EXPECT_EQ(received.oid, oidAfter);
}

TEST(GarmentCodes, CodecBytes) {
    // The Big5 bytes are spelled out, so the expected side does not depend on the conversion being
    // tested.
    const Bytes red = {0xac, 0xf5, 0xa6, 0xe2};  // "紅色"
    // The colour with code "12" takes 4 + 1 + 3 + 1 = 9 bytes; without a code it takes 4 + 1 + 1 +
    // 1 = 7. The entries' own oids, such as 8300, do not appear in the pick-list bytes. Each case
    // is wrapped in a function without arguments because the record types differ.
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"colour: name, code, version; the oid stays",
         [&] { expectCodec(ProductColor{"紅色", "12", 8300, 3}, red + Bytes{0} + text("12") + Bytes{3}, 4242); }},
        {"two Big5 characters and no code take 7 bytes",
         [&] { expectCodec(ProductColor{"紅色", "", 8300, 0}, red + Bytes{0, 0, 0}, 4242); }},
        {"brand",
         [] { expectCodec(ProductBrand{"Acme", "1001", 8301, 1}, text("Acme") + text("1001") + Bytes{1}, 4242); }},
        {"instruction",
         [] {
             expectCodec(ProductInstruction{"hand wash", "7", 8302, 2}, text("hand wash") + text("7") + Bytes{2},
                         4242);
         }},
        {"pick-up time", [] { expectCodec(TakeTime{"18:30", "", 8303, 0}, text("18:30") + Bytes{0, 0}, 4242); }},
        {"remark",
         [] { expectCodec(ProductRemark{"torn", "5", 8304, 127}, text("torn") + text("5") + Bytes{127}, 4242); }},
        {"part", [] { expectCodec(ProductPart{"belt", "", 8305, 4}, text("belt") + Bytes{0, 4}, 4242); }},
        {"factory: code, name, oid, version",
         [] {
             // The code travels before the name, although the record declares the name first: 4 +
             // 6 + 4 + 1 = 15 bytes.
             expectCodec(Factory{"North", "101", 8306, 5}, text("101") + text("North") + i32(8306) + Bytes{5}, 8306);
         }},
        {"factory with an empty code",
         [] { expectCodec(Factory{"", "", 0, 0}, Bytes{0, 0} + i32(0) + Bytes{0}, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// Every member as its declared order lays it out in a new database file, with no index.
TEST(GarmentCodes, StoredInANewDatabase) {
    const struct {
        const char* name;
        dbTableDescriptor* table;
    } tables[] = {
        {"ProductColor", &ProductColor::dbDescriptor},     {"ProductBrand", &ProductBrand::dbDescriptor},
        {"ProductInstruction", &ProductInstruction::dbDescriptor}, {"TakeTime", &TakeTime::dbDescriptor},
        {"ProductRemark", &ProductRemark::dbDescriptor},   {"ProductPart", &ProductPart::dbDescriptor},
        {"Factory", &Factory::dbDescriptor},
    };
    // Name, type, offset and size of each member. The offsets follow on without gaps: 12 + 8 = 20,
    // 20 + 8 = 28, 28 + 4 = 32. Swapping two members in a record changes this layout and so the
    // stored form of all seven tables.
    const std::vector<StoredField> fields = {{"name", dbTypeString, 12, 8}, {"id", dbTypeString, 20, 8},
                                             {"oid", dbTypeInt4, 28, 4}, {"version", dbTypeInt1, 32, 1}};

    testsupport::TempDir dir;
    std::string path = dir.file("codes.kor");
    // Has to come before open, which sets up the registered tables in the new file; the table oids
    // are checked below.
    registerServerTables();
    dbDatabase db;
    ASSERT_TRUE(db.open("GarmentCodesTest", path.c_str()));
    // A shared lock is enough, as the stored descriptions are just read.
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // An oid of 0 would mean that the descriptor has no table in this database, and looking up
        // its stored form would make no sense.
        ASSERT_NE(t.table->tableOid, 0u);
        const StoredTable stored = storedTable(db, *t.table);
        EXPECT_EQ(stored.name, t.name);
        EXPECT_EQ(stored.fields, fields);
    }
    // The database closes while its tables are still registered; unregistering then leaves a clean
    // start for the next test of the process.
    db.close();
    unregisterTables();
}

}  // namespace
