// The record commands on a running server core, spoken byte by byte as ADMIN: versions, numbering,
// uniqueness, references, the get replies and the code lists.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "server/commands/list_frame.h"
#include "server/core/kept_table.h"
#include "server/core/misnumbered_records.h"
#include "server/core/referrals.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/request_log.h"
#include "tables/returns.h"
#include "tests/server/record_test_support.h"

namespace {

// Sends record commands to a running server and checks the status numbers, the packed records in
// the replies and what the database then holds. The builders make records with known field values,
// which a test either stores directly or packs into an insert or update request. Because get
// replies are compared byte by byte, a test must carry the oid and the version the server gave
// over to its own copy first. Records written past the commands may need the server's kept tables
// refilled before a delete is tried.
PaymentMethod paymentMethod(const char* name, int8_t version = 0) {
    PaymentMethod m;
    m.name = name;
    m.id = "";
    m.cash = false;
    m.oid = 0;
    m.version = version;
    return m;
}

// Serves the tables that have both an id and a name. The braces zero the remaining plain fields,
// so the packed bytes are the same on each run.
template <class T>
T codeRecord(const char* id, const char* name) {
    T record{};
    record.id = id;
    record.name = name;
    return record;
}

// Sets the numbers and flags itself, because a declaration without braces does not zero plain
// fields that have no initialiser. The get test compares such a product byte for byte.
Product product(const char* barcode) {
    Product p;
    p.barcode = barcode;
    p.purchaseCost = p.commission = 0;
    p.averageCost = 0;
    p.quantity = 0;
    p.printBarcode = p.noStock = false;
    p.version = 0;
    p.oid = 0;
    p.miniOrder = 0;
    p.printCount = 1;
    return p;
}

// Uses the one text for both id and name; a test that needs them to differ sets the name
// afterwards. Version 0 suits an update of an employee that was just inserted.
Employee employee(const char* id) {
    Employee e;
    e.id = id;
    e.name = id;
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 1;
    e.hdsn = 0;
    e.productCost = false;
    e.version = 0;
    e.oid = 0;
    return e;
}

// Adds two lookups that scan the stored records directly, so that a test can check a command's
// effect without relying on the get command.
class RecordCommands : public RecordCommandTest {
  protected:
    // Gives an empty text both when no record has this oid and when its code is empty, so a caller
    // has to make sure first that the insert succeeded.
    template <class T>
    std::string storedId(int32_t oid) {
        std::string id;
        forEachStored<T>([&](const T& r) {
            if (r.oid == oid) {
                id = r.id;
            }
        });
        return id;
    }
    // Finds the method by its name and gives 0 when there is none. A test that renames the method
    // must therefore fetch the oid beforehand.
    int32_t cashMethod() {
        int32_t oid = 0;
        forEachStored<PaymentMethod>([&](const PaymentMethod& m) {
            if (std::string(m.name) == "現金") {
                oid = m.oid;
            }
        });
        return oid;
    }
};

// An update must carry the version that is stored. It answers -1 when saved, -2 when the name
// belongs to another record, -3 when the version differs and -4 when no record has the oid.
TEST_F(RecordCommands, VersionsGuardUpdates) {
    const int32_t cash = cashMethod();
    PaymentMethod stored = paymentMethod("現金");
    stored.id = "101";
    stored.cash = true;
    stored.oid = cash;
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(cash)), le32(-1) + packed(stored));

    PaymentMethod renamed = stored;
    renamed.name = "現金付款";
    const Bytes rename = text("PaymentMethod") + le32(cash) + packed(renamed);
    EXPECT_EQ(ask(updateCommand, rename), le32(-1));
    // The request carried version 0 and the server stored 1: it raises the number itself on each
    // accepted update.
    renamed.version = 1;
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(cash)), le32(-1) + packed(renamed));

    PaymentMethod stale = stored;
    stale.name = "信用卡";
    EXPECT_EQ(ask(updateCommand, text("PaymentMethod") + le32(cash) + packed(stale)), le32(-3));
    // The very bytes that were accepted above are refused now, since they still carry version 0
    // while the record stands at 1. A request sent twice is thus applied once.
    EXPECT_EQ(ask(updateCommand, rename), le32(-3));
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(cash)), le32(-1) + packed(renamed));

    PaymentMethod second = paymentMethod("信用卡");
    second.oid = store(second);
    // The copy has the right oid and the current version, so the -2 can come from the name alone,
    // which the cash method took over above.
    PaymentMethod taking = second;
    taking.name = "現金付款";
    EXPECT_EQ(ask(updateCommand, text("PaymentMethod") + le32(second.oid) + packed(taking)), le32(-2));
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(second.oid)), le32(-1) + packed(second));
    // Saving under its own name is no clash.
    EXPECT_EQ(ask(updateCommand, text("PaymentMethod") + le32(second.oid) + packed(second)), le32(-1));

    // The version is one signed byte: -1 + 1 gives 0, and the update that follows shows that a
    // record which has come round to 0 is still accepted with 0.
    PaymentMethod wrapping = paymentMethod("支票", int8_t(-1));
    wrapping.oid = store(wrapping);
    EXPECT_EQ(ask(updateCommand, text("PaymentMethod") + le32(wrapping.oid) + packed(wrapping)), le32(-1));
    wrapping.version = 0;
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(wrapping.oid)), le32(-1) + packed(wrapping));
    EXPECT_EQ(ask(updateCommand, text("PaymentMethod") + le32(wrapping.oid) + packed(wrapping)), le32(-1));

    EXPECT_EQ(ask(updateCommand, text("PaymentMethod") + le32(987654) + packed(wrapping)), le32(-4));
}

// The oid in front of the record selects what is changed. The oid inside the record is ignored,
// here one that is 1000 too high, and the stored one stays while name and version change.
TEST_F(RecordCommands, UpdateKeepsTheStoredOid) {
    PaymentMethod method = paymentMethod("信用卡");
    method.oid = store(method);
    PaymentMethod moved = method;
    moved.oid = method.oid + 1000;
    moved.name = "信用卡 VISA";
    EXPECT_EQ(ask(updateCommand, text("PaymentMethod") + le32(method.oid) + packed(moved)), le32(-1));
    moved.oid = method.oid;
    moved.version = 1;
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(method.oid)), le32(-1) + packed(moved));
}

// A get answers with the record whose `oid` field holds the number asked for, wherever that record lies:
// the record at that oid answers only when it is one of the table's (with or without an index) and holds
// its own oid. No command stores a record that holds another number: such records come from a database
// written by an earlier program, whose start finds them.
TEST_F(RecordCommands, GetsFollowTheOidField) {
    const int32_t cash = cashMethod();
    Supplier own{};
    own.id = "S1";
    own.name = "甲";
    own.oid = store(own);
    Supplier elsewhere{};
    elsewhere.id = "S2";
    elsewhere.name = "乙";
    elsewhere.oid = cash;  // the oid of a payment method
    int32_t elsewhereAt = 0;
    // insert() leaves the oid field as given, unlike store(), so this supplier lies at elsewhereAt
    // but holds the number of the payment method.
    withDatabase([&] { elsewhereAt = int32_t(insert(elsewhere).getOid()); });
    PaymentMethod method = paymentMethod("支票");
    method.oid = own.oid;  // the oid of a supplier
    int32_t methodAt = 0;
    withDatabase([&] {
        methodAt = int32_t(insert(method).getOid());
        // Empties the kept list of such records, so that the restarted server has to find both of
        // them by itself.
        emptyKeptTable<MisnumberedRecord>();
    });
    // The old connection ends with the old server, so the client is closed first and a new one has
    // to log in before it can ask anything.
    client.reset();
    restart();
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(loginAdmin(*client), admin);

    EXPECT_EQ(ask(getCommand, text("Supplier") + le32(own.oid)), le32(-1) + packed(own));
    // A payment method lies at this oid, yet the supplier holding the number is found. Asking for
    // the place where that supplier really lies gives -2, because its field holds another number.
    EXPECT_EQ(ask(getCommand, text("Supplier") + le32(cash)), le32(-1) + packed(elsewhere));
    EXPECT_EQ(ask(getCommand, text("Supplier") + le32(elsewhereAt)), le32(-2));
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(own.oid)), le32(-1) + packed(method));
    EXPECT_EQ(ask(getCommand, text("PaymentMethod") + le32(methodAt)), le32(-2));
    // Zero, a negative number and one close to the 32-bit limit are answered like any missing
    // record, with -2.
    EXPECT_EQ(ask(getCommand, text("Supplier") + le32(0)), le32(-2));
    EXPECT_EQ(ask(getCommand, text("Supplier") + le32(-5)), le32(-2));
    EXPECT_EQ(ask(getCommand, text("Supplier") + le32(0x7FFFFFF0)), le32(-2));
}

// A color gets the highest numeric code plus one: 12, abc and 0007 give 13, as abc is skipped and
// 0007 counts as 7. Without any code it starts at 1001, but at 1 when the codes present hold no
// positive number. The other table fills a gap, 99 and 101 giving 100, and leaves the code empty
// when X9 is among them. The case of 2147483647 shows that the next number may exceed 32 bits.
TEST_F(RecordCommands, NewCodesAreNumbered) {
    const struct {
        const char* table;
        std::vector<const char*> ids;
        const char* expected;
    } cases[] = {
        {"ProductColor", {}, "1001"},
        {"ProductColor", {"12", "abc", "0007"}, "13"},
        {"ProductColor", {"A1"}, "1"},
        {"ProductColor", {"-5", "0"}, "1"},
        {"ProductColor", {"2147483647"}, "2147483648"},
        {"ROCategory", {}, "101"},
        {"ROCategory", {"101", "102"}, "103"},
        {"ROCategory", {"99", "101"}, "100"},
        {"ROCategory", {"X9", "101"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " after " + std::to_string(c.ids.size()) + " ids");
        const bool color = std::string(c.table) == "ProductColor";
        // Both tables are emptied in each round, so that the new number depends on the codes of
        // this case alone.
        clearTable<ProductColor>();
        clearTable<ROCategory>();
        int n = 0;
        for (const char* id : c.ids) {
            std::string name = "n" + std::to_string(n++);
            if (color) {
                store(codeRecord<ProductColor>(id, name.c_str()));
            } else {
                store(codeRecord<ROCategory>(id, name.c_str()));
            }
        }
        // An empty id in the request is what asks the server for a number.
        const Bytes body = color ? packed(codeRecord<ProductColor>("", "new"))
                                 : packed(codeRecord<ROCategory>("", "new"));
        const int32_t oid = status(insertCommand, text(c.table) + body);
        // Has to stop the test here: for a missing record storedId() gives an empty text, which
        // would pass for the expected value of the last case.
        ASSERT_GT(oid, 0);
        EXPECT_EQ(color ? storedId<ProductColor>(oid) : storedId<ROCategory>(oid), c.expected);
    }
    // A given code stays as sent, also when another record has it.
    const int32_t oid = status(insertCommand, text("ProductColor") + packed(codeRecord<ProductColor>("12", "x")));
    ASSERT_GT(oid, 0);
    EXPECT_EQ(storedId<ProductColor>(oid), "12");
}

// Code and card are numbered apart from each other. The codes 1001 and 1002 lead to 1003, which
// also becomes the telephone when none is sent; the card follows 1005 as 1006, with X1 left out of
// the count.
TEST_F(RecordCommands, NewCustomersGetIdCardAndTelephone) {
    CustomerCategory category{};
    category.name = "一般";
    category.id = "101";
    const int32_t categoryOid = store(category);
    for (auto [id, card] : {std::pair("1001", "1005"), std::pair("1002", "X1")}) {
        Customer c;
        c.id = id;
        c.cardNo = card;
        c.category = dbReference<CustomerCategory>(categoryOid);
        store(c);
    }
    Customer fresh;
    fresh.name = "陳大文";
    // The category is needed even in a test of numbering, since a customer without one is refused,
    // as the last request shows.
    fresh.category = dbReference<CustomerCategory>(categoryOid);
    ReplyReader reply(ask(insertCommand, text("Customer") + packed(fresh)));
    const int32_t oid = reply.int4();
    EXPECT_GT(oid, 0);
    // The reply to a new customer carries the card number after the oid. A refusal keeps that
    // shape and sends an empty text there.
    EXPECT_EQ(reply.text(), "1006");
    expectReadToTheEnd(reply);
    forEachStored<Customer>([&](const Customer& c) {
        if (c.oid == oid) {
            EXPECT_STREQ(c.id, "1003");
            EXPECT_STREQ(c.telephone, "1003");
            EXPECT_STREQ(c.cardNo, "1006");
        }
    });

    Customer taken = fresh;
    taken.id = "1002";
    EXPECT_EQ(ask(insertCommand, text("Customer") + packed(taken)), le32(-2) + text(""));
    Customer homeless = fresh;
    homeless.category = dbReference<CustomerCategory>(0);
    EXPECT_EQ(ask(insertCommand, text("Customer") + packed(homeless)), le32(-2) + text(""));
    // The two customers stored beforehand and the one accepted insert; neither refusal left a
    // record behind.
    EXPECT_EQ(storedCount<Customer>(), 3);
}

TEST_F(RecordCommands, NamesWithQuotesAreMatchedAsValues) {
    const Bytes obrien = text("Factory") + packed(codeRecord<Factory>("", "O'Brien"));
    EXPECT_GT(status(insertCommand, obrien), 0);
    EXPECT_EQ(status(insertCommand, obrien), -2);
    // Pasted between quotes into a condition, this name would read as name = 'a' or name <> '' and
    // match the factories already there, so the insert would answer -2. A positive oid shows that
    // it was compared as a plain value.
    EXPECT_GT(status(insertCommand, text("Factory") + packed(codeRecord<Factory>("", "a' or name<>'"))), 0);
    EXPECT_GT(status(insertCommand, text("Factory") + packed(codeRecord<Factory>("", "洗衣廠"))), 0);
    EXPECT_EQ(storedCount<Factory>(), 4);  // with the new database's factory "預設"

    const int32_t clerk = status(insertCommand, text("Employee") + packed(employee("O'Neil")));
    EXPECT_GT(clerk, 0);
    EXPECT_EQ(status(insertCommand, text("Employee") + packed(employee("O'Neil"))), -2);
}

// Each part pairs a record that must stay, answered with -2, with one that may go, answered with
// -1. The second half matters as much: it shows that the refusal comes from the reference and not
// from the delete command as such.
TEST_F(RecordCommands, DeletesAreRefusedWhileReferred) {
    // A supplier of a product.
    Supplier supplier{};
    supplier.id = "1001";
    const int32_t supplierOid = store(supplier);
    Product supplied = product("S1");
    supplied.lowestSupplier = dbReference<Supplier>(supplierOid);
    store(supplied);
    EXPECT_EQ(status(deleteCommand, text("Supplier") + le32(supplierOid)), -2);
    EXPECT_EQ(storedCount<Supplier>(), 1);

    // A payment method that an order names only for its second payment.
    const int32_t second = store(paymentMethod("信用卡"));
    SO order{};
    // The first payment is the cash method, so the refusal below can come from the second payment
    // field alone.
    order.payment = dbReference<PaymentMethod>(cashMethod());
    order.payment2 = dbReference<PaymentMethod>(second);
    store(order);
    // Written straight into the database, the order is counted among what the documents refer to as the
    // server's start counts it.
    withDatabase([] { forgetReferrals(); });
    EXPECT_EQ(status(deleteCommand, text("PaymentMethod") + le32(second)), -2);
    const int32_t unused = store(paymentMethod("支票"));
    EXPECT_EQ(status(deleteCommand, text("PaymentMethod") + le32(unused)), -1);

    // A product on an order line stays; a free one goes with its branch lines, price breaks and photo.
    Product sold = product("P1");
    const int32_t soldOid = store(sold);
    SItem line;
    line.price = line.quantity = line.oPrice = 1;
    line.cost = 0;
    line.product = dbReference<Product>(soldOid);
    store(line);
    EXPECT_EQ(status(deleteCommand, text("Product") + le32(soldOid)), -2);

    Product free = product("P2");
    // The lines and prices are inserted first, because the product stores references to them. Both
    // price breaks come from the same value but are two records.
    withDatabase([&] {
        BranchInfo info{};
        free.branchInfos.append(insert(info));
        ProductPrice price{};
        free.prices.append(insert(price));
        free.prices.append(insert(price));
    });
    const int32_t freeOid = store(free);
    // The photo is named after the product's oid, which is known only once the product is stored.
    std::filesystem::create_directories(dir.file("photo"));
    const std::string photo = dir.file("photo/" + std::to_string(freeOid) + ".jpg");
    std::ofstream(photo) << "jpeg";
    EXPECT_EQ(status(deleteCommand, text("Product") + le32(freeOid)), -1);
    EXPECT_EQ(storedCount<BranchInfo>(), 0);
    EXPECT_EQ(storedCount<ProductPrice>(), 0);
    EXPECT_FALSE(std::filesystem::exists(photo));
    // S1 and P1 are left, so the delete took nothing but the free product.
    EXPECT_EQ(storedCount<Product>(), 2);
    // A delete answers -2 for a record that is already gone as well, so this status alone does not
    // tell refused from missing.
    EXPECT_EQ(status(deleteCommand, text("Product") + le32(freeOid)), -2);

    // The last receipt layout stays: the new database's layout "收據" is the only one.
    int32_t first = 0;
    forEachStored<ReceiptSetup>([&first](const ReceiptSetup& r) { first = r.oid; });
    EXPECT_EQ(status(deleteCommand, text("ReceiptSetup") + le32(first)), -2);
    // With a second layout stored, the same delete goes through: what counts is that one layout
    // remains, not which one.
    ReceiptSetup layout{};
    layout.name = "A5";
    store(layout);
    EXPECT_EQ(status(deleteCommand, text("ReceiptSetup") + le32(first)), -1);
}

// Each record is named from one place: the warehouse by a stock line, the shop, the first customer
// and the category by an order, the clerk by a goods-in note and the second customer by a
// collection. A delete that skipped one of these places would fail under its own trace.
TEST_F(RecordCommands, RecordsThatOthersNameStay) {
    const int32_t warehouse = store(codeRecord<Branch>("101", "倉庫"));
    BranchInfo line{};
    line.branch = dbReference<Branch>(warehouse);
    store(line);
    const int32_t shop = store(codeRecord<Branch>("102", "門市"));
    const int32_t customer = store(Customer());
    const int32_t clerk = store(employee("C3"));
    const int32_t pickUp = store(codeRecord<SOCategory>("101", "自取"));
    SO order{};
    order.branch = dbReference<Branch>(shop);
    order.customer = dbReference<Customer>(customer);
    order.soCategory = dbReference<SOCategory>(pickUp);
    store(order);
    PO note{};
    note.employee = dbReference<Employee>(clerk);
    store(note);
    const int32_t visited = store(Customer());
    RO collection{};
    collection.customer = dbReference<Customer>(visited);
    store(collection);
    // Stored past the commands: the server's count of what the documents refer to is filled anew.
    withDatabase(fillKeptTablesAnew);
    const struct {
        const char* table;
        int32_t oid;
    } named[] = {{"Branch", warehouse}, {"Branch", shop},         {"Customer", customer},
                 {"Customer", visited}, {"Employee", clerk},      {"SOCategory", pickUp},
                };
    for (const auto& n : named) {
        SCOPED_TRACE(std::string(n.table) + " " + std::to_string(n.oid));
        EXPECT_EQ(status(deleteCommand, text(n.table) + le32(n.oid)), -2);
    }
    // These are stored after the count was refilled and nothing refers to them, so each delete
    // succeeds.
    const struct {
        const char* table;
        int32_t oid;
    } free[] = {{"Branch", store(codeRecord<Branch>("103", "新店"))},
                {"Customer", store(Customer())},
                {"Employee", store(employee("C4"))},
                {"SOStatus", store(codeRecord<SOStatus>("101", "急件"))},
                {"SOCategory", store(codeRecord<SOCategory>("102", "送貨"))}};
    for (const auto& f : free) {
        SCOPED_TRACE(f.table);
        EXPECT_EQ(status(deleteCommand, text(f.table) + le32(f.oid)), -1);
        // The second try answers -2, which shows that the first one really removed the record.
        EXPECT_EQ(status(deleteCommand, text(f.table) + le32(f.oid)), -2);
    }
}

// ADMIN is logged in. The first request names the clerk, who did send that message, and is
// refused; the third names the clerk too and succeeds, because ADMIN sent that one. An unknown
// message gives -2 as well.
TEST_F(RecordCommands, MessagesAreDeletedByTheirSenderOnly) {
    const int32_t clerk = store(employee("C1"));
    EmpMsg fromClerk{};
    fromClerk.from = dbReference<Employee>(clerk);
    fromClerk.message = "收貨";
    const int32_t theirs = store(fromClerk);
    EmpMsg fromAdmin = fromClerk;
    fromAdmin.from = dbReference<Employee>(admin);
    const int32_t mine = store(fromAdmin);
    // The request's employee oid is not the judge: the session's employee is.
    EXPECT_EQ(status(deleteCommand, text("EmpMsg") + le32(theirs) + le32(clerk)), -2);
    EXPECT_EQ(status(deleteCommand, text("EmpMsg") + le32(987654) + le32(admin)), -2);
    EXPECT_EQ(storedCount<EmpMsg>(), 2);
    EXPECT_EQ(status(deleteCommand, text("EmpMsg") + le32(mine) + le32(clerk)), -1);
    EXPECT_EQ(storedCount<EmpMsg>(), 1);
}

// A type is deleted together with its place in one category, so the request names the category
// first and then the type. An unknown category, an unknown type and a type in use are all answered
// with -2.
TEST_F(RecordCommands, TypesLeaveTheirCategoryWhenUnused) {
    int32_t usedType = 0, freeType = 0, categoryOid = 0;
    withDatabase([&] {
        ProductType type{};
        type.name = "大衣";
        usedType = int32_t(insert(type).getOid());
        // Reuses the variable for a second record; the first keeps the name it was inserted with.
        type.name = "襯衫";
        freeType = int32_t(insert(type).getOid());
    });
    ProductCategory category{};
    category.name = "乾洗";
    category.id = "101";
    category.types.append(dbReference<ProductType>(usedType));
    category.types.append(dbReference<ProductType>(freeType));
    categoryOid = store(category);
    // The coat holds both the type and the category, which is why neither of them can be deleted
    // further down.
    Product coat = product("C1");
    coat.type = dbReference<ProductType>(usedType);
    coat.category = dbReference<ProductCategory>(categoryOid);
    store(coat);

    EXPECT_EQ(status(deleteCommand, text("ProductType") + le32(categoryOid) + le32(usedType)), -2);
    EXPECT_EQ(status(deleteCommand, text("ProductType") + le32(categoryOid) + le32(987654)), -2);
    EXPECT_EQ(status(deleteCommand, text("ProductType") + le32(987654) + le32(freeType)), -2);
    EXPECT_EQ(status(deleteCommand, text("ProductType") + le32(categoryOid) + le32(freeType)), -1);
    EXPECT_EQ(storedCount<ProductType>(), 1);

    // Reads the category back: its list has shrunk from two types to one, so the delete also took
    // the reference out and did not leave it pointing at a removed record.
    ReplyReader reply(ask(getCommand, text("ProductCategory") + le32(categoryOid)));
    EXPECT_EQ(reply.int4(), -1);
    EXPECT_EQ(reply.text(), "101");
    EXPECT_EQ(reply.text(), "乾洗");
    EXPECT_EQ(reply.int4(), categoryOid);
    EXPECT_EQ(reply.int1(), 0);
    EXPECT_EQ(reply.int4(), 0);  // coupon rules
    EXPECT_EQ(reply.int4(), 1);  // types
    EXPECT_EQ(reply.text(), "大衣");
    EXPECT_EQ(reply.int4(), usedType);
    expectReadToTheEnd(reply);

    // A category that products use stays; a free one takes its coupon rules along and leaves its types.
    EXPECT_EQ(status(deleteCommand, text("ProductCategory") + le32(categoryOid)), -2);
    ProductCategory spare{};
    spare.name = "水洗";
    withDatabase([&] {
        ProductCoupon coupon{};
        spare.coupons.append(insert(coupon));
    });
    // The spare category shares this type with the first one. Deleting the spare must leave the
    // type in place, and the count of 1 at the end proves it.
    spare.types.append(dbReference<ProductType>(usedType));
    const int32_t spareOid = store(spare);
    EXPECT_EQ(status(deleteCommand, text("ProductCategory") + le32(spareOid)), -1);
    EXPECT_EQ(storedCount<ProductCoupon>(), 0);
    EXPECT_EQ(storedCount<ProductType>(), 1);
}

TEST_F(RecordCommands, GetRepliesOfOrdersProductsAndSingleRecords) {
    Branch branch{};
    branch.name = "總店";
    branch.so = "A";
    branch.dry = "D";
    const int32_t branchOid = store(branch);
    SO order{};
    order.id = 7;
    order.branch = dbReference<Branch>(branchOid);
    order.remark = "急件";
    const int32_t orderOid = store(order);
    // An order's reply opens with the time instead of -1, followed by the record and then the
    // printed number, made of the branch prefix and the id: A and 7 give A7.
    ReplyReader reply(ask(getCommand, text("SO") + le32(orderOid)));
    EXPECT_EQ(reply.int4(), dbDateTime::current().getStamp());  // the server's clock
    // The stored record holds its oid, so the copy needs it before it is packed for the
    // comparison.
    order.oid = orderOid;
    const Bytes record = packed(order);
    for (unsigned char b : record) {
        EXPECT_EQ(uint8_t(reply.int1()), b);
    }
    EXPECT_EQ(reply.text(), "A7");
    expectReadToTheEnd(reply);
    EXPECT_EQ(ask(getCommand, text("SO") + le32(987654)), le32(-2));
    // A dry-cleaning order takes the dry-cleaning prefix; a branch without a goods-in prefix gives the bare
    // number.
    withDatabase([&] {
        dbCursor<SO> orders(dbCursorForUpdate);
        orders.at(dbReference<SO>(orderOid))->isDry = true;
        orders.update();
    });
    ReplyReader dry(ask(getCommand, text("SO") + le32(orderOid)));
    dry.int4();
    order.isDry = true;
    // Steps over the record by its packed length, so that the reader stands exactly at the number
    // behind it.
    for (size_t i = 0; i < packed(order).size(); i++) {
        dry.int1();
    }
    EXPECT_EQ(dry.text(), "D7");
    PO note{};
    note.id = 12;
    note.branch = dbReference<Branch>(branchOid);
    note.oid = store(note);
    // A goods-in note is answered with -1 first, unlike an order, and its number follows the
    // record in the same way.
    EXPECT_EQ(ask(getCommand, text("PO") + le32(note.oid)), le32(-1) + packed(note) + text("12"));

    Product bare = product("B1");
    bare.oid = store(bare);
    // Three numbers follow a product. The third is the length of the photo, 0 when there is none,
    // and the photo's bytes come right behind it.
    EXPECT_EQ(ask(getCommand, text("Product") + le32(bare.oid)), le32(-1) + packed(bare) + le32(0) + le32(0) + le32(0));

    // A photo larger than one transfer piece.
    std::filesystem::create_directories(dir.file("photo"));
    std::string jpeg(70000, 'j');
    std::ofstream(dir.file("photo/" + std::to_string(bare.oid) + ".jpg"), std::ios::binary) << jpeg;
    EXPECT_EQ(askLarge(getCommand, text("Product") + le32(bare.oid)),
              le32(-1) + packed(bare) + le32(0) + le32(0) + le32(70000) + Bytes(jpeg.begin(), jpeg.end()));

    // A photo that cannot be read goes out as none, and the log says so.
    const std::string unreadable = dir.file("photo/" + std::to_string(bare.oid) + ".jpg");
    std::filesystem::remove(unreadable);
    // A directory under the photo's name does exist but cannot be read as a file, which brings
    // about the failure without touching access rights.
    std::filesystem::create_directories(unreadable);
    EXPECT_EQ(ask(getCommand, text("Product") + le32(bare.oid)), le32(-1) + packed(bare) + le32(0) + le32(0) + le32(0));
    bool logged = false;
    for (const std::string& line : core->log().lines()) {
        logged = logged || line.find("相片無法讀取") != std::string::npos;
    }
    EXPECT_TRUE(logged);

    // The single records, which a new database has: the oid sent does not matter.
    SystemOption options;
    options.sameBarcode = true;
    withDatabase([&] {
        dbCursor<SystemOption> stored(dbCursorForUpdate);
        // A failed ASSERT leaves this lambda and not the test, so the get below would still run.
        ASSERT_EQ(stored.selectAll(), 1);
        *stored.get() = options;
        stored.update();
    });
    EXPECT_EQ(ask(getCommand, text("SystemOption") + le32(12345)), le32(-1) + packed(options));
    withDatabase([] {
        dbCursor<BarcodeSetup> sheets(dbCursorForUpdate);
        ASSERT_EQ(sheets.selectAll(), 1);
        // Removing the one stored sheet is the way to see the -2 here, since a new database has
        // that record from the start.
        sheets.removeCurrent();
    });
    EXPECT_EQ(ask(getCommand, text("BarcodeSetup") + le32(0)), le32(-2));
}

// The names are matched exactly, so the lower-case customer is unknown, and a table is open to
// some commands only: ProductType can be deleted but not fetched, SystemOption fetched but not
// deleted.
TEST_F(RecordCommands, UnknownNamesGetNoReply) {
    for (const char* name : {"SItem", "customer", "ProductType", "BranchInfo"}) {
        SCOPED_TRACE(name);
        // Uses send() and not ask(), because there is no reply to wait for.
        client->send(getCommand, text(name) + le32(1));
        EXPECT_TRUE(client->sentNothingMore());
    }
    client->send(insertCommand, text("PrintTitle") + text("TSOForm") + text("收衣單"));
    EXPECT_TRUE(client->sentNothingMore());
    client->send(updateCommand, text("SItem") + le32(1));
    client->send(deleteCommand, text("SystemOption") + le32(1));
    EXPECT_TRUE(client->sentNothingMore());
    // The same connection still answers, so the requests without a reply left nothing behind that
    // would garble the next one.
    EXPECT_EQ(status(getCommand, text("PaymentMethod") + le32(cashMethod())), -1);
}

TEST_F(RecordCommands, ACutRequestEndsTheConnectionAndIsLogged) {
    const Bytes whole = text("ProductColor") + packed(codeRecord<ProductColor>("", "紅"));
    // The record lacks its last two bytes, so the server cannot read it to the end. It closes the
    // connection, stores no color and logs one entry with the command and the table name.
    client->send(insertCommand, Bytes(whole.begin(), whole.end() - 2));
    EXPECT_TRUE(client->closedWithoutReply());
    EXPECT_EQ(storedCount<ProductColor>(), 0);
    int logged = 0;
    forEachStored<QuelmException>([&](const QuelmException& e) {
        logged++;
        EXPECT_EQ(e.command, insertCommand);
        EXPECT_STREQ(e.errMsg, "ProductColor");
    });
    EXPECT_EQ(logged, 1);
}

TEST_F(RecordCommands, FollowUpsOfEmployeesMessagesAndSms) {
    const int32_t now = dbDateTime::current().getStamp();  // the clock the server dates with
    const int32_t clerk = status(insertCommand, text("Employee") + packed(employee("C2")));
    ASSERT_GT(clerk, 0);
    EmpMsg message{};
    message.from = dbReference<Employee>(clerk);
    message.message = "明天休息";
    const int32_t messageOid = status(insertCommand, text("EmpMsg") + packed(message));
    ASSERT_GT(messageOid, 0);
    // Starts from -1, so that an employee who is not found cannot be taken for one whose date was
    // not set.
    auto messageDateOf = [&](int32_t employeeOid) {
        int32_t date = -1;
        forEachStored<Employee>([&](const Employee& e) {
            if (e.oid == employeeOid) {
                date = e.messageDate.getStamp();
            }
        });
        return date;
    };
    // The sender is the employee logged in, whatever the request names.
    int32_t sent = -1, sender = 0;
    forEachStored<EmpMsg>([&](const EmpMsg& m) {
        sent = m.transDate.getStamp();
        sender = m.from.getOid();
    });
    EXPECT_NE(sender, clerk);
    EXPECT_EQ(sent, now);
    // Sending a message also sets the sender's own message date, to the time of that message.
    EXPECT_EQ(messageDateOf(sender), sent);

    // Changing an employee keeps the message date he was given.
    const int32_t clerkSeen = messageDateOf(clerk);
    EXPECT_EQ(clerkSeen, now);
    // Built anew, this record does not carry the date the clerk was given. The update must keep
    // the stored one, or the clerk's date would be lost with each change of his data.
    Employee changed = employee("C2");
    changed.name = "王小明";
    EXPECT_EQ(status(updateCommand, text("Employee") + le32(clerk) + packed(changed)), -1);
    forEachStored<Employee>([&](const Employee& e) {
        if (e.oid == clerk) {
            EXPECT_EQ(e.messageDate.getStamp(), clerkSeen);
            EXPECT_STREQ(e.name, "王小明");
        }
    });
    // The clerk's record stands at version 1 after the update above, so the -2 comes from the id
    // ADMIN being taken and not from the version. Within this test the name hides the fixture's
    // admin.
    Employee admin = employee("ADMIN");
    admin.version = 1;
    EXPECT_EQ(status(updateCommand, text("Employee") + le32(clerk) + packed(admin)), -2);

    // This insert takes two bare texts, telephone and message, instead of a packed record, and
    // answers -1 instead of an oid.
    EXPECT_EQ(ask(insertCommand, text("SmsMsg") + text("0912345678") + text("衣服洗好了")), le32(-1));
    forEachStored<SmsMsg>([now](const SmsMsg& m) {
        EXPECT_STREQ(m.tel, "0912345678");
        EXPECT_STREQ(m.msg, "衣服洗好了");
        EXPECT_EQ(m.transDate.getStamp(), now);
    });
}

// The closing byte depends on the list: Surname ends with a zero byte even when empty, while
// CustomerCategory and PaymentMethod stop after their rows. An unknown name gets one zero byte
// without a count.
TEST_F(RecordCommands, CodeListsAndUnknownLists) {
    EXPECT_EQ(ask(listCommand, text("NoSuchList")), Bytes{0});
    EXPECT_EQ(ask(listCommand, text("CustomerCategory")), le32(0));
    EXPECT_EQ(ask(listCommand, text("Surname")), le32(0) + Bytes{0});

    int32_t oids[3];
    // Stored as 2, 10, 1 and listed as 1, 10, 2: the codes are sorted as text, not as numbers.
    const char* ids[] = {"2", "10", "1"};
    for (int i = 0; i < 3; i++) {
        oids[i] = store(codeRecord<Surname>(ids[i], ids[i]));
    }
    EXPECT_EQ(ask(listCommand, text("Surname")), le32(3) + le32(oids[2]) + text("1") + text("1") + le32(oids[1]) +
                                                     text("10") + text("10") + le32(oids[0]) + text("2") +
                                                     text("2") + Bytes{0});
    const int32_t cash = cashMethod();
    EXPECT_EQ(ask(listCommand, text("PaymentMethod")), le32(1) + le32(cash) + text("101") + text("現金"));
}

// Calls the paging function directly on a connection object instead of going through the server.
// The sixty codes 1000 to 1059 are equally long, so their order as text is also their order as
// numbers.
TEST_F(RecordCommands, PagedListsCountAndPage) {
    for (int i = 0; i < 60; i++) {
        store(codeRecord<Surname>(std::to_string(1000 + i).c_str(), "x"));
    }
    auto page = [&](int32_t offset, int32_t pageSize) {
        // The paging function takes no size as an argument, so the size has to be set here before
        // the call.
        listPageSize = pageSize;
        std::vector<std::string> rows;
        Bytes reply;
        withDatabase([&] {
            WWWconnection con;
            dbQuery query("order by id");
            appendPagedList<Surname>(con, query, offset, [](WWWconnection& out, const Surname& s) {
                out.appendString(s.id);
            });
            const unsigned char* p = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
            // Copies the bytes out while the connection object still exists, as it ends with the
            // lambda.
            reply.assign(p, p + con.getReplyLength());
        });
        ReplyReader reader(reply);
        // The first entry of the result is the count of all records, not of the rows on the page;
        // an empty text marks the end of the rows.
        rows.push_back(std::to_string(reader.int4()));
        for (std::string row = reader.text(); !row.empty(); row = reader.text()) {
            rows.push_back(row);
        }
        expectReadToTheEnd(reader);
        return rows;
    };
    std::vector<std::string> second = page(25, 25);
    // Stops the test if the page is shorter, since the checks below read up to index 25: the count
    // and 25 rows.
    ASSERT_EQ(second.size(), 26u);
    EXPECT_EQ(second[0], "60");
    EXPECT_EQ(second[1], "1025");
    EXPECT_EQ(second[25], "1049");
    // An offset at the end gives the count and no rows, and 58 gives the last two.
    EXPECT_EQ(page(60, 25), std::vector<std::string>{"60"});
    EXPECT_EQ(page(58, 25), (std::vector<std::string>{"60", "1058", "1059"}));
    // A page size of 0 still yields one row, and an offset of -5 is taken as 0.
    EXPECT_EQ(page(3, 0), (std::vector<std::string>{"60", "1003"}));
    EXPECT_EQ(page(-5, 2), (std::vector<std::string>{"60", "1000", "1001"}));
    // The last call left 2 here, so the size goes back to 25 for whatever reads it next.
    listPageSize = 25;
}

}  // namespace
