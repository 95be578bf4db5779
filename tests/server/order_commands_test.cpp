// Orders over the protocol: stored with stock, points, number, cash and balances, saved again, cancelled,
// refused whole, moved through their states; and a branch edited while orders number from it.
#include <chrono>
#include <string>

#include "server/commands/order_lines.h"
#include "tests/server/chain_fixture.h"

namespace {

class OrderCommands : public ChainTest {
  protected:
    Bytes orderStatus(int32_t number, int32_t line, int status, const char* barcode = "") {
        return ask(updateCommand, text("SO_Status") + le32(number) + le32(line) + byte(status) + text(barcode));
    }
    int8_t lineStatus(int32_t orderOid, uint32_t line) {
        int8_t status = -1;
        withDatabase([&] {
            dbCursor<SO> orders;
            dbCursor<SItem> lines;
            status = lines.at(*orders.at(dbReference<SO>(oid_t(orderOid)))->items.at(line))->status;
        });
        return status;
    }
};

TEST_F(OrderCommands, AnOrderIsStoredSavedAgainAndCancelled) {
    SO order = orderOfC();
    order.cancel = true;  // a new order is never stored cancelled
    const std::vector<SItem> lines = {line(productX, 2, 300), line(productS, 1, 450)};
    ReplyReader reply(orderInsert(order, lines));
    const int32_t stamp = reply.int4();
    EXPECT_EQ(stamp, dbDateTime::current().getStamp());  // the server's clock
    EXPECT_EQ(reply.text(), "A1500");
    EXPECT_EQ(reply.text(), "1500");
    EXPECT_EQ(reply.text(), "45");
    EXPECT_EQ(reply.int1(), 0);
    expectReadToTheEnd(reply);

    ChainState booked = fixture;
    booked.soIdA = 1501;
    booked.cashA = 1200;
    booked.stockX = 18;
    booked.stockXA = 8;
    booked.monthSaleXA = 9;
    booked.balance = 30;
    booked.markLeft = 90;
    booked.couponLeft = 70;
    booked.orders = 1;
    booked.orderLines = 2;
    EXPECT_EQ(state(), booked);
    const int32_t oid = lastOrder();
    EXPECT_EQ(read<SO>(oid, [](const SO& o) { return o.cancel; }), false);
    EXPECT_EQ(read<SO>(oid, [](const SO& o) { return o.id; }), 1500);
    EXPECT_EQ(read<SO>(oid, [](const SO& o) { return o.mark; }), 45);
    EXPECT_EQ(read<SO>(oid, [](const SO& o) { return o.transDate.getStamp(); }), stamp);
    EXPECT_EQ(read<SItem>(read<SO>(oid, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); }),
                          [](const SItem& l) { return l.cost; }),
              6);
    EXPECT_EQ(read<Customer>(customerC, [](const Customer& c) { return std::string(c.remark); }), "R1");
    EXPECT_EQ(read<Customer>(customerC, [](const Customer& c) { return c.version; }), 1);

    // Saved again as it is: the stored order is undone and booked again, with new lines.
    SO again = order;
    again.transDate = dbDateTime(stamp);
    again.mark = 45;
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(oid) + orderBody(again, lines)), le32(-1));
    booked.orderLines = 4;
    EXPECT_EQ(state(), booked);
    EXPECT_EQ(read<SO>(oid, [](const SO& o) { return o.cancel; }), false);

    EXPECT_EQ(status(deleteCommand, text("SO") + le32(oid) + le32(admin)), -1);
    ChainState cancelled = fixture;
    cancelled.soIdA = 1501;
    cancelled.orders = 1;
    cancelled.orderLines = 4;
    EXPECT_EQ(state(), cancelled);
    EXPECT_EQ(read<SO>(oid, [](const SO& o) { return o.cancel; }), true);
    EXPECT_EQ(read<SO>(oid, [](const SO& o) { return int32_t(o.employee.getOid()); }), admin);
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(oid) + le32(admin)), -2);
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(oid) + orderBody(again, lines)), le32(-2) + text("找不到銷售單"));
    EXPECT_EQ(state(), cancelled);
}

TEST_F(OrderCommands, ARefusedOrderLeavesNothingBehind) {
    ReplyReader shortage(orderInsert(orderOfC(), {line(productS, 1, 450), line(productX, 11, 300)}));
    EXPECT_EQ(shortage.int4(), -2);
    EXPECT_EQ(shortage.text(), "外套 沒有足夠庫存");
    EXPECT_EQ(shortage.text(), "X001");
    EXPECT_EQ(shortage.int4(), productX);
    expectReadToTheEnd(shortage);
    EXPECT_EQ(state(), fixture);

    SO homeless = orderOfC();
    homeless.payment2 = dbReference<PaymentMethod>();
    EXPECT_EQ(orderInsert(homeless, {line(productX, 1, 300)}), le32(-4) + text("找不到分店或付款方式."));
    EXPECT_EQ(state(), fixture);

    // Cut inside its second line: the connection closes and nothing is stored.
    const Bytes whole = text("SO") + orderBody(orderOfC(), {line(productX, 1, 300), line(productS, 1, 450)});
    client->send(insertCommand, Bytes(whole.begin(), whole.end() - 12));
    EXPECT_TRUE(client->closedWithoutReply());
    EXPECT_EQ(state(), fixture);
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_NE(loginAdmin(*client), 0);

    // A negative line count is a short request too.
    client->send(insertCommand, text("SO") + packed(orderOfC()) + le32(-1) + text("R1"));
    EXPECT_TRUE(client->closedWithoutReply());
    EXPECT_EQ(state(), fixture);
}

TEST_F(OrderCommands, DryCleaningAndPointsFollowTheLinesCategories) {
    ProductCategory dry{};
    dry.name = "高級乾洗";
    dry.id = "102";
    Product suit = product("D001", "西裝");
    suit.noStock = true;
    suit.category = dbReference<ProductCategory>(store(dry));
    const int32_t suitOid = store(suit);
    Product loose = product("N001", "雜項");
    loose.noStock = true;
    loose.category = dbReference<ProductCategory>();
    const int32_t looseOid = store(loose);
    withDatabase([&] {
        dbCursor<Branch> branches(dbCursorForUpdate);
        branches.at(dbReference<Branch>(oid_t(branchA)))->dry = "D";
        branches->dryId = 80;
        branches.update();
    });
    SO walkIn = orderOfC();
    walkIn.customer = dbReference<Customer>();
    walkIn.ar = walkIn.markUse = walkIn.couponUse = 0;
    ReplyReader reply(orderInsert(walkIn, {line(productS, 1, 99), line(suitOid, 1, 500), line(looseOid, 1, 1000)}));
    reply.int4();
    EXPECT_EQ(reply.text(), "D80");
    EXPECT_EQ(reply.text(), "80");
    EXPECT_EQ(reply.text(), "0");  // 99 of clothes earn nothing, the others have no rules
    EXPECT_EQ(reply.int1(), 1);
    expectReadToTheEnd(reply);
    EXPECT_TRUE(read<SO>(lastOrder(), [](const SO& o) { return o.isDry; }));
    EXPECT_EQ(state().soIdA, 1500);
    EXPECT_EQ(read<Customer>(customerC, [](const Customer& c) { return c.version; }), 0);
}

TEST_F(OrderCommands, StatusChangesFindTheOrderByNumberOrTag) {
    const std::vector<SItem> lines = {line(productX, 1, 300), line(productS, 1, 450)};
    ASSERT_EQ(ReplyReader(orderInsert(orderOfC(), lines)).int4() > 0, true);
    const int32_t atA = lastOrder();
    SO other = orderOfC();
    other.branch = dbReference<Branch>(branchB);
    other.customer = dbReference<Customer>();
    other.ar = other.markUse = other.couponUse = 0;  // a walk-in customer owes nothing and holds nothing
    ASSERT_EQ(ReplyReader(orderInsert(other, {line(productS, 1, 50)})).int4() > 0, true);
    const int32_t atB = lastOrder();

    // Two orders 1500 and ADMIN works for no branch: the number finds neither.
    EXPECT_EQ(orderStatus(1500, 0, 1), le32(-2));
    EXPECT_EQ(read<SO>(atA, [](const SO& o) { return o.status; }), 0);
    EXPECT_EQ(read<SO>(atB, [](const SO& o) { return o.status; }), 0);

    // Once B's is cancelled, A's is the one.
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(atB) + le32(admin)), -1);
    EXPECT_EQ(orderStatus(1500, 0, 1), le32(-1));
    EXPECT_EQ(read<SO>(atA, [](const SO& o) { return o.status; }), 1);
    EXPECT_EQ(lineStatus(atA, 0), 1);
    EXPECT_EQ(lineStatus(atA, 1), 1);

    // Tags: given to a line, found by the scanned text alone, freed when the line is done.
    EXPECT_EQ(ask(updateCommand, text("SOBarcode") + le32(atA) + le32(2) + text("T0002")), le32(-1));
    EXPECT_EQ(ask(updateCommand, text("SOBarcode") + le32(atA) + le32(3) + text("T0003")), le32(-2));
    EXPECT_EQ(ask(updateCommand, text("SOBarcode") + le32(atA) + le32(0) + text("T0000")), le32(-2));
    EXPECT_EQ(orderStatus(1500, 1, 3), le32(-1));
    EXPECT_EQ(read<SO>(atA, [](const SO& o) { return o.status; }), 1);
    EXPECT_EQ(orderStatus(0, 0, 3, ""), le32(-2));
    ReplyReader ready(orderStatus(0, 0, 3, "T0002"));
    EXPECT_EQ(ready.int4(), -4);
    EXPECT_EQ(ready.text(), "衣物");
    EXPECT_EQ(ready.text(), "1500");
    EXPECT_EQ(ready.text(), "91234567");
    expectReadToTheEnd(ready);
    EXPECT_EQ(read<SO>(atA, [](const SO& o) { return o.status; }), 3);
    EXPECT_EQ(orderStatus(0, 0, 3, "T0002"), le32(-2));  // the tag was freed

    // Lowering one line takes the order down with it.
    EXPECT_EQ(orderStatus(1500, 2, 1), le32(-1));
    EXPECT_EQ(read<SO>(atA, [](const SO& o) { return o.status; }), 1);
}

// An order that owes gets no state beyond "已取未付", for the whole order or a line; once paid it does.
TEST_F(OrderCommands, AnOrderThatOwesIsRefusedAPaidState) {
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productS, 1, 450)})).int4(), 0);
    const int32_t owing = lastOrder();
    auto owe = [this, owing](float ar) {
        withDatabase([&] {
            dbCursor<SO> orders(dbCursorForUpdate);
            orders.at(dbReference<SO>(oid_t(owing)))->ar = ar;
            orders.update();
        });
    };
    owe(210);
    for (int paidState : {5, 6, 7, 8}) {
        EXPECT_EQ(orderStatus(1500, 0, paidState), le32(-3)) << paidState;
        EXPECT_EQ(orderStatus(1500, 1, paidState), le32(-3)) << paidState;
    }
    EXPECT_EQ(read<SO>(owing, [](const SO& o) { return o.status; }), 0);
    EXPECT_EQ(lineStatus(owing, 0), 0);
    // Changed, and the order is complete: the customer's notice follows.
    EXPECT_EQ(ReplyReader(orderStatus(1500, 0, 4)).int4(), -4);
    EXPECT_EQ(read<SO>(owing, [](const SO& o) { return o.status; }), 4);
    owe(0);
    EXPECT_EQ(ReplyReader(orderStatus(1500, 0, 7)).int4(), -4);
    EXPECT_EQ(read<SO>(owing, [](const SO& o) { return o.status; }), 7);
}

// Two orders of one number, as a branch's first dry-cleaning order and its first other order are: the
// ticket moves the one still to be collected, and neither once both are collected.
TEST_F(OrderCommands, ATicketNumberOfTwoOrdersMovesTheOneNotYetCollected) {
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productS, 1, 450)})).int4(), 0);
    const int32_t collected = lastOrder();
    SO other = orderOfC();
    other.branch = dbReference<Branch>(branchB);
    other.customer = dbReference<Customer>();
    other.ar = other.markUse = other.couponUse = 0;
    ASSERT_GT(ReplyReader(orderInsert(other, {line(productS, 1, 50)})).int4(), 0);
    const int32_t waiting = lastOrder();
    auto setStatus = [this](int32_t oid, int8_t status) {
        withDatabase([&] {
            dbCursor<SO> orders(dbCursorForUpdate);
            orders.at(dbReference<SO>(oid_t(oid)))->status = status;
            orders.update();
        });
    };
    setStatus(collected, 7);

    EXPECT_NE(ReplyReader(orderStatus(1500, 0, 3)).int4(), -2);
    EXPECT_EQ(read<SO>(waiting, [](const SO& o) { return o.status; }), 3);
    EXPECT_EQ(read<SO>(collected, [](const SO& o) { return o.status; }), 7);

    setStatus(waiting, 8);
    EXPECT_EQ(orderStatus(1500, 0, 3), le32(-2));
    EXPECT_EQ(read<SO>(waiting, [](const SO& o) { return o.status; }), 8);
}

// A scanned text without an order number is a tag, also when an order is numbered 0.
TEST_F(OrderCommands, AStatusChangeWithoutOrderNumberGoesByTheTag) {
    withDatabase([&] {
        dbCursor<Branch> branches(dbCursorForUpdate);
        branches.at(dbReference<Branch>(oid_t(branchB)))->soId = 0;
        branches.update();
    });
    SO zero = orderOfC();
    zero.branch = dbReference<Branch>(branchB);
    zero.customer = dbReference<Customer>();
    zero.ar = zero.markUse = zero.couponUse = 0;
    ASSERT_GT(ReplyReader(orderInsert(zero, {line(productS, 1, 50)})).int4(), 0);
    const int32_t numberedZero = lastOrder();
    ASSERT_EQ(read<SO>(numberedZero, [](const SO& o) { return o.id; }), 0);
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productS, 1, 450)})).int4(), 0);
    const int32_t tagged = lastOrder();
    EXPECT_EQ(ask(updateCommand, text("SOBarcode") + le32(tagged) + le32(1) + text("T0007")), le32(-1));

    EXPECT_EQ(ReplyReader(orderStatus(0, 0, 1, "T0007")).int4(), -1);
    EXPECT_EQ(lineStatus(tagged, 0), 1);
    EXPECT_EQ(read<SO>(numberedZero, [](const SO& o) { return o.status; }), 0);
    EXPECT_EQ(lineStatus(numberedZero, 0), 0);
}

TEST_F(OrderCommands, WholeUnitsAndOldDebtComeBackExactly) {
    // 1.5 units take 2 from the stock and count 1 as sold; every undo gives back just that.
    SO order = orderOfC();
    const std::vector<SItem> weighed = {line(productX, 1.5f, 120)};
    ReplyReader reply(orderInsert(order, weighed));
    const int32_t stamp = reply.int4();
    const int32_t oid = lastOrder();
    EXPECT_EQ(state().stockXA, 8);
    EXPECT_EQ(state().stockX, 18);
    EXPECT_EQ(state().monthSaleXA, 8);
    order.transDate = dbDateTime(stamp);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(ask(updateCommand, text("SO") + le32(oid) + orderBody(order, weighed)), le32(-1));
        EXPECT_EQ(state().stockXA, 8);
        EXPECT_EQ(state().monthSaleXA, 8);
    }
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(oid) + le32(admin)), -1);
    const ChainState after = state();
    EXPECT_EQ(after.stockXA, 10);
    EXPECT_EQ(after.stockX, 20);
    EXPECT_EQ(after.monthSaleXA, 7);
    EXPECT_EQ(after.averageX, 6);

    // Old debt paid with an order leaves the balance once; saving again keeps it paid; a cancel owes it again.
    withDatabase([&] {
        dbCursor<Customer> customers(dbCursorForUpdate);
        customers.at(dbReference<Customer>(oid_t(customerC)))->balance = 80;
        customers.update();
    });
    SO paying = orderOfC();
    paying.ar = 0;
    paying.pay = 80;
    ReplyReader paid(orderInsert(paying, {line(productS, 1, 100)}));
    paying.transDate = dbDateTime(paid.int4());
    const int32_t payingOid = lastOrder();
    EXPECT_EQ(state().balance, 0);
    // The reopened form shows the debt it paid, and the order keeps it whatever the request says.
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(payingOid) + orderBody(paying, {line(productS, 1, 100)})), le32(-1));
    EXPECT_EQ(state().balance, 0);
    EXPECT_EQ(read<SO>(payingOid, [](const SO& o) { return o.pay; }), 80);
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(payingOid) + le32(admin)), -1);
    EXPECT_EQ(state().balance, 80);
}

TEST_F(OrderCommands, BothCashPaymentsComeOutOfTheCashAgainWhenCancelled) {
    SO order = orderOfC();
    order.payment2 = dbReference<PaymentMethod>(cashMethod);
    ReplyReader reply(orderInsert(order, {line(productS, 1, 450)}));
    order.transDate = dbDateTime(time_t(reply.int4()));
    EXPECT_EQ(state().cashA, 1300);
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(lastOrder()) + orderBody(order, {line(productS, 1, 450)})), le32(-1));
    EXPECT_EQ(state().cashA, 1300);
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(lastOrder()) + le32(admin)), -1);
    EXPECT_EQ(state().cashA, 1000);
}

// A step of a rule reached exactly earns its points: 300 under the rule of 300 earns 20 (not three steps
// of 100 at 5).
TEST_F(OrderCommands, SpendingExactlyAStepEarnsItsPoints) {
    SO order = orderOfC();
    order.markUse = 0;
    ReplyReader reply(orderInsert(order, {line(productS, 1, 300)}));
    reply.int4();
    reply.text();
    reply.text();
    EXPECT_EQ(reply.text(), "20");
    EXPECT_EQ(read<SO>(lastOrder(), [](const SO& o) { return o.mark; }), 20);
    EXPECT_EQ(state().markLeft, 70);
}

// A chain that keeps no product category at all still takes orders (the points of no category are 0).
TEST_F(OrderCommands, AnOrderIsStoredWhereNoProductCategoryExists) {
    Product loose = product("L001", "散件");
    loose.noStock = true;
    loose.category = dbReference<ProductCategory>();
    const int32_t looseOid = store(loose);
    clearTable<ProductCategory>();
    SO order = orderOfC();
    order.markUse = 0;
    ReplyReader reply(orderInsert(order, {line(looseOid, 1, 300)}));
    EXPECT_GT(reply.int4(), 0);
    EXPECT_EQ(state().orders, fixture.orders + 1);
    EXPECT_EQ(read<SO>(lastOrder(), [](const SO& o) { return o.mark; }), 0);
}

// A customer dialog opened before the order was saved again does not overwrite the order's remark.
TEST_F(OrderCommands, SavingAgainRaisesTheCustomersVersion) {
    SO order = orderOfC();
    ReplyReader reply(orderInsert(order, {line(productS, 1, 450)}));
    order.transDate = dbDateTime(time_t(reply.int4()));
    const Bytes opened = ask(getCommand, text("Customer") + le32(customerC));
    ASSERT_EQ(ReplyReader(opened).int4(), -1);
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(lastOrder()) + orderBody(order, {line(productS, 1, 450)}, "R2")),
              le32(-1));
    EXPECT_EQ(read<Customer>(customerC, [](const Customer& c) { return c.version; }), 2);
    EXPECT_EQ(status(updateCommand, text("Customer") + le32(customerC) + Bytes(opened.begin() + 4, opened.end())), -3);
    EXPECT_EQ(read<Customer>(customerC, [](const Customer& c) { return std::string(c.remark); }), "R2");
}

TEST_F(OrderCommands, StoredValueAndPointsNeverGoBelowZero) {
    Customer d;
    d.id = "D1";
    d.name = "李先生";
    d.category = read<Customer>(customerC, [](const Customer& c) { return c.category; });
    const int32_t customerD = store(d);
    // C keeps 70 of stored value and 70 points after this order (100 - 30; 50 - 5 + 25 earned); saved
    // again, it is first taken back: 100 and 50.
    const SO stored = orderOfC();
    ReplyReader reply(orderInsert(stored, {line(productS, 1, 450)}));
    const int32_t storedStamp = reply.int4();
    const int32_t storedOid = lastOrder();
    const ChainState before = state();
    ASSERT_EQ(before.couponLeft, 70);
    ASSERT_EQ(before.markLeft, 70);
    CouponBuy offer{20, 20, 0, 0};
    store(offer);

    const struct {
        const char* what;
        bool savedAgain;
        int32_t customer;
        float couponUse, couponValue, markUse;
        const char* refusal;  // null: stored
    } cases[] = {
        {"more stored value than is left", false, customerC, 71, 0, 0, "使用儲值不能多過可用儲值."},
        {"more points than are left", false, customerC, 0, 0, 71, "使用積分不能多過可用積分."},
        {"all that is left", false, customerC, 70, 0, 70, nullptr},
        {"stored value bought with the order", false, customerC, 90, 20, 0, nullptr},
        {"saved again under a customer without stored value", true, customerD, 30, 0, 0, "使用儲值不能多過可用儲值."},
        {"saved again with more points than are left", true, customerC, 30, 0, 51, "使用積分不能多過可用積分."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SO order = orderOfC();
        order.customer = dbReference<Customer>(oid_t(c.customer));
        order.couponUse = c.couponUse;
        order.couponBuy = order.couponValue = c.couponValue;
        order.markUse = c.markUse;
        Bytes answer;
        if (c.savedAgain) {
            order.transDate = dbDateTime(time_t(storedStamp));
            answer = ask(updateCommand, text("SO") + le32(storedOid) + orderBody(order, {line(productS, 1, 450)}));
        } else {
            answer = orderInsert(order, {line(productS, 1, 450)});
        }
        if (c.refusal != nullptr) {
            EXPECT_EQ(answer, le32(-2) + text(c.refusal));
        } else {
            ASSERT_GT(ReplyReader(answer).int4(), 0);
            EXPECT_EQ(status(deleteCommand, text("SO") + le32(lastOrder()) + le32(admin)), -1);
        }
        ChainState after = state();
        after.soIdA = before.soIdA;
        after.orders = before.orders;
        after.orderLines = before.orderLines;
        EXPECT_EQ(after, before);
        EXPECT_EQ(read<Customer>(customerD, [](const Customer& r) { return r.couponLeft + r.markLeft; }), 0);
        EXPECT_EQ(read<SO>(storedOid, [](const SO& o) { return int32_t(o.customer.getOid()); }), customerC);
    }
}

TEST_F(OrderCommands, SavingAgainRefusesShortagesAndLogsLowerPrices) {
    SO order = orderOfC();
    ReplyReader reply(orderInsert(order, {line(productX, 2, 300), line(productS, 1, 450)}));
    order.transDate = dbDateTime(reply.int4());
    const int32_t oid = lastOrder();
    EXPECT_EQ(ReplyReader(orderStatus(1500, 0, 3)).int4(), -4);
    const ChainState booked = state();

    // 2 of the 10 at A are the order's own: 11 are too many.
    ReplyReader shortage(
        ask(updateCommand, text("SO") + le32(oid) + orderBody(order, {line(productX, 11, 300), line(productS, 1, 450)})));
    EXPECT_EQ(shortage.int4(), -2);
    EXPECT_EQ(shortage.text(), "外套 沒有足夠庫存");
    EXPECT_EQ(shortage.text(), "X001");
    expectReadToTheEnd(shortage);
    EXPECT_EQ(state(), booked);

    SO stranger = order;
    stranger.customer = dbReference<Customer>(oid_t(987654));
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(oid) + orderBody(stranger, {line(productS, 1, 450)})),
              le32(-2) + text("找不到分店或付款方式."));
    EXPECT_EQ(state(), booked);

    // The first line cheaper, a third line added: the lines keep the stored statuses, the new one takes
    // the status of the line before it.
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(oid) +
                                     orderBody(order, {line(productX, 10, 250), line(productS, 1, 450), line(productS, 1, 10)})),
              le32(-1));
    EXPECT_EQ(storedCount<SOUpdate>(), 1);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(lineStatus(oid, i), 3);
    }
    EXPECT_EQ(state().stockXA, 0);
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(987654) + orderBody(order, {})), le32(-2) + text("找不到銷售單"));
}

TEST_F(OrderCommands, AnEditedBranchKeepsItsCashAndCounters) {
    Branch dialog{};
    WWWconnection con;
    const Bytes record = ask(getCommand, text("Branch") + le32(branchA));
    ASSERT_EQ(ReplyReader(record).int4(), -1);
    con.replaceReceived(record.data() + 4, record.size() - 4);
    ASSERT_TRUE(dialog.unpack(con));
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productS, 1, 450)})).int4(), 0);

    // The dialog fetched before the order holds the counter the order has used; the counter program
    // follows it before it sends.
    dialog.name = "總店";
    dialog.cash = 0;
    EXPECT_EQ(ask(updateCommand, text("Branch") + le32(branchA) + packed(dialog)),
              le32(-2) + text("銷售編號不能小於 1501, 以免編號重複."));
    dialog.soId = 1501;
    EXPECT_EQ(ask(updateCommand, text("Branch") + le32(branchA) + packed(dialog)), le32(-1));
    EXPECT_EQ(state().soIdA, 1501);
    EXPECT_EQ(state().cashA, 1200);
    EXPECT_EQ(read<Branch>(branchA, [](const Branch& b) { return std::string(b.name); }), "總店");

    dialog.version = 1;
    dialog.soId = 5000;
    EXPECT_EQ(ask(updateCommand, text("Branch") + le32(branchA) + packed(dialog)), le32(-1));
    EXPECT_EQ(state().soIdA, 5000);
    EXPECT_EQ(state().cashA, 1200);
}

}  // namespace

// The order form takes a line for each garment; longer orders come from the sales import alone, which sends
// a day's sheet of a branch as one order. Storing such an order counts toward the pause of the employee
// who sent it, as refused work does: two of them, each a second of work on the clock, pause him nine.
TEST_F(OrderCommands, AnOrderLongerThanTheOrderFormMakesComesFromTheSalesImportAlone) {
    allowSessions(2);
    WorkClock clock(*core);
    Employee clerk{};
    clerk.id = clerk.name = "CLERK";
    clerk.password = "pw";
    clerk.permission = 1;             // new orders alone
    clerk.updatePermission = 1 << 4;  // and saving them again
    clerk.insertPermission = clerk.deletePermission = 0;
    clerk.hdsn = 0;
    clerk.productCost = false;
    clerk.version = 0;
    const int32_t clerkOid = store(clerk);
    ProtocolClient counter(port);
    ASSERT_EQ(login(counter, "CLERK", "pw"), clerkOid);
    SO sale{};
    sale.transDate = dbDateTime(0);  // the server dates it
    sale.branch = dbReference<Branch>(branchA);
    sale.payment = sale.payment2 = dbReference<PaymentMethod>(cashMethod);
    auto lines = [this](int32_t count) { return std::vector<SItem>(size_t(count), line(productS, 1, 0)); };
    auto insertAs = [&](ProtocolClient& as, int32_t count) {
        as.send(insertCommand, text("SO") + orderBody(sale, lines(count)));
        return as.reply();
    };
    const Bytes tooLong = le32(-2) + text("資料太長.");

    const ChainState before = state();
    EXPECT_EQ(insertAs(counter, orderFormLines + 1), tooLong);
    EXPECT_EQ(state(), before);
    ASSERT_GT(ReplyReader(insertAs(counter, orderFormLines)).int4(), 0);
    const int32_t stored = lastOrder();
    counter.send(updateCommand, text("SO") + le32(stored) + orderBody(sale, lines(orderFormLines + 1)));
    EXPECT_EQ(counter.reply(), tooLong);
    EXPECT_EQ(read<SO>(stored, [](const SO& o) { return o.items.length(); }), uint32_t(orderFormLines));
    EXPECT_EQ(core->workPauses().turnOf(clerkOid), WorkPauses::Clock::time_point{});

    for (int i = 0; i < WorkPauses::refusalsToPause; i++) {
        ASSERT_GT(ReplyReader(insertAs(*client, orderFormLines + 1)).int4(), 0);
    }
    EXPECT_EQ(read<SO>(lastOrder(), [](const SO& o) { return o.items.length(); }), uint32_t(orderFormLines + 1));
    EXPECT_EQ(core->workPauses().turnOf(admin) - clock.now(), WorkPauses::pauseFactor * std::chrono::seconds(1));
}
