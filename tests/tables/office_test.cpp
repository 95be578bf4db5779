// Branch, staff and office records: the bytes of every codec, short bodies, and the tables as stored
// in a new database file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// The sample packs to the golden bytes, which unpack into `received` to the last byte and pack again
// to the same bytes. Texts of `received` are not valid afterwards.
template <class T>
void expectCodec(const T& sample, const Bytes& golden, T& received) {
    // Packing is checked against bytes written by hand first, since a pack and unpack that shared
    // one mistake would still agree with each other.
    EXPECT_EQ(packOf(sample), golden);
    Wire wire;
    ASSERT_TRUE(wire.deliver(golden));
    // A failed ASSERT returns from this helper alone; the caller goes on with its own checks of
    // received.
    ASSERT_TRUE(received.unpack(wire.con));
    EXPECT_FALSE(wire.con.readFailed());
    // The position must equal the body length, so an unpack that stops early, leaving the last
    // field unread, fails even though it reported success.
    EXPECT_EQ(wire.con.getRequestPosition(), golden.size());
    // This has to run while wire still exists. It is destroyed on return, which is why the callers
    // look at numbers, flags, dates and references of received afterwards, but not at its texts.
    EXPECT_EQ(packOf(received), golden);
}

// Every body shorter than the record is refused and leaves the record as it was.
template <class T>
void expectShortBodiesRefused(const T& sample, const T& kept) {
    // The loop stops one byte short of the full body. A SystemOption packs to 13 bytes, so it is
    // tried with 0 to 12.
    Bytes golden = packOf(sample);
    Bytes before = packOf(kept);
    Wire wire;
    for (size_t n = 0; n < golden.size(); n++) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(wire.deliver(Bytes(golden.begin(), golden.begin() + n)));
        // Each length starts from a new copy of kept, so a change made by one pass cannot hide in
        // the next.
        T record = kept;
        EXPECT_FALSE(record.unpack(wire.con));
        // The comparison goes through the packed form, so it covers the fields that travel; an oid
        // that pack leaves out is not compared.
        EXPECT_EQ(packOf(record), before);
    }
}

// Two bytes for each Chinese character and a zero at the end. They are spelled out so that the
// expected bytes of these names do not depend on the text() helper.
const Bytes headOffice = {0xc1, 0x60, 0xa9, 0xb1, 0};       // "總店"
const Bytes zhangSan = {0xb1, 0x69, 0xa4, 0x54, 0};          // "張三"
const Bytes takeCash = {0xa6, 0xac, 0xa8, 0xfa, 0xb2, 0x7b, 0xaa, 0xf7, 0};  // "收取現金"

// The references and ids run in sequences without repeats (8195, 8196, 8200 to 8202, 10000 to
// 10004), so two four-byte fields swapped in pack or unpack change the bytes.
Branch sampleBranch() {
    Branch b;
    b.id = "001";
    b.name = "總店";
    b.po = "P";
    b.so = "A";
    b.sr = "R";
    b.shift = "S";
    b.dry = "D";
    b.soSetup = dbReference<ReceiptSetup>(8195);
    b.srSetup = dbReference<ReceiptSetup>(8196);
    b.poId = 10000;
    b.soId = 10001;
    b.srId = 10002;
    b.shiftId = 10003;
    b.cash = 1234.5;
    b.oid = 8200;
    b.version = 2;
    b.warehouse = false;
    b.wBranch = 8201;
    b.srBranch = 8202;
    b.day = 3;
    b.weightDay = 1;
    b.dryId = 10004;
    return b;
}

Employee sampleEmployee() {
    Employee e;
    e.id = "A01";
    e.name = "張三";
    e.password = "1234";
    // The line break inside the remark has to travel as the two bytes \r\n, unchanged.
    e.remark = "line 1\r\nline 2";
    e.email = "a@b.tw";
    e.telephone = "2345";
    e.branch = dbReference<Branch>(8200);
    // 0x1ffff has 17 bits set, one more than two bytes can hold, so a permission cut to 16 bits
    // would show. The four permission masks all differ, which exposes a swap among them.
    e.permission = 0x1ffff;
    e.insertPermission = 0x0f;
    e.updatePermission = 0x3f;
    e.deletePermission = 0x21;
    e.hdsn = 123456789;
    e.productCost = true;
    e.version = 3;
    e.oid = 8300;
    e.messageDate = dbDateTime(2007, 3, 5, 8, 9, 10);
    return e;
}

TEST(OfficeTables, CodecBytes) {
    const dbDateTime when(2007, 3, 5, 8, 9, 10);
    // The expected date bytes come from getStamp() rather than a written number, so they follow
    // whatever stamp the constructor makes of these calendar values.
    const Bytes stamp = i32(when.getStamp());

    {
        SCOPED_TRACE("Branch: all fields, sr before shift");
        Branch received = sampleBranch();
        // The wire order is not the stored order. On the wire the seven texts come first and the
        // references and ids follow, while the table layout in the last test places most prefixes
        // next to their ids and shift ahead of sr.
        expectCodec(sampleBranch(),
                    text("001") + headOffice + text("P") + text("A") + text("R") + text("S") + text("D") +
                        i32(8195) + i32(8196) + i32(10000) + i32(10001) + i32(10002) + i32(10003) + f64(1234.5) +
                        i32(8200) + i8(2) + i8(0) + i32(8201) + i32(8202) + i8(3) + i8(1) + i32(10004),
                    received);
        EXPECT_EQ(received.oid, 8200);
    }
    {
        SCOPED_TRACE("Branch with empty prefixes");
        Branch b = sampleBranch();
        b.id = "B";
        b.name = "X";
        // Each empty prefix packs to a lone zero byte, so the expected bytes have five zeros after
        // "B" and "X" with their own terminators, nine bytes in total.
        b.po = b.so = b.sr = b.shift = b.dry = "";
        // A reference made without arguments packs as four zero bytes.
        b.soSetup = b.srSetup = dbReference<ReceiptSetup>();
        b.cash = -50.25;
        b.warehouse = true;
        b.wBranch = b.srBranch = 0;
        // Starting from the full sample means the empty texts, zero references and zero branch
        // numbers have to replace values that were there before.
        Branch received = sampleBranch();
        expectCodec(b,
                    Bytes{'B', 0, 'X', 0, 0, 0, 0, 0, 0} + i32(0) + i32(0) + i32(10000) + i32(10001) + i32(10002) +
                        i32(10003) + f64(-50.25) + i32(8200) + i8(2) + i8(1) + i32(0) + i32(0) + i8(3) + i8(1) +
                        i32(10004),
                    received);
    }
    {
        SCOPED_TRACE("Employee: neither oid nor messageDate travels");
        Employee received;
        // 777 and 1000 differ from the sample's own oid and messageDate, so finding them again
        // after the unpack proves that neither was sent nor reset.
        received.oid = 777;
        received.messageDate = dbDateTime(time_t(1000));
        expectCodec(sampleEmployee(),
                    text("A01") + zhangSan + text("1234") + text("line 1\r\nline 2") + text("a@b.tw") + text("2345") +
                        i32(8200) + i32(0x1ffff) + i32(0x0f) + i32(0x3f) + i32(0x21) + i32(123456789) + i8(1) +
                        i8(3),
                    received);
        EXPECT_EQ(received.oid, 777);
        EXPECT_EQ(received.messageDate.getStamp(), 1000);
        EXPECT_EQ(received.permission, 0x1ffff);
    }
    {
        SCOPED_TRACE("Employee of all branches, any computer, login right only");
        Employee e = sampleEmployee();
        e.id = "";
        e.name = "";
        e.password = "";
        e.remark = e.email = e.telephone = "";
        e.branch = dbReference<Branch>();
        e.permission = 1;
        e.insertPermission = e.updatePermission = e.deletePermission = 0;
        e.hdsn = 0;
        e.productCost = false;
        e.version = 0;
        Employee received = sampleEmployee();
        // The round brackets matter: Bytes(6, 0) is six zero bytes, one for each empty text,
        // whereas braces would make the two bytes 6 and 0. With six four-byte numbers and two
        // single bytes the record takes 32 bytes.
        expectCodec(e, Bytes(6, 0) + i32(0) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0) + i8(0) + i8(0), received);
        EXPECT_EQ(received.branch, dbReference<Branch>());
    }
    {
        SCOPED_TRACE("EmpMsg to all employees; the oid does not travel");
        EmpMsg m;
        m.message = "see you\r\nbye";
        m.transDate = when;
        m.from = dbReference<Employee>(8300);
        // An empty reference in to addresses the message to all employees and packs as zero.
        m.to = dbReference<Employee>();
        m.version = 4;
        m.oid = 8600;
        EmpMsg received;
        received.oid = 4242;
        // The message goes first on the wire, although both the class and the stored table begin
        // with the date.
        expectCodec(m, text("see you\r\nbye") + stamp + i32(8300) + i32(0) + i8(4), received);
        EXPECT_EQ(received.oid, 4242);
        EXPECT_EQ(received.transDate.getStamp(), when.getStamp());
    }
    {
        SCOPED_TRACE("Cash taken out, no date");
        // transDate is not assigned, so it keeps the unset stamp and is expected as i32(-1).
        Cash c;
        c.branch = dbReference<Branch>(8200);
        c.employee = dbReference<Employee>(8300);
        c.description = "收取現金";
        c.amount = -500.5f;
        c.version = 1;
        c.oid = 8700;
        Cash received;
        received.oid = 99;
        // The receiver starts with a real date, so the -1 checked below must have come from the
        // body; an unset date overwrites a set one.
        received.transDate = when;
        expectCodec(c, i32(8200) + i32(8300) + i32(-1) + takeCash + f32(-500.5f) + i8(1), received);
        EXPECT_EQ(received.oid, 99);
        EXPECT_EQ(received.transDate.getStamp(), -1);
    }
    {
        SCOPED_TRACE("Expense");
        Expense x;
        x.branch = dbReference<Branch>(8200);
        x.category = dbReference<ExpenseCategory>(8400);
        x.employee = dbReference<Employee>(8300);
        x.transDate = when;
        x.description = "power";
        x.amount = 1200.75f;
        x.version = 0;
        x.oid = 8800;
        Expense received;
        received.oid = 98;
        // The order here is branch, category, employee. AExpense below sends category, employee,
        // branch, so the two codecs cannot share one field sequence.
        expectCodec(x, i32(8200) + i32(8400) + i32(8300) + stamp + text("power") + f32(1200.75f) + i8(0), received);
        EXPECT_EQ(received.oid, 98);
    }
    {
        SCOPED_TRACE("ExpenseCategory: the code before the name, the oid inside");
        // The initialiser lists name before id, while the wire carries id first: "E01", then
        // "sundry".
        ExpenseCategory ec{"sundry", "E01", false, 8400, 5};
        // All five fields start with values other than those of ec, so each one has to be filled
        // from the body. cash in particular must go from true to false.
        ExpenseCategory received{"x", "y", true, 1, 1};
        expectCodec(ec, text("E01") + text("sundry") + i8(0) + i32(8400) + i8(5), received);
        EXPECT_FALSE(received.cash);
        EXPECT_EQ(received.oid, 8400);
    }
    {
        SCOPED_TRACE("AExpense: category, employee, branch");
        AExpense a;
        a.category = dbReference<AExpenseCategory>(8500);
        a.employee = dbReference<Employee>(8300);
        a.branch = dbReference<Branch>(8200);
        a.transDate = when;
        a.description = "rent";
        a.amount = 30000;
        a.version = 1;
        a.oid = 8900;
        AExpense received;
        received.oid = 97;
        // As with Cash and Expense, the oid is missing from the bytes, while the two category
        // records carry theirs.
        expectCodec(a, i32(8500) + i32(8300) + i32(8200) + stamp + text("rent") + f32(30000) + i8(1), received);
        EXPECT_EQ(received.oid, 97);
    }
    {
        SCOPED_TRACE("AExpenseCategory");
        // This category has no cash flag, so its oid follows the two texts directly.
        AExpenseCategory ac{"rent", "10", 8500, 0};
        AExpenseCategory received{"x", "y", 1, 1};
        expectCodec(ac, text("10") + text("rent") + i32(8500) + i8(0), received);
    }
    {
        SCOPED_TRACE("SystemOption: a new record is 13 zero bytes");
        SystemOption received;
        // hideMark is the last byte of the body; setting it beforehand shows that the thirteenth
        // zero is really read.
        received.hideMark = true;
        expectCodec(SystemOption(), Bytes(13, 0), received);
        EXPECT_FALSE(received.hideMark);
    }
    {
        SCOPED_TRACE("SystemOption with options set");
        SystemOption o;
        o.sameBarcode = o.updatePrice = o.needInputEmployee = o.hideMark = true;
        o.urgentRate = 20.5f;
        SystemOption received;
        // Eight flags, the four-byte rate and then hideMark make up the 13 bytes. The ones at
        // positions 0, 3 and 7 are sameBarcode, updatePrice and needInputEmployee.
        expectCodec(o, Bytes{1, 0, 0, 1, 0, 0, 0, 1} + f32(20.5f) + Bytes{1}, received);
        EXPECT_EQ(received.urgentRate, 20.5f);
    }
}

TEST(OfficeTables, ShortBodiesAreRefused) {
    {
        SCOPED_TRACE("Branch");
        Branch kept = sampleBranch();
        // id and poId differ from the sample and sit at the start and in the middle of the body.
        // Four bytes already hold "001" with its zero, yet the record must still say "kept".
        kept.id = "kept";
        kept.poId = 1;
        expectShortBodiesRefused(sampleBranch(), kept);
    }
    {
        SCOPED_TRACE("Employee");
        Employee kept;
        // kept is itself packed to give the expected state, so its numbers and flags need definite
        // values before the first comparison.
        kept.permission = kept.insertPermission = kept.updatePermission = kept.deletePermission = 0;
        kept.email = kept.telephone = "";
        kept.hdsn = 0;
        kept.productCost = false;
        kept.version = 0;
        expectShortBodiesRefused(sampleEmployee(), kept);
    }
    {
        SCOPED_TRACE("EmpMsg");
        // The initialiser order is date, sender, receiver, message, version, oid. Each travelling
        // field differs from the one in kept, so storing any of them before the body is known to
        // be complete would be noticed.
        EmpMsg m{dbDateTime(time_t(5000)), dbReference<Employee>(1), dbReference<Employee>(2), "hi", 1, 8600};
        EmpMsg kept{dbDateTime(), dbReference<Employee>(), dbReference<Employee>(), "", 0, 0};
        expectShortBodiesRefused(m, kept);
    }
    {
        SCOPED_TRACE("SystemOption");
        SystemOption o;
        // quickShow is byte 6 and the rate fills bytes 8 to 11. A body of 12 bytes therefore
        // contains both new values and lacks just the final flag, and still neither may reach the
        // record.
        o.quickShow = true;
        o.urgentRate = 10;
        expectShortBodiesRefused(o, SystemOption());
    }
}

// Each table as its field order lays it out in a new database file; the message date alone has an index.
TEST(OfficeTables, StoredInANewDatabase) {
    // The fifth value of a field is the table it refers to; fields that are not references have
    // this empty name.
    const char* none = "";
    const struct {
        const char* name;
        dbTableDescriptor* table;
        // This is the size of the class in memory, while the offsets and sizes in the list below
        // describe the stored row.
        size_t recordSize;
        // Offsets include alignment gaps: in Branch, weightDay is one byte at 113 and dryId starts
        // at 116. The optional sixth value 't' marks the index; it stands on transDate.stamp in
        // EmpMsg, Cash, Expense and AExpense, and not on Employee's messageDate.stamp.
        std::vector<StoredField> fields;
    } tables[] = {
        {"Branch",
         &Branch::dbDescriptor,
         sizeof(Branch),
         {{"name", dbTypeString, 12, 8, none},        {"id", dbTypeString, 20, 8, none},
          {"oid", dbTypeInt4, 28, 4, none},           {"version", dbTypeInt1, 32, 1, none},
          {"poId", dbTypeInt4, 36, 4, none},          {"po", dbTypeString, 40, 8, none},
          {"soId", dbTypeInt4, 48, 4, none},          {"so", dbTypeString, 52, 8, none},
          {"shiftId", dbTypeInt4, 60, 4, none},       {"shift", dbTypeString, 64, 8, none},
          {"cash", dbTypeReal8, 72, 8, none},         {"soSetup", dbTypeReference, 80, 4, "ReceiptSetup"},
          {"warehouse", dbTypeBool, 84, 1, none},     {"wBranch", dbTypeInt4, 88, 4, none},
          {"srId", dbTypeInt4, 92, 4, none},          {"sr", dbTypeString, 96, 8, none},
          {"srSetup", dbTypeReference, 104, 4, "ReceiptSetup"},
          {"srBranch", dbTypeInt4, 108, 4, none},     {"day", dbTypeInt1, 112, 1, none},
          {"weightDay", dbTypeInt1, 113, 1, none},    {"dryId", dbTypeInt4, 116, 4, none},
          {"dry", dbTypeString, 120, 8, none}}},
        {"Employee",
         &Employee::dbDescriptor,
         sizeof(Employee),
         {{"id", dbTypeString, 12, 8, none},
          {"name", dbTypeString, 20, 8, none},
          {"password", dbTypeString, 28, 8, none},
          {"permission", dbTypeInt4, 36, 4, none},
          {"oid", dbTypeInt4, 40, 4, none},
          {"version", dbTypeInt1, 44, 1, none},
          {"remark", dbTypeString, 48, 8, none},
          {"insertPermission", dbTypeInt4, 56, 4, none},
          {"updatePermission", dbTypeInt4, 60, 4, none},
          {"deletePermission", dbTypeInt4, 64, 4, none},
          {"email", dbTypeString, 68, 8, none},
          {"telephone", dbTypeString, 76, 8, none},
          {"branch", dbTypeReference, 84, 4, "Branch"},
          {"messageDate", dbTypeStructure, 88, 4, none},
          {"messageDate.stamp", dbTypeInt4, 88, 4, none},
          {"hdsn", dbTypeInt4, 92, 4, none},
          {"productCost", dbTypeBool, 96, 1, none}}},
        {"EmpMsg",
         &EmpMsg::dbDescriptor,
         sizeof(EmpMsg),
         {{"transDate", dbTypeStructure, 12, 4, none},
          {"transDate.stamp", dbTypeInt4, 12, 4, none, 't'},
          {"from", dbTypeReference, 16, 4, "Employee"},
          {"to", dbTypeReference, 20, 4, "Employee"},
          {"message", dbTypeString, 24, 8, none},
          {"version", dbTypeInt1, 32, 1, none},
          {"oid", dbTypeInt4, 36, 4, none}}},
        {"Cash",
         &Cash::dbDescriptor,
         sizeof(Cash),
         {{"branch", dbTypeReference, 12, 4, "Branch"},
          {"employee", dbTypeReference, 16, 4, "Employee"},
          {"transDate", dbTypeStructure, 20, 4, none},
          {"transDate.stamp", dbTypeInt4, 20, 4, none, 't'},
          {"description", dbTypeString, 24, 8, none},
          {"amount", dbTypeReal4, 32, 4, none},
          {"version", dbTypeInt1, 36, 1, none},
          {"oid", dbTypeInt4, 40, 4, none}}},
        {"Expense",
         &Expense::dbDescriptor,
         sizeof(Expense),
         {{"branch", dbTypeReference, 12, 4, "Branch"},
          {"category", dbTypeReference, 16, 4, "ExpenseCategory"},
          {"employee", dbTypeReference, 20, 4, "Employee"},
          {"transDate", dbTypeStructure, 24, 4, none},
          {"transDate.stamp", dbTypeInt4, 24, 4, none, 't'},
          {"description", dbTypeString, 28, 8, none},
          {"amount", dbTypeReal4, 36, 4, none},
          {"version", dbTypeInt1, 40, 1, none},
          {"oid", dbTypeInt4, 44, 4, none}}},
        {"ExpenseCategory",
         &ExpenseCategory::dbDescriptor,
         sizeof(ExpenseCategory),
         {{"name", dbTypeString, 12, 8, none},
          {"id", dbTypeString, 20, 8, none},
          {"cash", dbTypeBool, 28, 1, none},
          {"oid", dbTypeInt4, 32, 4, none},
          {"version", dbTypeInt1, 36, 1, none}}},
        {"AExpense",
         &AExpense::dbDescriptor,
         sizeof(AExpense),
         {{"category", dbTypeReference, 12, 4, "AExpenseCategory"},
          {"employee", dbTypeReference, 16, 4, "Employee"},
          {"transDate", dbTypeStructure, 20, 4, none},
          {"transDate.stamp", dbTypeInt4, 20, 4, none, 't'},
          {"description", dbTypeString, 24, 8, none},
          {"amount", dbTypeReal4, 32, 4, none},
          {"version", dbTypeInt1, 36, 1, none},
          {"oid", dbTypeInt4, 40, 4, none},
          {"branch", dbTypeReference, 44, 4, "Branch"}}},
        {"AExpenseCategory",
         &AExpenseCategory::dbDescriptor,
         sizeof(AExpenseCategory),
         {{"name", dbTypeString, 12, 8, none},
          {"id", dbTypeString, 20, 8, none},
          {"oid", dbTypeInt4, 28, 4, none},
          {"version", dbTypeInt1, 32, 1, none}}},
        {"SystemOption",
         &SystemOption::dbDescriptor,
         sizeof(SystemOption),
         {{"sameBarcode", dbTypeBool, 12, 1, none},
          {"sameProductId", dbTypeBool, 13, 1, none},
          {"barcodeInsert", dbTypeBool, 14, 1, none},
          {"updatePrice", dbTypeBool, 15, 1, none},
          {"allowNegative", dbTypeBool, 16, 1, none},
          {"updatePurchaseCost", dbTypeBool, 17, 1, none},
          {"quickShow", dbTypeBool, 18, 1, none},
          {"needInputEmployee", dbTypeBool, 19, 1, none},
          {"urgentRate", dbTypeReal4, 20, 4, none},
          {"hideMark", dbTypeBool, 24, 1, none}}},
    };

    testsupport::TempDir dir;
    std::string path = dir.file("office.kor");
    // Registration comes before open, so that opening the new file creates these tables and gives
    // each descriptor a tableOid.
    registerServerTables();
    dbDatabase db;
    ASSERT_TRUE(db.open("OfficeTest", path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // Zero would mean that open did not connect this descriptor to a table, and there would be
        // nothing to read back below.
        ASSERT_NE(t.table->tableOid, 0u);
        // The fields cover the whole record class.
        EXPECT_GE(size_t(t.table->memberSize), t.recordSize);
        const StoredTable stored = storedTable(db, *t.table);
        // The stored name is compared with a literal instead of the descriptor's own name, so
        // renaming a table is caught as well.
        EXPECT_EQ(stored.name, t.name);
        // The lists are compared in order, so moving a field fails even when names and types stay
        // the same.
        EXPECT_EQ(stored.fields, t.fields);
    }
    db.close();
    // The descriptors are released after the database is closed, in the reverse order of the
    // setup.
    unregisterTables();
}

}  // namespace
