// The money reports of one branch: cash since a day, receipts by payment method, the turnover summary.
#include "engine/query/typed_cursor.h"
#include "tables/customers.h"
#include "tests/server/report_test_support.h"

namespace {

TEST_F(ReportTest, MoneyReplies) {
    dbDateTime tomorrow(time_t(chain.day[3].getStamp() + 86400));
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        // Booked into A's cash since day 1: O2 200 (of which 100 stored value bought), O3 90, O1 50 paid
        // on day 2, O4 160 paid today; not O2's 30 by card nor O5, which is owed. The counter program's
        // opening balance, 1748.8 + 30 - 300 + 21.2 - 400 - 0 - 100, is the 1000 that A held.
        {"cash since day 1", text("B_CASH") + oid(chain.branchA) + stampOf(chain.day[1]),
         reals({400, 0, 100, 30, 21.2, 300, 1748.8})},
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
