// An order's money over the protocol: what a request may book of refunds, points, payments and debts,
// however it is written, and how many lines a record may carry.
#include <string>
#include <vector>

#include "tests/server/chain_fixture.h"

namespace {

class OrderMoney : public ChainTest {
  protected:
    // An order of C at A of the lines, its figures as the order form adds them up (chain_fixture.h).
    int32_t takeOrder(const SO& order, const std::vector<SItem>& lines) {
        if (ReplyReader(orderInsert(order, lines)).int4() <= 0) {
            return 0;
        }
        return lastOrder();
    }
    Bytes saveAgain(int32_t oid, SO order, const std::vector<SItem>& lines) {
        order.transDate = read<SO>(oid, [](const SO& o) { return o.transDate; });
        return ask(updateCommand, text("SO") + le32(oid) + orderBody(order, lines));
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

// A return refunds no more than the customer paid for the order (its payments and the stored value spent
// on it) less what earlier returns refunded; a return without goods may refund within that.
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
    SO owing = orderOfC();
    owing.receive1 = owing.receive2 = owing.couponUse = owing.markUse = 0;
    owing.couponBuy = 100;
    owing.couponValue = 120;
    owing.ar = 150;
    const int32_t unpaid = takeOrder(owing, {line(productX, 1, 50)});
    ASSERT_GT(unpaid, 0);
    const std::vector<SRItem> unpaidUnit{
        SRItem{1, dbReference<SItem>(oid_t(read<SO>(unpaid, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); })))}};
    EXPECT_EQ(refund(unpaid, 1, unpaidUnit), le32(-4) + text("金額錯誤."));
    EXPECT_GT(ReplyReader(refund(unpaid, 0, unpaidUnit)).int4(), 0);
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

// Requests that no order form sends: each is refused with the form's own text where it has one, and
// nothing moves.
TEST_F(OrderMoney, AnOrderWhoseMoneyDoesNotAddUpIsRefused) {
    setBalance(500);
    setUrgentRate(20);
    SO debtPaid = orderOfC();  // 500 of old debt cleared with nothing received and nothing owed
    debtPaid.receive1 = debtPaid.receive2 = debtPaid.ar = debtPaid.couponUse = debtPaid.markUse = 0;
    debtPaid.pay = 500;
    SO credit = debtPaid;  // a credit of 700 from nothing
    credit.pay = 0;
    credit.ar = -700;
    SO tillEmptied = debtPaid;  // 300 out of the till, 300 in by card
    tillEmptied.pay = 0;
    tillEmptied.receive1 = -300;
    tillEmptied.receive2 = 300;
    SO beyondTheDebt = debtPaid;  // 800 paid of a debt of 500, owed again
    beyondTheDebt.pay = 800;
    beyondTheDebt.ar = 800;
    SO walkInOwing = debtPaid;
    walkInOwing.customer = dbReference<Customer>();
    walkInOwing.pay = 0;
    walkInOwing.receive1 = 130;
    walkInOwing.ar = 20;
    SO surcharged = debtPaid;  // 150 at 20% is 30 of surcharge, not 45
    surcharged.pay = 0;
    surcharged.urgentAmount = 45;
    surcharged.receive1 = 195;
    const std::vector<SItem> sale{line(productS, 1, 150)};
    const struct {
        const char* what;
        SO order;
        std::vector<SItem> lines;
        const char* refusal;
    } cases[] = {
        {"old debt paid with nothing", debtPaid, {}, "金額錯誤."},
        {"a credit from nothing", credit, {}, "金額錯誤."},
        {"cash out against a card payment", tillEmptied, {}, "金額不能少於0."},
        {"more old debt paid than owed", beyondTheDebt, {}, "金額錯誤."},
        {"a walk-in customer owing", walkInOwing, sale, "必須選擇客戶才能輸入賒帳金額."},
        {"a surcharge not at the urgent rate", surcharged, sale, "金額錯誤."},
        {"150 sold for 140", [&] { SO o = debtPaid; o.pay = 0; o.receive1 = 140; return o; }(), sale, "金額錯誤."},
    };
    const ChainState before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(insertCommand, text("SO") + exactOrderBody(c.order, c.lines)), le32(-2) + text(c.refusal));
        EXPECT_EQ(state(), before);
    }

    // What the form sends of the same: the debt paid in cash, the surcharge at the rate, change given.
    SO paid = debtPaid;
    paid.receive1 = 500;
    ASSERT_GT(ReplyReader(ask(insertCommand, text("SO") + exactOrderBody(paid, {}))).int4(), 0);
    EXPECT_EQ(state().balance, 0);
    EXPECT_EQ(state().cashA, before.cashA + 500);
    SO urgent = surcharged;
    urgent.urgentAmount = 30;
    urgent.receive1 = 180;  // 200 received, 20 given back
    const int32_t urgentOid = takeOrder(urgent, sale);
    ASSERT_GT(urgentOid, 0);
    EXPECT_EQ(state().cashA, before.cashA + 680);

    // Saved again, an order is held to the same sums.
    SO undercharged = urgent;
    undercharged.receive1 = 100;
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(urgentOid) + exactOrderBody(undercharged, sale)),
              le32(-2) + text("金額錯誤."));
    EXPECT_EQ(state().cashA, before.cashA + 680);

    // A sale recorded after the fact, as the sales import sends it, moves no money and needs none.
    SO imported{};
    imported.transDate = dbDateTime(0);
    imported.branch = dbReference<Branch>(branchA);
    ASSERT_GT(ReplyReader(ask(insertCommand, text("SO") + exactOrderBody(imported, sale))).int4(), 0);
    EXPECT_EQ(state().cashA, before.cashA + 680);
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
