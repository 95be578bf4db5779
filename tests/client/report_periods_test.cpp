// The period a report window opens with: from 00:00:00 of its first day to 23:59:59 of today, so that what
// is recorded today is in it; and an order taken now in "分行報表" as it opens.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "client/reports/branch_report_form.h"
#include "client/reports/product_report_form.h"
#include "client/reports/product_stock_report_form.h"
#include "client/reports/report_form.h"
#include "client/reports/supplier_report_form.h"
#include "engine/query/typed_cursor.h"
#include "tables/orders.h"
#include "tests/client/report_fixture.h"

namespace {

// A moment to the second, as "yyyy-mm-dd hh:mm:ss".
std::string moment(const dbDateTime& date)
{
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), date.hour(),
             date.minute(), date.second());
    return text;
}

std::string shown(const TDateTimePicker& picker) { return moment(makeDbDateTime(picker.dateTime())); }

template <class Form>
std::string period()
{
    Form form(nullptr);
    return shown(form.fromDate) + " - " + shown(form.toDate);
}

// On the first day of a month, half an hour into it (in UTC still the day before): the thirty days back
// reach into January.
TEST(ReportPeriods, EachWindowOpensOnItsDaysToTheEndOfToday)
{
    testsupport::setClock(2026, 3, 1, 0, 30, 0);
    const struct {
        const char* window;
        std::string period;
        const char* expected;
    } windows[] = {
        {"分行報表", period<TBranchReportForm>(), "2026-03-01 00:00:00 - 2026-03-01 23:59:59"},
        {"報表", period<TReportForm>(), "2026-03-01 00:00:00 - 2026-03-01 23:59:59"},
        {"入貨報表", period<TSupplierReportForm>(), "2026-01-30 00:00:00 - 2026-03-01 23:59:59"},
        {"貨品報表", period<TProductReportForm>(), "2026-01-30 00:00:00 - 2026-03-01 23:59:59"},
    };
    for (const auto& w : windows)
        EXPECT_EQ(w.period, w.expected) << w.window;
    // The stock report asks for the stock at the end of a day only.
    TProductStockReportForm stock(nullptr);
    EXPECT_EQ(shown(stock.toDate), "2026-03-01 23:59:59");
}

using ReportPeriodTest = ReportFormTest;

TEST_F(ReportPeriodTest, AnOrderTakenNowIsInTheBranchReportAsItOpens)
{
    // In the last second of a day.
    testsupport::setClock(2026, 3, 18, 23, 59, 59);
    const dbDateTime now = dbDateTime::current();
    open("C01", "PW", [this, now] {
        SItem line{};
        line.product = dbReference<Product>(chain.suit);
        line.quantity = 1;
        line.price = line.oPrice = 95;
        SO order{};
        order.id = 99;
        order.branch = dbReference<Branch>(chain.branchA);
        order.employee = dbReference<Employee>(chain.clerk);
        order.transDate = now;
        order.items.append(insert(line));
        order.payment = order.payment2 = dbReference<PaymentMethod>(chain.cash);
        order.receive1 = 95;
        order.payDate = now;
        order.remark = "";
        insertWithOid(order);
    });
    withBranchReport([&](TBranchReportForm& form) {
        form.soAmountButton.click();
        EXPECT_EQ(dataRows(form.grid),
                  (TGridRows{{std::to_string(chain.suit), "乾洗", "西裝", "2000002", "1", "95.00", "NA", "95", "NA"},
                             {"ID", "", "總數 (1):", "", "1", "95.00", "NA", "", "NA"}}));
    });
}

}  // namespace
