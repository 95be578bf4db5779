// The web sales summary over the fixture day whose totals were worked out by hand.
#include "server/reports/sales_summary.h"

#include <string>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "tests/server/web_fixture.h"

namespace {

TEST_F(SalesDayTest, EveryRowMatchesTheHandComputedFigures) {
    // The pages are asked for under this session, so without a login no case below could mean
    // anything.
    ASSERT_GT(session, 0);
    const struct {
        // The day may come as fromDate or as date. Times count only together with toDate, and the
        // last minute is counted whole: toTime=18:09 reaches 18:09:59.
        std::string variables;
        // The values stand in the order of the page's rows, from branch and date to the non-cash
        // payments. In the first case 230.25 + 1,456.50 = 1,686.75 is the day's sales, and 365.25
        // + 60.00 = 425.25 received equals 375.00 in cash and 50.25 otherwise. The total owed,
        // 1,307.00, is 1,241.50 at one shop and 65.50 at the other, and stays the same whatever
        // the period.
        std::vector<std::string> values;
    } cases[] = {
        {"&fromDate=20240515",
         {"所有", "2024/05/15", "230.25", "3", "1,456.50", "5", "1,686.75", "365.25", "1,261.50", "60.00", "1,307.00",
          "425.25", "375.00", "50.25"}},
        // The whole day whatever the times say, when there is no last day.
        {"&fromDate=20240515&fromTime=12:00&toTime=12:30" + branchVariable(shopA),
         {"中山", "2024/05/15", "150.25", "2", "1,456.50", "5", "1,606.75", "365.25", "1,241.50", "60.00", "1,241.50",
          "425.25", "375.00", "50.25"}},
        {"&date=20240515" + branchVariable(shopB),
         {"信義", "2024/05/15", "80.00", "1", "0", "0", "80.00", "0", "20.00", "0", "65.50", "0", "0", "0"}},
        {"&fromDate=20240517",
         {"所有", "2024/05/17", "0", "0", "0", "0", "0", "0", "0", "60.00", "1,307.00", "60.00", "0", "60.00"}},
        // 10:30:00 to 18:09:59.
        {"&fromDate=20240515&toDate=20240515&fromTime=10:30&toTime=18:09",
         {"所有", "2024/05/15", "80.00", "1", "1,249.50", "3", "1,329.50", "15.00", "1,254.50", "60.00", "1,307.00",
          "75.00", "75.00", "0"}},
        {"&fromDate=20240514&toDate=20240516",
         {"所有", "2024/05/14", "230.25", "3", "1,516.50", "6", "1,746.75", "365.25", "1,261.50", "60.00", "1,307.00",
          "425.25", "375.00", "50.25"}},
        // A branch that does not exist: no name and no figures of other branches.
        {"&fromDate=20240515&branch=999999",
         {"", "2024/05/15", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variables);
        EXPECT_EQ(summaryRows(summary(session, c.variables)), expectedRows(c.values));
    }
}

TEST_F(SalesDayTest, TheFiguresServeOtherCallersToo) {
    SalesSummary figures;
    // The period runs to the last second of the fixture day, and the figures must equal the row
    // that the page shows for shopB on 2024/05/15.
    withDatabase([&] { figures = computeSalesSummary(at(0, 0, 0), at(0, 23, 59, 59), shopB.getOid()); });
    EXPECT_EQ(figures.laundryLines, 1);
    EXPECT_DOUBLE_EQ(figures.laundryAmount, 80);
    EXPECT_DOUBLE_EQ(figures.sales, 80);
    EXPECT_DOUBLE_EQ(figures.newOwed, 20);
    // The total owed is larger than the 20 newly owed because it is not limited to the period.
    EXPECT_DOUBLE_EQ(figures.totalOwed, 65.5);
    EXPECT_DOUBLE_EQ(figures.dayReceived(), 0);
}

TEST_F(SalesDayTest, ThePageIsExactAndItsButtonsMoveByCalendarDays) {
    // The first of a month without sales: the button back has to cross into April, and every
    // figure is 0 except the total owed, which shows 1,241.50 although the period is earlier than
    // the fixture's sales.
    std::string page = summary(session, "&fromDate=20240501" + branchVariable(shopA));
    std::string a = std::to_string(shopA.getOid());
    std::string s = std::to_string(session);
    // All three buttons share this start and keep branch and session. The first ends here, with no
    // date; the other two add fromDate.
    std::string again = "location='?page=mainPage&branch=" + a + "&session=" + s;
    EXPECT_EQ(page,
              "<meta charset=big5><meta name='viewport' content='width=device-width, initial-scale=1.0'>"
              "<LINK href='bootstrap.css' rel=stylesheet><html><head><title>銷售簡報</title></head><body>"
              "<CENTER><table class='table table-hover' border=1>"
              "<tr bgcolor=#006600><td><font color=#FFFFCC><div align=center>項目</font>"
              "<td><font color=#FFFFCC><div align=center>數據"
              "<tr><td>分店<td>中山<tr bgcolor=#FFFFCC><td>日期<td>2024/05/01"
              "<tr><td>磅洗總額<td><div align=right>0<tr bgcolor=#FFFFCC><td>磅洗單數<td><div align=right>0"
              "<tr><td>其他總額<td><div align=right>0<tr bgcolor=#FFFFCC><td>其他單數<td><div align=right>0"
              "<tr><td>是日總額<td><div align=right>0<tr bgcolor=#FFFFCC><td>是日收取<td><div align=right>0"
              "<tr><td>新增尚欠<td><div align=right>0<tr bgcolor=#FFFFCC><td>尚欠已付<td><div align=right>0"
              "<tr><td>累計尚欠<td><div align=right>1,241.50<tr bgcolor=#FFFFCC><td>是日總收<td><div align=right>0"
              "<tr><td>現金付款<td><div align=right>0<tr bgcolor=#FFFFCC><td>非現金付款<td><div align=right>0"
              "</table><P><input type=button  value='重新查詢' onclick=\"" +
                  again + "'\">&nbsp;&nbsp;&nbsp;<input type=button  value='20240430' onclick=\"" + again +
                  "&fromDate=20240430'\">&nbsp;&nbsp;&nbsp;<input type=button value='20240502' onclick=\"" + again +
                  "&fromDate=20240502'\"></CENTER>");
}

// Runs the server in a time zone with daylight saving, where a calendar day is not always 24 hours
// long.
class SalesSummaryDaylightTest : public WebTest {
  protected:
    const char* timeZone() const override { return berlin; }
};

// In Berlin 31 March 2024 has 23 hours and 27 October has 25. Steps of 86,400 seconds from
// midnight would go wrong: back from 1 April they reach 23:00 on 30 March, and on from 27 October
// they reach 23:00 of the same day.
TEST_F(SalesSummaryDaylightTest, DaysOfTwentyThreeOrTwentyFiveHoursMoveByOneDay) {
    int32_t session = webLogin();
    ASSERT_GT(session, 0);
    // Besides the days around both clock changes, the cases cross a year's end and the 29 February
    // of a leap year.
    const struct {
        const char* day;
        const char* prev;
        const char* next;
    } cases[] = {
        {"20240401", "20240331", "20240402"}, {"20240331", "20240330", "20240401"},
        {"20241027", "20241026", "20241028"}, {"20241028", "20241027", "20241029"},
        {"20240101", "20231231", "20240102"}, {"20240301", "20240229", "20240302"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        std::string page = summary(session, std::string("&fromDate=") + c.day);
        // The link is checked along with the label, since either could carry a wrong day. No
        // branch is asked for, so the link says branch=0.
        EXPECT_NE(page.find(std::string("value='") + c.prev + "' onclick=\"location='?page=mainPage&branch=0&session=" +
                            std::to_string(session) + "&fromDate=" + c.prev + "'\">"),
                  std::string::npos);
        EXPECT_NE(page.find(std::string("<input type=button value='") + c.next + "'"), std::string::npos);
    }
}

}  // namespace
