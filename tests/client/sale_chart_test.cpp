// "銷售分析報表" against the server program holding the sales chain, opened as the head office's report
// opens it and from the branch report: the years since the first order, the daily chart of this month first,
// each grouping's bars with the values added up by hand, the filters (the customer category "非客戶", a
// product picked and the pick cancelled) with the title lines they make, the filters a new grouping sets
// back, the palette's colours, the landscape print; and against a scripted peer, replies that hold less
// than the lists, which draw nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "client/products/product_list_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/report_windows.h"
#include "client/reports/sale_report_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "platform/big5.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"
#include "tests/client/fake_server.h"
#include "tests/client/sales_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"

namespace {

using Texts = std::vector<std::string>;

struct Bar {
    std::string label;
    double value;
    bool operator==(const Bar&) const = default;
};
using Bars = std::vector<Bar>;

std::ostream& operator<<(std::ostream& out, const Bar& bar) { return out << big5ToUtf8(bar.label) << "=" << bar.value; }

Bars barsOf(const TSaleReportForm& form)
{
    Bars bars;
    for (const TChart::TBar& bar : form.Chart1.bars())
        bars.push_back({bar.label, bar.value});
    return bars;
}

// Bars labelled 1 to count, all 0 but those given.
Bars numbered(int count, const std::map<int, double>& values)
{
    Bars bars;
    for (int i = 1; i <= count; ++i) {
        auto found = values.find(i);
        bars.push_back({std::to_string(i), found != values.end() ? found->second : 0});
    }
    return bars;
}

Texts items(const TComboBox& list)
{
    Texts texts;
    for (int i = 0; i < list.itemCount(); ++i)
        texts.push_back(list.item(i));
    return texts;
}

void choose(TComboBox& list, const std::string& text)
{
    for (int i = 0; i < list.itemCount(); ++i)
        if (list.item(i) == text) {
            list.setItemIndex(i);
            return;
        }
    ADD_FAILURE() << "no entry " << big5ToUtf8(text);
}

// A new grouping, as the user picks it.
void group(TSaleReportForm& form, const std::string& grouping)
{
    choose(form.record, grouping);
    form.recordChange();
}

void expectPaletteColours(const TSaleReportForm& form)
{
    const auto& bars = form.Chart1.bars();
    for (size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i].color, TChart::paletteColor(int(i))) << i;
}

using SaleChartTest = SalesFormTest;

TEST_F(SaleChartTest, TheHeadOfficesChartGroupsFiltersAndPrints)
{
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("Charts");
    open("ADMIN", "PAVOK", [this] { chain.addOrders(); });
    dbDateTime today = dbDateTime::currentDate();
    const std::string thisYear = std::to_string(today.year()), lastYear = std::to_string(today.year() - 1);
    const std::string thisMonth = std::to_string(today.month());
    std::map<int, double> thisMonthsDays{{1, 200}};
    thisMonthsDays[today.day()] += 60;

    int shown = 0;
    script<TProductListForm>([&](TProductListForm& list) {
        EXPECT_FALSE(list.actionPanel.visible());
        // The first pick takes 洗衣液, the second is cancelled.
        if (shown++ > 0)
            return;
        for (int row = 1; row < list.grid.rowCount(); ++row)
            if (list.grid.cell(3, row) == "洗衣液")
                list.grid.setRow(row);
        list.setModalResult(mrOk);
    });
    int charts = 0;
    script<TSaleReportForm>([&](TSaleReportForm& form) {
        ++charts;
        EXPECT_EQ(form.caption(), "銷售分析報表");
        EXPECT_EQ(form.windowState(), wsMaximized);
        EXPECT_TRUE(form.data.enabled());
        EXPECT_EQ(items(form.data), (Texts{"銷售額", "銷售量", "利潤"}));
        EXPECT_EQ(items(form.record), (Texts{"貨品類別", "客戶類別", "分店", "員工", "年", "月", "日"}));
        EXPECT_EQ(items(form.productCategory), (Texts{"所有", "乾洗", "貨品"}));
        EXPECT_EQ(items(form.customerCategory), (Texts{"所有", "非客戶", "普通", "VIP", "公司"}));
        EXPECT_EQ(items(form.branch), (Texts{"所有", "北店", "南店"}));
        // The years from the first order on, this year chosen.
        EXPECT_EQ(items(form.year), (Texts{"所有", lastYear, thisYear}));
        EXPECT_EQ(form.year.text(), thisYear);
        EXPECT_EQ(form.month.text(), thisMonth);
        EXPECT_EQ(form.day.text(), "所有");

        // First: this month's amounts by day.
        EXPECT_EQ(form.record.text(), "日");
        EXPECT_EQ(form.Chart1.titles(),
                  (Texts{"每日銷售額分析報表", " 年: " + thisYear + " 月: " + thisMonth, "總數: 260.00"}));
        EXPECT_EQ(barsOf(form), numbered(31, thisMonthsDays));
        expectPaletteColours(form);

        // By customer category: the walk-ins first, then the categories by code.
        group(form, "客戶類別");
        form.queryButton.click();
        EXPECT_EQ(form.Chart1.titles(),
                  (Texts{"客戶類別銷售額分析報表", " 年: " + thisYear + " 月: " + thisMonth, "總數: 260.00"}));
        EXPECT_EQ(barsOf(form), (Bars{{"非客戶", 30}, {"普通", 170}, {"VIP", 60}, {"公司", 0}}));
        expectPaletteColours(form);
        choose(form.customerCategory, "非客戶");
        sendKey(form, vkF2);
        EXPECT_EQ(form.Chart1.titles(), (Texts{"客戶類別銷售額分析報表",
                                               " 客戶類別: 非客戶 年: " + thisYear + " 月: " + thisMonth,
                                               "總數: 30.00"}));
        EXPECT_EQ(barsOf(form), (Bars{{"非客戶", 30}, {"普通", 0}, {"VIP", 0}, {"公司", 0}}));

        // By year: year, month and day go back to "所有"; without a filter the second line is empty.
        choose(form.day, "1");
        choose(form.customerCategory, "所有");
        group(form, "年");
        EXPECT_EQ(form.year.text(), "所有");
        EXPECT_EQ(form.month.text(), "所有");
        EXPECT_EQ(form.day.text(), "所有");
        form.queryButton.click();
        EXPECT_EQ(form.Chart1.titles(), (Texts{"每年銷售額分析報表", "", "總數: 420.00"}));
        EXPECT_EQ(barsOf(form), (Bars{{lastYear, 160}, {thisYear, 260}}));

        // By month: the year stays.
        choose(form.year, thisYear);
        choose(form.day, "1");
        group(form, "月");
        EXPECT_EQ(form.year.text(), thisYear);
        EXPECT_EQ(form.day.text(), "所有");
        form.queryButton.click();
        EXPECT_EQ(barsOf(form), numbered(12, {{today.month(), 260}}));

        // A product picked filters the lines; a pick cancelled drops it again.
        form.searchButton.click();
        EXPECT_EQ(form.productOid, int32_t(chain.detergent));
        EXPECT_EQ(form.name.text(), "洗衣液");
        EXPECT_EQ(form.Chart1.titles(),
                  (Texts{"每月銷售額分析報表", " 貨品: 洗衣液 年: " + thisYear, "總數: 180.00"}));
        EXPECT_EQ(barsOf(form), numbered(12, {{today.month(), 180}}));
        form.searchButton.click();
        EXPECT_EQ(form.productOid, 0);
        EXPECT_EQ(form.name.text(), "");
        EXPECT_EQ(form.Chart1.titles(), (Texts{"每月銷售額分析報表", " 年: " + thisYear, "總數: 260.00"}));

        // Quantities by branch, then by product category: the categories that sold.
        choose(form.data, "銷售量");
        group(form, "分店");
        form.queryButton.click();
        EXPECT_EQ(form.Chart1.titles()[0], "分店銷售量分析報表");
        EXPECT_EQ(barsOf(form), (Bars{{"北店", 4}, {"南店", 3}}));
        choose(form.branch, "北店");
        group(form, "貨品類別");
        form.queryButton.click();
        EXPECT_EQ(form.Chart1.titles(),
                  (Texts{"貨品類別銷售量分析報表", " 分店: 北店 年: " + thisYear, "總數: 4.00"}));
        EXPECT_EQ(barsOf(form), (Bars{{"乾洗", 1}, {"貨品", 3}}));

        // The print: one landscape page on the printer chosen, with the three title lines.
        queueDialogScript([](TCommonDialog& dialog) {
            dynamic_cast<TPrintDialog&>(dialog).printerName = "Charts";
            return true;
        });
        form.printButton.click();
        sendKey(form, vkEscape);
    });
    ASSERT_TRUE(bool(reportWindows().saleChart));
    reportWindows().saleChart(*mainForm, mainForm->connection, false);
    EXPECT_EQ(charts, 1);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(messages.empty()) << big5ToUtf8(messages.front());

    std::vector<std::string> jobs = cups.capturedJobs("Charts", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string pdf = top.file("chart.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Pages:"), "1");
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "842 x 595 pts (A4)");
    std::string text = testsupport::pdfPageText(pdf, 1);
    for (const std::string& line : Texts{"貨品類別銷售量分析報表", "分店: 北店 年: " + thisYear, "總數: 4.00", "乾洗", "貨品"})
        EXPECT_NE(text.find(big5ToUtf8(line)), std::string::npos) << big5ToUtf8(line) << "\n" << text;
}

TEST_F(SaleChartTest, FromTheBranchReportOnlyQuantitiesAreCharted)
{
    open("C01", "PW", [this] { chain.addOrders(); });
    int charts = 0;
    script<TSaleReportForm>([&](TSaleReportForm& form) {
        ++charts;
        EXPECT_EQ(form.data.text(), "銷售量");
        EXPECT_FALSE(form.data.enabled());
        EXPECT_EQ(form.Chart1.titles()[0], "每日銷售量分析報表");
        // The clerk of 北店 without the head-office reports charts his branch alone, by branch too.
        EXPECT_EQ(form.branch.text(), "北店");
        EXPECT_FALSE(form.branch.enabled());
        EXPECT_EQ(barsOf(form), numbered(31, {{1, 4}}));
        group(form, "分店");
        form.runAnalysis();
        EXPECT_EQ(form.branch.text(), "北店");
        EXPECT_EQ(barsOf(form), (Bars{{"北店", 4}, {"南店", 0}}));
        group(form, "日");
        form.runAnalysis();
        // Its help page lies in the folder "help", not in "client_help".
        sendKey(form, vkF1);
        EXPECT_TRUE(opened.empty());
        std::filesystem::create_directories(clientFolder + "/help");
        testsupport::writeFileBytes(clientFolder + "/help/anaylse.htm", "<html></html>");
        sendKey(form, vkF1);
        EXPECT_EQ(opened, Texts{programDir + "/help/anaylse.htm"});
    });
    script<TBranchReportForm>([&](TBranchReportForm& report) {
        EXPECT_TRUE(report.XiButton2.enabled());
        report.XiButton2.click();
    });
    mainForm->branchButton.click();
    EXPECT_EQ(charts, 1);
    EXPECT_TRUE(messages.empty());
}

// Against a scripted peer with two branches and no other lists.
class SaleChartRepliesTest : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        useServer("127.0.0.1", peer.port());
        chain.branches = {{31, "A店"}, {32, "B店"}};
        logIn(chain.id, chain.password);
        mainForm->Timer1.setEnabled(false);
    }

    // The reply to "SO_ANALYSE_BAR" by its grouping.
    void answer(int32_t grouping, const Bytes& reply)
    {
        std::lock_guard<std::mutex> guard(mutex);
        replies[grouping] = reply;
    }

  private:
    std::mutex mutex;
    std::map<int32_t, Bytes> replies;

  protected:
    // Last, after what its handler uses: the peer's thread ends before that goes.
    FakeChain chain;
    FakeServer peer{[this](const FakeRequest& request) -> std::optional<Bytes> {
        if (request.command == 10 && request.name() == "SO_START")
            return le32(dbDateTime(2025, 3, 1, 0, 0, 0).getStamp());
        if (request.command == 10 && request.name() == "SO_ANALYSE_BAR") {
            std::lock_guard<std::mutex> guard(mutex);
            auto found = replies.find(request.int32At(std::strlen("SO_ANALYSE_BAR") + 1 + 8 * 4));
            return found != replies.end() ? std::optional<Bytes>(found->second) : std::nullopt;
        }
        return chain.answer(request);
    }};
};

Bytes doubles(std::initializer_list<double> values)
{
    Bytes bytes;
    for (double value : values) {
        unsigned char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.insert(bytes.end(), raw, raw + sizeof value);
    }
    return bytes;
}

TEST_F(SaleChartRepliesTest, ARepliesThatHoldsLessThanTheListsDrawsNothing)
{
    answer(6, doubles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                       27, 28, 29, 30, 31}));
    const struct {
        const char* what;
        const char* grouping;
        Bytes reply;
        const char* said;
    } cases[] = {
        {"one branch of two", "分店", doubles({5}), "無法檢視."},
        {"eleven months", "月", doubles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), "無法檢視."},
        {"a category without its value", "貨品類別", text("乾洗") + le32(0), "無法檢視."},
        {"categories without their end", "貨品類別", text("乾洗") + doubles({3}), "無法檢視."},
        {"a refusal", "分店", le32(-2) + text("沒有權限."), "沒有權限."},
    };
    int charts = 0;
    setModalScript([&](TForm& form) {
        if (auto* box = dynamic_cast<TYesNoForm*>(&form)) {
            messages.push_back(box->msg.caption());
            return;
        }
        auto* chart = dynamic_cast<TSaleReportForm*>(&form);
        ASSERT_NE(chart, nullptr);
        ++charts;
        EXPECT_EQ(items(chart->branch), (Texts{"所有", "A店", "B店"}));
        EXPECT_EQ(items(chart->year).size(), size_t(dbDateTime::current().year() - 2025 + 2));
        EXPECT_EQ(chart->Chart1.bars().size(), 31u);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            messages.clear();
            answer(c.grouping == std::string("分店") ? 2 : c.grouping == std::string("月") ? 5 : 0, c.reply);
            group(*chart, c.grouping);
            chart->queryButton.click();
            EXPECT_EQ(messages, Texts{c.said});
            EXPECT_TRUE(chart->Chart1.bars().empty());
            EXPECT_TRUE(chart->Chart1.titles().empty());
            // The next answer is drawn.
            group(*chart, "日");
            chart->queryButton.click();
            EXPECT_EQ(chart->Chart1.bars().size(), 31u);
        }
    });
    showSaleChart(*mainForm, mainForm->connection, false);
    EXPECT_EQ(charts, 1);
}

}  // namespace
