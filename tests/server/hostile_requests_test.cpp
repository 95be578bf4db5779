// Hostile requests: valid requests of every record command and table, cut at every length and with
// bytes flipped at random (fixed seed). The server answers or closes each, keeps serving other clients,
// and leaves a database file that passes the raw consistency check.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tables/setup.h"
#include "tests/server/record_test_support.h"
#include "tests/support/committed_file_check.h"

namespace {

// The body starts with the name of a table or report. Its length is not kept here, because
// exchange() takes it from the body when it frames the request.
struct Request {
    int32_t command;
    Bytes body;
};

// What exchange() saw: a reply to the request itself, only the replies to the two probes, the end
// of the connection, or replies that broke off without a close that could be confirmed. The last
// is a failure in both tests; after closed the caller has to reconnect before it sends again.
enum class Outcome { answered, silent, closed, lost };

// SetUp() prepares a server, two logged-in clients and one stored record per table. The maps
// filled by storeFixture() are the raw material from which corpus() builds valid requests, the
// tests spoil those or generate conditions, and exchange() sends them one at a time and classes
// the result. The second client takes no part in this and shows that the server still serves
// others.
class HostileRequests : public RecordCommandTest {
  protected:
    // Thousands of failed requests are each recorded by a commit: the database lives in memory when it can.
    void SetUp() override {
        // The setup record is updated below, not inserted, so a first start has to come before the
        // change. The second start then brings the server up with the new limit.
        startCore();
        // Room for the hostile client, its next connection and a well-behaved client.
        withDatabase([] {
            // A cursor has to be opened for update before update() may write through it, and
            // selectAll() makes the first setup record the current one.
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->maxClient = 4;
            setups.update();
        });
        startCore();
        // The restart picked a new port, so clients can connect only now. storeFixture() comes
        // last because it puts the admin oid from this login into the product and the message.
        reconnect();
        other = std::make_unique<ProtocolClient>(port);
        ASSERT_NE(loginAdmin(*other), 0);
        storeFixture();
    }
    void TearDown() override {
        // The second client goes before the base class takes down the rest. After a test that ran
        // to its end the pointer is already empty, and resetting it again does nothing.
        other.reset();
        RecordCommandTest::TearDown();
    }

    void startCore() {
        // The old server has to be gone before a new one opens the same folder. Since any free
        // port may be chosen, the port is read again after each start.
        core.reset();
        core = std::make_unique<ServerCore>(folder.path(), ServerCore::anyFreePort);
        ASSERT_TRUE(core->start()) << core->failureMessage();
        port = core->listeningPort();
    }

    void reconnect() {
        // The new client is built before the assignment destroys the old one, so for a moment both
        // exist. This is why maxClient has to leave room for a next connection.
        client = std::make_unique<ProtocolClient>(port);
        admin = loginAdmin(*client);
        ASSERT_NE(admin, 0);
    }

    // One record of every table the commands serve, and the request bodies that name them.
    void storeFixture() {
        Branch branch{};
        branch.name = "分店";
        branch.so = "A";
        // Two maps are filled along the way: oids with what is stored, for gets and deletes, and
        // records with packed bodies, for inserts and updates. A table entered only in oids gets
        // no insert or update from corpus().
        oids["Branch"] = store(branch);
        const dbReference<Branch> branchRef(oids["Branch"]);
        CustomerCategory customerCategory{};
        customerCategory.name = "一般";
        oids["CustomerCategory"] = store(customerCategory);
        Customer customer;
        customer.category = dbReference<CustomerCategory>(oids["CustomerCategory"]);
        customer.id = "C1";
        oids["Customer"] = store(customer);
        // The stored customer keeps the id C1 while the body to be sent has none, so an insert
        // made from it does not repeat a stored id.
        customer.id = "";
        records["Customer"] = packed(customer);

        // The requests that update and delete an employee name this clerk, not ADMIN, whose login
        // both clients depend on throughout the test.
        Employee clerk;
        clerk.id = clerk.name = "F1";
        clerk.permission = clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 1;
        clerk.hdsn = 0;
        clerk.productCost = false;
        clerk.version = 7;  // none of ADMIN's
        oids["Employee"] = store(clerk);
        records["Employee"] = packed(clerk);

        // The type has to exist before the category that lists it. The delete request for a type
        // names both, the category first.
        withDatabase([&] {
            ProductType type{};
            type.name = "大衣";
            oids["ProductType"] = int32_t(insert(type).getOid());
        });
        ProductCategory category{};
        category.name = "乾洗";
        category.types.append(dbReference<ProductType>(oids["ProductType"]));
        oids["ProductCategory"] = store(category);
        // Declared without braces, unlike most records here, so its costs, quantities and flags
        // are set by hand before it is stored and later packed.
        Product coat;
        coat.barcode = "P1";
        coat.category = dbReference<ProductCategory>(oids["ProductCategory"]);
        coat.employee = dbReference<Employee>(admin);  // ADMIN stays
        coat.purchaseCost = coat.commission = 0;
        coat.averageCost = 0;
        coat.quantity = coat.miniOrder = 0;
        coat.printBarcode = coat.noStock = false;
        coat.version = 0;
        // The branch and price records are inserted first, because the product holds references to
        // them and not the records themselves.
        withDatabase([&] {
            BranchInfo info{};
            info.branch = branchRef;
            coat.branchInfos.append(insert(info));
            ProductPrice price{};
            coat.prices.append(insert(price));
        });
        oids["Product"] = store(coat);

        Supplier supplier{};
        supplier.id = "S1";
        oids["Supplier"] = store(supplier);
        records["Supplier"] = packed(supplier);
        PaymentMethod method{};
        method.name = "信用卡";
        oids["PaymentMethod"] = store(method);
        records["PaymentMethod"] = packed(method);

        SO order{};
        order.branch = branchRef;
        order.customer = dbReference<Customer>(oids["Customer"]);
        oids["SO"] = store(order);
        PO note{};
        note.branch = branchRef;
        oids["PO"] = store(note);
        Shift shift{};
        shift.from = branchRef;
        oids["Shift"] = store(shift);
        SR sr{};
        sr.branch = branchRef;
        oids["SR"] = store(sr);
        // Documents with default fields are enough here: they give the gets and deletes an oid
        // that exists.
        oids["Stock"] = store(Stock{});
        oids["Purchase"] = store(Purchase{});
        oids["Cash"] = store(Cash{});
        oids["Expense"] = store(Expense{});
        oids["AExpense"] = store(AExpense{});
        oids["RO"] = store(RO{});
        oids["Discount"] = store(Discount{});
        oids["MarkUse"] = store(MarkUse{});
        records["MarkUse"] = packed(MarkUse{});
        oids["CouponBuy"] = store(CouponBuy{});
        records["CouponBuy"] = packed(CouponBuy{});
        EmpMsg message{};
        message.from = dbReference<Employee>(admin);
        message.message = "你好";
        oids["EmpMsg"] = store(message);
        records["EmpMsg"] = packed(message);
        ReceiptSetup layout{};
        layout.name = "A4";
        oids["ReceiptSetup"] = store(layout);
        // Deleting the layout in oids, A4, leaves this second one in place. The body for inserts
        // and updates is packed from A5 too, a name that is already stored.
        layout.name = "A5";
        store(layout);
        records["ReceiptSetup"] = packed(layout);
        withDatabase([] {
            // This has to stay the same default record that optionsReply is packed from. With a
            // field set differently here, exchange() would not recognise the reply that ends it.
            insert(SystemOption{});
            BarcodeSetup labels{};
            insert(labels);
        });

        code<ProductColor>("ProductColor");
        code<ProductBrand>("ProductBrand");
        code<ProductInstruction>("ProductInstruction");
        code<TakeTime>("TakeTime");
        code<ProductRemark>("ProductRemark");
        code<ProductPart>("ProductPart");
        code<Surname>("Surname");
        code<AddressCourt>("AddressCourt");
        code<AddressBuilding>("AddressBuilding");
        code<AddressBlock>("AddressBlock");
        code<AddressFloor>("AddressFloor");
        code<AddressRoom>("AddressRoom");
        code<Factory>("Factory");
        code<SOStatus>("SOStatus");
        code<SOCategory>("SOCategory");
        code<ROCategory>("ROCategory");
        code<ExpenseCategory>("ExpenseCategory");
        code<AExpenseCategory>("AExpenseCategory");
        records["CustomerCategory"] = packed(customerCategory);

        // Documents and products with their lines.
        SO newOrder{};
        newOrder.branch = branchRef;
        newOrder.customer = dbReference<Customer>(oids["Customer"]);
        // The compound bodies follow one pattern: the document, the number of its lines, then the
        // lines. A flipped byte can therefore make the count disagree with the lines that follow.
        SItem sold;
        sold.product = dbReference<Product>(oids["Product"]);
        sold.quantity = 1.5f;
        sold.price = sold.oPrice = 30;
        const Bytes orderBody = packed(newOrder) + le32(1) + packed(sold) + text("備註");
        compound.push_back({insertCommand, text("SO") + orderBody});
        compound.push_back({updateCommand, text("SO_Status") + le32(0) + le32(1) + Bytes{3} + text("T1")});
        PO goodsIn{};
        goodsIn.supplier = dbReference<Supplier>(oids["Supplier"]);
        goodsIn.branch = branchRef;
        PItem received;
        received.product = sold.product;
        received.quantity = 2;
        compound.push_back({insertCommand, text("PO") + packed(goodsIn) + le32(1) + packed(received)});
        Shift transfer{};
        transfer.from = branchRef;
        transfer.to = branchRef;
        compound.push_back({insertCommand, text("Shift") + packed(transfer) + le32(1) + packed(ShItem{1, sold.product})});
        SR back{};
        // The order stored above has no lines, so the line returned below refers to none: its
        // reference is null.
        back.so = dbReference<SO>(oids["SO"]);
        back.refund = 5;
        compound.push_back({insertCommand, text("SR") + packed(back) + le32(1) + packed(SRItem{1, dbReference<SItem>()}) + text("")});
        Stock adjustment{};
        adjustment.product = sold.product;
        adjustment.branch = branchRef;
        adjustment.quantity = 1;
        compound.push_back({insertCommand, text("Stock") + packed(adjustment)});
        // The lines of the stock movements and the reports over them.
        for (auto [lines, document] : {std::pair("ShItem", "Shift"), std::pair("SItemR", "SO"), std::pair("SRItem", "SR"),
                                       std::pair("PItem", "PO")}) {
            // The name of the lines is sent with the oid of their document, so PItem goes with the
            // oid of the PO.
            compound.push_back({listCommand, text(lines) + le32(oids[document])});
        }
        compound.push_back({listCommand, text("ShiftAuto") + le32(oids["Branch"]) + le32(oids["Branch"])});
        compound.push_back({getCommand, text("ProductShift") + le32(oids["Product"]) + le32(oids["Branch"]) + le32(oids["Branch"])});
        // From 0 up to a limit that still fits a signed 32-bit number, whose largest value is
        // 2,147,483,647.
        const Bytes period = le32(0) + le32(2000000000);
        for (const char* report : {"SUPPLIER", "B_PRODUCT", "B_PRODUCT_PO", "B_PRODUCT_SO", "B_PRODUCT_STOCK"}) {
            // SUPPLIER is the one name in this list that begins with S and takes a single oid; the
            // other four take a product and a branch. A report added here has to keep to that
            // first letter.
            const Bytes subject = report[0] == 'S' ? le32(oids["Supplier"]) : le32(oids["Product"]) + le32(oids["Branch"]);
            compound.push_back({10, text(report) + subject + period});
        }
        for (const char* report : {"PO_A", "TURNOVER", "SO_A", "SO_P", "SO_CATEGORY", "SO_ANALYSE"}) {
            compound.push_back({10, text(report) + period});
        }
        // The product stored above has the barcode P1, so the one to be inserted gets another. The
        // 8 before the photo is its length: seven characters and the byte with which text() ends
        // them.
        coat.barcode = "P2";
        coat.id = "";
        compound.push_back({insertCommand, text("Product") + packed(coat) + le32(1) + packed(BranchInfo{branchRef, 0, 0, 0, 0, 0}) +
                                               le32(0) + le32(8) + text("photo12")});
    }

    // Stores a code record with the id "1" and its own type name as name, then packs the same
    // record without an id. One call thus gives corpus() a get, an insert, an update and a delete
    // for the table.
    template <class T>
    void code(const char* name) {
        T record{};
        record.id = "1";
        record.name = name;
        oids[name] = store(record);
        record.id = "";
        records[name] = packed(record);
    }

    int32_t oidOf(const std::string& name) {
        // Looked up with find() because oids[name] would add a missing name with the oid 0, and
        // corpus() walks oids once more for its deletes after calling this.
        auto found = oids.find(name);
        return found != oids.end() ? found->second : 1;
    }

    // Valid requests of every command and name, and a few the server does not serve.
    std::vector<Request> corpus() {
        // The maps are walked in the order of their names, so the list comes out the same on each
        // run, which the fixed seed of the test relies on.
        std::vector<Request> all;
        for (const auto& [name, oid] : oids) {
            all.push_back({getCommand, text(name.c_str()) + le32(oid)});
        }
        // These names have no entry in oids, so the oid 1 is sent without knowing whether it
        // belongs to such a record.
        for (const char* name : {"SystemOption", "BarcodeSetup", "SItem"}) {
            all.push_back({getCommand, text(name) + le32(1)});
        }
        for (const auto& [name, record] : records) {
            all.push_back({insertCommand, text(name.c_str()) + record});
            all.push_back({updateCommand, text(name.c_str()) + le32(oidOf(name)) + record});
        }
        all.push_back({insertCommand, text("SmsMsg") + text("0912345678") + text("取衣")});
        all.push_back({insertCommand, text("PrintTitle") + text("TSOForm") + text("收衣單")});
        for (const auto& [name, oid] : oids) {
            Bytes body = text(name.c_str()) + le32(oid);
            // Two tables want more than name and oid in a delete: a message also names the
            // employee, and a product type has its category in front.
            if (name == "EmpMsg") {
                body = body + le32(admin);
            } else if (name == "ProductType") {
                body = text("ProductType") + le32(oids["ProductCategory"]) + le32(oid);
            }
            all.push_back({deleteCommand, body});
        }
        all.insert(all.end(), compound.begin(), compound.end());
        // "Nope" stands for the names that the server does not serve.
        for (const char* name : {"Surname", "PaymentMethod", "ReceiptSetup", "CustomerCategory", "Customer", "Nope"}) {
            all.push_back({listCommand, text(name) + le32(0)});
        }
        return all;
    }

    // Sends the request, then a list of an unknown name and a get of the options, whose two replies end
    // the exchange: the request's own reply can only come before them.
    Outcome exchange(const Request& request) {
        // All three requests go out in one write, so the probes are already on their way whatever
        // the first one does to the connection.
        std::string raw;
        // The length sent is that of the body as it stands, even when it was cut. The frame is
        // therefore correct and the probes behind it are read as requests of their own; what is
        // wrong lies inside the body.
        Bytes head = le32(request.command) + le32(int32_t(request.body.size())) + request.body;
        raw.assign(head.begin(), head.end());
        // The lengths are written out by hand: "Nope" and its end byte make 5, "SystemOption" with
        // its end byte and a 32-bit number make 12 + 1 + 4 = 17.
        for (const Bytes& probe : {le32(listCommand) + le32(5) + text("Nope"),
                                   le32(getCommand) + le32(17) + text("SystemOption") + le32(0)}) {
            raw.append(probe.begin(), probe.end());
        }
        client->write(raw);
        Bytes previous;
        for (int frames = 0;; frames++) {
            Bytes reply = client->reply();
            if (reply.empty()) {
                // No reply at all counts as closed. Once something has arrived,
                // closedWithoutReply() has to confirm the close, otherwise replies are missing and
                // the outcome is lost.
                return client->closedWithoutReply() || frames == 0 ? Outcome::closed : Outcome::lost;
            }
            // Both probe replies have to come in a row, since a request may itself earn the
            // options or a lone 0. Without a reply of its own the frames are 0 and options, and
            // the options arrive at frames 1: silent. If the request is answered with 0 too, they
            // arrive at frames 2: answered.
            if (reply == optionsReply && previous == Bytes{0}) {
                return frames == 1 ? Outcome::silent : Outcome::answered;
            }
            previous = reply;
        }
    }

    // /dev/shm is a file system held in memory on Linux.
    testsupport::TempDir folder{std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : ""};
    std::map<std::string, int32_t> oids;
    std::map<std::string, Bytes> records;
    // Complete requests that need more than a name and one record; corpus() copies them in
    // unchanged.
    std::vector<Request> compound;
    std::unique_ptr<ProtocolClient> other;
    const Bytes optionsReply = le32(-1) + packed(SystemOption{});
};

TEST_F(HostileRequests, TheServerAnswersOrClosesEveryRequest) {
    // The numbers of mt19937 are laid down by the C++ standard, so a failing request number can be
    // repeated. A request added to corpus() shifts the draws for those behind it.
    std::mt19937 random(20261212);
    std::vector<Request> hostile;
    for (const Request& valid : corpus()) {
        // A body of N bytes gives N cuts, from empty to one byte short, and four flipped copies.
        // The list of "Nope" with its 9 bytes thus becomes 13 requests; the whole valid one is not
        // sent.
        for (size_t n = 0; n < valid.body.size(); n++) {
            hostile.push_back({valid.command, Bytes(valid.body.begin(), valid.body.begin() + n)});
        }
        for (int variant = 0; variant < 4; variant++) {
            Request flipped = valid;
            for (int flips = 1 + int(random() % 3); flips > 0; flips--) {
                // The mask runs from 1 to 255, so a flip changes its byte, where a mask of 0 would
                // leave it alone. The position needs a body that is not empty, which holds because
                // each one starts with a name.
                flipped.body[random() % flipped.body.size()] ^= uint8_t(1 + random() % 255);
            }
            hostile.push_back(flipped);
        }
    }
    std::map<Outcome, int> outcomes;
    for (size_t i = 0; i < hostile.size(); i++) {
        const Outcome outcome = exchange(hostile[i]);
        outcomes[outcome]++;
        ASSERT_NE(outcome, Outcome::lost) << "request " << i;
        // The closed connection cannot carry the next request, so a new one is opened and logged
        // in first.
        if (outcome == Outcome::closed) {
            reconnect();
        }
        // The second client is asked at the first request and after each 200, which narrows down
        // where the server stopped serving it.
        if (i % 200 == 0) {
            other->send(getCommand, text("SystemOption") + le32(0));
            ASSERT_EQ(other->reply(), optionsReply) << "request " << i;
        }
    }
    // A run in which all requests were answered, or all ended their connection, would leave one of
    // the two paths untested, so both have to occur. Silence is allowed here.
    EXPECT_GT(outcomes[Outcome::answered], 0);
    EXPECT_GT(outcomes[Outcome::closed], 0);
    other->send(getCommand, text("SystemOption") + le32(0));
    EXPECT_EQ(other->reply(), optionsReply);

    // The clients go first, then the server, so that nothing is still writing to the file when the
    // check reads it.
    client.reset();
    other.reset();
    core.reset();
    EXPECT_EQ(CommittedFileCheck(folder.file("SudoraNet.kor")).run(), "");
}


// Conditions in the query language from a generator with a fixed seed: deep nesting of every construct
// that nests, long chains of every operator, and random mixes of all of them, within and beyond 4 KB.
// Each is answered (a refusal among the answers) or ends its connection; the server serves on.
class ConditionGenerator {
  public:
    explicit ConditionGenerator(uint32_t seed) : random(seed) {}

    // The depth falls by one at each level and stops the recursion at 0. One draw in four ends a
    // branch earlier, so the conditions vary in shape as well as in length.
    std::string expression(int depth) {
        if (depth <= 0 || pick(4) == 0) {
            return atom();
        }
        // The ten cases take one draw each; 10 and 11 fall to the default, which makes a binary
        // operator twice as likely as any single construct.
        switch (pick(12)) {
            case 0:
                return "(" + expression(depth - 1) + ")";
            case 1:
                return "not " + expression(depth - 1);
            case 2:
                return "- " + expression(depth - 1);
            case 3:
                return std::string(functions[pick(std::size(functions))]) + " " + expression(depth - 1);
            case 4:
                return expression(depth - 1) + " between " + expression(depth - 1) + " and " + expression(depth - 1);
            case 5:
                // In the generated text the escape character is a single backslash between quotes.
                return expression(depth - 1) + " like " + expression(depth - 1) + (pick(2) ? " escape '\\'" : "");
            case 6:
                return expression(depth - 1) + (pick(2) ? " is null" : " is not null");
            case 7:
                // The variable i is also among the atoms, so it turns up both inside an exists,
                // where it is bound, and outside of one.
                return "exists i:(" + expression(depth - 1) + ")";
            case 8:
                return expression(depth - 1) + "[" + expression(depth - 1) + "]";
            case 9:
                return expression(depth - 1) + " in (" + expression(depth - 1) + ", " + expression(depth - 1) + ")";
            default:
                return expression(depth - 1) + operators[pick(std::size(operators))] + expression(depth - 1);
        }
    }

    // Public because the test also builds its long chains from this list; an operator added here
    // is covered by both. The words need the spaces around them to stay apart from their operands.
    static constexpr const char* operators[] = {" and ", " or ", " = ", " <> ", " != ", " < ", " <= ", " > ",
                                                " >= ", " + ", " - ", " * ", " / ", " ^ ", " || ", " like ",
                                                " in ", "."};
    static constexpr const char* functions[] = {"abs", "length", "lower", "upper", "integer", "real", "string"};

  private:
    size_t pick(size_t n) { return random() % n; }
    std::string atom() {
        // Names, numbers, strings and keywords are mixed without regard to type, so many
        // conditions make no sense and have to be refused. The text 'x''y' has a doubled quote
        // inside a string.
        static const char* const atoms[] = {"id",  "name", "cardNo", "'x''y'", "1",       "2.5",   "true",
                                            "null", "current", "first", "last", "markLeft", "category",
                                            "category.name", "employee.name", "balance", "i", "0"};
        return atoms[pick(std::size(atoms))];
    }

    std::mt19937 random;
};

TEST_F(HostileRequests, GeneratedConditionsAreAnsweredOrEndTheirConnection) {
    auto repeated = [](const std::string& piece, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) {
            s += piece;
        }
        return s;
    };
    std::vector<std::string> conditions;
    // 63, 64 and 65 lie closely around one nesting depth, 1000 and 10000 far beyond it. Each depth
    // is applied to seven constructs.
    for (size_t depth : {63, 64, 65, 1000, 10000}) {
        conditions.push_back(repeated("(", depth) + "id='1'" + repeated(")", depth));
        conditions.push_back(repeated("not ", depth) + "id='1'");
        conditions.push_back("balance = " + repeated("- ", depth) + "1");
        conditions.push_back("balance = " + repeated("abs ", depth) + "1");
        conditions.push_back("id = " + repeated("lower ", depth) + "'x'");
        // Nested exists are capped at 5, and all the depths above are larger, so this adds the
        // same condition each time.
        conditions.push_back(repeated("exists i:(", std::min<size_t>(depth, 5)) + "id='1'" +
                             repeated(")", std::min<size_t>(depth, 5)));
        conditions.push_back("length(id) = length(" + repeated("id[", depth) + "0" + repeated("]", depth) + ")");
    }
    // Repeating one operator makes a long chain without brackets, on a number and on a string:
    // with " + " it reads balance + balance + balance and so on. The 18 operators at three lengths
    // give 108 conditions.
    for (const char* op : ConditionGenerator::operators) {
        for (size_t length : {10, 500, 2000}) {
            conditions.push_back("balance" + repeated(std::string(op) + "balance", length) + " = 1");
            conditions.push_back("id = 'a'" + repeated(std::string(op) + "'a'", length));
        }
    }
    conditions.push_back("id in (" + repeated("'a', ", 1500) + "'a')");
    // These two are short and well formed, and their difficulty is the arithmetic: a division by
    // zero, and a power far beyond the largest double.
    conditions.push_back("balance = 1 / 0");
    conditions.push_back("balance = 2 ^ 1000000");
    ConditionGenerator generator(20261212);
    // The depths run from 1 to 12 and start over, so shallow and deep conditions alternate through
    // the 400.
    for (int i = 0; i < 400; i++) {
        conditions.push_back(generator.expression(1 + i % 12));
    }

    std::map<Outcome, int> outcomes;
    for (size_t i = 0; i < conditions.size(); i++) {
        const std::string& condition = conditions[i];
        // The request has to fit one piece. The longest condition built by hand, 10000 times
        // "lower ", has 60,008 characters. The 64 bytes kept free cover the table name, the end
        // byte of the condition, the last number and the 8 bytes of command and length, 22 in all.
        ASSERT_LT(condition.size(), size_t(WWWconnection::pieceSize) - 64) << i;
        const Request request{listCommand, text("Customer") + text(condition.c_str()) + le32(0)};
        const Outcome outcome = exchange(request);
        outcomes[outcome]++;
        ASSERT_NE(outcome, Outcome::lost) << "condition " << i << ": " << condition.substr(0, 200);
        // Stricter than the test above: a list request has to be answered, if only by a refusal,
        // or end its connection.
        ASSERT_NE(outcome, Outcome::silent) << "condition " << i;
        if (outcome == Outcome::closed) {
            reconnect();
        }
        if (i % 50 == 0) {
            other->send(getCommand, text("SystemOption") + le32(0));
            ASSERT_EQ(other->reply(), optionsReply) << "condition " << i;
        }
    }
    // Closed connections are not demanded here, since a server that refuses all bad conditions
    // politely is right as well.
    EXPECT_GT(outcomes[Outcome::answered], 0);
    // As in the test above, clients and server have to be gone before the file is read.
    client.reset();
    other.reset();
    core.reset();
    EXPECT_EQ(CommittedFileCheck(folder.file("SudoraNet.kor")).run(), "");
}

}  // namespace
