// The detail and daily reports of a branch: order details, orders not complete, sent SMS messages, income
// per day and today's takings.
#include "tables/orders.h"
#include "tests/server/report_test_support.h"

namespace {

// The cases read the same stored orders from different sides, so their figures have to agree.
// Order A4 of 160 counts as income on day 2, where 160 and the 60 of 被套 give the 220 not washed by
// weight. Its money counts on day 3, the day it was paid, both in the income per day and in
// today's takings.
TEST_F(ReportTest, DetailAndDailyReplies) {
    const struct {
        const char* what;
        // The report's name, then the branch's oid, then the period. SmsMsg is asked without a
        // branch and B_TODAY without a period.
        Bytes request;
        // In the order details, the count before an order's lines tells the reader how many groups
        // of five texts follow. The totals and the pairs of payment and amount come next, and an
        // empty text ends the pairs. One more empty text ends the list of orders, so an empty
        // period gives that text alone. Unit prices are rounded to cents: 40.50 over 4 is 10.125,
        // shown as 10.13.
        Reply expected;
    } cases[] = {
        // Quantities add up to 2.5 + 2.5 + 1 = 6; unit prices are price over quantity.
        {"order details", text("B_SO_DETAIL") + oid(chain.branchA) + period(),
         texts({orderTime(chain.at(1, 10, 0)), "A2", "陳大文"}) + int4(3) +
             texts({"W01", "水洗衣物  ", "2.50", "10.00", "25.00", "W01", "水洗衣物  ", "2.50", "10.00", "25.00",
                    "D01", "西裝 黑色 名牌", "1", "80.00", "80.00", "6", "130.00", "現金", "200.00", "信用卡",
                    "30.00", ""}) +
             texts({orderTime(chain.at(1, 11, 0)), "A3", ""}) + int4(1) +
             texts({"G01", "洗衣液  ", "3", "30.00", "90.00", "3", "90.00", "現金", "90.00", ""}) +
             texts({orderTime(chain.at(2, 12, 0)), "A4", "李小明"}) + int4(1) +
             texts({"D01", "西裝  ", "2", "80.00", "160.00", "2", "160.00", "現金", "160.00", ""}) +
             texts({orderTime(chain.at(2, 13, 0)), "A5", "李小明"}) + int4(2) +
             texts({"W01", "水洗衣物  ", "4", "10.13", "40.50", "W02", "被套  ", "1", "60.00", "60.00", "5", "100.50",
                    "尚欠", "100.50", ""}) +
             texts({""})},
        {"order details, empty period", text("B_SO_DETAIL") + oid(chain.branchA) + emptyPeriod(), texts({""})},

        {"orders not complete, whatever the period", text("B_SO_NO_COMPLETE") + oid(chain.branchA) + emptyPeriod(),
         texts({orderTime(chain.at(1, 10, 0)), "A2", "陳大文"}) + int4(1) + texts({"D01", "西裝", "黑色", "名牌", ""})},
        {"orders not complete, none", text("B_SO_NO_COMPLETE") + oid(chain.branchB) + period(), texts({""})},

        {"SMS messages, newest first", text("SmsMsg") + period(),
         texts({formatDateWithSlashes(chain.day[2]) + " 09:00", "92345678", "請取衣物",
                formatDateWithSlashes(chain.day[1]) + " 10:05", "91234567", "衣物已洗好", ""})},
        {"SMS messages, empty period", text("SmsMsg") + emptyPeriod(), texts({""})},

        // 被套 is of "大件磅洗", not washed by weight. Today A took no order but was paid for O4.
        {"income per day", text("B_DAILY") + oid(chain.branchA) + period(),
         texts({formatDate(chain.day[1]), "5", "2", "50", "170", "220", "290", "30"}) +
             texts({formatDate(chain.day[2]), "4", "1", "40.50", "220", "260.50", "50", "0"}) +
             texts({formatDate(chain.day[3]), "0", "0", "0", "0", "0", "160", "0", ""})},
        {"income per day of the other branch", text("B_DAILY") + oid(chain.branchB) + period(),
         texts({formatDate(chain.day[3]), "3.50", "1", "35.50", "70", "105.50", "70", "35.50", ""})},
        {"income per day, empty period", text("B_DAILY") + oid(chain.branchA) + emptyPeriod(), texts({""})},

        // O4, taken yesterday, was paid today; O5 is still owed.
        {"today at a branch that took nothing today", text("B_TODAY") + oid(chain.branchA),
         texts({"日期", formatDateWithSlashes(chain.day[3]), "磅洗總額", "0", "磅洗單數", "0", "其他總額", "0",
                "其他單數", "0", "是日總額", "0", "是日收取", "0", "新增尚欠", "0", "尚欠已付", "160.00", "累計尚欠",
                "100.50", "是日總收", "160.00", "現金付款", "160.00", "非現金付款", "0", ""})},
        {"today at a branch that took an order today", text("B_TODAY") + oid(chain.branchB),
         texts({"日期", formatDateWithSlashes(chain.day[3]), "磅洗總額", "35.50", "磅洗單數", "1", "其他總額",
                "70.00", "其他單數", "1", "是日總額", "105.50", "是日收取", "105.50", "新增尚欠", "0", "尚欠已付",
                "0", "累計尚欠", "0", "是日總收", "105.50", "現金付款", "70.00", "非現金付款", "35.50", ""})},
        {"today at a branch without orders", text("B_TODAY") + oid(chain.branchC),
         texts({"日期", formatDateWithSlashes(chain.day[3]), "磅洗總額", "0", "磅洗單數", "0", "其他總額", "0",
                "其他單數", "0", "是日總額", "0", "是日收取", "0", "新增尚欠", "0", "尚欠已付", "0", "累計尚欠", "0",
                "是日總收", "0", "現金付款", "0", "非現金付款", "0", ""})},
    };
    for (const auto& c : cases) {
        // Names the case in a failure, as the cases share one expectation below.
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

// Orders of branch C over more than a year, some lines taken back and some not: the orders not complete come
// newest first, whatever their age; cancelled orders and other branches' are left out.
TEST_F(ReportTest, OrdersNotCompleteNewestFirstOverTheHistory) {
    // Counting back from noon keeps a time on the intended date even if the clock was moved by an
    // hour in between.
    const int32_t noon = chain.day[3].getStamp() + 12 * 3600;
    auto daysAgo = [noon](int days) { return dbDateTime(time_t(noon - days * 86400)); };
    withDatabase([&] {
        // Stores an order with two lines, one of status 0 and one of status 3. The report is to
        // give the first alone. Only that line has a colour, so the reply shows which one was
        // taken.
        auto order = [&](oid_t branch, int32_t id, int days, bool cancel) {
            SO record{};
            for (int8_t status : {0, 3}) {
                SItem line;
                line.product = dbReference<Product>(chain.suit);
                line.status = status;
                line.productColor = status == 0 ? "黑色" : "";
                // The line is stored first because the order holds a reference to it, not the line
                // itself.
                record.items.append(dbReference<SItem>(storeRecord(line)));
            }
            record.id = id;
            record.branch = dbReference<Branch>(branch);
            record.transDate = daysAgo(days);
            record.cancel = cancel;
            storeRecord(record);
        };
        // The ages follow neither the numbers nor the order of storing: 11, 12 and 15 are 400, 5
        // and 40 days old. A reply in stored order, or in its reverse, would therefore fail.
        order(chain.branchC, 11, 400, false);
        order(chain.branchC, 12, 5, false);
        // At 10 days, this cancelled order would come between 12 and 15 if it were let through, as
        // would branch A's of 7 days.
        order(chain.branchC, 13, 10, true);
        order(chain.branchA, 14, 7, false);
        order(chain.branchC, 15, 40, false);
        // Called once the last order is stored, so that it can take in all five.
        fillKeptTablesAnew();
    });
    // The number is the branch's letter and the order's id, as C12 for id 12. The text after it is
    // empty because these orders are given no customer, and the count is 1 because the line of
    // status 3 is left out.
    auto row = [&](int days, const char* number) {
        return texts({orderTime(daysAgo(days)), number, ""}) + int4(1) + texts({"D01", "西裝", "", "黑色"});
    };
    // Rows follow each other with nothing between them; the single empty text ends the list.
    expectReply(report(text("B_SO_NO_COMPLETE") + oid(chain.branchC) + period()),
                row(5, "C12") + row(40, "C15") + row(400, "C11") + texts({""}));
}

}  // namespace
