// The rights that the server checks for the employee logged in on the connection: every row of the
// rights table with and without its rights, the employees' passwords and masks, the cost right, the
// employee written into documents, the backup download, the counter program's everyday requests of a
// clerk, and conditions that are too long or too deep.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "helpers/zlib_stream.h"
#include "server/commands/stored_branches.h"
#include "server/core/employee_rights.h"
#include "tables/declare.h"
#include "tables/garment_codes.h"
#include "tables/local_settings.h"
#include "tables/print_layout.h"
#include "tables/setup.h"
#include "tests/server/chain_fixture.h"

namespace {

const Bytes noRight = le32(-2) + text("沒有權限.");
const Bytes refusedCondition = le32(-2) + text("查詢條件錯誤.");
constexpr int32_t reportCommand = 10;

// Requests whose bodies end early are padded with zeros: every field the handler goes on to read is 0
// or an empty text.
const Bytes padding(512, 0);

// The four masks of an employee, and the cost right.
struct Rights {
    int32_t function = 1;  // the login right
    int32_t insert = 0;
    int32_t update = 0;
    int32_t remove = 0;
    bool costs = false;
};

Rights only(Right right) {
    Rights r;
    r.costs = true;
    int32_t bit = 1 << right.bit;
    switch (right.mask) {
        case RightMask::function:
            r.function |= bit;
            break;
        case RightMask::insert:
            r.insert = bit;
            break;
        case RightMask::update:
            r.update = bit;
            break;
        case RightMask::remove:
            r.remove = bit;
            break;
        case RightMask::none:
            break;
    }
    return r;
}

// Every right of the four masks but those of the row (the login right stays).
Rights allBut(const GuardedRequest& row) {
    Rights r;
    r.function = r.insert = r.update = r.remove = 131071;
    r.costs = true;
    for (Right right : row.anyOf) {
        const int32_t bit = ~(1 << right.bit);
        switch (right.mask) {
            case RightMask::function:
                r.function &= bit;
                break;
            case RightMask::insert:
                r.insert &= bit;
                break;
            case RightMask::update:
                r.update &= bit;
                break;
            case RightMask::remove:
                r.remove &= bit;
                break;
            case RightMask::none:
                break;
        }
    }
    r.function |= 1;
    return r;
}

std::string describe(const GuardedRequest& row) { return std::to_string(row.command) + " " + row.name; }

// A reply read as the counter program reads it.
class ReceivedReply {
  public:
    explicit ReceivedReply(const Bytes& reply) { con.replaceReceived(reply.data(), reply.size()); }
    WWWconnection con;
};

class EmployeeRightsTest : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        // Room for ADMIN and the clerk.
        withDatabase([] {
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->maxClient = 3;
            setups.update();
        });
        client.reset();
        restart();
        client = std::make_unique<ProtocolClient>(port);
        ASSERT_EQ(loginAdmin(*client), admin);

        clerk = addEmployee("CLERK", "pw");
        other = addEmployee("OTHER", "secret");
        storeRecords();
        setRights(Rights{});
        clerkClient = std::make_unique<ProtocolClient>(port);
        ASSERT_EQ(login(*clerkClient, "CLERK", "pw", 4711), clerk);
    }
    void TearDown() override {
        clerkClient.reset();
        ChainTest::TearDown();
    }

    int32_t addEmployee(const char* id, const char* password) {
        Employee e;
        e.id = id;
        e.name = id;
        e.password = password;
        e.permission = 1;
        e.insertPermission = e.updatePermission = e.deletePermission = 0;
        e.hdsn = 4711;
        e.productCost = false;
        e.version = 0;
        return store(e);
    }

    // The clerk's masks, written straight into the stored record: the server reads them at every request.
    void setRights(const Rights& r) {
        withDatabase([&] {
            dbCursor<Employee> employees(dbCursorForUpdate);
            Employee* e = employees.at(dbReference<Employee>(oid_t(clerk)));
            e->permission = r.function;
            e->insertPermission = r.insert;
            e->updatePermission = r.update;
            e->deletePermission = r.remove;
            e->productCost = r.costs;
            employees.update();
        });
    }

    // The clerk's branch; 0: every branch.
    void setBranch(int32_t branch) {
        withDatabase([&] {
            dbCursor<Employee> employees(dbCursorForUpdate);
            employees.at(dbReference<Employee>(oid_t(clerk)))->branch = dbReference<Branch>(oid_t(branch));
            employees.update();
        });
    }

    // A branch C with a line of X, holding none; its oid.
    int32_t addBranchC() {
        Branch c{};
        c.name = "C";
        const int32_t oid = store(c);
        withDatabase([&] {
            dbCursor<Product> products(dbCursorForUpdate);
            products.at(dbReference<Product>(productX))
                ->branchInfos.append(insert(BranchInfo{dbReference<Branch>(oid), 0, 0, 0, 0, 0}));
            products.update();
        });
        return oid;
    }

    // The clerk's request; a connection that the server closed is opened and logged in again.
    Bytes askAsClerk(int32_t command, const Bytes& body) {
        clerkClient->send(command, body);
        Bytes reply = clerkClient->reply();
        if (reply.empty()) {
            clerkClient = std::make_unique<ProtocolClient>(port);
            EXPECT_EQ(login(*clerkClient, "CLERK", "pw", 4711), clerk);
        }
        return reply;
    }
    Bytes askAsAdmin(int32_t command, const Bytes& body) {
        Bytes reply = ask(command, body);
        if (reply.empty()) {
            client = std::make_unique<ProtocolClient>(port);
            EXPECT_EQ(loginAdmin(*client), admin);
        }
        return reply;
    }

    // Every stored record, table by table, as the file holds it.
    std::string databaseFingerprint() {
        std::string all;
        withDatabase([&] {
            quelmDatabase& db = serverDatabase();
            for (dbTableDescriptor* table = db.getTables(); table != nullptr; table = table->nextInDatabase) {
                if (table->tableOid == 0) {
                    continue;
                }
                all += table->name;
                const dbTable* t = reinterpret_cast<const dbTable*>(db.getRow(table->tableOid));
                for (oid_t oid = t->firstRow; oid != 0;) {
                    const char* row = db.getRow(oid);
                    dbRecord header;
                    memcpy(&header, row, sizeof header);
                    all.append(row, header.size);
                    oid = header.next;
                }
            }
        });
        return all;
    }

    template <class T>
    void keep(const char* name, T record) {
        oids[name] = store(record);
        records[name] = packed(record);
    }
    template <class T>
    void code(const char* name) {
        T record{};
        record.id = "9";
        record.name = name;
        keep(name, record);
    }

    // One stored record of every table that a guarded request names, and its packed form.
    void storeRecords() {
        code<AExpenseCategory>("AExpenseCategory");
        code<ExpenseCategory>("ExpenseCategory");
        code<Factory>("Factory");
        code<ROCategory>("ROCategory");
        code<SOCategory>("SOCategory");
        code<SOStatus>("SOStatus");
        code<Surname>("Surname");
        code<TakeTime>("TakeTime");
        keep("CouponBuy", CouponBuy{});
        keep("MarkUse", MarkUse{});
        PaymentMethod method{};
        method.name = "支票";
        keep("PaymentMethod", method);
        AExpense advanced{};
        advanced.branch = dbReference<Branch>(branchA);
        advanced.category = dbReference<AExpenseCategory>(oids["AExpenseCategory"]);
        keep("AExpense", advanced);
        Cash cash{};
        cash.branch = dbReference<Branch>(branchA);
        cash.amount = 5;
        keep("Cash", cash);
        Expense expense{};
        expense.branch = dbReference<Branch>(branchA);
        expense.category = dbReference<ExpenseCategory>(oids["ExpenseCategory"]);
        keep("Expense", expense);
        Discount discount{};
        discount.name = "折扣";
        keep("Discount", discount);
        ReceiptSetup layout{};
        layout.name = "A5";
        keep("ReceiptSetup", layout);
        Supplier supplier{};
        supplier.id = "S9";
        keep("Supplier", supplier);
        oids["Stock"] = store(Stock{});
        SR sr{};
        sr.branch = dbReference<Branch>(branchA);
        oids["SR"] = store(sr);
        oids["PO"] = store(PO{});
        oids["Purchase"] = store(Purchase{});
        Shift shift{};
        shift.from = dbReference<Branch>(branchA);
        oids["Shift"] = store(shift);
        SO order = orderOfC();
        oids["SO"] = store(order);
        EmpMsg message{};
        message.from = dbReference<Employee>(oid_t(admin));
        message.message = "你好";
        message.transDate = dbDateTime(1600000000);
        oids["EmpMsg"] = store(message);
        oids["Branch"] = branchA;
        oids["Product"] = productX;
        oids["ProductCategory"] = category;
        oids["Customer"] = customerC;
        oids["Employee"] = other;
        withDatabase([] {
            insert(BarcodeSetup{});
        });
    }

    // A request of the row's kind whose fields name the stored records.
    Bytes requestBody(const GuardedRequest& row) {
        const std::string name = row.name;
        Bytes body = text(row.name);
        const int32_t oid = oids.count(name) != 0 ? oids[name] : 0;
        const Bytes record = records.count(name) != 0 ? records[name] : Bytes();
        switch (row.command) {
            case getCommandCode:
                body = body + le32(oid);
                break;
            case insertCommandCode:
                body = body + record;
                break;
            case updateCommandCode:
                body = body + le32(oid) + record;
                break;
            case deleteCommandCode:
                body = body + le32(oid) + le32(clerk);
                break;
            default:
                break;
        }
        return body + padding;
    }

    std::unique_ptr<ProtocolClient> clerkClient;
    int32_t clerk = 0;
    int32_t other = 0;
    std::map<std::string, int32_t> oids;
    std::map<std::string, Bytes> records;
};

TEST_F(EmployeeRightsTest, EveryRowIsServedWithOneOfItsRightsAndRefusedWithoutThem) {
    int rows = 0;
    for (const GuardedRequest* row = rightsTableBegin(); row != rightsTableEnd(); ++row, ++rows) {
        SCOPED_TRACE(describe(*row));
        const Bytes body = requestBody(*row);
        const bool reads = row->command == getCommandCode || row->command == listCommandCode ||
                           row->command == reportCommand;

        setRights(allBut(*row));
        const std::string before = databaseFingerprint();
        EXPECT_EQ(askAsClerk(row->command, body), noRight);
        EXPECT_EQ(databaseFingerprint(), before);

        for (Right right : row->anyOf) {
            if (right.mask == RightMask::none) {
                continue;
            }
            SCOPED_TRACE("mask " + std::to_string(int(right.mask)) + " bit " + std::to_string(right.bit));
            setRights(only(right));
            if (reads) {
                const Bytes asAdmin = askAsAdmin(row->command, body);
                EXPECT_EQ(askAsClerk(row->command, body), asAdmin);
            } else {
                EXPECT_NE(askAsClerk(row->command, body), noRight);
            }
        }
    }
    EXPECT_GT(rows, 150);
}

// A clerk with the rights of a shop's counter: the counter program's start-up and everyday requests.
TEST_F(EmployeeRightsTest, TheCounterProgramsEverydayRequestsOfAClerkAreServed) {
    Rights counter;
    counter.function = 1 | 2 | 8 | 32 | 64 | 2048;  // orders, order list, status, cash, customers, branch report
    counter.insert = 4 | 8;
    counter.update = 4 | 8 | 16;
    counter.remove = 4;
    setRights(counter);
    Customer customer;
    customer.category = read<Customer>(customerC, [](const Customer& c) { return c.category; });
    customer.id = "C2";
    SO order = orderOfC();
    SItem line;
    line.product = dbReference<Product>(productX);
    line.quantity = 1;
    line.price = line.oPrice = 300;
    Cash cash = read<Cash>(oids["Cash"], [](const Cash& c) { return c; });
    const struct {
        int32_t command;
        Bytes body;
    } requests[] = {
        {getCommand, text("Employee") + le32(clerk)},
        {getCommand, text("Branch") + le32(branchA)},
        {getCommand, text("BarcodeSetup") + le32(0)},
        {listCommand, text("Branch")},
        {listCommand, text("ProductCategory")},
        {listCommand, text("Product") + le32(0) + text(" order by id") + le32(0)},
        {getCommand, text("ReceiptSetup") + le32(oids["ReceiptSetup"])},
        {getCommand, text("SystemOption") + le32(0)},
        {getCommand, text("EmpMsgCheck") + le32(clerk)},
        {listCommand, text("PaymentMethod")},
        {listCommand, text("Employee") + text("")},
        {getCommand, text("BS") + le32(branchA) + text("X001") + byte(0)},
        {insertCommand, text("Customer") + packed(customer)},
        {insertCommand, text("SO") + packed(order) + le32(1) + packed(line) + text("備註")},
        {listCommand, text("SO") + le32(0) + le32(2000000000) + text("") + le32(0)},
        {getCommand, text("SO") + le32(oids["SO"])},
        {updateCommand, text("SO_Status") + le32(0) + le32(0) + byte(3) + text("")},
        {listCommand, text("Customer") + text("") + le32(0)},
        {getCommand, text("Customer") + le32(customerC)},
        {listCommand, text("Cash") + le32(0) + le32(0) + le32(2000000000) + text("") + le32(0)},
        {insertCommand, text("Cash") + packed(cash)},
        {getCommand, text("Cash") + le32(oids["Cash"])},
        {reportCommand, text("B_SO") + le32(branchA) + le32(0) + le32(2000000000)},
        {reportCommand, text("SO_CUSTOMER_AR") + le32(customerC)},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(r.body.data())));
        const Bytes reply = askAsClerk(r.command, r.body);
        EXPECT_FALSE(reply.empty());
        EXPECT_NE(reply, noRight);
    }
}

TEST_F(EmployeeRightsTest, PasswordsGoOnlyToTheirEmployeeAndToEmployeeManagement) {
    auto employeeAsSeen = [&](int32_t oid) {
        ReceivedReply reply(askAsClerk(getCommand, text("Employee") + le32(oid)));
        EXPECT_EQ(reply.con.readInt4(), -1);
        Employee e;
        EXPECT_TRUE(e.unpack(reply.con));
        return std::make_pair(std::string(e.password), std::to_string(e.hdsn));
    };
    // The password, then the terminal number.
    EXPECT_EQ(employeeAsSeen(admin), std::make_pair(std::string(""), std::string("0")));
    EXPECT_EQ(employeeAsSeen(other), std::make_pair(std::string(""), std::string("0")));
    EXPECT_EQ(employeeAsSeen(clerk), std::make_pair(std::string("pw"), std::string("4711")));
    Rights managing;
    managing.function |= 1 << 8;
    setRights(managing);
    EXPECT_EQ(employeeAsSeen(admin), std::make_pair(std::string("PAVOK"), std::string("0")));
    EXPECT_EQ(employeeAsSeen(other), std::make_pair(std::string("secret"), std::string("4711")));

    // A condition that names a password, in any letter case or through a reference, is refused; the
    // word inside a string constant is a text like any other.
    setRights(Rights{});
    const struct {
        int32_t command;
        Bytes body;
        bool refused;
    } lists[] = {
        {listCommand, text("Employee") + text("password like 'P%'"), true},
        {listCommand, text("Employee") + text("PASSWORD='PAVOK'"), true},
        {listCommand, text("Employee") + text("hdsn=4711"), true},
        {listCommand, text("Customer") + text("employee.password like 'P%' order by name") + le32(0), true},
        {listCommand, text("SO") + le32(0) + le32(2000000000) + text("and employee.password='x'") + le32(0), true},
        {listCommand, text("Customer") + text("name='password'") + le32(0), false},
        {listCommand, text("Customer") + text("name like 'a''password'") + le32(0), false},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(l.body.data()) + strlen(reinterpret_cast<const char*>(l.body.data())) + 1));
        const Bytes reply = askAsClerk(l.command, l.body);
        if (l.refused) {
            EXPECT_EQ(reply, noRight);
        } else {
            EXPECT_NE(reply, noRight);
            EXPECT_FALSE(reply.empty());
        }
    }
}

TEST_F(EmployeeRightsTest, WithoutEmployeeManagementAnEmployeeChangesOnlyTheOwnPassword) {
    auto stored = [&](int32_t oid) { return read<Employee>(oid, [](const Employee& e) { return packed(e); }); };
    auto recordOf = [&](int32_t oid) {
        Employee e;
        withDatabase([&] {
            dbCursor<Employee> employees;
            e = *employees.at(dbReference<Employee>(oid_t(oid)));
        });
        return e;
    };
    const Bytes adminBefore = stored(admin);

    // The own masks are not raised, ADMIN's password is not changed, no employee is added or removed.
    Employee raised = recordOf(clerk);
    raised.permission = raised.insertPermission = raised.updatePermission = raised.deletePermission = 131071;
    EXPECT_EQ(askAsClerk(updateCommand, text("Employee") + le32(clerk) + packed(raised)), noRight);
    Employee adminRecord = recordOf(admin);
    adminRecord.password = "MINE";
    EXPECT_EQ(askAsClerk(updateCommand, text("Employee") + le32(admin) + packed(adminRecord)), noRight);
    Employee newcomer = recordOf(other);
    newcomer.id = "NEW";
    const int employees = storedCount<Employee>();
    EXPECT_EQ(askAsClerk(insertCommand, text("Employee") + packed(newcomer)), noRight);
    EXPECT_EQ(askAsClerk(deleteCommand, text("Employee") + le32(other)), noRight);
    EXPECT_EQ(storedCount<Employee>(), employees);
    EXPECT_EQ(stored(admin), adminBefore);
    EXPECT_EQ(read<Employee>(clerk, [](const Employee& e) { return e.permission; }), 1);
    ProtocolClient asAdmin(port);
    client.reset();
    EXPECT_EQ(loginAdmin(asAdmin), admin);

    // The password change of the counter program: the whole record as read, with a new password.
    Employee changed = recordOf(clerk);
    changed.password = "NEWPW";
    EXPECT_EQ(ReplyReader(askAsClerk(updateCommand, text("Employee") + le32(clerk) + packed(changed))).int4(), -1);
    Employee now = recordOf(clerk);
    EXPECT_STREQ(now.password, "NEWPW");
    EXPECT_EQ(now.version, changed.version + 1);
    EXPECT_EQ(now.permission, 1);
    // The version is compared as for every record.
    EXPECT_EQ(ReplyReader(askAsClerk(updateCommand, text("Employee") + le32(clerk) + packed(changed))).int4(), -3);
}

TEST_F(EmployeeRightsTest, CostFiguresGoOnlyToAnEmployeeWithTheCostRight) {
    withDatabase([&] {
        dbCursor<Product> products(dbCursorForUpdate);
        Product* x = products.at(dbReference<Product>(oid_t(productX)));
        x->purchaseCost = 8;
        x->lowestCost = 7;
        products.update();
    });
    auto productAsSeen = [&]() {
        ReceivedReply reply(askAsClerk(getCommand, text("Product") + le32(productX)));
        EXPECT_EQ(reply.con.readInt4(), -1);
        Product p;
        EXPECT_TRUE(p.unpack(reply.con));
        return std::vector<double>{p.purchaseCost, p.averageCost, p.lowestCost};
    };
    Rights reports;
    reports.function |= 1 << 9;
    reports.costs = true;
    setRights(reports);
    const Bytes profitsWith = askAsClerk(reportCommand, text("SO_P") + le32(0) + le32(2000000000));
    EXPECT_EQ(productAsSeen(), std::vector<double>({8, 6, 7}));
    reports.function |= 1 << 7;  // the settings menu's lists of adjustments and returns
    setRights(reports);
    for (const Bytes& list : {text("Product") + le32(0) + text("purchaseCost>7.5 order by id") + le32(0),
                              text("Stock") + le32(0) + le32(2000000000) + text("and cost>1") + le32(0)}) {
        EXPECT_EQ(askAsClerk(listCommand, list), askAsAdmin(listCommand, list));
    }
    reports.costs = false;
    setRights(reports);
    EXPECT_EQ(productAsSeen(), std::vector<double>({0, 0, 0}));
    // Nor do the records that a condition over costs selects tell them.
    const Bytes overCosts[] = {
        text("Product") + le32(0) + text("purchaseCost>7.5 order by id") + le32(0),
        text("Product") + le32(0) + text("AVERAGECOST between 5 and 7") + le32(0),
        text("SO") + le32(0) + le32(2000000000) + text("and exists i:(items[i].cost>0)") + le32(0),
        text("Stock") + le32(0) + le32(2000000000) + text("and cost>1") + le32(0),
        text("SR") + le32(0) + le32(2000000000) + text("and exists i:(items[i].item.cost>1)") + le32(0),
    };
    for (const Bytes& list : overCosts) {
        EXPECT_EQ(askAsClerk(listCommand, list), noRight);
    }
    EXPECT_NE(askAsClerk(listCommand, text("Product") + le32(0) + text("name='cost' order by id") + le32(0)), noRight);

    // The stock list is compressed: the row of the product in stock, its value last.
    auto stockValue = [](const Bytes& compressed) {
        ReceivedReply reply(compressed);
        EXPECT_EQ(decompressReply(reply.con), 0);
        EXPECT_EQ(std::string(reply.con.readString()), "衣物");
        EXPECT_EQ(std::string(reply.con.readString()), "外套");
        EXPECT_EQ(reply.con.readInt2(), 20);
        return reply.con.readReal4();
    };
    EXPECT_EQ(stockValue(askAsAdmin(reportCommand, text("STOCK"))), 120);
    EXPECT_EQ(stockValue(askAsClerk(reportCommand, text("STOCK"))), 0);

    // A sale at a cost: the profit matrix shows it with the right and 0 without.
    SO order = orderOfC();
    SItem line;
    line.product = dbReference<Product>(productX);
    line.quantity = 1;
    line.price = line.oPrice = 300;
    ASSERT_GT(status(insertCommand, text("SO") + orderBody(order, {line}, "")), 0);
    const Bytes profitsWithout = askAsClerk(reportCommand, text("SO_P") + le32(0) + le32(2000000000));
    const Bytes profitsNow = askAsAdmin(reportCommand, text("SO_P") + le32(0) + le32(2000000000));
    EXPECT_NE(profitsNow, profitsWith);
    EXPECT_EQ(profitsWithout, profitsWith);  // all profits 0, as before the sale

    // A product saved back without the right keeps the costs it was shown as 0.
    Rights products = reports;
    products.update = 1;
    setRights(products);
    ReceivedReply got(askAsClerk(getCommand, text("Product") + le32(productX)));
    ASSERT_EQ(got.con.readInt4(), -1);
    Product shown;
    ASSERT_TRUE(shown.unpack(got.con));
    Bytes update = text("Product") + le32(productX) + packed(shown);
    for (int32_t lineCount = 0, n = got.con.readInt4(); lineCount < n; lineCount++) {
        got.con.readString();
        BranchInfo info{};
        ASSERT_TRUE(info.unpack(got.con));
        update = update + packed(info);
    }
    update = update + le32(0) + byte(0);
    EXPECT_EQ(ReplyReader(askAsClerk(updateCommand, update)).int4(), -1);
    EXPECT_EQ(read<Product>(productX, [](const Product& p) { return p.purchaseCost; }), 8);
    EXPECT_EQ(read<Product>(productX, [](const Product& p) { return p.lowestCost; }), 7);
    EXPECT_EQ(read<Product>(productX, [](const Product& p) { return p.averageCost; }), 6);
}

// Goods received and ordered at a purchase price: the goods-in and purchase lists and their lines, and the
// reports that show goods in, send the unit and whole purchase prices only with the cost right, and 0
// without it; without it no list condition may ask for them.
TEST_F(EmployeeRightsTest, PurchasePricesOfGoodsInGoOnlyToAnEmployeeWithTheCostRight) {
    auto twoAtAPrice = [&](auto line) {
        line.product = dbReference<Product>(productX);
        line.quantity = 2;
        line.price = 913.25f;
        return std::vector{line};
    };
    PO note{};
    note.supplier = dbReference<Supplier>(supplierOid);
    note.branch = dbReference<Branch>(branchA);
    note.ratio = 1;
    const int32_t noteOid = status(insertCommand, document("PO", packed(note), twoAtAPrice(PItem{})));
    ASSERT_GT(noteOid, 0);
    Purchase order{};
    order.supplier = dbReference<Supplier>(supplierOid);
    order.ratio = 1;
    const int32_t orderOid = status(insertCommand, document("Purchase", packed(order), twoAtAPrice(PurchaseItem{})));
    ASSERT_GT(orderOid, 0);

    const Bytes period = le32(0) + le32(2000000000);
    const struct {
        const char* name;
        int32_t command;
        Bytes body;
    } reports[] = {
        {"PO", listCommand, text("PO") + period + text("") + le32(0)},
        {"PItem", listCommand, text("PItem") + le32(noteOid)},
        {"Purchase", listCommand, text("Purchase") + period + text("") + le32(0)},
        {"PurchaseItem", listCommand, text("PurchaseItem") + le32(orderOid)},
        {"B_PO", reportCommand, text("B_PO") + le32(branchA) + period},
        {"B_PRODUCT", reportCommand, text("B_PRODUCT") + le32(productX) + le32(branchA) + period},
        {"B_PRODUCT_PO", reportCommand, text("B_PRODUCT_PO") + le32(productX) + le32(branchA) + period},
        {"SUPPLIER", reportCommand, text("SUPPLIER") + le32(supplierOid) + period},
        {"PO_A", reportCommand, text("PO_A") + period},
        {"B_TURNOVER", reportCommand, text("B_TURNOVER") + le32(branchA) + period},
        {"TURNOVER", reportCommand, text("TURNOVER") + period},
    };
    // The price, the amount of the line (1,826.50 or 1826.5, also as a real8) and their figures at the ratio.
    auto showsPrices = [](const Bytes& reply) {
        const std::string all(reply.begin(), reply.end());
        const double amount = 1826.5;
        const std::string amountBytes(reinterpret_cast<const char*>(&amount), sizeof amount);
        return all.find("913") != std::string::npos || all.find("826") != std::string::npos ||
               all.find(amountBytes) != std::string::npos;
    };
    Rights reporting;
    reporting.function |= 1 << 7 | 1 << 9 | 1 << 10 | 1 << 11;  // the returns list of the settings menu and the reports
    for (const auto& r : reports) {
        SCOPED_TRACE(r.name);
        reporting.costs = true;
        setRights(reporting);
        const Bytes withCosts = askAsClerk(r.command, r.body);
        EXPECT_EQ(withCosts, askAsAdmin(r.command, r.body));
        EXPECT_TRUE(showsPrices(withCosts));
        reporting.costs = false;
        setRights(reporting);
        const Bytes without = askAsClerk(r.command, r.body);
        EXPECT_NE(without, noRight);
        EXPECT_FALSE(showsPrices(without));
    }

    // Nor do the notes and orders that a condition over their lines' prices selects tell the prices; an
    // order line's price is a sale price.
    const struct {
        Bytes body;
        bool refused;
    } conditions[] = {
        {text("PO") + period + text("and exists i:(pItems[i].price > 13.0)") + le32(0), true},
        {text("Purchase") + period + text("and exists i:(items[i].PRICE > 13.0)") + le32(0), true},
        {text("SR") + period + text("and exists i:(items[i].item.cost > 1)") + le32(0), true},
        {text("SO") + period + text("and exists i:(items[i].price > 13.0)") + le32(0), false},
        {text("Customer") + text("name like '%price%'") + le32(0), false},
    };
    for (const auto& c : conditions) {
        SCOPED_TRACE(reinterpret_cast<const char*>(c.body.data()));
        EXPECT_EQ(askAsClerk(listCommand, c.body) == noRight, c.refused);
    }
    reporting.costs = true;
    setRights(reporting);
    for (const auto& c : conditions) {
        EXPECT_EQ(askAsClerk(listCommand, c.body), askAsAdmin(listCommand, c.body));
    }
}

// Returns are added and deleted only from the settings menu's returns list (the product history only
// shows them); an employee of one branch takes back the orders of that branch and adjusts the stock of
// that branch alone, as the return form and the adjustment dialog let him.
TEST_F(EmployeeRightsTest, ReturnsAndAdjustmentsStayWithTheirWindowsAndTheEmployeesBranch) {
    ASSERT_GT(status(insertCommand, text("SO") + orderBody(orderOfC(), {line(productX, 2, 300)})), 0);
    const int32_t order = lastOrder();
    const int32_t soldLine = read<SO>(order, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); });
    SR back{};
    back.so = dbReference<SO>(oid_t(order));
    back.refund = 100;
    back.transDate = dbDateTime(0);
    const Bytes returned = document("SR", packed(back), std::vector{SRItem{1, dbReference<SItem>(oid_t(soldLine))}}) + text("");
    Stock adjustment{};
    adjustment.product = dbReference<Product>(productX);
    adjustment.branch = dbReference<Branch>(branchA);
    adjustment.quantity = -3;
    const Bytes adjusted = text("Stock") + packed(adjustment);
    Rights viewing;
    viewing.function |= 1 << 2 | 1 << 9 | 1 << 11;
    viewing.insert = 1 << 8;
    setRights(viewing);
    const std::string before = databaseFingerprint();
    EXPECT_EQ(askAsClerk(insertCommand, returned), noRight);
    EXPECT_EQ(askAsClerk(deleteCommand, text("SR") + le32(oids["SR"]) + le32(clerk)), noRight);
    EXPECT_EQ(databaseFingerprint(), before);
    EXPECT_EQ(ReplyReader(askAsClerk(getCommand, text("SR") + le32(oids["SR"]))).int4(), -1);

    Rights settingsMenu;
    settingsMenu.function |= 1 << 7;
    setRights(settingsMenu);
    setBranch(branchB);
    const std::string ofB = databaseFingerprint();
    EXPECT_EQ(askAsClerk(insertCommand, returned), noRight);
    EXPECT_EQ(askAsClerk(insertCommand, adjusted), noRight);
    EXPECT_EQ(databaseFingerprint(), ofB);

    // Nor are the transfers between A and another branch B's to cancel.
    const int32_t branchC = addBranchC();
    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchC);
    const int32_t shift = ReplyReader(ask(insertCommand, document("Shift", packed(transfer), std::vector{ShItem{1, dbReference<Product>(productX)}}))).int4();
    ASSERT_GT(shift, 0);
    Rights transfers;
    transfers.remove = 1 << 2;
    setRights(transfers);
    const std::string sent = databaseFingerprint();
    EXPECT_EQ(askAsClerk(deleteCommand, text("Shift") + le32(shift) + le32(clerk)), noRight);
    EXPECT_EQ(databaseFingerprint(), sent);
    setBranch(branchC);
    EXPECT_EQ(askAsClerk(deleteCommand, text("Shift") + le32(shift) + le32(clerk)), le32(-1));
    setRights(settingsMenu);

    // The employee of A, and one of every branch.
    for (int32_t branch : {branchA, 0}) {
        SCOPED_TRACE(branch);
        setBranch(branch);
        EXPECT_GT(ReplyReader(askAsClerk(insertCommand, returned)).int4(), 0);
        EXPECT_GT(ReplyReader(askAsClerk(insertCommand, adjusted)).int4(), 0);
    }
    EXPECT_EQ(state().stockXA, fixture.stockXA - 2 - 6);
    EXPECT_EQ(state().stockXB, fixture.stockXB + 2);
}

// Who asks, in the table of branch and message cases: the clerk with every right, of branch A or of every
// branch, or of every branch without the goods-in list's rights (adding and cancelling goods-in notes).
enum class Asker { ofA, ofAWithoutHeadOffice, ofEvery, ofEveryWithoutGoodsIn };

// One request of the table: refused with the reply given (the database as before), or served (any reply but
// the refusal of a right) when that is empty.
struct TableCase {
    std::string what;
    Asker asker;
    int32_t command;
    Bytes body;
    Bytes refusal;
};

// An employee of branch A inserts, changes, cancels and deletes no record of branch B and gets no report
// of B; an employee of every branch does all of it. A message is read by its sender and receiver alone and
// changed by nobody else. Only the goods-in list's rights mark a note paid.
TEST_F(EmployeeRightsTest, RecordsAndReportsOfABranchStayWithItsEmployeesAndMessagesWithTheirOwn) {
    const int32_t branchC = addBranchC();
    withDatabase([&] {
        dbCursor<Branch> branches(dbCursorForUpdate);
        branches.at(dbReference<Branch>(oid_t(branchB)))->srBranch = branchB;
        branches.update();
    });
    const dbReference<Branch> atA(branchA), atB(branchB);

    // The records of B, each added by ADMIN.
    Cash cash{};
    cash.branch = atB;
    cash.amount = 50;
    const int32_t cashOfB = status(insertCommand, text("Cash") + packed(cash));
    Expense expense{};
    expense.branch = atB;
    expense.category = dbReference<ExpenseCategory>(oids["ExpenseCategory"]);
    expense.amount = 20;
    const int32_t expenseOfB = store(expense);
    AExpense advanced{};
    advanced.branch = atB;
    advanced.category = dbReference<AExpenseCategory>(oids["AExpenseCategory"]);
    const int32_t advancedOfB = store(advanced);
    RO collection{};
    collection.branch = atB;
    collection.category = dbReference<ROCategory>(oids["ROCategory"]);
    const int32_t collectionOfB = store(collection);
    SO order = orderOfC();
    order.branch = atB;
    ASSERT_GT(ReplyReader(orderInsert(order, {line(productX, 1, 300)})).int4(), 0);
    const int32_t orderOfB = lastOrder();
    const int32_t numberOfB = read<SO>(orderOfB, [](const SO& o) { return o.id; });
    const int32_t soldLine = read<SO>(orderOfB, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); });
    PO note{};
    note.supplier = dbReference<Supplier>(supplierOid);
    note.branch = atB;
    note.ratio = 1;
    PItem received;
    received.product = dbReference<Product>(productX);
    received.quantity = 2;
    received.price = 5;
    const int32_t noteOfB = status(insertCommand, document("PO", packed(note), std::vector{received}));
    Stock adjustment{};
    adjustment.product = dbReference<Product>(productX);
    adjustment.branch = atB;
    adjustment.quantity = 1;
    const int32_t adjustmentOfB = status(insertCommand, text("Stock") + packed(adjustment));
    Shift transfer{};
    transfer.from = atB;
    transfer.to = dbReference<Branch>(branchC);
    const std::vector moved{ShItem{1, dbReference<Product>(productX)}};
    const int32_t transferOfB = status(insertCommand, document("Shift", packed(transfer), moved));
    SR back{};
    back.so = dbReference<SO>(oid_t(orderOfB));
    back.transDate = dbDateTime(0);
    const Bytes returned = document("SR", packed(back), std::vector{SRItem{1, dbReference<SItem>(oid_t(soldLine))}}) + text("");
    ASSERT_GT(status(insertCommand, returned), 0);
    int32_t returnOfB = 0;
    forEachStored<SR>([&](const SR& r) { returnOfB = std::max(returnOfB, r.oid); });
    for (int32_t oid : {cashOfB, noteOfB, adjustmentOfB, transferOfB}) {
        ASSERT_GT(oid, 0);
    }
    // ADMIN's messages to the other employee and to the clerk.
    EmpMsg message{};
    message.from = dbReference<Employee>(oid_t(admin));
    message.to = dbReference<Employee>(oid_t(other));
    message.message = "秘密";
    message.transDate = dbDateTime(1600000000);
    const int32_t toOther = store(message);
    message.to = dbReference<Employee>(oid_t(clerk));
    const int32_t toClerk = store(message);

    // The records as stored, moved to another branch.
    auto movedTo = [&](auto record, const dbReference<Branch>& branch) {
        record.branch = branch;
        return packed(record);
    };
    const Cash storedCashOfB = read<Cash>(cashOfB, [](const Cash& e) { return e; });
    const Cash storedCashOfA = read<Cash>(oids["Cash"], [](const Cash& e) { return e; });
    const Expense storedExpense = read<Expense>(expenseOfB, [](const Expense& e) { return e; });
    const AExpense storedAdvanced = read<AExpense>(advancedOfB, [](const AExpense& e) { return e; });
    const RO storedCollection = read<RO>(collectionOfB, [](const RO& e) { return e; });
    const Bytes period = le32(0) + le32(2000000000);
    const Bytes ofB = le32(branchB);
    const Bytes product = le32(productX);

    std::vector<TableCase> cases;
    std::vector<TableCase> servedToEveryBranch;
    auto ofBranchB = [&](const std::string& what, int32_t command, const Bytes& body) {
        cases.push_back({what, Asker::ofA, command, body, noRight});
        servedToEveryBranch.push_back({what, Asker::ofEvery, command, body, {}});
    };
    ofBranchB("cash of -300 into B", insertCommand, text("Cash") + movedTo(cash, atB));
    ofBranchB("B's cash moved to A", updateCommand, text("Cash") + le32(cashOfB) + movedTo(storedCashOfB, atA));
    ofBranchB("A's cash moved to B", updateCommand, text("Cash") + le32(oids["Cash"]) + movedTo(storedCashOfA, atB));
    ofBranchB("B's cash deleted", deleteCommand, text("Cash") + le32(cashOfB));
    ofBranchB("expense of B", insertCommand, text("Expense") + movedTo(expense, atB));
    ofBranchB("B's expense changed", updateCommand, text("Expense") + le32(expenseOfB) + movedTo(storedExpense, atA));
    ofBranchB("B's expense deleted", deleteCommand, text("Expense") + le32(expenseOfB));
    ofBranchB("advanced expense of B", insertCommand, text("AExpense") + movedTo(advanced, atB));
    ofBranchB("B's advanced expense changed", updateCommand,
              text("AExpense") + le32(advancedOfB) + movedTo(storedAdvanced, atB));
    ofBranchB("B's advanced expense deleted", deleteCommand, text("AExpense") + le32(advancedOfB));
    ofBranchB("collection of B", insertCommand, text("RO") + movedTo(collection, atB));
    ofBranchB("B's collection changed", updateCommand, text("RO") + le32(collectionOfB) + movedTo(storedCollection, atA));
    ofBranchB("B's collection deleted", deleteCommand, text("RO") + le32(collectionOfB));
    ofBranchB("order of B", insertCommand, text("SO") + orderBody(order, {line(productX, 1, 300)}));
    ofBranchB("B's order saved again", updateCommand, text("SO") + le32(orderOfB) + orderBody(order, {line(productS, 1, 9)}));
    ofBranchB("B's order's status", updateCommand, text("SO_Status") + le32(numberOfB) + le32(0) + byte(1) + text(""));
    ofBranchB("B's order's tag", updateCommand, text("SOBarcode") + le32(orderOfB) + le32(1) + text("T9"));
    ofBranchB("B's order cancelled", deleteCommand, text("SO") + le32(orderOfB) + le32(clerk));
    ofBranchB("goods in into B", insertCommand, document("PO", packed(note), std::vector{received}));
    ofBranchB("B's goods-in paid", updateCommand, text("PO") + le32(noteOfB) + le32(1700000000));
    ofBranchB("B's goods-in cancelled", deleteCommand, text("PO") + le32(noteOfB) + le32(clerk));
    ofBranchB("transfer out of B to C", insertCommand, document("Shift", packed(transfer), moved));
    ofBranchB("B's transfer to C cancelled", deleteCommand, text("Shift") + le32(transferOfB) + le32(clerk));
    ofBranchB("stock adjustment of B", insertCommand, text("Stock") + packed(adjustment));
    ofBranchB("B's adjustment cancelled", deleteCommand, text("Stock") + le32(adjustmentOfB) + le32(clerk));
    ofBranchB("return of B's order", insertCommand, returned);
    ofBranchB("B's return deleted", deleteCommand, text("SR") + le32(returnOfB) + le32(clerk));
    for (const char* report : {"B_DAILY", "B_PAYMENT", "B_PO", "B_SO", "B_SO_DETAIL", "B_SO_NO_COMPLETE", "B_SO_Product",
                               "B_SO_UPDATE", "B_TURNOVER"}) {
        ofBranchB(report, reportCommand, text(report) + ofB + period);
    }
    // The history of a product names its branch after the product; that of A is A's clerk's to see.
    std::vector<TableCase> historiesOfA;
    for (const char* report : {"B_PRODUCT", "B_PRODUCT_PO", "B_PRODUCT_SO", "B_PRODUCT_STOCK"}) {
        ofBranchB(report, reportCommand, text(report) + product + ofB + period);
        historiesOfA.push_back({std::string(report) + " of A", Asker::ofA, reportCommand,
                                text(report) + product + le32(branchA) + period, {}});
    }
    ofBranchB("B_CASH", reportCommand, text("B_CASH") + ofB + le32(0));
    ofBranchB("B_TODAY", reportCommand, text("B_TODAY") + ofB);
    ofBranchB("B_LACK", reportCommand, text("B_LACK") + ofB);
    ofBranchB("B_NOSALE", reportCommand, text("B_NOSALE") + ofB + le32(2000000000));
    ofBranchB("B_NOACTION", reportCommand, text("B_NOACTION") + ofB + le32(2000000000));
    ofBranchB("B_SHIFT", reportCommand, text("B_SHIFT") + ofB + byte(0) + period);
    ofBranchB("B_STOCK of every branch", reportCommand, text("B_STOCK") + le32(0) + le32(0) + byte(1) + le32(2000000000));

    Shift pulled = transfer;
    pulled.to = atA;
    const std::vector<TableCase> others = {
        {"cash into A", Asker::ofA, insertCommand, text("Cash") + movedTo(cash, atA), {}},
        {"A's cash changed", Asker::ofA, updateCommand, text("Cash") + le32(oids["Cash"]) + movedTo(storedCashOfA, atA), {}},
        // As the shortage of a new order of A pulls stock in from another branch.
        {"transfer from B into A", Asker::ofA, insertCommand, document("Shift", packed(pulled), moved), {}},
        {"B_TODAY of A", Asker::ofA, reportCommand, text("B_TODAY") + le32(branchA), {}},
        {"B_CASH of no branch", Asker::ofEvery, reportCommand, text("B_CASH") + le32(999999) + le32(0),
         le32(-2) + text("找不到分店.")},
        {"message to another read", Asker::ofEvery, getCommand, text("EmpMsg") + le32(toOther), noRight},
        {"message to another changed", Asker::ofEvery, updateCommand,
         text("EmpMsg") + le32(toOther) + read<EmpMsg>(toOther, [](const EmpMsg& m) { return packed(m); }), noRight},
        {"message to another deleted", Asker::ofEvery, deleteCommand, text("EmpMsg") + le32(toOther) + le32(clerk), le32(-2)},
        {"message to the clerk read", Asker::ofEvery, getCommand, text("EmpMsg") + le32(toClerk), {}},
        {"message to all read", Asker::ofEvery, getCommand, text("EmpMsg") + le32(oids["EmpMsg"]), {}},
        {"goods-in paid without the goods-in rights", Asker::ofEveryWithoutGoodsIn, updateCommand,
         text("PO") + le32(noteOfB) + le32(1700000000), noRight},
        // The sales drill-down of the branch report shows the own branch, that of the head-office report
        // every branch.
        {"B's sales of a product from the branch report", Asker::ofAWithoutHeadOffice, reportCommand,
         text("SO_PRODUCT") + period + text("B") + text(std::to_string(productX).c_str()), noRight},
        {"A's sales of a product from the branch report", Asker::ofAWithoutHeadOffice, reportCommand,
         text("SO_PRODUCT") + period + text("A") + text(std::to_string(productX).c_str()), {}},
        {"B's sales of a product from the head-office report", Asker::ofA, reportCommand,
         text("SO_PRODUCT") + period + text("B") + text(std::to_string(productX).c_str()), {}},
    };
    cases.insert(cases.end(), others.begin(), others.end());
    cases.insert(cases.end(), historiesOfA.begin(), historiesOfA.end());
    cases.insert(cases.end(), servedToEveryBranch.begin(), servedToEveryBranch.end());

    Rights every;
    every.function = every.insert = every.update = every.remove = 131071;
    every.costs = true;
    Rights withoutGoodsIn = every;
    withoutGoodsIn.insert &= ~1;
    withoutGoodsIn.remove &= ~2;
    Rights withoutHeadOffice = every;
    withoutHeadOffice.function &= ~(1 << 9);
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        setRights(c.asker == Asker::ofEveryWithoutGoodsIn ? withoutGoodsIn
                  : c.asker == Asker::ofAWithoutHeadOffice ? withoutHeadOffice
                                                           : every);
        const bool ofA = c.asker == Asker::ofA || c.asker == Asker::ofAWithoutHeadOffice;
        setBranch(ofA ? branchA : 0);
        const std::string before = databaseFingerprint();
        const Bytes reply = askAsClerk(c.command, c.body);
        if (!c.refusal.empty()) {
            EXPECT_EQ(reply, c.refusal);
            EXPECT_EQ(databaseFingerprint(), before);
        } else {
            EXPECT_FALSE(reply.empty());
            EXPECT_NE(reply, noRight);
        }
    }

    // A condition stays inside the messages of the clerk and those to all, and cannot close the filter's
    // parenthesis.
    const Bytes messages = text("EmpMsg") + le32(1) + period;
    EXPECT_EQ(ReplyReader(askAsClerk(listCommand, messages + text("and message like '%' or true") + le32(0))).int4(), 2);
    EXPECT_EQ(ReplyReader(askAsClerk(listCommand, messages + text("") + le32(0))).int4(), 2);
    EXPECT_EQ(askAsClerk(listCommand, messages + text("and true) or (true") + le32(0)), refusedCondition);
}

// The lists of a branch's money show an employee of one branch his own branch's records alone, whatever
// the branch and the condition he sends: the cash book of another branch or of every branch is refused as
// its cash report is. The sales chart of every branch, or of another branch, is the head-office report's.
TEST_F(EmployeeRightsTest, ABranchsMoneyAndTheChainsSalesListOnlyAsItsReportsDo) {
    const dbDateTime day(1600000000);
    std::map<std::string, int32_t> last;  // the last entry of each table stored
    auto entries = [&](int32_t branch, int count) {
        for (int i = 0; i < count; i++) {
            Cash cash{};
            cash.branch = dbReference<Branch>(oid_t(branch));
            cash.amount = float(branch == branchA ? 7 : 100);
            cash.transDate = day;
            last["Cash"] = store(cash);
            Expense expense{};
            expense.branch = cash.branch;
            expense.category = dbReference<ExpenseCategory>(oids["ExpenseCategory"]);
            expense.amount = 3;
            expense.transDate = day;
            last["Expense"] = store(expense);
            AExpense advanced{};
            advanced.branch = cash.branch;
            advanced.category = dbReference<AExpenseCategory>(oids["AExpenseCategory"]);
            advanced.amount = 3;
            advanced.transDate = day;
            last["AExpense"] = store(advanced);
            RO collection{};
            collection.branch = cash.branch;
            collection.category = dbReference<ROCategory>(oids["ROCategory"]);
            collection.transDate = day;
            last["RO"] = store(collection);
        }
    };
    entries(branchA, 1);
    const std::map<std::string, int32_t> ofA = last;
    entries(branchB, 2);
    withDatabase([&] {
        dbCursor<Branch> branches(dbCursorForUpdate);
        branches.at(dbReference<Branch>(oid_t(branchB)))->cash = 250;
        branches.update();
    });
    const Bytes period = le32(1500000000) + le32(1700000000);

    struct ListCase {
        std::string what;
        int32_t branch;  // the clerk's; 0: every branch
        Bytes body;
        int32_t total;  // -2: refused for want of the right
        int cells;      // texts of a row after its oid and date
    };
    const auto cashOf = [&](int32_t branch, const char* condition) {
        return text("Cash") + le32(branch) + period + text(condition) + le32(0);
    };
    const std::string ofB = "and branch=" + std::to_string(branchB);
    std::vector<ListCase> cases = {
        {"A's cash book", branchA, cashOf(branchA, ""), 1, 5},
        {"A's cash book naming B", branchA, cashOf(branchA, ofB.c_str()), 0, 5},
        {"B's cash book", branchA, cashOf(branchB, ""), -2, 5},
        {"B's cash book naming B", branchA, cashOf(branchB, ofB.c_str()), -2, 5},
        {"every branch's cash book", branchA, cashOf(0, ""), -2, 5},
        {"every branch's cash book to every branch's clerk", 0, cashOf(0, ""), 3, 5},
        {"B's cash book to every branch's clerk", 0, cashOf(branchB, ofB.c_str()), 2, 5},
    };
    for (auto [name, cells] : {std::pair{"Expense", 5}, std::pair{"AExpense", 4}, std::pair{"RO", 8}}) {
        const std::string what = name;
        cases.push_back({what + " of every branch", branchA, text(name) + period + text("") + le32(0), 1, cells});
        cases.push_back({what + " of B", branchA, text(name) + period + text(ofB.c_str()) + le32(0), 0, cells});
        cases.push_back({what + " to every branch's clerk", 0, text(name) + period + text("") + le32(0), 3, cells});
    }
    Rights every;
    every.function = every.insert = every.update = every.remove = 131071;
    every.costs = true;
    setRights(every);
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        setBranch(c.branch);
        const Bytes reply = askAsClerk(listCommand, c.body);
        if (c.total == -2) {
            EXPECT_EQ(reply, noRight);
            continue;
        }
        ReplyReader rows(reply);
        EXPECT_EQ(rows.int4(), c.total);
        int written = 0;
        for (std::string oid = rows.text(); !oid.empty() && !rows.hasFailed(); oid = rows.text(), written++) {
            rows.int4();  // the date
            for (int i = 0; i < c.cells; i++) {
                rows.text();
            }
        }
        EXPECT_EQ(written, c.total);
    }
    // The sum of the book's entries and the balance are A's.
    setBranch(branchA);
    ReplyReader book(askAsClerk(listCommand, cashOf(branchA, "")));
    EXPECT_EQ(book.int4(), 1);
    while (!book.text().empty() && !book.hasFailed()) {
        book.int4();
        for (int i = 0; i < 5; i++) {
            book.text();
        }
    }
    EXPECT_EQ(book.real8(), 7);
    EXPECT_EQ(book.real8(), 1000);

    // One entry read by its oid, and a branch's cash balance read with the branch.
    for (const char* table : {"Cash", "Expense", "AExpense", "RO"}) {
        SCOPED_TRACE(table);
        setBranch(branchA);
        EXPECT_EQ(askAsClerk(getCommand, text(table) + le32(last[table])), noRight);
        EXPECT_EQ(ReplyReader(askAsClerk(getCommand, text(table) + le32(ofA.at(table)))).int4(), -1);
        setBranch(0);
        EXPECT_EQ(ReplyReader(askAsClerk(getCommand, text(table) + le32(last[table]))).int4(), -1);
    }
    const auto cashOfBranches = [&]() {
        std::vector<std::string> cash;
        ReplyReader rows(askAsClerk(listCommand, text("Branch")));
        for (int32_t n = rows.int4(); n > 0 && !rows.hasFailed(); n--) {
            rows.int4();
            rows.text();
            const std::string name = rows.text();
            cash.push_back(name + " " + rows.text());
        }
        std::sort(cash.begin(), cash.end());
        for (int32_t branch : {branchA, branchB}) {
            ReceivedReply received(askAsClerk(getCommand, text("Branch") + le32(branch)));
            EXPECT_EQ(received.con.readInt4(), -1);
            Branch record{};
            record.unpack(received.con);
            cash.push_back(std::to_string(int(record.cash)));
        }
        return cash;
    };
    setBranch(branchA);
    EXPECT_EQ(cashOfBranches(), (std::vector<std::string>{"A 1,000.00", "B 0", "1000", "0"}));
    setBranch(0);
    EXPECT_EQ(cashOfBranches(), (std::vector<std::string>{"A 1,000.00", "B 250.00", "1000", "250"}));

    // The chart: product, categories, branch, employee, year, month, day, grouping, value kind.
    auto chart = [&](int32_t branch, int32_t grouping) {
        return text("SO_ANALYSE_BAR") + le32(0) + le32(0) + le32(0) + le32(branch) + le32(0) + le32(0) + le32(0) +
               le32(0) + le32(grouping) + le32(1);
    };
    constexpr int32_t byBranch = 2, byDay = 6;
    Rights branchReportOnly = every;
    branchReportOnly.function &= ~(1 << 9);
    const struct {
        const char* what;
        Rights rights;
        int32_t branch;  // the clerk's
        Bytes body;
        bool served;
    } charts[] = {
        {"every branch by branch", branchReportOnly, branchA, chart(0, byBranch), false},
        {"the chain by day", branchReportOnly, branchA, chart(0, byDay), false},
        {"B by day", branchReportOnly, branchA, chart(branchB, byDay), false},
        {"a branch of none", branchReportOnly, branchA, chart(-1, byDay), false},
        {"A by day", branchReportOnly, branchA, chart(branchA, byDay), true},
        {"A by branch", branchReportOnly, branchA, chart(branchA, byBranch), true},
        {"every branch by branch with the head-office reports", every, branchA, chart(0, byBranch), true},
        {"every branch by branch to every branch's clerk", branchReportOnly, 0, chart(0, byBranch), true},
    };
    for (const auto& c : charts) {
        SCOPED_TRACE(c.what);
        setRights(c.rights);
        setBranch(c.branch);
        const Bytes reply = askAsClerk(reportCommand, c.body);
        if (c.served) {
            EXPECT_FALSE(reply.empty());
            EXPECT_NE(reply, noRight);
        } else {
            EXPECT_EQ(reply, noRight);
        }
    }
}

// A product saved back takes the prices of its branch lines from the request but keeps the branch and the
// stock of each line: a line re-pointed to another branch moves no stock there.
TEST_F(EmployeeRightsTest, AProductSavedBackKeepsTheBranchAndStockOfEachLine) {
    Rights products;
    products.update = 1;
    setRights(products);
    setBranch(branchA);
    withDatabase([&] {
        dbCursor<Product> stored;
        dbCursor<BranchInfo> lines(dbCursorForUpdate);
        lines.at(*stored.at(dbReference<Product>(oid_t(productX)))->branchInfos.at(1))->quantity = 4;
        lines.update();
    });
    ReceivedReply got(askAsClerk(getCommand, text("Product") + le32(productX)));
    ASSERT_EQ(got.con.readInt4(), -1);
    Product shown;
    ASSERT_TRUE(shown.unpack(got.con));
    Bytes update = text("Product") + le32(productX) + packed(shown);
    const int32_t n = got.con.readInt4();
    ASSERT_EQ(n, 2);
    for (int32_t i = 0; i < n; i++) {
        got.con.readString();
        BranchInfo info{};
        ASSERT_TRUE(info.unpack(got.con));
        info.branch = dbReference<Branch>(oid_t(branchA));
        info.quantity = 30;
        info.price = float(20 + i);
        update = update + packed(info);
    }
    EXPECT_EQ(ReplyReader(askAsClerk(updateCommand, update + le32(0) + byte(0))).int4(), -1);
    const BranchInfo atA = branchLine(productX, branchA);
    const BranchInfo atB = branchLine(productX, branchB);
    EXPECT_EQ(std::vector<double>({double(atA.quantity), atA.price, double(atB.quantity), atB.price}),
              std::vector<double>({10, 20, 4, 21}));
}

TEST_F(EmployeeRightsTest, DocumentsCancelsAndCashEntriesAreTheLoggedInEmployees) {
    Rights rights;
    rights.insert = 4;      // cash
    rights.remove = 16;     // cancel orders
    setRights(rights);
    const int32_t order = oids["SO"];
    EXPECT_EQ(ReplyReader(askAsClerk(deleteCommand, text("SO") + le32(order) + le32(admin))).int4(), -1);
    EXPECT_EQ(read<SO>(order, [](const SO& o) { return int32_t(o.employee.getOid()); }), clerk);

    Cash entry{};
    entry.branch = dbReference<Branch>(branchA);
    entry.employee = dbReference<Employee>(oid_t(admin));
    entry.transDate = dbDateTime(1600000000);
    const int32_t oid = ReplyReader(askAsClerk(insertCommand, text("Cash") + packed(entry))).int4();
    ASSERT_GT(oid, 0);
    EXPECT_EQ(read<Cash>(oid, [](const Cash& c) { return int32_t(c.employee.getOid()); }), clerk);
    EXPECT_GT(read<Cash>(oid, [](const Cash& c) { return c.transDate.getStamp(); }), 1600000000);
}

// An order's payment date is typed only with update right 5 ("付款日期"), which enables the order form's date.
// Without it the date is the form's: 0 while the order owes, the stored date when it is saved again, else
// the moment it is saved.
TEST_F(EmployeeRightsTest, AnOrdersPaymentDateIsTypedOnlyWithItsRight) {
    constexpr int32_t now = -1;
    const struct {
        bool insert;
        bool typesDates;
        int32_t sent;
        int32_t stored;  // now: the moment of the request
    } steps[] = {
        {true, false, 1600000000, now},        {true, false, 0, 0},
        {true, true, 1600000000, 1600000000},  {false, false, 1600000000, 1600000000},
        {false, false, 1500000000, now},       {false, false, 0, 0},
        {false, true, 1500000000, 1500000000},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.insert) + " " + std::to_string(s.typesDates) + " " + std::to_string(s.sent));
        Rights rights;
        rights.update = 1 << 4 | (s.typesDates ? 1 << 5 : 0);  // saving a stored order again, and the date
        setRights(rights);
        SO order = orderOfC();
        order.payDate = dbDateTime(time_t(s.sent));
        const Bytes lines = orderBody(order, {line(productX, 1, 300)});
        const Bytes reply = s.insert ? askAsClerk(insertCommand, text("SO") + lines)
                                     : askAsClerk(updateCommand, text("SO") + le32(lastOrder()) + lines);
        const int32_t status = ReplyReader(reply).int4();
        ASSERT_TRUE(s.insert ? status > 0 : status == -1) << status;
        const int32_t stored = read<SO>(lastOrder(), [](const SO& o) { return o.payDate.getStamp(); });
        EXPECT_EQ(stored, s.stored == now ? dbDateTime::current().getStamp() : s.stored);
    }
}

// Rights and employees take effect at the next request: the session of an employee who lost the login
// right (also the new-order window's right) or is gone ends there, without a reply and with nothing of the
// request stored.
TEST_F(EmployeeRightsTest, AnEmployeeWhoMayNoLongerLogInLosesTheSessionAtTheNextRequest) {
    const Bytes newOrder = text("SO") + orderBody(orderOfC(), {line(productS, 1, 30)});
    EXPECT_GT(ReplyReader(askAsClerk(insertCommand, newOrder)).int4(), 0);
    const int sessions = core->sessions().size();
    const int orders = storedCount<SO>();

    Rights none;
    none.function = 0;
    setRights(none);
    clerkClient->send(insertCommand, newOrder);
    EXPECT_TRUE(clerkClient->closedWithoutReply());
    EXPECT_EQ(storedCount<SO>(), orders);
    EXPECT_EQ(core->sessions().size(), sessions - 1);
    ProtocolClient again(port);
    EXPECT_EQ(login(again, "CLERK", "pw", 4711), -2);

    setRights(Rights{});
    clerkClient = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(login(*clerkClient, "CLERK", "pw", 4711), clerk);
    withDatabase([&] {
        dbCursor<Employee> employees(dbCursorForUpdate);
        employees.at(dbReference<Employee>(oid_t(clerk)));
        employees.removeCurrent();
    });
    clerkClient->send(insertCommand, newOrder);
    EXPECT_TRUE(clerkClient->closedWithoutReply());
    EXPECT_EQ(storedCount<SO>(), orders);
    EXPECT_EQ(core->sessions().size(), sessions - 1);
}

TEST_F(EmployeeRightsTest, TheNewestBackupGoesOnlyToAnEmployeeWithEveryFunctionRight) {
    Rights almost;
    almost.function = 0x7FF;  // all but "分店報表"
    almost.insert = almost.update = almost.remove = 131071;
    setRights(almost);
    clerkClient->send(2);
    EXPECT_EQ(clerkClient->read(4), le32(0));
    EXPECT_TRUE(clerkClient->sentNothingMore());
    // The connection goes on.
    EXPECT_EQ(ReplyReader(askAsClerk(getCommand, text("SystemOption") + le32(0))).int4(), -1);
    client->send(2);
    Bytes size = client->read(4);
    ASSERT_EQ(size.size(), 4u);
    EXPECT_NE(size, le32(0));  // the start-up backup of the slot before the next
}

// A condition longer than 4 KB or nested deeper than the compiler goes gets an error reply; the
// server serves on.
TEST_F(EmployeeRightsTest, ConditionsTooLongOrTooDeepAreRefusedWithAnErrorReply) {
    auto repeated = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; i++) {
            s += piece;
        }
        return s;
    };
    const struct {
        std::string condition;
        Bytes reply;  // empty: any reply but a refusal
    } cases[] = {
        {repeated("not ", 1000) + "id='1'", refusedCondition},
        {repeated("(", 65) + "id='1'" + repeated(")", 65), refusedCondition},
        {repeated("(", 60) + "id='1'" + repeated(")", 60), Bytes()},
        {"id='1'" + repeated(" or id='1'", 400), Bytes()},
        {"id='" + std::string(4091, 'x') + "'", Bytes()},  // 4096 bytes
        {"id='" + std::string(4092, 'x') + "'", refusedCondition},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition.substr(0, 40) + " (" + std::to_string(c.condition.size()) + ")");
        const Bytes body = text("Customer") + text(c.condition.c_str()) + le32(0);
        clerkClient->send(listCommand, body);
        // A body above one transfer piece is acknowledged piece by piece.
        if (body.size() > size_t(WWWconnection::pieceSize)) {
            const size_t pieces = (body.size() + WWWconnection::pieceSize - 1) / WWWconnection::pieceSize;
            EXPECT_EQ(clerkClient->read(pieces), Bytes(pieces, 1));
        }
        const Bytes reply = clerkClient->reply();
        if (c.reply.empty()) {
            EXPECT_NE(reply, refusedCondition);
            EXPECT_FALSE(reply.empty());
        } else {
            EXPECT_EQ(reply, c.reply);
        }
    }
    EXPECT_EQ(ReplyReader(askAsAdmin(getCommand, text("SystemOption") + le32(0))).int4(), -1);
}

// Every table whose records belong to a branch has its stored records checked on update and delete, so
// that the next document of a branch cannot miss the check (an employee's branch is whom he works for and
// a branch line is its product's).
TEST(BranchLimits, EveryTableWithABranchIsCheckedOnUpdateAndDelete) {
    registerServerTables();
    int tables = 0;
    for (const dbTableDescriptor* table = dbTableDescriptor::registry; table != nullptr; table = table->nextRegistered) {
        if (strcmp(table->name, "Employee") == 0 || strcmp(table->name, "BranchInfo") == 0) {
            continue;
        }
        for (const dbFieldDescriptor* field = table->fieldListHead; field != nullptr; field = field->nextInTable) {
            if (field->storedType == dbTypeReference && field->referencedTable != nullptr &&
                strcmp(field->referencedTable->name, "Branch") == 0) {
                EXPECT_TRUE(checksStoredBranch(table->name)) << table->name;
                tables++;
                break;
            }
        }
    }
    EXPECT_GE(tables, 9);
}

}  // namespace
