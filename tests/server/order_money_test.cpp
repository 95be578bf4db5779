// An order's money over the protocol: what a request may book of refunds, points, payments and debts,
// however it is written, and how many lines a record may carry.
#include <cmath>
#include <string>
#include <vector>

#include "tests/server/chain_fixture.h"

namespace {

class OrderMoney : public ChainTest {
  protected:
    // An order of the lines, its vouchers making up what its figures leave unaccounted for (chain_fixture.h);
    // its oid, 0 when refused.
    int32_t takeOrder(const SO& order, const std::vector<SItem>& lines) {
        return ReplyReader(orderInsert(order, lines)).int4() > 0 ? lastOrder() : 0;
    }
    // The same with the order's figures as they are, as the order form makes them (formOrder).
    int32_t takeFormOrder(const SO& order, const std::vector<SItem>& lines) {
        return ReplyReader(ask(insertCommand, text("SO") + exactOrderBody(order, lines))).int4() > 0 ? lastOrder() : 0;
    }
    Bytes saveAgain(int32_t oid, SO order, const std::vector<SItem>& lines, bool exact = false) {
        order.transDate = read<SO>(oid, [](const SO& o) { return o.transDate; });
        return ask(updateCommand, text("SO") + le32(oid) + (exact ? exactOrderBody(order, lines) : orderBody(order, lines)));
    }
    Bytes refund(int32_t orderOid, int32_t amount, const std::vector<SRItem>& lines) {
        SR back{};
        back.so = dbReference<SO>(oid_t(orderOid));
        back.refund = amount;
        back.transDate = dbDateTime(0);
        return ask(insertCommand, document("SR", packed(back), lines) + text(""));
    }
    void setUrgentRate(float rate) {
        withDatabase([&] {
            dbCursor<SystemOption> options(dbCursorForUpdate);
            options.selectAll();
            options->urgentRate = rate;
            options.update();
        });
    }
    void setBalance(float balance) {
        withDatabase([&] {
            dbCursor<Customer> customers(dbCursorForUpdate);
            customers.at(dbReference<Customer>(oid_t(customerC)))->balance = balance;
            customers.update();
        });
    }
};

// A return refunds no more than the customer paid for the order with money (its payments and the stored
// value spent on it, less the old debt and the stored value it paid for besides) less what earlier returns
// refunded; a return without goods may refund within that. What the order left owing counts once money
// paid it, never because the debt went away otherwise.
TEST_F(OrderMoney, AReturnRefundsNoMoreThanWasPaidForTheOrder) {
    // Paid 200 in cash, 100 by card and 30 of stored value: 330.
    const int32_t order = takeOrder(orderOfC(), {line(productX, 1, 1), line(productS, 1, 349)});
    ASSERT_GT(order, 0);
    const int32_t sold = read<SO>(order, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); });
    const std::vector<SRItem> oneUnit{SRItem{1, dbReference<SItem>(oid_t(sold))}};
    const struct {
        const char* what;
        int32_t refund;
        std::vector<SRItem> lines;
        bool taken;
    } steps[] = {
        {"two thousand million for one unit", 2000000000, oneUnit, false},
        {"beyond the largest amount", 1000000000, {}, false},
        {"a cent more than was paid", 331, oneUnit, false},
        {"150 with a unit sold at 1: the order was paid 330", 150, oneUnit, true},
        {"what is left and one more, without goods", 181, {}, false},
        {"what is left, without goods", 180, {}, true},
        {"nothing more is left", 1, {}, false},
        {"a return of nothing that refunds nothing", 0, {}, true},
    };
    double cash = state().cashA;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const ChainState before = state();
        const Bytes reply = refund(order, s.refund, s.lines);
        if (s.taken) {
            EXPECT_GT(ReplyReader(reply).int4(), 0);
            cash -= s.refund;
            EXPECT_EQ(state().cashA, cash);
            EXPECT_EQ(state().returns, before.returns + 1);
        } else {
            EXPECT_EQ(reply, le32(-4) + text("金額錯誤."));
            EXPECT_EQ(state(), before);
        }
    }

    // Goods of an order that was not paid for come back without a refund, also when the order bought
    // stored value on credit.
    store(CouponBuy{100, 120, 0, 0});
    const std::vector<SItem> coat{line(productX, 1, 50)};
    const int32_t unpaid = takeFormOrder(formOrder(orderOfC(), coat, {.couponBuy = 100, .couponValue = 120}), coat);
    ASSERT_GT(unpaid, 0);
    ASSERT_EQ(read<SO>(unpaid, [](const SO& o) { return o.ar; }), 150);
    const std::vector<SRItem> unpaidUnit{
        SRItem{1, dbReference<SItem>(oid_t(read<SO>(unpaid, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); })))}};
    EXPECT_EQ(refund(unpaid, 1, unpaidUnit), le32(-4) + text("金額錯誤."));
    EXPECT_GT(ReplyReader(refund(unpaid, 0, unpaidUnit)).int4(), 0);

    // C owes 180: 10 from before his orders, 20 of the first, 150 of this one. A debt that goes without
    // money pays nothing of it: cleared with vouchers, or a credit on the balance.
    ASSERT_EQ(state().balance, 180);
    const int32_t vouchers = takeFormOrder(formOrder(orderOfC(), {}, {.pay = 180, .couponDiscount = 180}), {});
    ASSERT_GT(vouchers, 0);
    EXPECT_EQ(state().balance, 0);
    EXPECT_EQ(refund(unpaid, 1, {}), le32(-4) + text("金額錯誤."));
    ASSERT_EQ(status(deleteCommand, text("SO") + le32(vouchers) + le32(admin)), -1);
    setBalance(-500);
    EXPECT_EQ(refund(unpaid, 1, {}), le32(-4) + text("金額錯誤."));
    setBalance(180);

    // Money pays the oldest debts first: 30 of a later order pay the debts before this order; 100 more
    // pay 100 of its 150, which the stored value it bought takes; 50 more pay the rest, and 50 of what
    // it took (150 owed less the 100 of stored value) may come back.
    for (const auto& [pay, refundable] : {std::pair(30, 0), std::pair(100, 0), std::pair(50, 50)}) {
        SCOPED_TRACE(pay);
        ASSERT_GT(takeFormOrder(formOrder(orderOfC(), {}, {.pay = double(pay), .paidInFull = true}), {}), 0);
        EXPECT_EQ(refund(unpaid, refundable + 1, {}), le32(-4) + text("金額錯誤."));
    }
    EXPECT_EQ(state().balance, 0);
    EXPECT_GT(ReplyReader(refund(unpaid, 50, {})).int4(), 0);

    // Saved again with less paid, an order refunds no more than is paid now.
    const std::vector<SItem> suit{line(productS, 1, 300)};
    const int32_t resaved = takeFormOrder(formOrder(orderOfC(), suit, {.paidInFull = true}), suit);
    ASSERT_GT(resaved, 0);
    EXPECT_EQ(saveAgain(resaved, formOrder(orderOfC(), suit, {.receive = 100}), suit, true), le32(-1));
    EXPECT_EQ(refund(resaved, 101, {}), le32(-4) + text("金額錯誤."));
    EXPECT_GT(ReplyReader(refund(resaved, 100, {})).int4(), 0);
}

// A customer comes in owing nothing and holding nothing, whatever the request says: balance, points and
// stored value come from orders alone, and what he did not hold pays for nothing.
TEST_F(OrderMoney, ACustomerIsAddedOwingNothingAndHoldingNothing) {
    const int32_t oid = addCustomerClaimingCredit("R1", "富客");
    ASSERT_GT(oid, 0);
    EXPECT_EQ(read<Customer>(oid, [](const Customer& c) { return std::vector{c.balance, c.markLeft, c.couponLeft}; }),
              (std::vector<float>{0, 0, 0}));

    // An unpaid order of his owes; its goods come back without a refund.
    SO owing = orderOfC();
    owing.customer = dbReference<Customer>(oid_t(oid));
    const std::vector<SItem> sale{line(productS, 1, 500)};
    const int32_t unpaid = takeFormOrder(formOrder(owing, sale, {}), sale);
    ASSERT_GT(unpaid, 0);
    EXPECT_EQ(read<Customer>(oid, [](const Customer& c) { return c.balance; }), 500);
    EXPECT_EQ(refund(unpaid, 1, {}), le32(-4) + text("金額錯誤."));
    const ChainState before = state();
    EXPECT_EQ(ask(insertCommand, text("SO") + exactOrderBody(formOrder(owing, sale, {.couponUse = 500}), sale)),
              le32(-2) + text("使用儲值不能多過可用儲值."));
    EXPECT_EQ(state(), before);
}

// The points an order earns are its lines' on a re-save as on a new order, whatever the request says;
// neither a re-save nor a cancel takes points or stored value the customer has spent below 0.
TEST_F(OrderMoney, PointsAreEarnedByTheLinesAndWhatWasSpentStaysSpent) {
    const std::vector<SItem> clothes{line(productX, 1, 300), line(productS, 1, 450)};  // 750 earn 45
    const int32_t earning = takeOrder(orderOfC(), clothes);
    ASSERT_GT(earning, 0);
    EXPECT_EQ(state().markLeft, 50 - 5 + 45);
    SO claimed = orderOfC();
    claimed.mark = 999999;
    EXPECT_EQ(saveAgain(earning, claimed, clothes), le32(-1));
    EXPECT_EQ(read<SO>(earning, [](const SO& o) { return o.mark; }), 45);
    EXPECT_EQ(state().markLeft, 90);

    // A second order spends all 90 points (a service of 0 earns none).
    SO spending = orderOfC();
    spending.markUse = 90;
    ASSERT_GT(takeOrder(spending, {line(productS, 1, 0)}), 0);
    EXPECT_EQ(state().markLeft, 0);
    const ChainState spent = state();
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(earning) + le32(admin)), -2);
    EXPECT_EQ(saveAgain(earning, orderOfC(), {line(productS, 1, 10)}), le32(-2) + text("使用積分不能多過可用積分."));
    EXPECT_EQ(state(), spent);

    // Stored value bought with an order and spent by another stays bought.
    store(CouponBuy{100, 120, 0, 0});
    SO buying = orderOfC();
    buying.couponBuy = 100;
    buying.couponValue = 120;
    buying.markUse = 0;
    const int32_t bought = takeOrder(buying, {});
    ASSERT_GT(bought, 0);
    EXPECT_EQ(state().couponLeft, 100 - 30 - 30 + 120 - 30);
    SO using_ = orderOfC();
    using_.markUse = 0;
    using_.couponUse = state().couponLeft;
    ASSERT_GT(takeOrder(using_, {line(productS, 1, 200)}), 0);
    EXPECT_EQ(state().couponLeft, 0);
    const ChainState used = state();
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(bought) + le32(admin)), -2);
    EXPECT_EQ(state(), used);
}

// Requests that no order form sends: each is refused with the form's own text where it has one, on
// insert and saved over a stored order alike, and nothing moves.
TEST_F(OrderMoney, WhatNoCounterSendsIsRefused) {
    setBalance(500);
    setUrgentRate(20);
    store(CouponBuy{100, 120, 0, 0});
    store(MarkUse{10, 20, 0, 0});
    // C with nothing received, owed or used; a walk-in the same.
    SO nothing = orderOfC();
    nothing.receive1 = nothing.receive2 = nothing.ar = nothing.couponUse = nothing.markUse = 0;
    SO walkIn = nothing;
    walkIn.customer = dbReference<Customer>();
    auto with = [](SO o, auto set) {
        set(o);
        return o;
    };
    const std::vector<SItem> sale{line(productS, 1, 150)};
    const std::vector<SItem> cancelling{line(productS, 1, 999999936.0f), line(productS, 1, -999999936.0f)};
    const struct {
        const char* what;
        SO order;
        std::vector<SItem> lines;
        const char* refusal;
        bool resaved;  // a re-save keeps the old debt paid as stored: the cases of it are new orders' alone
    } cases[] = {
        {"old debt paid with nothing", with(nothing, [](SO& o) { o.pay = 500; }), {}, "金額錯誤.", false},
        {"more old debt paid than owed", with(nothing, [](SO& o) { o.pay = o.ar = 800; }), {}, "金額錯誤.", false},
        {"a credit from nothing", with(nothing, [](SO& o) { o.ar = -700; }), {}, "金額錯誤.", true},
        {"a credit for cash", with(nothing, [](SO& o) { o.receive1 = 200, o.ar = -200; }), {}, "金額錯誤.", true},
        {"lines that cancel out for a credit", with(nothing, [](SO& o) { o.ar = -200; }), cancelling, "金額錯誤.", true},
        {"a line below 0 for cash", with(walkIn, [](SO& o) { o.receive1 = 200; }),
         {line(productS, 1, 300), line(productS, 1, -100)}, "金額錯誤.", true},
        {"lines that cancel out for points", nothing, {line(productS, 1, 999999), line(productX, 1, -999999)},
         "金額錯誤.", true},
        {"stock from a line below 0", walkIn, {line(productX, -5, 0)}, "數量錯誤.", true},
        {"cash out against a card payment while owing",
         with(nothing, [](SO& o) { o.receive1 = -50, o.receive2 = 100, o.ar = 100; }), sale, "金額不能少於0.", true},
        {"a second payment below 0", with(nothing, [](SO& o) { o.receive1 = 300, o.receive2 = -150; }), sale,
         "金額不能少於0.", true},
        {"a walk-in customer owing", with(walkIn, [](SO& o) { o.receive1 = 130, o.ar = 20; }), sale,
         "必須選擇客戶才能輸入賒帳金額.", true},
        {"a walk-in paying with stored value", with(walkIn, [](SO& o) { o.couponUse = 150; }), sale,
         "使用儲值不能多過可用儲值.", true},
        {"a walk-in using points", with(walkIn, [](SO& o) { o.markUse = 10, o.markDiscount = 20, o.receive1 = 130; }),
         sale, "使用積分不能多過可用積分.", true},
        {"a points discount of no rule", with(nothing, [](SO& o) { o.markUse = 10, o.markDiscount = 150; }), sale,
         "金額錯誤.", true},
        {"stored value bought with stored value", with(nothing, [](SO& o) { o.couponBuy = o.couponUse = 100, o.couponValue = 120; }),
         {}, "金額錯誤.", true},
        {"stored value bought with vouchers",
         with(nothing, [](SO& o) { o.couponBuy = o.couponDiscount = 100, o.couponValue = 120; }), {}, "金額錯誤.", true},
        {"a surcharge not at the urgent rate", with(nothing, [](SO& o) { o.urgentAmount = 45, o.receive1 = 195; }), sale,
         "金額錯誤.", true},
        {"150 sold for 140", with(nothing, [](SO& o) { o.receive1 = 140; }), sale, "金額錯誤.", true},
        {"more owed than the figures leave", with(nothing, [](SO& o) { o.receive1 = 150, o.ar = 100; }), sale, "金額錯誤.",
         true},
    };
    const int32_t stored = takeFormOrder(formOrder(nothing, sale, {.paidInFull = true}), sale);
    ASSERT_GT(stored, 0);
    const ChainState before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(insertCommand, text("SO") + exactOrderBody(c.order, c.lines)), le32(-2) + text(c.refusal));
        EXPECT_EQ(state(), before);
        if (c.resaved) {
            EXPECT_EQ(saveAgain(stored, c.order, c.lines, true), le32(-2) + text(c.refusal));
            EXPECT_EQ(state(), before);
        }
    }

    // What the form sends of the same: the debt paid in cash, the surcharge at the rate, change given.
    SO paid = nothing;
    paid.pay = paid.receive1 = 500;
    ASSERT_GT(takeFormOrder(paid, {}), 0);
    EXPECT_EQ(state().balance, 0);
    EXPECT_EQ(state().cashA, before.cashA + 500);
    const int32_t urgent = takeFormOrder(formOrder(nothing, sale, {.urgent = true, .receive = 200}), sale);
    ASSERT_GT(urgent, 0);
    EXPECT_EQ(read<SO>(urgent, [](const SO& o) { return std::vector{o.urgentAmount, o.receive1}; }),
              (std::vector<float>{30, 180}));
    EXPECT_EQ(state().cashA, before.cashA + 680);

    // A sale recorded after the fact, as the sales import sends it, moves no money and needs none.
    SO imported{};
    imported.transDate = dbDateTime(0);
    imported.branch = dbReference<Branch>(branchA);
    ASSERT_GT(takeFormOrder(imported, sale), 0);
    EXPECT_EQ(state().cashA, before.cashA + 680);
}

// What an order's figures leave unaccounted for may be up to half a cent and the error of 4-byte figures
// of the order's size: each holds its value to within a part in 2^24, and what the order form saves of
// large amounts (the change kept back of a payment, an amount owed) comes to its cent no closer. A line of
// 1,000,000 with 999,900 received, figures of two million in all, lets 0.24 pass either way, not 0.25.
TEST_F(OrderMoney, LargeOrdersAddUpWithinTheErrorOfTheirFigures) {
    const std::vector<SItem> sale{line(productS, 1, 1000000)};
    const struct {
        float ar;
        bool taken;
    } cases[] = {
        {100, true}, {99.76f, true}, {100.24f, true}, {99.75f, false}, {100.25f, false}, {99, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ar);
        SO order = orderOfC();
        order.receive1 = 999900;
        order.receive2 = order.markUse = order.couponUse = 0;
        order.ar = c.ar;
        const ChainState before = state();
        const Bytes reply = ask(insertCommand, text("SO") + exactOrderBody(order, sale));
        if (c.taken) {
            EXPECT_GT(ReplyReader(reply).int4(), 0);
            EXPECT_EQ(state().orders, before.orders + 1);
        } else {
            EXPECT_EQ(reply, le32(-2) + text("金額錯誤."));
            EXPECT_EQ(state(), before);
        }
    }
}

// What the order form sends, built as it builds it, is stored: change given in cash beyond the cash
// received, stored value bought while points and stored value pay, fees typed with three decimals, and
// the re-save of an order that paid old debt whose orders were cancelled since.
TEST_F(OrderMoney, WhatTheCounterSendsIsStored) {
    // 50 paid 10 in cash and 100 by card, 60 of change in cash: the till gives out 50.
    const std::vector<SItem> fifty{line(productS, 1, 50)};
    SO walkIn = orderOfC();
    walkIn.customer = dbReference<Customer>();
    const double cash = state().cashA;
    const int32_t change = takeFormOrder(formOrder(walkIn, fifty, {.receive = 10, .receive2 = 100}), fifty);
    ASSERT_GT(change, 0);
    EXPECT_EQ(read<SO>(change, [](const SO& o) { return std::vector{o.receive1, o.receive2, o.ar}; }),
              (std::vector<float>{-50, 100, 0}));
    EXPECT_EQ(state().cashA, cash - 50);

    // The stored value used for the whole sale, then 10 points for 20 off: the stored value bought is
    // paid 80 in cash and 20 by the points.
    store(CouponBuy{100, 120, 0, 0});
    store(MarkUse{10, 20, 0, 0});
    const ChainState before = state();
    const SO topUp = formOrder(orderOfC(), fifty,
                               {.couponBuy = 100, .couponValue = 120, .markUse = 10, .markDiscount = 20, .couponUse = 50,
                                .paidInFull = true});
    ASSERT_GT(takeFormOrder(topUp, fifty), 0);
    EXPECT_EQ(topUp.receive1, 80);
    EXPECT_EQ(state().couponLeft, before.couponLeft + 120 - 50);
    EXPECT_EQ(state().markLeft, before.markLeft - 10);
    EXPECT_EQ(state().cashA, before.cashA + 80);

    // Fees with three decimals count as stored: 0.005 is no cent, three of 0.015 are 4 cents.
    for (const auto& [fees, cents] : {std::pair(std::vector<float>{0.005f}, 0), std::pair(std::vector<float>{0.015f, 0.015f, 0.015f}, 4)}) {
        SCOPED_TRACE(cents);
        std::vector<SItem> lines;
        for (float fee : fees) {
            lines.push_back(line(productS, 1, fee));
        }
        const double till = state().cashA;
        ASSERT_GT(takeFormOrder(formOrder(orderOfC(), lines, {.paidInFull = true}), lines), 0);
        EXPECT_EQ(std::llround(state().cashA * 100), std::llround(till * 100) + cents);
    }

    // An order that paid C's old debt in cash, saved again after the order that owed it was cancelled:
    // the debt it paid stays paid, and C's balance becomes a credit of what he paid for the cancelled one.
    const int32_t owing = takeFormOrder(formOrder(orderOfC(), fifty, {}), fifty);
    ASSERT_GT(owing, 0);
    const SO collecting = formOrder(orderOfC(), {}, {.pay = state().balance, .paidInFull = true});
    const int32_t collected = takeFormOrder(collecting, {});
    ASSERT_GT(collected, 0);
    EXPECT_EQ(state().balance, 0);
    ASSERT_EQ(status(deleteCommand, text("SO") + le32(owing) + le32(admin)), -1);
    EXPECT_EQ(state().balance, -50);
    EXPECT_EQ(saveAgain(collected, collecting, {}, true), le32(-1));
    EXPECT_EQ(state().balance, -50);
}

// A record with more lines than a window or a sheet enters is refused before a line is read: nothing is
// stored, no number used.
TEST_F(OrderMoney, ARecordWithMoreLinesThanACounterEntersIsRefusedAtOnce) {
    const int32_t tooMany = 100001;
    PO note{};
    note.supplier = dbReference<Supplier>(supplierOid);
    note.branch = dbReference<Branch>(branchA);
    note.ratio = 1;
    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchB);
    const int32_t order = takeOrder(orderOfC(), {line(productS, 1, 350)});
    ASSERT_GT(order, 0);
    SR back{};
    back.so = dbReference<SO>(oid_t(order));
    const struct {
        const char* what;
        int32_t command;
        Bytes head;
    } cases[] = {
        {"an order", insertCommand, text("SO") + packed(orderOfC())},
        {"an order saved again", updateCommand, text("SO") + le32(order) + packed(orderOfC())},
        {"goods in", insertCommand, text("PO") + packed(note)},
        {"a purchase order", insertCommand, text("Purchase") + packed(Purchase{})},
        {"a transfer", insertCommand, text("Shift") + packed(transfer)},
        {"a sales return", insertCommand, text("SR") + packed(back)},
    };
    const ChainState before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the count: a server that read on would find the request short and close the connection.
        EXPECT_EQ(ask(c.command, c.head + le32(tooMany)), le32(-2) + text("資料太長."));
        EXPECT_EQ(state(), before);
    }
    EXPECT_EQ(storedCount<Purchase>(), 0);
    EXPECT_EQ(storedCount<Shift>(), 0);
}

}  // namespace
