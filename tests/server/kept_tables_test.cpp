// The server's own tables beside the stored documents (the open purchase lines, the orders not complete,
// what the returns took back) keep every entry under keys of its own and follow every step of the
// commands as a table filled anew from the documents would hold them; a goods-in, its cancel, a purchase
// order's insert and cancel, and what a return reads, take the same work whatever the history of the chain.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/goods_in_payments.h"
#include "server/core/kept_table.h"
#include "server/core/lowered_prices.h"
#include "server/core/misnumbered_records.h"
#include "server/core/open_orders.h"
#include "server/core/open_purchases.h"
#include "server/core/order_lookups.h"
#include "server/core/purchase_numbers.h"
#include "server/core/referrals.h"
#include "server/core/returned_sales.h"
#include "server/core/sold_products.h"
#include "server/commands/order_lines.h"
#include "server/rules/stock_moves.h"
#include "server/shell/clear_data.h"
#include "tests/server/chain_fixture.h"

namespace {

class KeptTables : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        productY = store(product("Y001", "帽"));
    }

    // A purchase order numbered after those before, of one line of a unit for each product given, each
    // line received in full or not at all; stored as the insert command stores it, under the test's
    // transaction. Its reference.
    dbReference<Purchase> storedPurchase(const std::vector<int32_t>& products, bool received) {
        Purchase order{};
        order.id = nextPurchase++;
        order.supplier = dbReference<Supplier>(supplierOid);
        order.ratio = 1;
        for (int32_t p : products) {
            PurchaseItem l;
            l.product = dbReference<Product>(oid_t(p));
            l.quantity = 1;
            l.price = 1;
            l.received = received ? 1 : 0;
            order.items.append(insert(l));
        }
        const dbReference<Purchase> ref = insert(order);
        dbCursor<Purchase> orders(dbCursorForUpdate);
        orders.at(ref)->oid = int32_t(ref.getOid());
        orders.update();
        return ref;
    }
    // The purchase orders of the chain grow by one of `received` lines of Y received in full, and one of
    // `waiting` lines of X that nothing has received, which takes the place of the orders of X before:
    // they are cancelled. The server's table of the open purchase lines is filled anew.
    void addPurchases(int waiting, int received) {
        withDatabase([&] {
            dbCursor<Purchase> orders(dbCursorForUpdate);
            if (waitingOrder.getOid() != 0) {
                orders.at(waitingOrder)->cancel = true;
                orders.update();
            }
            storedPurchase(std::vector<int32_t>(size_t(received), productY), true);
            waitingOrder = storedPurchase(std::vector<int32_t>(size_t(waiting), productX), false);
            emptyKeptTable<OpenPurchaseLine>();
            keepPurchaseLinesFilled();
        });
    }
    // An order of A of `lines` lines of two units of S, stored as the insert command stores it, under the
    // test's transaction.
    dbReference<SO> storedOrder(int lines) {
        SO order{};
        order.branch = dbReference<Branch>(branchA);
        order.transDate = dbDateTime::current();
        for (int i = 0; i < lines; i++) {
            order.items.append(insert(line(productS, 2, 10)));
        }
        const dbReference<SO> ref = insert(order);
        dbCursor<SO> orders(dbCursorForUpdate);
        orders.at(ref)->oid = int32_t(ref.getOid());
        orders.update();
        return ref;
    }
    // Orders of ten lines, each with a return of a unit of every line: `lines` return lines in all. The
    // server's table of what returns took is filled anew.
    void addReturns(int lines) {
        withDatabase([&] {
            dbCursor<SO> orders;
            for (int i = 0; i < lines / 10; i++) {
                const dbReference<SO> sold = storedOrder(10);
                SR sale{};
                sale.so = sold;
                sale.branch = dbReference<Branch>(branchB);
                const SO* order = orders.at(sold);
                for (uint32_t l = 0; l < order->items.length(); l++) {
                    sale.items.append(insert(SRItem{1, *order->items.at(l)}));
                }
                insert(sale);
            }
            emptyKeptTable<ReturnedSale>();
            keepReturnedSalesFilled();
        });
    }

    // The work of buying with a thousand lines: a purchase order's lines joining the open ones, a goods-in
    // line receiving against a thousand waiting lines of X, its cancel, and the purchase order's cancel.
    std::vector<int64_t> buyingSteps() {
        std::vector<dbReference<PurchaseItem> > lines;
        dbReference<Purchase> order;
        withDatabase([&] {
            order = storedPurchase(std::vector<int32_t>(1000, productX), false);
            dbCursor<Purchase> orders;
            const Purchase* stored = orders.at(order);
            lines.assign(stored->items.data(), stored->items.data() + stored->items.length());
        });
        Product x = read<Product>(productX, [](const Product& p) { return p; });
        x.purchase = 20000;
        PItem received;
        received.product = dbReference<Product>(oid_t(productX));
        received.quantity = 1000;
        const std::vector<int64_t> steps = {
            stepsOf([&] { followNewPurchase(order); }),
            stepsOf([&] { receiveOnOrder(x, received); }),
            stepsOf([&] { putBackOnOrder(x, received); }),
            stepsOf([&] { forgetPurchaseLines(lines); }),
        };
        EXPECT_EQ(received.receipts.length(), 1000u);
        withDatabase([&] {
            dbCursor<Purchase> orders(dbCursorForUpdate);
            orders.at(order)->cancel = true;
            orders.update();
        });
        return steps;
    }
    // The work of what a return reads of an order of a thousand lines: the order's returns, and what they
    // took of the first line and of every line.
    std::vector<int64_t> returnSteps() {
        SO order{};
        withDatabase([&] {
            dbCursor<SO> orders;
            order = *orders.at(storedOrder(1000));
        });
        return {
            stepsOf([&] { returnsOf(dbReference<SO>(oid_t(order.oid))); }),
            stepsOf([&] { ReturnedOfOrder(order.items).of(*order.items.at(0)); }),
            stepsOf([&] {
                ReturnedOfOrder returned(order.items);
                for (uint32_t i = 0; i < order.items.length(); i++) {
                    returned.of(*order.items.at(i));
                }
            }),
        };
    }

    // Every entry of the server's own tables has keys of its own (no two entries share the key of an
    // index), and each table holds what a table filled anew from the stored documents holds. The tables
    // are filled anew.
    void expectAsFilledAnew() {
        withDatabase([&] {
            // The open purchase lines in the order of their places: the line, its order, and the product
            // it waits for (0 once received in full); the turns are numbered anew by a filling.
            auto purchaseLines = [] {
                std::vector<std::tuple<oid_t, oid_t, int32_t> > lines;
                std::set<int64_t> places;
                std::set<oid_t> items;
                dbCursor<OpenPurchaseLine> entries;
                if (entries.selectByCondition("order by place") > 0) {
                    do {
                        EXPECT_TRUE(places.insert(entries->place).second) << "a place twice";
                        EXPECT_TRUE(items.insert(entries->item.getOid()).second) << "a line twice";
                        if (entries->item.getOid() != 0) {
                            lines.emplace_back(entries->item.getOid(), entries->purchase.getOid(),
                                               int32_t(entries->place >> 32));
                        }
                    } while (entries.next() != nullptr);
                }
                return lines;
            };
            auto openOrders = [] {
                std::set<std::pair<oid_t, int64_t> > orders;
                std::set<int64_t> keys;
                std::set<oid_t> oids;
                dbCursor<OpenOrder> entries;
                if (entries.selectAll() > 0) {
                    do {
                        EXPECT_TRUE(keys.insert(entries->branchOrder).second) << "a key twice";
                        EXPECT_TRUE(oids.insert(entries->so.getOid()).second) << "an order twice";
                        orders.emplace(entries->so.getOid(), entries->branchOrder);
                    } while (entries.next() != nullptr);
                }
                return orders;
            };
            auto returned = [] {
                std::map<int32_t, std::tuple<int32_t, int32_t, double> > taken;
                dbCursor<ReturnedSale> entries;
                if (entries.selectAll() > 0) {
                    do {
                        EXPECT_TRUE(taken.emplace(entries->of, std::make_tuple(entries->units, entries->returns,
                                                                               entries->refunded))
                                        .second)
                            << "an order or line twice";
                    } while (entries.next() != nullptr);
                }
                return taken;
            };
            const auto lines = purchaseLines();
            const auto orders = openOrders();
            const auto taken = returned();
            emptyKeptTable<OpenPurchaseLine>();
            emptyKeptTable<OpenOrder>();
            emptyKeptTable<ReturnedSale>();
            keepPurchaseLinesFilled();
            openOrdersOf(0);
            keepReturnedSalesFilled();
            EXPECT_EQ(purchaseLines(), lines);
            EXPECT_EQ(openOrders(), orders);
            EXPECT_EQ(returned(), taken);
        });
    }

    // The purchase lines that the server's table has waiting for goods, each as the number of its order,
    // its place in the order from 0 and the product it waits for ("10000/2 Y").
    std::set<std::string> waitingLines() {
        std::set<std::string> waiting;
        withDatabase([&] {
            dbCursor<OpenPurchaseLine> entries;
            dbCursor<Purchase> orders;
            if (entries.selectAll() == 0) {
                return;
            }
            do {
                const int64_t product = entries->place >> 32;
                if (entries->item.getOid() == 0 || product == 0) {
                    continue;
                }
                const Purchase* order = orders.at(entries->purchase);
                uint32_t at = 0;
                while (at < order->items.length() && *order->items.at(at) != entries->item) {
                    at++;
                }
                waiting.insert(std::to_string(order->id) + "/" + std::to_string(at) +
                               (product == productX ? " X" : product == productY ? " Y" : " ?"));
            } while (entries.next() != nullptr);
        });
        return waiting;
    }

    Bytes goodsIn(int32_t p, int16_t quantity) {
        PO note{};
        note.supplier = dbReference<Supplier>(supplierOid);
        note.branch = dbReference<Branch>(branchA);
        note.ratio = 1;
        PItem l;
        l.product = dbReference<Product>(oid_t(p));
        l.quantity = quantity;
        l.price = 1;
        return document("PO", packed(note), std::vector{l});
    }
    int32_t stored(int32_t command, const Bytes& body) {
        const int32_t oid = status(command, body);
        EXPECT_GT(oid, 0);
        return oid;
    }

    int32_t productY = 0;
    int32_t nextPurchase = 1;
    dbReference<Purchase> waitingOrder;  // the lines of X waiting before the test's
};

// A thousand lines of buying take the same work at ten times the history: ten times the lines waiting
// for the product, in an order ten times as long, and ten times those received in the chain. Reading the
// waiting lines of the product, the orders of the lines received against, or the lines received, would
// take ten times as much.
TEST_F(KeptTables, BuyingWorksAsItsOwnLinesWhateverTheHistory) {
    addPurchases(2000, 2000);
    const std::vector<int64_t> before = buyingSteps();
    addPurchases(20000, 18000);
    const std::vector<int64_t> after = buyingSteps();
    const char* what[] = {"purchase order", "goods-in", "goods-in cancelled", "purchase order cancelled"};
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE(what[i]);
        EXPECT_GT(before[i], 1000);  // a thousand lines take work
        EXPECT_LT(after[i], before[i] + before[i] / 10);
    }
}

// What a return reads of its order takes the same work at ten times the return lines of the chain.
TEST_F(KeptTables, AReturnReadsItsOwnOrderWhateverTheReturnsOfTheChain) {
    addReturns(5000);
    const std::vector<int64_t> before = returnSteps();
    addReturns(45000);
    const std::vector<int64_t> after = returnSteps();
    const char* what[] = {"the order's returns", "a line", "every line"};
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE(what[i]);
        EXPECT_LT(after[i], before[i] + before[i] / 10 + 100);
    }
}

// Purchase orders placed, received in part and in full, cancelled before and after goods came; goods-in
// notes cancelled; orders taken, advanced, completed and cancelled; returns stored and deleted: after
// each step the tables are as if filled anew, every entry under keys of its own, and the purchase lines
// waiting for goods are those of the orders not cancelled that have not received all they ordered, a
// goods-in receiving against the oldest order first.
TEST_F(KeptTables, EveryStepLeavesTheTablesAsFilledAnewEachEntryUnderItsOwnKeys) {
    withDatabase([] {
        keepPurchaseLinesFilled();
        openOrdersOf(0);
        keepReturnedSalesFilled();
    });
    int32_t first = 0, receivedFirst = 0, sold = 0, returned = 0;
    auto advance = [this](int32_t number, int32_t line, int status) {
        // -1, or -4 when the order is ready
        EXPECT_NE(ReplyReader(ask(updateCommand, text("SO_Status") + le32(number) + le32(line) + byte(status) + text("")))
                      .int4(),
                  -2);
    };
    SO walkIn{};
    walkIn.transDate = dbDateTime(0);
    walkIn.payment = walkIn.payment2 = dbReference<PaymentMethod>(cashMethod);
    auto lineOf = [this](int32_t order, uint32_t i) {
        return read<SO>(order, [i](const SO& o) { return int32_t(o.items.at(i)->getOid()); });
    };
    auto returnOf = [&](int16_t units, int32_t refund) {
        SR sale{};
        sale.transDate = dbDateTime(0);
        sale.so = dbReference<SO>(oid_t(sold));
        sale.refund = refund;
        return document("SR", packed(sale), std::vector{SRItem{units, dbReference<SItem>(oid_t(lineOf(sold, 0)))}}) +
               text("");
    };
    const struct {
        const char* what;
        std::function<void()> step;
        std::set<std::string> waiting;  // waitingLines()
    } steps[] = {
        {"two orders placed", [&] {
             first = stored(insertCommand, purchaseOf({{productX, 3}, {productX, 2}, {productY, 1}}));
             stored(insertCommand, purchaseOf({{productY, 1}, {productX, 4}}));
         }, {"10000/0 X", "10000/1 X", "10000/2 Y", "10001/0 Y", "10001/1 X"}},
        {"a line received in full, one in part", [&] { receivedFirst = stored(insertCommand, goodsIn(productX, 4)); },
         {"10000/1 X", "10000/2 Y", "10001/0 Y", "10001/1 X"}},
        {"the other product received", [&] { stored(insertCommand, goodsIn(productY, 2)); },
         {"10000/1 X", "10001/1 X"}},
        {"the goods-in cancelled", [&] {
             EXPECT_EQ(status(deleteCommand, text("PO") + le32(receivedFirst) + le32(admin)), -1);
         }, {"10000/0 X", "10000/1 X", "10001/1 X"}},
        {"the first order cancelled", [&] {
             EXPECT_EQ(status(deleteCommand, text("Purchase") + le32(first) + le32(admin)), -1);
         }, {"10001/1 X"}},
        {"the rest received", [&] { stored(insertCommand, goodsIn(productX, 5)); }, {}},
        {"orders taken", [&] {
             for (int32_t branch : {branchB, branchA, branchA, branchA}) {
                 SO o = walkIn;
                 o.branch = dbReference<Branch>(oid_t(branch));
                 EXPECT_GT(ReplyReader(orderInsert(o, {line(productS, 1, 0), line(productS, 1, 0)})).int4(), 0);
             }
         }, {}},
        {"orders advanced", [&] {
             advance(1501, 1, 1);
             advance(1502, 2, 1);
         }, {}},
        {"an order completed, another back at the first status", [&] {
             advance(1501, 2, 3);
             advance(1502, 2, 0);
         }, {}},
        {"an order advanced and cancelled", [&] {
             advance(1502, 1, 1);
             EXPECT_EQ(status(deleteCommand, text("SO") + le32(lastOrder()) + le32(admin)), -1);
         }, {}},
        {"goods sold and returned twice", [&] {
             SO o = walkIn;
             o.branch = dbReference<Branch>(branchA);
             o.receive1 = 200;
             EXPECT_GT(ReplyReader(orderInsert(o, {line(productX, 2, 200)})).int4(), 0);
             sold = lastOrder();
             stored(insertCommand, returnOf(1, 50));  // the reply starts with the return's date
             forEachStored<SR>([&](const SR& r) { returned = r.oid; });
             stored(insertCommand, returnOf(1, 150));
             EXPECT_EQ(ask(insertCommand, returnOf(1, 0)), le32(-4) + text("退貨數量太大."));
         }, {}},
        {"a return deleted", [&] {
             EXPECT_EQ(status(deleteCommand, text("SR") + le32(returned) + le32(admin)), -1);
             EXPECT_EQ(ask(insertCommand, returnOf(1, 51)), le32(-4) + text("金額錯誤."));
             stored(insertCommand, returnOf(1, 50));
         }, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(waitingLines(), s.waiting);
        expectAsFilledAnew();
    }
    EXPECT_EQ(state().purchaseX, 0);
}

// A database that holds documents but not the server's own tables of them (an earlier build's) has them
// filled by its start, before any request reads them; they hold what the commands would have kept. So has
// a count of references that an earlier build filled without the orders not cancelled by payment method.
TEST_F(KeptTables, AStartFillsTheTablesOfADatabaseWithDocuments) {
    stored(insertCommand, purchaseOf({{productX, 3}, {productY, 1}}));
    stored(insertCommand, goodsIn(productX, 2));
    SO o{};
    o.transDate = dbDateTime(0);
    o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
    o.branch = dbReference<Branch>(branchA);
    o.receive1 = 200;
    ASSERT_GT(ReplyReader(orderInsert(o, {line(productX, 2, 200)})).int4(), 0);
    const int32_t sold = lastOrder();
    SR sale{};
    sale.transDate = dbDateTime(0);
    sale.so = dbReference<SO>(oid_t(sold));
    sale.refund = 50;
    const int32_t line = read<SO>(sold, [](const SO& order) { return int32_t(order.items.at(0)->getOid()); });
    stored(insertCommand, document("SR", packed(sale), std::vector{SRItem{1, dbReference<SItem>(oid_t(line))}}) + text(""));
    withDatabase([sold] {
        insert(SOUpdate{dbReference<SO>(oid_t(sold)), dbReference<SItem>(), dbReference<SItem>(), dbReference<Employee>()});
        emptyKeptTable<OpenPurchaseLine>();
        emptyKeptTable<OpenOrder>();
        emptyKeptTable<DatedOrder>();
        emptyKeptTable<ReturnedSale>();
        forgetOrderLookups();
        forgetReferrals();
        insert(Referral{0, 0});
        forgetSoldProducts();
        forgetLoweredPrices();
        forgetGoodsInPayments();
        forgetBranchMovements();
        emptyKeptTable<PurchaseNumbering>();
        emptyKeptTable<MisnumberedRecord>();
    });
    client.reset();
    restart();
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(loginAdmin(*client), admin);
    withDatabase([this, sold] {
        EXPECT_FALSE(keepPurchaseLinesFilled());
        EXPECT_FALSE(keepOpenOrdersFilled());
        EXPECT_FALSE(keepDatedOrdersFilled());
        EXPECT_FALSE(keepReturnedSalesFilled());
        EXPECT_FALSE(keepOrderLookupsFilled());
        EXPECT_FALSE(keepReferralsFilled());
        EXPECT_FALSE(keepMisnumberedRecordsFilled());
        EXPECT_FALSE(keepSoldProductsFilled());
        EXPECT_FALSE(keepLoweredPricesFilled());
        EXPECT_FALSE(keepGoodsInPaymentsFilled());
        EXPECT_FALSE(keepBranchMovementsFilled());
        EXPECT_FALSE(keepPurchaseNumberingFilled());
        EXPECT_EQ(ordersNumbered(1500).size(), 1u);
        EXPECT_EQ(newestOrdersSelling(productX, 1).size(), 1u);
        EXPECT_EQ(loweredPricesOf(dbReference<SO>(oid_t(sold))).size(), 1u);
        EXPECT_EQ(goodsInUnpaidAt(dbDateTime::current()).size(), 1u);
        EXPECT_EQ(nextPurchaseNumber(), 10001);
        EXPECT_EQ(isCountedReferral<SO>("cancel=false and payment=", cashMethod), true);
    });
    EXPECT_EQ(storedCount<DatedOrder>(), storedCount<SO>() + 1);  // and the record that says it is filled
    expectAsFilledAnew();
}

// A clear of the business data keeps the returns and the log of lowered prices without the orders and
// lines they named, whose oids the engine gives to the orders taken since. Such an order has no return:
// it refunds all it was paid and is cancelled as any order; nor has it a lowered price in "B_SO_UPDATE".
// So it is too after an earlier build's clear, which left them naming the orders and lines it removed, once
// a start has filled the server's tables of what the returns took and of the log by order anew. A return
// kept is got and listed without its order, and its delete is refused with a reply.
TEST_F(KeptTables, TheReturnsThatAClearKeepsStandAgainstNoOrderToCome) {
    SO walkIn{};
    walkIn.transDate = dbDateTime(0);
    walkIn.branch = dbReference<Branch>(branchA);
    walkIn.payment = walkIn.payment2 = dbReference<PaymentMethod>(cashMethod);
    walkIn.receive1 = 200;
    // Orders of one to three lines of 200 in all.
    auto sale = [this](int lines) { return std::vector<SItem>(size_t(lines), line(productS, 1, 200.0f / float(lines))); };
    // Ten orders with a return each: the return of each order, and the line each return took back.
    std::map<int32_t, int32_t> returnOf;
    std::map<int32_t, dbReference<SItem> > lineOf;
    SR back{};
    back.transDate = dbDateTime(0);
    back.refund = 50;
    for (int i = 0; i < 10; i++) {
        ASSERT_GT(ReplyReader(orderInsert(walkIn, sale(1))).int4(), 0);
        back.so = dbReference<SO>(oid_t(lastOrder()));
        const dbReference<SItem> sold = read<SO>(lastOrder(), [](const SO& o) { return *o.items.at(0); });
        stored(insertCommand, document("SR", packed(back), std::vector{SRItem{1, sold}}) + text(""));
        forEachStored<SR>([&](const SR& r) { returnOf.emplace(int32_t(r.so.getOid()), r.oid); });
        lineOf[lastOrder()] = sold;
    }
    // An order saved again at a lower price logs the change.
    ASSERT_GT(ReplyReader(orderInsert(walkIn, sale(1))).int4(), 0);
    SO lowered = walkIn;
    lowered.transDate = read<SO>(lastOrder(), [](const SO& o) { return o.transDate; });
    lowered.receive1 = 150;
    ASSERT_EQ(ask(updateCommand, text("SO") + le32(lastOrder()) + orderBody(lowered, {line(productS, 1, 150)})),
              le32(-1));
    ASSERT_EQ(storedCount<SOUpdate>(), 1);
    SOUpdate logged{};
    forEachStored<SOUpdate>([&logged](const SOUpdate& u) { logged = u; });

    ASSERT_TRUE(clearBusinessData(core->log()));
    forEachStored<SR>([](const SR& r) { EXPECT_EQ(r.so.getOid(), 0u); });
    forEachStored<SRItem>([](const SRItem& l) { EXPECT_EQ(l.item.getOid(), 0u); });
    forEachStored<SOUpdate>([](const SOUpdate& u) {
        EXPECT_EQ(std::vector({u.so.getOid(), u.fromItem.getOid(), u.toItem.getOid()}), std::vector<oid_t>(3, 0));
    });
    // A clear of an earlier build left the returns naming the orders and lines it removed: the start below
    // sets them apart from the orders that took those oids since.
    withDatabase([&] {
        dbCursor<SR> returns(dbCursorForUpdate);
        dbCursor<SRItem> lines(dbCursorForUpdate);
        for (const auto& [order, sale] : returnOf) {
            returns.at(dbReference<SR>(oid_t(sale)))->so = dbReference<SO>(oid_t(order));
            returns.update();
            lines.at(*returns->items.at(0))->item = lineOf[order];
            lines.update();
        }
    });

    // New orders until one takes the oid of an order returned from.
    std::set<int32_t> taken;
    int32_t reused = 0;
    for (int i = 0; i < 60 && returnOf.count(reused) == 0; i++) {
        EXPECT_GT(ReplyReader(orderInsert(walkIn, sale(1 + i % 3))).int4(), 0);
        forEachStored<SO>([&](const SO& o) { reused = taken.insert(o.oid).second ? o.oid : reused; });
    }
    ASSERT_EQ(returnOf.count(reused), 1u) << "no order took the oid of an order returned from";
    const int32_t kept = returnOf[reused];
    EXPECT_EQ(read<SR>(kept, [](const SR& r) { return r.so.getOid(); }), oid_t(reused));
    // And it left the lowered price naming the lines it removed and an order it removed, whose oid the
    // order taken since holds.
    withDatabase([&] {
        dbCursor<SOUpdate> log(dbCursorForUpdate);
        log.selectAll();
        log->so = dbReference<SO>(oid_t(reused));
        log->fromItem = logged.fromItem;
        log->toItem = logged.toItem;
        log.update();
    });

    // The tables of what the returns took and of the log by order are filled anew at a start, as for a
    // database of an earlier build, whose marks said that they were filled.
    withDatabase([] {
        emptyKeptTable<ReturnedSale>();
        insert(ReturnedSale{0, 0, 0, 0});
        emptyKeptTable<LoweredPrice>();
        insert(LoweredPrice{dbReference<SOUpdate>(), 1});
    });
    client.reset();
    restart();
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(loginAdmin(*client), admin);
    expectAsFilledAnew();
    forEachStored<SOUpdate>([](const SOUpdate& u) {
        EXPECT_EQ(std::vector({u.so.getOid(), u.fromItem.getOid(), u.toItem.getOid()}), std::vector<oid_t>(3, 0));
    });
    const int32_t reportCommand = 10;
    const int32_t today = dbDateTime::current().getStamp();
    EXPECT_EQ(ask(reportCommand, text("B_SO_UPDATE") + le32(branchA) + le32(today - 86400) + le32(today + 86400)), text(""));

    ReplyReader got(ask(getCommand, text("SR") + le32(kept)));
    EXPECT_EQ(got.int4(), -1);
    got.text();  // remark
    got.int4();  // number
    got.int4();  // date
    EXPECT_EQ(got.int4(), 0);  // order
    // Each return listed with its number without a prefix, no customer and no order number; its remark,
    // quantity and refund.
    const dbDateTime now = dbDateTime::current();
    ReplyReader listed(askLarge(listCommand, text("SR") + le32(now.getStamp() - 86400) + le32(now.getStamp() + 86400) +
                                                 text("") + le32(0)));
    EXPECT_EQ(listed.int4(), 10);
    listed.text();  // summary
    std::set<std::string> numbers;
    for (int row = 0; row < 10; row++) {
        SCOPED_TRACE(row);
        listed.text();  // oid
        listed.int4();  // date
        numbers.insert(listed.text());
        EXPECT_EQ(std::vector({listed.text(), listed.text(), listed.text(), listed.text(), listed.text()}),
                  (std::vector<std::string>{"", "", "", "1", "50"}));
    }
    EXPECT_EQ(listed.text(), "");
    EXPECT_EQ(numbers, (std::set<std::string>{"3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    EXPECT_EQ(ask(listCommand, text("SRItem") + le32(kept)), text("0") + text("1") + text(""));
    const ChainState before = state();
    EXPECT_EQ(status(deleteCommand, text("SR") + le32(kept) + le32(admin)), -2);
    EXPECT_EQ(state(), before);

    back.so = dbReference<SO>(oid_t(reused));
    back.refund = 200;
    ASSERT_GT(ReplyReader(ask(insertCommand, document("SR", packed(back), std::vector<SRItem>{}) + text(""))).int4(), 0);
    int32_t refunded = 0;
    forEachStored<SR>([&refunded](const SR& r) { refunded = r.so.getOid() != 0 ? r.oid : refunded; });
    EXPECT_EQ(status(deleteCommand, text("SR") + le32(refunded) + le32(admin)), -1);
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(reused) + le32(admin)), -1);
}

}  // namespace
