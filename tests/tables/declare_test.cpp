// Declaring tables: the describe form over every member kind, the per-program registration, and the
// server's settings table as stored in a new database file.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tables/declare.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/setup.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using tabletest::StoredField;
using tabletest::StoredTable;
using tabletest::storedTable;

// An example table with a member of every kind, its fields listed in an order of their own.
struct Example {
    // The members stand in a different order from the list in describe, so offsets in memory and
    // in the stored record differ and the tests can tell them apart.
    const char* id;
    dbDateTime transDate;
    int8_t version;
    bool cancel;
    int16_t quantity;
    int32_t oid;
    float price;
    double ratio;
    dbReference<ServerSetup> setup;
    dbArray<dbReference<ServerSetup> > items;
    dbArray<signed char> font;

    // The order of this list sets the stored order: transDate comes first in the record although
    // id is the first member. transDate is also the one field declared with an index.
    static dbFieldDescriptor* describe() {
        return dbFieldList(DECLARE_INDEXED_FIELD(Example, transDate, dbIndexed), DECLARE_FIELD(Example, id),
                           DECLARE_FIELD(Example, version), DECLARE_FIELD(Example, cancel),
                           DECLARE_FIELD(Example, quantity), DECLARE_FIELD(Example, oid),
                           DECLARE_FIELD(Example, price), DECLARE_FIELD(Example, ratio),
                           DECLARE_FIELD(Example, setup), DECLARE_FIELD(Example, items),
                           DECLARE_FIELD(Example, font));
    }
};

// A date stored where the record holds it: its methods read the stored bytes in place.
struct Dated {
    dbDateTime transDate;
    int32_t n;

    static dbFieldDescriptor* describe() {
        // The date comes first in both the class and the list, in contrast to Example.
        return dbFieldList(DECLARE_FIELD(Dated, transDate), DECLARE_FIELD(Dated, n));
    }
};

// Flattens a descriptor into name, type, offset and size, in table order, with structure members
// and array elements as entries of their own. The other members of StoredField keep their
// defaults, so referenced tables and indexes are not compared through this list.
std::vector<StoredField> fieldsOf(const dbTableDescriptor& table) {
    std::vector<StoredField> fields;
    for (dbFieldDescriptor* fd = table.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        fields.push_back({fd->qualifiedName, fd->storedType, fd->storedOffset, fd->storedSize});
    }
    return fields;
}

// Finds a member of a structure by name, or returns null. The members form a ring, so the loop
// ends on reaching the first one again; the structure must have at least one member.
dbFieldDescriptor* component(dbFieldDescriptor* structure, const char* name) {
    dbFieldDescriptor* fd = structure->components;
    do {
        if (strcmp(fd->name, name) == 0) {
            return fd;
        }
        fd = fd->nextSibling;
    } while (fd != structure->components);
    return nullptr;
}

// Looks for the descriptor itself by address. Another table of the same name would not count.
bool inEngineRegistry(const dbTableDescriptor* table) {
    for (dbTableDescriptor* t = dbTableDescriptor::registry; t != nullptr; t = t->nextRegistered) {
        if (t == table) {
            return true;
        }
    }
    return false;
}

TEST(DeclareTables, EveryMemberKindIsDescribed) {
    // A local descriptor built from the describe function, so that the layout can be checked
    // without opening a database.
    dbTableDescriptor table("Example", nullptr, sizeof(Example), &Example::describe);
    EXPECT_EQ(fieldsOf(table), (std::vector<StoredField>{{"transDate", dbTypeStructure, 12, 4},
                                                         {"transDate.stamp", dbTypeInt4, 12, 4},
                                                         {"id", dbTypeString, 16, 8},
                                                         {"version", dbTypeInt1, 24, 1},
                                                         {"cancel", dbTypeBool, 25, 1},
                                                         {"quantity", dbTypeInt2, 26, 2},
                                                         {"oid", dbTypeInt4, 28, 4},
                                                         {"price", dbTypeReal4, 32, 4},
                                                         {"ratio", dbTypeReal8, 40, 8},
                                                         {"setup", dbTypeReference, 48, 4},
                                                         {"items", dbTypeArray, 52, 8},
                                                         {"items[]", dbTypeReference, 0, 4},
                                                         {"font", dbTypeArray, 60, 8},
                                                         {"font[]", dbTypeInt1, 0, 1}}));
    // The last field, font, starts at 60 and takes 8 bytes. Alignment leaves one gap before it:
    // price ends at 36, but the eight-byte ratio starts at 40.
    EXPECT_EQ(table.fixedSize, 68);
    // Eleven columns against fourteen entries in the list above: the stamp and the two array
    // elements are not columns.
    EXPECT_EQ(table.columnCount, 11);
    EXPECT_GE(table.memberSize, int(sizeof(Example)));

    dbFieldDescriptor* transDate = table.columnList;
    EXPECT_EQ(transDate->memberOffset, int(offsetof(Example, transDate)));
    // The tree index sits on the stamp alone.
    ASSERT_NE(table.firstTreeIndexed, nullptr);
    EXPECT_EQ(table.firstTreeIndexed->qualifiedName, "transDate.stamp");
    EXPECT_EQ(table.firstTreeIndexed->nextTreeIndexed, nullptr);
    EXPECT_EQ(table.firstHashIndexed, nullptr);
    // Two entries are references, setup itself and the element of items, and both must lead to the
    // same table.
    for (dbFieldDescriptor* fd = table.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        if (fd->storedType == dbTypeReference) {
            EXPECT_EQ(fd->referencedTable, &ServerSetup::dbDescriptor);
        }
    }

    // The date's methods read the stamp of a stored record, copied out or in place.
    dbTableDescriptor dated("Dated", nullptr, sizeof(Dated), &Dated::describe);
    // As large as the fixed part of Example. The date lies at offset 12 in both example tables, so
    // one buffer can stand for a record of either.
    char stored[68] = {};
    // The stamp is built and read in the same time zone, whichever the process uses, so the
    // expected parts hold on any machine.
    int32_t stamp = int32_t(dbDateTime(2007, 3, 5, 8, 9, 10).getStamp());
    memcpy(stored + 12, &stamp, 4);
    const struct {
        const char* method;
        int value;
    } methods[] = {{"year", 2007}, {"month", 3}, {"day", 5}, {"dayOfYear", 64},
                   {"dayOfWeek", 2}, {"hour", 8}, {"minute", 9}, {"second", 10}};
    // The same eight methods run for both tables, once through each way of reaching the date.
    for (dbFieldDescriptor* date : {transDate, dated.columnList}) {
        for (const auto& m : methods) {
            SCOPED_TRACE(m.method);
            dbFieldDescriptor* fd = component(date, m.method);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->storedType, dbTypeMethodInt4);
            int result = 0;
            // The method gets the start of the whole record and finds the date itself. No expected
            // value is 0, so a call that wrote nothing would fail.
            fd->method->invoke(stored, &result);
            EXPECT_EQ(result, m.value);
        }
    }
    // The class of the method object shows which way was chosen: Example's date does not use the
    // fast form, and Dated's does.
    typedef dbMethodFastTrampoline<dbDateTime, int> Fast;
    EXPECT_EQ(dynamic_cast<Fast*>(component(transDate, "year")->method), nullptr);
    EXPECT_NE(dynamic_cast<Fast*>(component(dated.columnList, "year")->method), nullptr);
}

// A record nobody has filled yet can be sent or stored as it is: its texts are empty, its references
// null and its dates unset.
TEST(DeclareTables, FreshRecordsHaveEmptyTexts) {
    // The records are created without initializers, so the values checked here come from the
    // classes' own defaults.
    SO order;
    EXPECT_STREQ(order.remark, "");
    EXPECT_EQ(order.customer.getOid(), 0u);
    EXPECT_EQ(order.pickDate.getStamp(), -1);

    Product product;
    // The comparison also fails for a null pointer, so each text must point to a real empty
    // string.
    for (const char* text : {product.barcode, product.id, product.name, product.description1, product.description2}) {
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(product.category.getOid(), 0u);

    Branch branch;
    for (const char* text : {branch.id, branch.name, branch.po, branch.so, branch.sr, branch.shift, branch.dry}) {
        EXPECT_STREQ(text, "");
    }

    ReceiptSetup layout;
    for (const char* text : {layout.id, layout.name, layout.chinese, layout.english, layout.address, layout.foot,
                             layout.title}) {
        EXPECT_STREQ(text, "");
    }
    // An array member starts with no elements.
    EXPECT_EQ(layout.image.length(), 0u);

    ReceiptSetting setting;
    EXPECT_STREQ(setting.smsUrl, "");
    EXPECT_STREQ(setting.smsPassword, "");
}

TEST(DeclareTables, RegistrationIsChosenPerProgram) {
    // Declarations can be found by name before any program has registered its tables. Until then
    // the declaration has no descriptor, which also requires that earlier tests in the process
    // have unregistered theirs.
    dbTableDeclaration* serverSetup = dbTableDeclaration::find("ServerSetup");
    ASSERT_NE(serverSetup, nullptr);
    EXPECT_EQ(serverSetup->getPrograms(), unsigned(dbServerProgram));
    EXPECT_EQ(serverSetup->getDescriptor(), nullptr);

    // Registering links the declaration to the class's descriptor and puts that descriptor into
    // the engine's registry. The count is kept for comparison with the repeated call.
    int serverCount = registerServerTables();
    EXPECT_EQ(serverSetup->getDescriptor(), &ServerSetup::dbDescriptor);
    EXPECT_TRUE(inEngineRegistry(&ServerSetup::dbDescriptor));
    EXPECT_TRUE(inEngineRegistry(&LoginSession::dbDescriptor));
    EXPECT_STREQ(ServerSetup::dbDescriptor.name, "ServerSetup");
    EXPECT_EQ(registerServerTables(), serverCount);  // again: nothing changes

    // Choosing another program replaces the earlier choice and does not add to it: the two server
    // tables looked up here leave the registry, and the declaration loses its descriptor again.
    registerCounterTables();
    EXPECT_EQ(serverSetup->getDescriptor(), nullptr);
    EXPECT_FALSE(inEngineRegistry(&ServerSetup::dbDescriptor));
    EXPECT_FALSE(inEngineRegistry(&LoginSession::dbDescriptor));

    unregisterTables();
    // An unknown name gives null, not an error.
    EXPECT_EQ(dbTableDeclaration::find("NoSuchTable"), nullptr);
}

// Every table of the system, by the programs that register it: 67 tables of the server's modules and
// 67 of the counter program's, and the request-failure log in both; each is registered without a word.
TEST(DeclareTables, ProgramListsAreComplete) {
    const char* both[] = {
        "SO", "SItem", "SOUpdate", "SOStatus", "SOCategory", "Customer", "CustomerCategory", "AddressCourt",
        "AddressBuilding", "AddressBlock", "AddressFloor", "AddressRoom", "Surname", "Discount", "DiscountItem",
        "CouponBuy", "MarkUse", "PaymentMethod", "SR", "SRItem", "RO", "ROCategory", "Product", "ProductPrice",
        "BranchInfo", "ProductCategory", "ProductCoupon", "ProductType", "Supplier", "Purchase", "PurchaseItem",
        "PurchaseReceipt", "PO", "PItem", "Stock", "Shift", "ShItem", "Branch", "Employee", "EmpMsg", "Cash", "Expense",
        "ExpenseCategory", "AExpense", "AExpenseCategory", "SystemOption", "ProductColor", "ProductBrand",
        "ProductInstruction", "ProductRemark", "ProductPart", "TakeTime", "Factory", "ReceiptSetup",
        "BarcodeSetup", "EnvelopeSetup", "TagReceiptSetup", "POSReceiptSetup", "FieldRecord", "FieldRecordCard",
        "ReceiptSetting", "SmsMsg", "PrintPreviewSetup", "BackupRecord", "QuelmException"};
    // Both sets start from the 65 shared names and get three of their own, 68 each.
    std::set<std::string> server(std::begin(both), std::end(both));
    std::set<std::string> counter = server;
    server.insert({"ServerSetup", "DataVersion", "LoginSession"});
    counter.insert({"ColWidth", "Mail", "MailSetup"});
    // A set drops repeated names, so a name listed twice above would make these sizes too small.
    ASSERT_EQ(server.size(), 68u);
    ASSERT_EQ(counter.size(), 68u);

    const struct {
        dbProgram program;
        const std::set<std::string>& tables;
    } programs[] = {{dbServerProgram, server}, {dbCounterProgram, counter}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        // Registration reports problems on the error stream, so its output is captured and must be
        // empty.
        testing::internal::CaptureStderr();
        int count = registerTables(p.program);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the descriptions agree with the classes
        std::set<std::string> registered;
        // The names come from the engine's own registry and are compared as a set, so a missing or
        // an extra table fails while the order does not matter.
        for (dbTableDescriptor* t = dbTableDescriptor::registry; t != nullptr; t = t->nextRegistered) {
            registered.insert(t->name);
        }
        EXPECT_EQ(registered, p.tables);
        // The count is checked as well, because two tables with one name would collapse into a
        // single entry of the set.
        EXPECT_EQ(count, int(p.tables.size()));
        // Clears the registry before the next program's turn, so that its tables are counted from
        // nothing.
        unregisterTables();
    }
}

TEST(DeclareTables, ServerSetupStoredInANewDatabase) {
    testsupport::TempDir dir;
    std::string path = dir.file("setup.kor");
    registerServerTables();
    // The field types are written as plain numbers here. If the engine's type constants were
    // renumbered, a list using their names would follow silently, while this one fails.
    const struct {
        dbTableDescriptor* table;
        const char* name;
        uint32_t fixedSize;
        std::vector<StoredField> fields;
    } tables[] = {
        {&ServerSetup::dbDescriptor,
         "ServerSetup",
         36,
         {{"port", 3, 12, 4},
          {"autoStart", 0, 16, 1},
          {"maxCount", 3, 20, 4},
          {"maxClient", 3, 24, 4},
          {"remainDay", 3, 28, 4},
          {"webPort", 3, 32, 4}}},
        {&DataVersion::dbDescriptor, "DataVersion", 14, {{"version", 2, 12, 2}}},
        {&LoginSession::dbDescriptor, "LoginSession", 28, {{"ip", 7, 12, 8}, {"employee", 3, 20, 4}, {"session", 3, 24, 4}}},
    };

    // Declared outside the block because it carries the record's oid from the first opening to the
    // second.
    oid_t setupOid = 0;
    {
        dbDatabase db;
        db.dropUndeclaredFields = true;
        ASSERT_TRUE(db.open("SetupTest", path.c_str()));
        db.lock();
        // Port, autoStart, maxCount, maxClient, remainDay, webPort. The nonzero numbers all
        // differ, so a value read from the wrong offset shows.
        ServerSetup setup{8001, true, 25, 10, 30, 0};
        dbReference<ServerSetup> ref = insert(setup);
        setupOid = ref.getOid();
        db.commit();
        db.close();
    }

    dbDatabase db;
    db.dropUndeclaredFields = true;
    ASSERT_TRUE(db.open("SetupTest", path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // Stops here if opening the file did not give the table an oid, since the lookup of its
        // stored description depends on it.
        ASSERT_NE(t.table->tableOid, 0u);
        const StoredTable stored = storedTable(db, *t.table);
        EXPECT_EQ(stored.name, t.name);
        EXPECT_EQ(stored.fixedSize, t.fixedSize);
        // These three tables have no structures or arrays, so the number of columns equals the
        // number of listed fields.
        EXPECT_EQ(stored.nColumns, t.fields.size());
        EXPECT_EQ(stored.fields, t.fields);
    }

    // The stored record holds the values at those offsets.
    const char* record = db.getRow(setupOid);
    int32_t port, maxCount, maxClient, remainDay, webPort;
    memcpy(&port, record + 12, 4);
    memcpy(&maxCount, record + 20, 4);
    memcpy(&maxClient, record + 24, 4);
    memcpy(&remainDay, record + 28, 4);
    memcpy(&webPort, record + 32, 4);
    EXPECT_EQ(port, 8001);
    // The flag is a single byte at 16. The next number starts at 20 because four-byte fields are
    // aligned to 4.
    EXPECT_EQ(record[16], 1);
    EXPECT_EQ(maxCount, 25);
    EXPECT_EQ(maxClient, 10);
    EXPECT_EQ(remainDay, 30);
    EXPECT_EQ(webPort, 0);
    db.close();
    unregisterTables();
}

}  // namespace
