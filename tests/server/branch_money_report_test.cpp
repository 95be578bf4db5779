// The money reports of one branch: cash since a day, receipts by payment method, the turnover summary.
#include "engine/query/typed_cursor.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tests/server/report_test_support.h"

namespace {

TEST_F(ReportTest, MoneyReplies) {
    dbDateTime tomorrow(time_t(chain.day[3].getStamp() + 86400));
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        // Booked into A's cash by the orders taken since day 1: O2 200 (of which 100 stored value bought),
        // O3 90, O4 160 paid today; not O2's 30 by card, nor O5, which is owed, nor O1 of day 0, paid on day
        // 2. The counter program's opening balance, 1748.8 + 30 - 300 + 21.2 - 350 - 0 - 100, is the 1000
        // that A held with O1's 50, which counts on the day O1 was taken.
        {"cash since day 1", text("B_CASH") + oid(chain.branchA) + stampOf(chain.day[1]),
         reals({350, 0, 100, 30, 21.2, 300, 1748.8})},
        {"cash of a split payment", text("B_CASH") + oid(chain.branchB) + stampOf(chain.day[1]),
         reals({70, 0, 0, 0, 0, 0, 570})},
        {"cash from tomorrow", text("B_CASH") + oid(chain.branchA) + stampOf(tomorrow),
         reals({0, 0, 0, 0, 0, 0, 1748.8})},

        {"payments by the day they were paid", text("B_PAYMENT") + oid(chain.branchA) + period(),
         int4(3) + texts({"現金", "500.00", "信用卡", "30.00", "總數", "530.00", "今日數", "0", "非今日數", "530.00"})},
        {"payments of orders taken today", text("B_PAYMENT") + oid(chain.branchB) + period(),
         int4(3) +
             texts({"現金", "70.00", "信用卡", "35.50", "總數", "105.50", "今日數", "105.50", "非今日數", "0"})},
        {"payments, empty period", text("B_PAYMENT") + oid(chain.branchA) + emptyPeriod(),
         int4(3) + texts({"現金", "0", "信用卡", "0", "總數", "0", "今日數", "0", "非今日數", "0"})},

        // Expenses 10.6 + 10.6 + 100 round once to 121; goods-in PO1 120 is unpaid; stock 1 洗衣液 at 20.
        {"turnover", text("B_TURNOVER") + oid(chain.branchA) + period(),
         reals({480.5, 60, 30, 20}) + int4(121) + reals({200, 120, -20, 120, 20})},
        {"turnover of the other branch", text("B_TURNOVER") + oid(chain.branchB) + period(),
         reals({105.5, 40, 0, 0}) + int4(0) + reals({0, 140, 0, 0, 140})},
        {"turnover, empty period: what is unpaid and in stock now",
         text("B_TURNOVER") + oid(chain.branchA) + emptyPeriod(),
         reals({0, 0, 0, 0}) + int4(0) + reals({0, 0, 0, 120, 20})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

// The cash of an order counts on the day it was taken, also while the order still owes: today 150 paid
// 100 in cash and 50 by card with 33 owing, and 52.5 paid in cash.
TEST_F(ReportTest, CashOfOrdersThatStillOwe) {
    withDatabase([this] {
        const struct {
            float cash, card, owing;
            dbDateTime paid;
        } orders[] = {{100, 50, 33, dbDateTime(time_t(0))}, {52.5f, 0, 0, chain.at(3, 0, 2)}};
        for (const auto& o : orders) {
            SO order{};
            order.branch = dbReference<Branch>(chain.branchC);
            order.transDate = chain.at(3, 0, 2);
            order.payment = dbReference<PaymentMethod>(chain.cash);
            order.payment2 = dbReference<PaymentMethod>(chain.card);
            order.receive1 = o.cash;
            order.receive2 = o.card;
            order.ar = o.owing;
            order.payDate = o.paid;
            storeRecord(order);
        }
    });
    expectReply(report(text("B_CASH") + oid(chain.branchC) + stampOf(chain.day[3])), reals({152.5, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ReportTest, PaymentsWithoutAnyPaymentMethod) {
    withDatabase([] {
        dbCursor<PaymentMethod> methods(dbCursorForUpdate);
        methods.selectAll();
        methods.removeSelected();
    });
    expectReply(report(text("B_PAYMENT") + oid(chain.branchA) + period()),
                int4(1) + texts({"總數", "0", "今日數", "0", "非今日數", "0"}));
}

}  // namespace
