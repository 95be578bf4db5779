// Sales analysis: a month by day and branch, the date of the first order, and the sums of the order lines
// grouped for a bar chart under filters.
#include <array>

#include "server/core/report_support.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tests/server/report_test_support.h"

namespace {

// What the chain's orders that are not cancelled add up to on each of its days (all at A but day 3, at B).
const double amountOfDay[4] = {50, 220, 260.5, 105.5};
// Quantities go with the amounts of the same days, 26.5 in all. The days overlap in neither array,
// so a test may add them up by month, year or day of the month as it needs.
const double quantityOfDay[4] = {5, 9, 7, 5.5};
const double profitOfDay[4] = {50, 160, 260.5, 65.5};
// The part of quantityOfDay that falls in the by-weight category: day 1 has 5 of its 9, day 3 has
// 3.5 of its 5.5. Only the case that filters by that category uses it, so a change to the chain's
// lines has to be carried into both arrays.
const double byWeightQuantityOfDay[4] = {5, 5, 4, 3.5};

class SalesAnalysisReportTest : public ReportTest {
  protected:
    // The year is compared as well, so that the same month of another year does not count as this
    // one.
    bool sameMonth(const dbDateTime& a, const dbDateTime& b) const {
        return a.year() == b.year() && a.month() == b.month();
    }
    // The ten values of a bar request.
    Bytes bar(std::array<int32_t, 10> values) const {
        // The command's name comes first and the values follow in the array's order, each as four
        // bytes, so a position in the array is a position in the request.
        Bytes body = text("SO_ANALYSE_BAR");
        for (int32_t v : values) {
            body = body + le32(v);
        }
        return body;
    }
    // The figures of the chain's days put into slots by the slot of each day; days of no slot are left out.
    template <class SlotOf>
    Reply slots(size_t count, const double (&ofDay)[4], SlotOf slotOf) const {
        // Every slot starts at zero and is sent even when no day falls into it, so the reply has
        // exactly count figures.
        std::vector<double> sums(count, 0);
        for (int d = 0; d < 4; d++) {
            int slot = slotOf(chain.day[d]);
            // The sign is tested before the cast: -1 turned into size_t would be a huge number. A
            // slot past the end is dropped in the same way.
            if (slot >= 0 && size_t(slot) < count) {
                // Days may share a slot, so figures are added and not assigned. With all four days
                // in May, the slots by month hold 636 in slot 4 and 0 in the other eleven.
                sums[size_t(slot)] += ofDay[d];
            }
        }
        Reply reply;
        for (double v : sums) {
            reply = reply + real8(v);
        }
        return reply;
    }
};

TEST_F(SalesAnalysisReportTest, MonthByDayAndBranch) {
    // Kind 3 is profit. The chain's four days may reach into the month before.
    const dbDateTime& today = chain.day[3];
    Reply rows;
    // The totals gather only the days that get a row, so the last row still agrees with the rows
    // above it when the chain began in the month before.
    double a = 0;
    double b = 0;
    for (int d = 0; d < 4; d++) {
        if (!sameMonth(chain.day[d], today)) {
            continue;
        }
        // Days 0 to 2 were sold at A and day 3 at B, so one of the two columns is zero in each
        // row. The third branch sold nothing and stays "0".
        double atA = d < 3 ? profitOfDay[d] : 0;
        double atB = d == 3 ? profitOfDay[d] : 0;
        rows = rows + texts({std::to_string(chain.day[d].day()), amountText(atA), amountText(atB), "0",
                             amountText(atA + atB)});
        a += atA;
        b += atB;
    }
    Reply title = int4(4) + texts({"日", "A店", "B店", "C店", "總數"});
    // The request carries year and month as four bytes each and the kind as a single byte. The row
    // of totals ends with an empty text that the rows of days do not have.
    expectReply(report(text("SO_ANALYSE") + le32(today.year()) + le32(today.month()) + Bytes{3}),
                title + rows + texts({"總數", amountText(a), amountText(b), "0", amountText(a + b), ""}));
    // In the usual case, all four days in this month.
    if (sameMonth(chain.day[0], today)) {
        // Kind 0 is the amount. The figures are written out here, so the format is checked without
        // amountText: 50 + 220 + 260.5 gives A 530.50, and B's 105.50 makes 636.00.
        expectReply(report(text("SO_ANALYSE") + le32(today.year()) + le32(today.month()) + Bytes{0}),
                    title + texts({std::to_string(chain.day[0].day()), "50.00", "0", "0", "50.00"}) +
                        texts({std::to_string(chain.day[1].day()), "220.00", "0", "0", "220.00"}) +
                        texts({std::to_string(chain.day[2].day()), "260.50", "0", "0", "260.50"}) +
                        texts({std::to_string(chain.day[3].day()), "0", "105.50", "0", "105.50"}) +
                        texts({"總數", "530.50", "105.50", "0", "636.00", ""}));
    }
    // A month without orders has no rows for its days, only the title and a row of zero totals.
    expectReply(report(text("SO_ANALYSE") + le32(2000) + le32(2) + Bytes{1}),
                title + texts({"總數", "0", "0", "0", "0", ""}));
}

TEST_F(SalesAnalysisReportTest, Bars) {
    // 李小明 is a member of "會員"; three years ago an order was taken and cancelled.
    int32_t thisYear = chain.day[3].year();
    oid_t members = 0;
    // Three years back makes the grouping by years four slots long, from thisYear - 3 in slot 0 to
    // thisYear in slot 3.
    dbDateTime longAgo(thisYear - 3, 6, 1, 10, 0, 0);
    withDatabase([&] {
        CustomerCategory category{};
        category.id = "01";
        category.name = "會員";
        members = storeRecord(category);
        changeRecord<Customer>(chain.lee, [&](Customer& c) { c.category = dbReference<CustomerCategory>(members); });
        SO cancelled{};
        cancelled.id = 99;
        cancelled.branch = dbReference<Branch>(chain.branchA);
        cancelled.transDate = longAgo;
        // Being cancelled, the order adds to no sum, yet it still sets the first year of the bars
        // and the date that SO_START answers.
        cancelled.cancel = true;
        storeRecord(cancelled);
    });
    int32_t member = int32_t(members);
    int32_t detergent = int32_t(chain.detergent);
    int32_t byWeight = int32_t(chain.byWeightCategory);
    int32_t branchB = int32_t(chain.branchB);
    int32_t admin = int32_t(chain.admin);
    int32_t month = chain.day[3].month();
    const dbDateTime& today = chain.day[3];
    const struct {
        const char* what;
        // Positions 0 to 4 filter by product, product category, customer category, branch and
        // employee, 5 to 7 by year, month and day; 8 chooses the grouping and 9 the figure: 0
        // amount, 1 quantity, 2 profit. A filter of 0 is open, and -1 as customer category keeps
        // walk-in orders. With branchB at 3 and grouping 2, the branches get 0, 105.5 and 0.
        std::array<int32_t, 10> request;
        // The cases check one another: the product categories give 176 + 240 + 160 + 60 = 636, and
        // the customer categories 375.5 + 260.5 = 636. Of the 375.5 without a category, 195.5 is
        // from walk-in orders and 180 from customers who have none.
        Reply expected;
    } cases[] = {
        {"product categories by id", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         texts({"磅洗衣物"}) + real8(176) + texts({"乾洗"}) + real8(240) + texts({"貨品"}) + real8(160) +
             texts({"大件磅洗"}) + real8(60) + texts({""})},
        {"product categories of one product's lines", {detergent, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         texts({"貨品"}) + real8(5) + texts({""})},
        {"product categories, another kind: the names alone", {0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
         texts({"磅洗衣物", "乾洗", "貨品", "大件磅洗", ""})},
        {"customer categories: without one first", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, reals({375.5, 260.5})},
        {"customer categories, walk-in orders only", {0, 0, -1, 0, 0, 0, 0, 0, 1, 0}, reals({195.5, 0})},
        {"customer categories, members only, profit", {0, 0, member, 0, 0, 0, 0, 0, 1, 2}, reals({0, 260.5})},
        {"branches in table order, profit", {0, 0, 0, 0, 0, 0, 0, 0, 2, 2}, reals({470.5, 65.5, 0})},
        {"branches, one branch", {0, 0, 0, branchB, 0, 0, 0, 0, 2, 0}, reals({0, 105.5, 0})},
        {"branches, today only", {0, 0, 0, 0, 0, today.year(), today.month(), today.day(), 2, 0},
         reals({0, 105.5, 0})},
        {"branches, an employee who sold nothing", {0, 0, 0, 0, admin, 0, 0, 0, 2, 0}, reals({0, 0, 0})},
        {"employees in table order", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, reals({0, 636})},
        {"years from the first order, cancelled, to this year", {0, 0, 0, 0, 0, 0, 0, 0, 4, 0},
         slots(4, amountOfDay, [&](const dbDateTime& d) { return d.year() - (thisYear - 3); })},
        {"months, by-weight quantities", {0, byWeight, 0, 0, 0, 0, 0, 0, 5, 1},
         slots(12, byWeightQuantityOfDay, [](const dbDateTime& d) { return d.month() - 1; })},
        {"days of this month", {0, 0, 0, 0, 0, thisYear, month, 0, 6, 0},
         slots(31, amountOfDay, [&](const dbDateTime& d) { return sameMonth(d, today) ? d.day() - 1 : -1; })},
        {"days, quantities of every month", {0, 0, 0, 0, 0, 0, 0, 0, 6, 1},
         slots(31, quantityOfDay, [](const dbDateTime& d) { return d.day() - 1; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(bar(c.request)), c.expected);
    }

    // Grouping 7 is past the last one, 6. Kind 3 is answered for product categories, with their
    // names, but not for branches.
    for (auto request : {std::array<int32_t, 10>{0, 0, 0, 0, 0, 0, 0, 0, 7, 0},
                         std::array<int32_t, 10>{0, 0, 0, 0, 0, 0, 0, 0, 2, 3}}) {
        SCOPED_TRACE("no grouping or no kind: no reply");
        client->send(10, bar(request));
        EXPECT_TRUE(client->sentNothingMore());
    }

    // The first order, cancelled as it is.
    expectReply(report(text("SO_START") + text("")), int4(longAgo.getStamp()));
}

// ServerTest is used in place of ReportTest because the chain's orders would give a first date.
TEST_F(ServerTest, FirstOrderOfAnEmptyDatabaseIsNow) {
    ProtocolClient client(port);
    ASSERT_NE(loginAdmin(client), 0);
    client.send(10, text("SO_START") + text(""));
    EXPECT_EQ(client.reply(), le32(dbDateTime::current().getStamp()));
}

}  // namespace
