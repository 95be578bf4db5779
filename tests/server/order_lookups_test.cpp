// The server's own tables of the orders by number, the lines by garment tag, what the documents refer to and
// the records that hold another number than their own oid: every command that changes what they mirror
// keeps them as a table filled anew from the documents would hold them, the look-ups through them choose
// what a walk through every record chose, and a status change, an order's look-up by number, a get of an
// oid that no record holds and a delete's check of what refers to a record take the same work whatever
// the history of the chain.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "server/commands/compound_commands.h"
#include "server/commands/list_cells.h"
#include "server/commands/list_rows.h"
#include "server/commands/record_steps.h"
#include "server/core/order_lookups.h"
#include "server/core/referrals.h"
#include "server/core/server_log.h"
#include "server/core/sold_products.h"
#include "server/shell/clear_data.h"
#include "tables/garment_codes.h"
#include "tests/server/chain_fixture.h"

namespace {

class OrderLookups : public ChainTest {
  protected:
    // A walk-in order at the branch paid in cash, of lines of a unit of S; its oid.
    int32_t newOrder(int32_t branch, int lines) {
        SO o{};
        o.transDate = dbDateTime(0);
        o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
        o.branch = dbReference<Branch>(oid_t(branch));
        EXPECT_GT(ReplyReader(orderInsert(o, std::vector<SItem>(size_t(lines), line(productS, 1, 0)))).int4(), 0);
        return lastOrder();
    }
    int32_t numberOf(int32_t order) {
        return read<SO>(order, [](const SO& o) { return o.id; });
    }
    int32_t tagLine(int32_t order, int32_t line, const char* tag) {
        return status(updateCommand, text("SOBarcode") + le32(order) + le32(line) + text(tag));
    }
    // A status change as the scan sends it: -1 or -4 when changed, -2 when nothing was found.
    int32_t scan(int32_t number, int32_t line, int status, const char* tag) {
        return ReplyReader(ask(updateCommand, text("SO_Status") + le32(number) + le32(line) + byte(status) + text(tag)))
            .int4();
    }

    // The orders that a walk through every order selects for the condition, in its order.
    static std::vector<dbReference<SO> > walked(dbQuery& query) {
        std::vector<dbReference<SO> > orders;
        dbCursor<SO> cursor;
        if (cursor.select(query) > 0) {
            do {
                orders.push_back(cursor.currentReference());
            } while (cursor.next() != nullptr);
        }
        return orders;
    }

    // The look-ups give what the walks give for every number and tag of the chain and for one that none
    // has; and the tables hold what tables filled anew from the orders hold, every entry under keys of its
    // own.
    void expectLookupsAsWalked(const std::vector<std::string>& tags) {
        withDatabase([&] {
            std::set<int32_t> numbers = {424242};
            forEachStored<SO>([&](const SO& o) { numbers.insert(o.id); });
            for (int32_t number : numbers) {
                dbQuery byNumber;
                byNumber.assign("id=").appendInt4(&number);
                EXPECT_EQ(ordersNumbered(number), walked(byNumber)) << "number " << number;
            }
            for (const std::string& tag : tags) {
                dbQuery byTag;
                byTag.assign("exists i:(items[i].barcode=").appendString(tag.c_str()).appendString(")");
                EXPECT_EQ(ordersTagged(tag.c_str()), walked(byTag)) << "tag " << tag;
            }
            auto entries = [] {
                std::set<std::tuple<oid_t, int64_t> > numbered;
                std::set<std::tuple<oid_t, oid_t, int64_t> > tagged;
                std::set<int64_t> keys;
                dbCursor<NumberedOrder> orders;
                if (orders.selectAll() > 0) {
                    do {
                        EXPECT_TRUE(keys.insert(orders->number).second) << "a number's key twice";
                        numbered.emplace(orders->so.getOid(), orders->number);
                    } while (orders.next() != nullptr);
                }
                dbCursor<TaggedLine> lines;
                if (lines.selectAll() > 0) {
                    do {
                        tagged.emplace(lines->item.getOid(), lines->so.getOid(), lines->tag);
                    } while (lines.next() != nullptr);
                }
                return std::pair(numbered, tagged);
            };
            const auto kept = entries();
            forgetOrderLookups();
            keepOrderLookupsFilled();
            EXPECT_EQ(entries(), kept);
        });
    }

    // Whether a record of Referrer refers to the oid by the field, as the rules ask it and as a walk finds it.
    template <class Referrer>
    void expectReferralAsWalked(const char* fieldIs, int32_t referred) {
        std::optional<bool> counted = isCountedReferral<Referrer>(fieldIs, referred);
        ASSERT_TRUE(counted.has_value()) << fieldIs;
        dbQuery query;
        query.assign(fieldIs).appendInt4(&referred);
        EXPECT_EQ(*counted, dbCursor<Referrer>().select(query) != 0)
            << dbTableOf<Referrer>()->name << "." << fieldIs << referred;
    }
    // Every counted field asked of every record it may refer to; and the table holds what a table filled
    // anew holds.
    void expectReferralsAsWalked() {
        withDatabase([&] {
            std::vector<int32_t> oids;
            for (int32_t oid : {branchA, branchB, cashMethod, cardMethod, supplierOid, productX, productS, customerC, admin,
                                clerk, factory, takeBack, expenseKind, advancedKind, place}) {
                oids.push_back(oid);
            }
            for (int32_t oid : oids) {
                expectReferralAsWalked<PItem>("product=", oid);
                expectReferralAsWalked<PurchaseItem>("product=", oid);
                expectReferralAsWalked<ShItem>("product=", oid);
                expectReferralAsWalked<Stock>("product=", oid);
                expectReferralAsWalked<Stock>("branch=", oid);
                expectReferralAsWalked<PO>("supplier=", oid);
                expectReferralAsWalked<PO>("branch=", oid);
                expectReferralAsWalked<PO>("employee=", oid);
                expectReferralAsWalked<Shift>("from=", oid);
                expectReferralAsWalked<Shift>("to=", oid);
                expectReferralAsWalked<Shift>("employee=", oid);
                expectReferralAsWalked<Cash>("branch=", oid);
                expectReferralAsWalked<Expense>("branch=", oid);
                expectReferralAsWalked<Expense>("category=", oid);
                expectReferralAsWalked<AExpense>("branch=", oid);
                expectReferralAsWalked<AExpense>("category=", oid);
                expectReferralAsWalked<RO>("branch=", oid);
                expectReferralAsWalked<RO>("customer=", oid);
                expectReferralAsWalked<RO>("category=", oid);
                expectReferralAsWalked<SO>("employee=", oid);
                expectReferralAsWalked<SO>("payment=", oid);
                expectReferralAsWalked<SO>("payment2=", oid);
                expectReferralAsWalked<SO>("cancel=false and payment=", oid);
                expectReferralAsWalked<SO>("cancel=false and payment2=", oid);
                expectReferralAsWalked<SO>("factory=", oid);
                expectReferralAsWalked<SO>("soCategory=", oid);
            }
            auto entries = [] {
                std::set<std::pair<int64_t, int32_t> > counts;
                dbCursor<Referral> referrals;
                if (referrals.selectAll() > 0) {
                    do {
                        EXPECT_TRUE(counts.emplace(referrals->key, referrals->count).second);
                    } while (referrals.next() != nullptr);
                }
                return counts;
            };
            const auto kept = entries();
            forgetReferrals();
            keepReferralsFilled();
            EXPECT_EQ(entries(), kept);
        });
    }

    // The sales of the product (to the customer, or to all for 0) as the line dialog lists them.
    static Bytes productSales(int32_t product, int32_t customer) {
        WWWconnection con;
        const Bytes body = le32(product) + le32(customer);
        con.replaceReceived(body.data(), body.size());
        listProductSales(con);
        const unsigned char* reply = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
        return Bytes(reply, reply + con.getReplyLength());
    }
    // The same as the list answered when it walked the orders of its query through the date's index,
    // newest first: the lines of the product of each order not cancelled (and of the customer) that has
    // one, a page at the most.
    static Bytes productSalesAsWalked(int32_t product, int32_t customer) {
        dbQuery query("cancel=false");
        if (customer != 0) {
            query.append(dbQueryElement::textElement, " and customer=").addInt4(&customer);
        }
        query.append(dbQueryElement::textElement, " and exists i:(items[i].product=").addInt4(&product);
        dbQueryExpression newestFirst = dbDateTime::descendingExpr("transDate");
        query.append(dbQueryElement::textElement, ") order by").appendExpression(newestFirst);
        WWWconnection con;
        dbCursor<SO> orders;
        dbCursor<SItem> lines;
        dbCursor<Customer> customers;
        int32_t written = 0;
        for (SO* order = orders.select(query) > 0 ? orders.get() : nullptr; order != nullptr; order = orders.next()) {
            for (uint32_t i = 0; i < order->items.length() && written < listPageSize; i++) {
                const SItem* line = lines.at(*order->items.at(i));
                if (int32_t(line->product.getOid()) != product) {
                    continue;
                }
                const Customer* buyer = order->customer.getOid() != 0 ? customers.at(order->customer) : nullptr;
                ListRow(con)
                    .text(buyer == nullptr ? "非客戶" : *buyer->name != '\0' ? buyer->name : "NA")
                    .text(formatDate(order->transDate))
                    .quantity(line->quantity)
                    .number(line->price);
                written++;
            }
        }
        con.appendString("");
        const unsigned char* reply = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
        return Bytes(reply, reply + con.getReplyLength());
    }

    // The lists' pages of `rows` rows from the server's next start on, which is now.
    void setPageSize(int32_t rows) {
        withDatabase([rows] {
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->maxCount = rows;
            setups.update();
        });
        client.reset();
        restart();
        client = std::make_unique<ProtocolClient>(port);
        ASSERT_EQ(loginAdmin(*client), admin);
    }

    template <class Code>
    int32_t storeCode(const char* name) {
        Code code{};
        code.name = name;
        code.id = "101";
        return store(code);
    }

    void SetUp() override {
        ChainTest::SetUp();
        clerk = storeClerkWithoutCostRight("E2");
        withDatabase([this] {
            dbCursor<Employee> employees(dbCursorForUpdate);
            employees.at(dbReference<Employee>(oid_t(clerk)))->branch = dbReference<Branch>(branchA);
            employees.update();
        });
        factory = storeCode<Factory>("工場");
        takeBack = storeCode<SOCategory>("自取");
        expenseKind = storeCode<ExpenseCategory>("雜費");
        advancedKind = storeCode<AExpenseCategory>("預支");
        place = storeCode<ROCategory>("屋苑");
    }

    int32_t clerk = 0, factory = 0, takeBack = 0, expenseKind = 0, advancedKind = 0, place = 0;
};

// Tags given, given again, moved, freed by a finished line, kept by a finished order, lost by an order saved
// again and kept by a cancelled one, numbers given by both branches from the same first number, the
// business data cleared: after each step the look-ups find what a walk through every order finds, and the
// scans change the line that walk chose.
TEST_F(OrderLookups, EveryPathThatMovesATagOrANumberKeepsTheLookUpsAsAWalk) {
    const std::vector<std::string> tags = {"T1001", "T1002", "T1003"};
    int32_t first = 0, second = 0, third = 0;
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"orders taken at both branches, numbered alike", [&] {
             first = newOrder(branchA, 3);
             second = newOrder(branchA, 2);
             third = newOrder(branchB, 2);
             EXPECT_EQ(numberOf(first), numberOf(third));
         }},
        {"tags given", [&] {
             EXPECT_EQ(tagLine(first, 2, "T1001"), -1);
             EXPECT_EQ(tagLine(first, 3, "T1002"), -1);
             EXPECT_EQ(tagLine(second, 1, "T1001"), -1);
             EXPECT_EQ(tagLine(third, 2, "T1003"), -1);
         }},
        {"a scan finds the first order stored that carries the tag", [&] {
             EXPECT_EQ(scan(0, 0, 1, "T1001"), -1);
             EXPECT_EQ(read<SItem>(read<SO>(first, [](const SO& o) { return int32_t(o.items.at(1)->getOid()); }),
                                   [](const SItem& l) { return int32_t(l.status); }),
                       1);
         }},
        {"a tag given again to another line", [&] { EXPECT_EQ(tagLine(first, 1, "T1002"), -1); }},
        {"a line finished by its tag frees the tag", [&] { EXPECT_EQ(scan(0, 0, 3, "T1001"), -1); }},
        {"the tag then finds the next order that carries it", [&] { EXPECT_EQ(scan(0, 0, 1, "T1001"), -1); }},
        {"a number both branches gave names no order for the administrator, who works for both", [&] {
             EXPECT_EQ(scan(numberOf(first), 3, 3, ""), -2);
         }},
        {"a line finished by its order's number and place, by a clerk of its branch", [&] {
             relogin("E2", "pw");
             EXPECT_EQ(scan(numberOf(first), 3, 3, ""), -1);
         }},
        {"a whole order finished keeps its tags", [&] {
             EXPECT_NE(scan(numberOf(second), 0, 3, ""), -2);
             relogin("ADMIN", "PAVOK");
         }},
        {"an order saved again loses its tags", [&] {
             SO o = read<SO>(second, [](const SO& s) { return s; });
             EXPECT_EQ(ask(updateCommand, text("SO") + le32(second) + orderBody(o, {line(productS, 1, 0)})), le32(-1));
         }},
        {"a cancelled order keeps its number and its tags, and a scan passes it by", [&] {
             EXPECT_EQ(status(deleteCommand, text("SO") + le32(third) + le32(admin)), -1);
             EXPECT_EQ(scan(0, 0, 1, "T1003"), -2);
             EXPECT_EQ(tagLine(first, 2, "T1003"), -1);
             EXPECT_EQ(scan(0, 0, 1, "T1003"), -1);
         }},
        {"the business data cleared", [&] {
             ServerLog log;
             EXPECT_TRUE(clearBusinessData(log));
         }},
        {"an order taken after the clear", [&] {
             first = newOrder(branchA, 1);
             EXPECT_EQ(tagLine(first, 1, "T1001"), -1);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        expectLookupsAsWalked(tags);
    }
}

// An order number's look-up of the order list answers what the same condition answers through the engine's
// query, byte for byte: every order of the number whatever its date, branch or cancel, in the order they
// were stored, paged.
TEST_F(OrderLookups, TheOrderListsNumberLookUpAnswersAsTheQuery) {
    const int32_t a1 = newOrder(branchA, 1);
    newOrder(branchA, 2);
    const int32_t b1 = newOrder(branchB, 3);
    const int32_t a3 = newOrder(branchA, 1);
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(a3) + le32(admin)), -1);
    // A later order of A takes the first's number, as the dry-cleaning numbers do.
    withDatabase([&] {
        dbCursor<SO> orders(dbCursorForUpdate);
        orders.at(dbReference<SO>(oid_t(a3)))->id = numberOf(a1);
        orders.update();
        followOrderLookups(dbReference<SO>(oid_t(a3)));
    });
    const std::string number = std::to_string(numberOf(a1));
    const std::string byB = " and branch=" + std::to_string(branchB);
    const std::string byA = " and branch=" + std::to_string(branchA);
    const struct {
        std::string condition;
        int32_t offset;
    } cases[] = {
        {"id=" + number, 0},
        {"id=" + number, 1},
        {"id=" + number, 3},
        {"id=" + number + byA, 0},
        {"id=" + number + byB, 0},
        {"id=0" + number, 0},
        {"id=" + std::to_string(numberOf(b1) + 1), 0},
        {"id=424242" + byA, 0},
    };
    auto list = [this](const std::string& condition, int32_t offset) {
        return ask(listCommand, text("SO") + le32(0) + le32(1) + text(condition.c_str()) + le32(offset));
    };
    setPageSize(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition + " from " + std::to_string(c.offset));
        // A blank after the condition takes it through the query.
        EXPECT_EQ(list(c.condition, c.offset), list(c.condition + " ", c.offset));
    }
    EXPECT_EQ(ReplyReader(list("id=" + number, 0)).int4(), 3);
}

// Orders taken, several in one second, of the customer, of another and of none, of one product on
// several lines; orders saved again with other products and dates; an order cancelled; the business data
// cleared and orders taken on the freed oids: after each step the line dialog's sales of every product,
// to all and to each customer, are the bytes that the walk of the orders through the date's index gave,
// the orders of one second in the order of that walk, on pages of three rows; and the server's table of
// the products' sales holds what a table filled anew holds.
TEST_F(OrderLookups, TheSalesOfAProductAnswerAsTheWalkThroughEveryOrder) {
    Product hat = product("Y001", "帽");
    hat.noStock = true;
    const int32_t productY = store(hat);
    const int32_t productZ = store(product("Z001", "未用"));
    const int32_t customerD = addCustomerClaimingCredit("D1", "");
    setPageSize(3);
    const int32_t second = 1700000000;
    float price = 100;  // every line a price of its own
    auto lineOf = [&price](int32_t product, float quantity) { return line(product, quantity, price++); };
    // An order at the branch of the customer (0: none) dated at the stamp, of lines of the products; its oid.
    auto take = [&](int32_t branch, int32_t customer, int32_t date, const std::vector<int32_t>& products) {
        SO o{};
        o.transDate = dbDateTime(time_t(date));
        o.branch = dbReference<Branch>(oid_t(branch));
        o.customer = dbReference<Customer>(oid_t(customer));
        o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
        std::vector<SItem> lines;
        for (int32_t p : products) {
            lines.push_back(lineOf(p, 1));
        }
        EXPECT_GT(ReplyReader(orderInsert(o, lines)).int4(), 0);
        return lastOrder();
    };
    auto saveAgain = [&](int32_t order, int32_t date, const std::vector<int32_t>& products) {
        SO o = read<SO>(order, [](const SO& s) { return s; });
        o.transDate = dbDateTime(time_t(date));
        o.couponDiscount = 0;  // made up again for the new lines
        std::vector<SItem> lines;
        for (int32_t p : products) {
            lines.push_back(lineOf(p, 2));
        }
        EXPECT_EQ(ask(updateCommand, text("SO") + le32(order) + orderBody(o, lines)), le32(-1));
    };
    int32_t first = 0, ofC = 0, late = 0;
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"orders taken, five in one second", [&] {
             first = take(branchA, 0, second, {productS, productY, productS});
             ofC = take(branchA, customerC, second, {productS});
             take(branchB, 0, second, {productY, productS});
             take(branchA, customerC, second + 60, {productS, productY});
             late = take(branchA, customerD, second - 60, {productS});
             take(branchB, customerD, second, {productS, productS});
             take(branchA, 0, second, {productX});
         }},
        {"orders saved again with other products, one of them later", [&] {
             saveAgain(late, second + 120, {productY, productX});
             saveAgain(first, second, {productX, productS});
         }},
        {"an order cancelled", [&] { EXPECT_EQ(status(deleteCommand, text("SO") + le32(ofC) + le32(admin)), -1); }},
        {"the business data cleared, orders taken after it", [&] {
             ServerLog log;
             EXPECT_TRUE(clearBusinessData(log));
             take(branchA, customerC, second, {productY});
             take(branchB, 0, second, {productY, productS});
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        withDatabase([&] {
            for (int32_t p : {productS, productY, productX, productZ}) {
                for (int32_t c : {0, customerC, customerD}) {
                    EXPECT_EQ(productSales(p, c), productSalesAsWalked(p, c)) << "product " << p << " customer " << c;
                }
            }
        });
        expectKeptAsFilledAnew(
            [] { return sortedOfStored<SoldProduct>([](const SoldProduct& e) { return std::pair(e.of, e.productDate); }); },
            forgetSoldProducts, keepSoldProductsFilled);
    }
}

// Cash entries, expenses, advanced expenses and collections stored, changed and deleted; stock adjustments,
// transfers, goods-in notes and orders stored and cancelled, an order saved again naming other records;
// purchase orders; the business data cleared: after each step every counted reference answers as a walk
// through its table, and the table holds what a table filled anew holds.
TEST_F(OrderLookups, EveryPathThatMovesAReferenceKeepsTheCountsAsAWalk) {
    withDatabase([] { keepReferralsFilled(); });
    Cash cash{};
    cash.branch = dbReference<Branch>(branchA);
    cash.amount = 5;
    Expense expense{};
    expense.branch = dbReference<Branch>(branchA);
    expense.category = dbReference<ExpenseCategory>(expenseKind);
    expense.amount = 5;
    AExpense advanced{};
    advanced.branch = dbReference<Branch>(branchA);
    advanced.category = dbReference<AExpenseCategory>(advancedKind);
    RO collection{};
    collection.branch = dbReference<Branch>(branchA);
    collection.category = dbReference<ROCategory>(place);
    collection.customer = dbReference<Customer>(customerC);
    int32_t cashOid = 0, expenseOid = 0, advancedOid = 0, collectionOid = 0, stockOid = 0, transferOid = 0,
            goodsInOid = 0, order = 0;
    auto stored = [this](const Bytes& request) {
        const int32_t oid = status(insertCommand, request);
        EXPECT_GT(oid, 0);
        return oid;
    };
    auto changed = [this]<class T>(const char* table, int32_t oid, T record) {
        record.version = read<T>(oid, [](const T& stored) { return stored.version; });
        EXPECT_EQ(status(updateCommand, text(table) + le32(oid) + packed(record)), -1);
    };
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"office entries stored", [&] {
             cashOid = stored(text("Cash") + packed(cash));
             expenseOid = stored(text("Expense") + packed(expense));
             advancedOid = stored(text("AExpense") + packed(advanced));
             collectionOid = stored(text("RO") + packed(collection));
         }},
        {"office entries moved to the other branch", [&] {
             cash.branch = expense.branch = advanced.branch = collection.branch = dbReference<Branch>(branchB);
             collection.customer = dbReference<Customer>();
             changed("Cash", cashOid, cash);
             changed("Expense", expenseOid, expense);
             changed("AExpense", advancedOid, advanced);
             changed("RO", collectionOid, collection);
         }},
        {"office entries deleted", [&] {
             EXPECT_EQ(status(deleteCommand, text("Cash") + le32(cashOid)), -1);
             EXPECT_EQ(status(deleteCommand, text("Expense") + le32(expenseOid)), -1);
             EXPECT_EQ(status(deleteCommand, text("AExpense") + le32(advancedOid)), -1);
             EXPECT_EQ(status(deleteCommand, text("RO") + le32(collectionOid)), -1);
         }},
        {"stock adjusted, moved and received", [&] {
             Stock adjustment{};
             adjustment.product = dbReference<Product>(productX);
             adjustment.branch = dbReference<Branch>(branchA);
             adjustment.quantity = 1;
             stockOid = stored(text("Stock") + packed(adjustment));
             Shift transfer{};
             transfer.from = dbReference<Branch>(branchA);
             transfer.to = dbReference<Branch>(branchB);
             ShItem moved{};
             moved.product = dbReference<Product>(productX);
             moved.quantity = 1;
             transferOid = ReplyReader(ask(insertCommand, document("Shift", packed(transfer), std::vector{moved}))).int4();
             EXPECT_GT(transferOid, 0);
             PO note{};
             note.supplier = dbReference<Supplier>(supplierOid);
             note.branch = dbReference<Branch>(branchA);
             note.ratio = 1;
             PItem received{};
             received.product = dbReference<Product>(productX);
             received.quantity = 1;
             received.price = 1;
             goodsInOid = ReplyReader(ask(insertCommand, document("PO", packed(note), std::vector{received}))).int4();
             EXPECT_GT(goodsInOid, 0);
             stored(purchaseOf({{productX, 2}}));
         }},
        {"an order taken", [&] {
             SO o{};
             o.transDate = dbDateTime(0);
             o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
             o.branch = dbReference<Branch>(branchA);
             o.factory = dbReference<Factory>(factory);
             EXPECT_GT(ReplyReader(orderInsert(o, {line(productS, 1, 0)})).int4(), 0);
             order = lastOrder();
         }},
        {"the order saved again by another employee, naming other records", [&] {
             relogin("E2", "pw");
             SO o = read<SO>(order, [](const SO& s) { return s; });
             o.payment2 = dbReference<PaymentMethod>(cardMethod);
             o.factory = dbReference<Factory>();
             o.soCategory = dbReference<SOCategory>(takeBack);
             EXPECT_EQ(ask(updateCommand, text("SO") + le32(order) + orderBody(o, {line(productS, 1, 0)})), le32(-1));
             relogin("ADMIN", "PAVOK");
         }},
        {"documents cancelled by another employee", [&] {
             relogin("E2", "pw");
             EXPECT_EQ(status(deleteCommand, text("SO") + le32(order) + le32(clerk)), -1);
             EXPECT_EQ(status(deleteCommand, text("Stock") + le32(stockOid) + le32(clerk)), -1);
             EXPECT_EQ(status(deleteCommand, text("Shift") + le32(transferOid) + le32(clerk)), -1);
             EXPECT_EQ(status(deleteCommand, text("PO") + le32(goodsInOid) + le32(clerk)), -1);
             relogin("ADMIN", "PAVOK");
         }},
        {"the business data cleared, then a delete refused, which counts again and keeps the count", [&] {
             ServerLog log;
             EXPECT_TRUE(clearBusinessData(log));
             EXPECT_EQ(status(deleteCommand, text("Product") + le32(productX)), -2);  // on a purchase order
             withDatabase([] { EXPECT_FALSE(keepReferralsFilled()); });
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        expectReferralsAsWalked();
    }
}

// What a request reads of the chain: its own orders, records and references, the same with 200 orders and
// as many documents of every kind behind them as with 10.
TEST_F(OrderLookups, PerOrderRequestsAndDeleteChecksWorkTheSameWhateverTheHistory) {
    const int32_t productZ = store(product("Z001", "未用"));
    Branch empty{};
    empty.name = "Z";
    const int32_t branchZ = store(empty);
    Supplier supplier{};
    supplier.id = "1002";
    const int32_t supplierZ = store(supplier);
    Customer customer;
    customer.id = "C2";
    customer.category = read<Customer>(customerC, [](const Customer& c) { return c.category; });
    const int32_t customerZ = store(customer);
    PaymentMethod cheque{};
    cheque.name = "支票";
    const int32_t methodZ = store(cheque);
    PaymentMethod voucher{};
    voucher.name = "禮券";
    const int32_t methodW = store(voucher);
    const int32_t productR = store(product("R001", "少用"));
    setPageSize(4);
    // Before every other order: C's only order, the only sale of R, and a cancelled order paid with W,
    // which no other order names.
    withDatabase([&] {
        for (const bool cancelled : {false, true}) {
            SO o{};
            o.branch = dbReference<Branch>(branchA);
            o.transDate = dbDateTime(1500000000);
            o.cancel = cancelled;
            o.customer = dbReference<Customer>(oid_t(cancelled ? 0 : customerC));
            o.payment = o.payment2 = dbReference<PaymentMethod>(oid_t(cancelled ? methodW : cashMethod));
            o.items.append(insert(line(cancelled ? productS : productR, 1, 10)));
            const dbReference<SO> ref = insert(o);
            dbCursor<SO> orders(dbCursorForUpdate);
            orders.at(ref)->oid = int32_t(ref.getOid());
            orders.update();
        }
    });
    int32_t next = 0;
    // `count` orders at A of two lines, one of them tagged, a minute apart, and as many documents of every
    // other kind, all of the admin and the product X; the server's own tables are filled anew.
    auto addHistory = [&](int count) {
        withDatabase([&] {
            const dbReference<Branch> a(branchA);
            const dbReference<Employee> by(admin);
            const dbReference<Product> x(productX);
            for (int i = 0; i < count; i++, next++) {
                SO o{};
                o.transDate = dbDateTime(time_t(1600000000 + next * 60));
                o.branch = a;
                o.employee = by;
                o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
                o.id = 5000 + next;
                SItem l = line(productX, 1, 10);
                o.items.append(insert(l));
                const std::string tag = "H" + std::to_string(next);
                l.barcode = tag.c_str();
                o.items.append(insert(l));
                const dbReference<SO> ref = insert(o);
                dbCursor<SO> orders(dbCursorForUpdate);
                orders.at(ref)->oid = int32_t(ref.getOid());
                orders.update();
                insert(Stock{dbDateTime(0), x, by, a, 0, 0, 1, false});
                PO note{};
                note.supplier = dbReference<Supplier>(supplierOid);
                note.branch = a;
                note.employee = by;
                PItem received{};
                received.product = x;
                note.pItems.append(insert(received));
                insert(note);
                Purchase ordered{};
                PurchaseItem item{};
                item.product = x;
                ordered.items.append(insert(item));
                insert(ordered);
                Shift transfer{};
                transfer.from = a;
                transfer.to = dbReference<Branch>(branchB);
                transfer.employee = by;
                ShItem moved{};
                moved.product = x;
                transfer.items.append(insert(moved));
                insert(transfer);
                Cash entry{};
                entry.branch = a;
                insert(entry);
                Expense expense{};
                expense.branch = a;
                expense.category = dbReference<ExpenseCategory>(expenseKind);
                insert(expense);
                AExpense advanced{};
                advanced.branch = a;
                advanced.category = dbReference<AExpenseCategory>(advancedKind);
                insert(advanced);
                RO collection{};
                collection.branch = a;
                collection.category = dbReference<ROCategory>(place);
                collection.customer = dbReference<Customer>(customerC);
                insert(collection);
            }
            forgetOrderLookups();
            forgetReferrals();
            forgetSoldProducts();
            keepOrderLookupsFilled();
            keepReferralsFilled();
            keepSoldProductsFilled();
        });
    };
    auto target = [](int32_t number, int32_t line, const char* tag, bool found) {
        dbCursor<SO> orders(dbCursorForUpdate);
        const WWWconnection noEmployee;
        EXPECT_EQ(selectStatusTarget(orders, number, line, tag, noEmployee), found);
    };
    // The list's reply to the request, read past its name: its first int32 counts the rows, or the first row
    // starts with a text (counted here as 25 rows, 0 when it is the empty end mark).
    auto listed = [](void (*list)(WWWconnection&), const Bytes& body, int32_t rows) {
        WWWconnection con;
        if (!body.empty()) {  // a request of no fields leaves the connection as made
            con.replaceReceived(body.data(), body.size());
        }
        list(con);
        const unsigned char* reply = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
        ReplyReader reader(Bytes(reply, reply + con.getReplyLength()));
        if (list == listOrders) {
            EXPECT_EQ(reader.int4(), rows);
        } else {
            EXPECT_EQ(reader.text().empty(), rows == 0);
        }
    };
    auto deletable = [](auto record, int32_t oid, bool may) {
        dbCursor<decltype(record)> cursor;
        EXPECT_EQ(selectByOid(cursor, oid), 1);
        EXPECT_EQ(cursor->beforeDelete(), may);
    };
    // The update rule of the method with its cash flag turned over; nothing is stored.
    auto cashFlagChangeable = [](int32_t method, bool may) {
        dbCursor<PaymentMethod> cursor(dbCursorForUpdate);
        EXPECT_EQ(selectByOid(cursor, method), 1);
        cursor->cash = !cursor->cash;
        EXPECT_EQ(cursor->beforeUpdate(), may);
    };
    const std::string number = std::to_string(5005);
    const struct {
        const char* what;
        std::function<void()> work;
    } requests[] = {
        {"status change by the ticket's number", [&] { target(5005, 0, "", true); }},
        {"status change by a tag a line carries", [&] { target(0, 0, "H5", true); }},
        {"status change by a tag no line carries", [&] { target(0, 0, "H-none", false); }},
        {"the order list's number look-up", [&] {
             const Bytes condition = text(("id=" + number + " and branch=" + std::to_string(branchA)).c_str());
             listed(listOrders, le32(0) + le32(1) + condition + le32(0), 1);
         }},
        {"the line dialog's sales of a product", [&] { listed(listProductSales, le32(productX) + le32(0), 4); }},
        {"the line dialog's sales of a product no order has", [&] { listed(listProductSales, le32(productZ) + le32(0), 0); }},
        {"the line dialog's sales of a product to a customer who never bought it", [&] {
             listed(listProductSales, le32(productX) + le32(customerZ), 0);
         }},
        {"the line dialog's sales of a product sold once, before every other order", [&] {
             listed(listProductSales, le32(productR) + le32(0), 1);
         }},
        {"the line dialog's sales of a product to the customer who bought it before every other order", [&] {
             listed(listProductSales, le32(productR) + le32(customerC), 1);
         }},
        {"the newest goods-in rate", [&] { listed(listLatestGoodsInRatio, Bytes(), 1); }},
        {"get of an oid that no order has", [&] {
             dbCursor<SO> orders;
             EXPECT_EQ(selectByOid(orders, 2147483647), 0);
             EXPECT_EQ(selectByOid(orders, -5), 0);
             EXPECT_EQ(selectByOid(orders, productX), 0);
         }},
        {"delete of a product in use", [&] { deletable(Product{}, productX, false); }},
        {"delete of a product in no use", [&] { deletable(Product{}, productZ, true); }},
        {"delete of a branch in no use", [&] { deletable(Branch{}, branchZ, true); }},
        {"delete of a supplier in no use", [&] { deletable(Supplier{}, supplierZ, true); }},
        {"delete of an employee in no use", [&] { deletable(Employee{}, clerk, true); }},
        {"delete of a customer in no use", [&] { deletable(Customer{}, customerZ, true); }},
        {"delete of a payment method in no use", [&] { deletable(PaymentMethod{}, methodZ, true); }},
        {"a cash flag change of a payment method that orders name", [&] { cashFlagChangeable(cashMethod, false); }},
        {"a cash flag change of a payment method that cancelled orders alone name", [&] {
             cashFlagChangeable(methodW, true);
         }},
        {"delete of a factory in no use", [&] { deletable(Factory{}, factory, true); }},
        {"delete of an order category in no use", [&] { deletable(SOCategory{}, takeBack, true); }},
        {"delete of an expense category in use", [&] { deletable(ExpenseCategory{}, expenseKind, false); }},
        {"delete of an advanced expense category in use", [&] { deletable(AExpenseCategory{}, advancedKind, false); }},
        {"delete of a collection place in use", [&] { deletable(ROCategory{}, place, false); }},
    };
    expectWorkWhateverTheHistory(requests, addHistory);
}

}  // namespace
