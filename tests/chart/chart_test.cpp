// The bar chart: its bars in Qt Charts with their own colours and labels, the marks of their values, the
// title lines, and the print on one landscape page into a PDF file or on a printer of the system.
#include "platform/big5.h"
#include "platform/chart/chart.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_text.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"
#include "tests/support/test_support.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QStackedBarSeries>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The cast is unchecked: it relies on the chart's widget being a QChartView.
QChart& qtChart(TChart& chart) { return *static_cast<QChartView*>(chart.widget())->chart(); }

// The marks the chart shows, left to right.
std::vector<std::string> shownMarks(TChart& chart)
{
    std::vector<std::pair<double, std::string>> marks;
    // Looks at direct children only; the cast yields null for items of other kinds, which are
    // skipped. Children come in stacking order, hence the sort by x below.
    for (QGraphicsItem* item : qtChart(chart).childItems())
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            marks.emplace_back(text->pos().x(), fromQString(text->text()));
    std::sort(marks.begin(), marks.end());
    std::vector<std::string> texts;
    for (const auto& mark : marks)
        texts.push_back(mark.second);
    return texts;
}

TEST(Chart, EachBarIsDrawnInItsOwnColourOverItsLabelWithItsMark)
{
    TForm form;
    form.setBounds(0, 0, 800, 500);
    TChart chart(form);
    chart.setAlign(alClient);
    chart.setTitles({"每日銷售量分析報表", "", "總數: 7"});
    // Two bars share a label: the axis still has one category per bar.
    chart.addBar("1", 3, TChart::paletteColor(0));
    chart.addBar("1", 0, TChart::paletteColor(1));
    chart.addBar("非客戶", 4, TChart::paletteColor(2));
    form.show();

    // An ASSERT, so that a wrong count ends the test before the indexing below.
    ASSERT_EQ(chart.bars().size(), 3u);
    EXPECT_EQ(chart.bars()[2].label, "非客戶");
    EXPECT_EQ(chart.bars()[2].value, 4);
    EXPECT_EQ(chart.bars()[1].color, TChart::paletteColor(1));

    QChart& qt = qtChart(chart);
    EXPECT_FALSE(qt.legend()->isVisible());
    ASSERT_EQ(qt.series().size(), 1);
    auto* series = qobject_cast<QStackedBarSeries*>(qt.series().front());
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->count(), 3);
    // Every bar is a set of its own with a value for each category, zero except at its own place:
    // the third set is {0, 0, 4}. Stacked, the zeros add no height, so each category shows one bar
    // in its own colour. The second set is all zeros because its bar's value is 0.
    for (int i = 0; i < 3; ++i) {
        QBarSet* set = series->barSets()[i];
        EXPECT_EQ(fromQColor(set->color()), TChart::paletteColor(i));
        ASSERT_EQ(set->count(), 3);
        for (int at = 0; at < 3; ++at)
            EXPECT_EQ(set->at(at), at == i ? chart.bars()[size_t(i)].value : 0.0) << i << " " << at;
    }
    // QBarCategoryAxis does not keep duplicate categories, so a count of 3 shows that the two bars
    // labelled "1" were given distinct ones.
    auto* axis = qobject_cast<QBarCategoryAxis*>(qt.axes(Qt::Horizontal).front());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->count(), 3);
    EXPECT_EQ(axis->at(2), toQString("非客戶"));
    // The bar of value 0 has no height but still gets its mark.
    EXPECT_EQ(shownMarks(chart), (std::vector<std::string>{"3", "0", "4"}));
    EXPECT_TRUE(qt.title().contains(toQString("每日銷售量分析報表")));

    // The titles stay while the bars go, and go on their own.
    chart.clear();
    EXPECT_TRUE(chart.bars().empty());
    EXPECT_TRUE(qt.series().empty());
    EXPECT_TRUE(shownMarks(chart).empty());
    EXPECT_EQ(chart.titles(), (std::vector<std::string>{"每日銷售量分析報表", "", "總數: 7"}));
    chart.clearTitles();
    chart.addTitle("銷售分析圖表");
    EXPECT_EQ(chart.titles(), std::vector<std::string>{"銷售分析圖表"});
    EXPECT_TRUE(qt.title().contains(toQString("銷售分析圖表")));
}

TEST(Chart, ThePaletteRepeatsAndMarksGroupThousands)
{
    EXPECT_EQ(TChart::paletteColor(0), clRed);
    EXPECT_NE(TChart::paletteColor(0), TChart::paletteColor(1));
    // Index 16 wraps round to the first colour, so callers may pass any running bar number from 0
    // up.
    EXPECT_EQ(TChart::paletteColor(16), TChart::paletteColor(0));
    // Marks have at most two decimals, without trailing zeros: 12.004 rounds to 12.00 and shows
    // "12", and 0.1 + 0.2, slightly above 0.3 in binary, shows "0.3". A value that rounds to zero
    // loses its sign, as -0.001 does.
    const struct {
        double value;
        const char* mark;
    } cases[] = {{0, "0"},        {12, "12"},       {12.004, "12"},  {1234.5, "1,234.5"},
                 {1e6, "1,000,000"}, {-3.456, "-3.46"}, {-0.001, "0"},   {0.1 + 0.2, "0.3"}};
    for (const auto& c : cases)
        EXPECT_EQ(TChart::markText(c.value), c.mark) << c.value;
}

// Printing asks the print scheduler for its printers: the scheduler of the test's own runs before.
class ChartPrint : public ::testing::Test {
  protected:
    void SetUp() override { testsupport::PrivateCups::instance(); }
};

// The form is small and never shown, so the page cannot take its size from the window. A4 on its
// side is 297 x 210 mm, which at 72 points to 25.4 mm gives 842 x 595.
TEST_F(ChartPrint, OneLandscapePageWhateverTheWindowsSize)
{
    testsupport::TempDir dir;
    TForm form;
    form.setBounds(0, 0, 300, 200);
    TChart chart(form);
    chart.setAlign(alClient);
    chart.setTitles({"每月銷售額分析報表", " 分店: A店", "總數: 1,500"});
    for (int month = 1; month <= 12; ++month)
        chart.addBar(std::to_string(month), month == 3 ? 1500 : 0, TChart::paletteColor(month - 1));
    // Has to be set before printing, as it sends the page to this file.
    chart.pdfFileName = dir.file("chart.pdf");
    chart.printLandscape("");
    EXPECT_EQ(testsupport::pdfInfo(chart.pdfFileName, "Pages:"), "1");
    EXPECT_EQ(testsupport::pdfInfo(chart.pdfFileName, "Page size:"), "842 x 595 pts (A4)");
    // The literals are Big5 while the text taken from the PDF is compared as UTF-8, so each
    // expected string is converted first.
    std::string text = testsupport::pdfPageText(chart.pdfFileName, 1);
    for (const char* shown : {"每月銷售額分析報表", "分店: A店", "總數: 1,500", "1,500", "12"})
        EXPECT_NE(text.find(big5ToUtf8(shown)), std::string::npos) << big5ToUtf8(shown) << "\n" << text;
}

TEST_F(ChartPrint, OnTheNamedPrinterOrSaysThatNoneTookIt)
{
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("Office");
    testsupport::TempDir dir;
    TForm form;
    TChart chart(form);
    chart.addTitle("銷售分析圖表");
    chart.addBar("A店", 2, TChart::paletteColor(0));
    // No pdfFileName is set here, so the page goes to the named queue, whose captured job is then
    // examined.
    chart.printLandscape("Office");
    std::vector<std::string> jobs = cups.capturedJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    // The job arrives as bytes in memory, but the PDF helpers take a file name, so it is written
    // out first.
    std::string pdf = dir.file("job.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "842 x 595 pts (A4)");
    EXPECT_NE(testsupport::pdfPageText(pdf, 1).find(big5ToUtf8("銷售分析圖表")), std::string::npos);

    // Returning normally is the failure here. The message is compared as a std::string, since
    // comparing char pointers would test addresses, and an exception of another type escapes the
    // handler and fails the test.
    try {
        chart.printLandscape("NoSuchPrinter");
        ADD_FAILURE() << "printed on a printer that is not there";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "印表機無法列印.");
    }
}

}  // namespace
