// "分行報表" against the server program holding the report chain, opened from the main window: the costs
// that an employee without the cost right does not see, sorting with the totals kept last, the drill-downs
// to the detail window, the order and (not) the return, print and export, each table of the branch, the
// order details' totals, the day file of "是日銷售", the slow-moving goods asked since a date, the stock
// report, and a server that goes away under the open window.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/orders/so_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/product_stock_report_form.h"
#include "client/reports/report_windows.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/big5.h"
#include "platform/spreadsheet/workbook.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tests/client/report_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

namespace {

// The separator cell: in the order tables, a row with this text in every column stands above and
// below an order's lines.
const std::string dashes = "------------";

// A plain byte search, so both texts must be in the same encoding; the text of a PDF is turned
// into Big5 before it comes here.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads from row 1, because row 0 holds the titles. A totals row counts as data and comes back
// last; a grid with nothing but titles gives an empty vector.
std::vector<std::string> column(const TStringGrid& grid, int col)
{
    std::vector<std::string> cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(col, row));
    return cells;
}

// On the chain's last day, 2026-03-18, half an hour after midnight: in UTC it is still the 17th.
class BranchReportTest : public ReportFormTest {
  protected:
    // The clock is set before the base class sets up, so whatever the fixture does there already
    // runs at this time. The expected "截至 2026/3/18", the day file's name and the dates proposed
    // for slow-moving goods all follow from it.
    void SetUp() override
    {
        testsupport::setClock(2026, 3, 18, 0, 30, 0);
        ReportFormTest::SetUp();
    }
};

// One clerk's session taken through the whole window. The steps build on one another: the sort
// decides which row is double-clicked, and the export and the print take the grid as the last sort
// left it.
TEST_F(BranchReportTest, TheClerksSalesPerProductHideTheCostsSortPrintExportAndOpenTheDetail)
{
    open("C01", "PW");
    std::string pdf = top.file("sales.pdf");
    std::string xlsx = top.file("sales.xlsx");
    int details = 0;
    TGridRows detailRows;
    std::string detailCaption, detailTitle;
    // The detail window's contents are copied into locals here and compared after the report has
    // closed. The counter tells a double-click that opened a window from one that did nothing.
    script<TDetailReportForm>([&](TDetailReportForm& detail) {
        ++details;
        detailRows = dataRows(detail.grid);
        detailCaption = detail.caption();
        detailTitle = detail.title.caption();
    });
    // The file name is set before printing, so the pages land in a PDF that can be read back
    // below.
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    std::string laundry = std::to_string(chain.laundry), suit = std::to_string(chain.suit),
                detergent = std::to_string(chain.detergent), duvet = std::to_string(chain.duvet);
    TGridRows exported;
    withBranchReport([&](TBranchReportForm& form) {
        // The clerk's own branch only, and no "營業簡報".
        EXPECT_EQ(form.caption(), "分行報表");
        EXPECT_EQ(form.branch.text(), "A店");
        EXPECT_FALSE(form.branch.enabled());
        EXPECT_FALSE(form.profitLose.visible());
        // The product history and the chart are installed.
        EXPECT_TRUE(form.productReport.enabled());
        EXPECT_TRUE(form.XiButton2.enabled());
        // The two numbers are indexes into the chain's days, so this asks for day 1 up to and
        // including day 3.
        setPeriod(form, 1, 3);
        form.soAmountButton.click();
        EXPECT_EQ(form.caption(), "銷售金額報表");
        EXPECT_TRUE(form.hint.visible());
        EXPECT_EQ(form.hint.caption(), "連按數值兩下可查看詳細報表.");
        // Column 0 carries the product's number. The price is amount by quantity: 90.50 / 9 gives
        // 10.06 and 240.00 / 3 gives 80. The totals are 9 + 3 + 3 + 1 = 16 and 90.50 + 240.00 +
        // 90.00 + 60.00 = 480.50.
        EXPECT_EQ(dataRows(form.grid), (TGridRows{
                                           {laundry, "磅洗衣物", "水洗衣物", "2000001", "9", "90.50", "NA", "10.06", "NA"},
                                           {suit, "乾洗", "西裝", "2000002", "3", "240.00", "NA", "80", "NA"},
                                           {detergent, "貨品", "洗衣液", "4711", "3", "90.00", "NA", "30", "NA"},
                                           {duvet, "大件磅洗", "被套", "2000005", "1", "60.00", "NA", "60", "NA"},
                                           {"ID", "", "總數 (4):", "", "16", "480.50", "NA", "", "NA"},
                                       }));
        // The two columns whose cells read "NA" are also given no width, so the clerk sees neither
        // the figures nor an empty column.
        EXPECT_EQ(form.grid.colWidth(6), 0);
        EXPECT_EQ(form.grid.colWidth(8), 0);

        // "金額" sorts as numbers, in the short style, the totals staying last.
        clickCell(form.grid, 5, 0);
        // Sorting rewrites the cells: "60.00" becomes "60", while "90.50" keeps its fraction. In
        // text order "240" would come before "60".
        EXPECT_EQ(column(form.grid, 5), (std::vector<std::string>{"60", "90", "90.50", "240", "480.50"}));
        EXPECT_EQ(column(form.grid, 2),
                  (std::vector<std::string>{"被套", "洗衣液", "水洗衣物", "西裝", "總數 (4):"}));
        // The barcodes sort as numbers but are no amounts.
        clickCell(form.grid, 3, 0);
        // In text order "2000001" would come before "4711". The totals row has no barcode and
        // still stays at the bottom, which the amounts could not show, their total being the
        // largest number anyway.
        EXPECT_EQ(column(form.grid, 3),
                  (std::vector<std::string>{"4711", "2000001", "2000002", "2000005", ""}));
        // Back to the order by amount, on which the next clicks rely: row 4 is now the suit with
        // 240 and row 5 the totals.
        clickCell(form.grid, 5, 0);

        // The totals open nothing; a row's amount opens its sales in the period.
        clickCell(form.grid, 5, 5, 0, true);
        EXPECT_EQ(details, 0);
        clickCell(form.grid, 5, 4, 0, true);
        EXPECT_EQ(details, 1);

        // Queued before the click, because the export button opens the save dialog and waits for
        // it. Returning true accepts the file name set here.
        queueDialogScript([&](TCommonDialog& dialog) {
            dynamic_cast<TSaveDialog&>(dialog).fileName = xlsx;
            return true;
        });
        form.exportButton.click();
        // The grid is copied as it was exported, with the title row put in front, so that index 0
        // here corresponds to row 1 of the sheet.
        exported = dataRows(form.grid);
        exported.insert(exported.begin(), titleRow(form.grid));
        form.printButton.click();

        // Titles, totals and one product: no sort.
        setPeriod(form, 0, 0);
        form.soAmountButton.click();
        // Titles, one product and the totals make three rows.
        ASSERT_EQ(form.grid.rowCount(), 3);
        clickCell(form.grid, 5, 0);
        // The amounts still read "50.00". A sort would have shortened them to "50", as it did
        // above, so the unchanged style shows that the click did nothing.
        EXPECT_EQ(column(form.grid, 5), (std::vector<std::string>{"50.00", "50.00"}));
    });

    EXPECT_EQ(detailCaption, "A店 乾洗 銷售報表");
    EXPECT_EQ(detailTitle, "由 " + formatDate(chain.day[1]) + " 至 " + formatDate(chain.day[3]));
    // The sales behind the suit's row: 1 at 80.00 and 2 at 80.00 add up to the same 3 pieces and
    // 240.00. The last column is withheld from the clerk here too.
    EXPECT_EQ(detailRows, (TGridRows{
                              {formatDate(chain.day[1]), "A2", "陳店員", "80.00", "1", "80.00", "NA"},
                              {formatDate(chain.day[2]), "A4", "陳店員", "80.00", "2", "160.00", "NA"},
                              {"總數", "2", "", "2", "3", "240.00", "NA"},
                          }));

    // The 5 at the front matches the rows below the titles: four products and the totals.
    EXPECT_EQ(messages, std::vector<std::string>{"5資料已成功輸出到" + xlsx + ", 開啟嗎?"});
    TWorkbook workbook = readWorkbook(xlsx);
    ASSERT_EQ(workbook.sheets.size(), 1u);
    const TSheet& sheet = workbook.sheets[0];
    // Sheet rows count from 1, hence row + 1. The columns start at 1 because grid column 0, the
    // product's number, is not exported, which leaves grid column 1 in sheet column 1. The columns
    // without width are in the file as well, with their "NA".
    for (size_t row = 0; row < exported.size(); ++row) {
        for (size_t col = 1; col < exported[row].size(); ++col) {
            const TCell* cell = sheet.find(int(col), int(row + 1));
            std::string text = exported[row][col];
            SCOPED_TRACE(big5ToUtf8(text));
            // An empty grid cell may be missing from the sheet or be there as an empty cell; both
            // are accepted.
            if (text.empty()) {
                EXPECT_TRUE(cell == nullptr || cell->kind == TCell::empty);
                continue;
            }
            ASSERT_NE(cell, nullptr);
            // Amounts and quantities are exported as text too, exactly as the grid shows them, not
            // as numeric cells.
            EXPECT_EQ(cell->kind, TCell::text);
            EXPECT_EQ(cell->textValue, text);
        }
    }
    // The grid has columns 0 to 8, so the sheet ends at column 8. A ninth would mean that column 0
    // had slipped into the export.
    EXPECT_EQ(sheet.find(9, 1), nullptr);

    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "595 x 842 pts (A4)");
    // The text taken from the PDF is UTF-8, while the expected parts are Big5 like the grid's
    // texts; without the conversion the byte search would miss the Chinese ones.
    std::string printed = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    for (const std::string& part : {std::string("潔淨洗衣連鎖"), std::string("A店 --- 銷售金額報表"),
                                    "由" + formatDate(chain.day[1]) + "至" + formatDate(chain.day[3]),
                                    std::string("480.50")})
        EXPECT_TRUE(contains(printed, part)) << big5ToUtf8(part);
}

// The tables are asked for one after another in the same open window, so every comparison also
// shows that nothing of the previous table is left in the grid.
TEST_F(BranchReportTest, TheTablesOfTheBranch)
{
    open("ADMIN", "PAVOK");
    // To add a table, add a row: the button that asks for it, the first and last day as indexes
    // into the chain's days, the caption expected and the complete data rows without the titles.
    const struct {
        const char* what;
        // A pointer to member, because the table is written before a window exists; the loop
        // applies it to the open form.
        TButton TBranchReportForm::*button;
        int firstDay, lastDay;
        const char* caption;
        // The tables bear one another out. The income per day ends in 290 + 50 + 160 = 500.00 and
        // 30.00, the same as cash and card in the payments by method, and its 220 + 260.50 =
        // 480.50 is the turnover's sales, from which the cost of 60.00 leaves a profit of 420.50.
        TGridRows rows;
    } cases[] = {
        {"payments by method", &TBranchReportForm::paymentButton, 1, 3, "付款報表",
         {{"現金", "500.00"}, {"信用卡", "30.00"}, {"總數", "530.00"}, {"今日數", "0"}, {"非今日數", "530.00"}}},
        // The opening balance is what the cash was before day 1: 1,748.80 now, less what came in since; the
        // rows from it add up to the last.
        {"cash since day 1", &TBranchReportForm::cashReport, 1, 3, "現金報表",
         {{"期初結餘", "1,050.00"},
          {"銷售現金", "350.00"},
          {"付款現金", "0"},
          {"儲值現金", "100.00"},
          {"退貨現金", "-30.00"},
          {"支出現金", "-21.20"},
          {"現金管理", "300.00"},
          {"最後結餘", "1,748.80"}}},
        {"turnover", &TBranchReportForm::profitLose, 1, 3, "總簡報表",
         {{"銷售金額", "480.50"},
          {"銷售成本", "60.00"},
          {"銷售利益", "420.50"},
          {"支出", "121.00"},
          {"進階支出", "200.00"},
          {"損益", "89.50"},
          {"", ""},
          {"入貨金額", "120.00"},
          {"調整金額", "-20.00"},
          {"", ""},
          {"以下是直到現在金額", ""},
          {"未付金額", "120.00"},
          {"存貨金額", "20.00"}}},
        {"income per day", &TBranchReportForm::dailyButton, 1, 3, "每日收入報表",
         {{formatDate(chain.day[1]), "5", "2", "50", "170", "220", "290", "30"},
          {formatDate(chain.day[2]), "4", "1", "40.50", "220", "260.50", "50", "0"},
          {formatDate(chain.day[3]), "0", "0", "0", "0", "0", "160", "0"},
          {"總計", "9.00", "3.00", "90.50", "390.00", "480.50", "500.00", "30.00"}}},
        {"SMS messages", &TBranchReportForm::XiButton3, 1, 3, "SMS報表",
         {{formatDateWithSlashes(chain.day[2]) + " 09:00", "92345678", "請取衣物"},
          {formatDateWithSlashes(chain.day[1]) + " 10:05", "91234567", "衣物已洗好"},
          {"總數", "2", ""}}},
        {"orders not complete", &TBranchReportForm::noCompleteButton, 1, 3, "銷售詳表",
         {{"銷售日期:", dateAndTime(chain.at(1, 10, 0)), "銷售編號:", "A2"},
          {"客戶:", "陳大文", "", ""},
          {dashes, dashes, dashes, dashes},
          {"D01", "西裝", "黑色", "名牌"},
          {dashes, dashes, dashes, dashes},
          {"", "", "", ""}}},
    };
    withBranchReport([&](TBranchReportForm& form) {
        EXPECT_TRUE(form.profitLose.visible());
        EXPECT_TRUE(form.branch.enabled());
        EXPECT_EQ(form.branch.text(), "A店");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            setPeriod(form, c.firstDay, c.lastDay);
            (form.*c.button).click();
            EXPECT_EQ(form.caption(), c.caption);
            EXPECT_EQ(dataRows(form.grid), c.rows);
            // The tables differ in columns and rows, but the heading stays a single fixed row.
            EXPECT_EQ(form.grid.fixedRows(), 1);
        }
        // "B_CASH" is of the present moment; the others of the period.
        form.cashReport.click();
        // The period boxes still hold days 1 to 3 from the loop, yet the text names today, by the
        // local date.
        EXPECT_EQ(form.periodText, "截至 2026/3/18");
        form.paymentButton.click();
        // The period comes back with the next report that uses it, so the text is set anew by each
        // of these two reports.
        EXPECT_EQ(form.periodText, "由" + formatDate(chain.day[1]) + "至" + formatDate(chain.day[3]));
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(BranchReportTest, OrderDetailsAddUpTheirQuantitiesAndTodayIsWrittenToItsDayFile)
{
    // At C, two 2.5 lb lines paid 20 in cash with 30 owing.
    open("ADMIN", "PAVOK", [this] {
        dbArray<dbReference<SItem>> lines;
        // Two equal lines make the sums easy to follow: 2.5 + 2.5 = 5 pounds and 25 + 25 = 50.00.
        for (int i = 0; i < 2; ++i) {
            SItem line{};
            line.product = dbReference<Product>(chain.laundry);
            line.quantity = 2.5f;
            // The price is the amount of the whole line, not of a pound: the report shows 25.00
            // for it and works out 25 / 2.5 = 10.00 as the unit price.
            line.price = 25;
            line.oPrice = 25;
            line.productBrand = line.productColor = "";
            lines.append(insert(line));
        }
        SO order{};
        order.id = 1;
        order.branch = dbReference<Branch>(chain.branchC);
        // Two minutes after midnight on day 3, when it is still the day before in UTC. The order
        // appears only if the period is cut at local midnight.
        order.transDate = chain.at(3, 0, 2);
        order.employee = dbReference<Employee>(chain.clerk);
        order.items = lines;
        order.payment = order.payment2 = dbReference<PaymentMethod>(chain.cash);
        // The 20 paid and the 30 owing make up the order's 50.00; the report lists them as "現金"
        // and "尚欠".
        order.receive1 = 20;
        order.ar = 30;
        order.remark = "";
        insertWithOid(order);
    });
    // The file is named after the local day, the 18th, although the clock stands at the 17th in
    // UTC.
    std::string dayFile = clientFolder + "/daily/20260318.txt";
    withBranchReport([&](TBranchReportForm& form) {
        setPeriod(form, 3, 3);
        // The branches start at index 0 with A, so 1 is B and 2 is C. The stock report's list
        // differs: it has "所有" at 0.
        form.branch.setItemIndex(2);
        form.XiButton1.click();
        // A line's quantity has two decimals, the sums drop a fraction of zero: "2.50" twice, then
        // "5". The rows below the blank one are the grand totals over the orders, here the same
        // figures as the single order's.
        EXPECT_EQ(dataRows(form.grid), (TGridRows{
                                           {"銷售日期:", dateAndTime(chain.at(3, 0, 2)), "", "銷售編號:", "C1"},
                                           {dashes, dashes, dashes, dashes, dashes},
                                           {"W01", "水洗衣物  ", "2.50", "10.00", "25.00"},
                                           {"W01", "水洗衣物  ", "2.50", "10.00", "25.00"},
                                           {dashes, dashes, dashes, dashes, dashes},
                                           {"", "", "5", "總額", "50.00"},
                                           {"", "", "", "現金", "20.00"},
                                           {"", "", "", "尚欠", "30.00"},
                                           {"", "", "", "", ""},
                                           {"", "總數", "5", "總額", "50.00"},
                                           {"", "", "", "總尚欠", "30.00"},
                                       }));
        // B's order holds 2 and 3.5: the grand quantity keeps the fraction; nothing is owed.
        form.branch.setItemIndex(1);
        form.XiButton1.click();
        // 2 + 3.5 = 5.50. The grand total is the last row here, because the row "總尚欠" is left out
        // when nothing is owing.
        EXPECT_EQ(dataRows(form.grid).back(), (std::vector<std::string>{"", "總數", "5.50", "總額", "105.50"}));

        // The day is written for A first and then for B. Both go to the same file, so B's figures
        // must replace A's and not be added to them.
        form.branch.setItemIndex(0);
        form.todayButton.click();
        form.branch.setItemIndex(1);
        form.todayButton.click();
        // The titles and 13 rows, as many as the day file has lines.
        EXPECT_EQ(form.grid.rowCount(), 14);
    });
    // B's figures, which agree in two ways: 35.50 by weight and 70.00 of others make 105.50, and
    // so do 70.00 in cash and 35.50 not in cash. The file is compared byte by byte, its line ends
    // being a single \n.
    std::string expected = "項目,數據\n日期," + formatDateWithSlashes(chain.day[3]) +
                           "\n磅洗總額,35.50\n磅洗單數,1\n其他總額,70.00\n其他單數,1\n是日總額,105.50\n"
                           "是日收取,105.50\n新增尚欠,0\n尚欠已付,0\n累計尚欠,0\n是日總收,105.50\n現金付款,70.00\n"
                           "非現金付款,35.50\n";
    EXPECT_EQ(testsupport::readFileBytes(dayFile), expected);
    // A single file in the folder, although the button was pressed for two branches.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(clientFolder + "/daily"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(BranchReportTest, SlowMovingGoodsSinceTheDateAskedShowNoValueWithoutTheCostRight)
{
    open("E9", "PW");
    std::vector<std::string> prompts;
    std::string typed = formatDate(chain.day[2]);
    bool cancel = false;
    // The script serves both reports. It reads the text to type and the cancel flag by reference,
    // so the test can change them between the clicks. The prompt is recorded together with the
    // date it proposes, before that is overwritten.
    script<TInputForm>([&](TInputForm& input) {
        prompts.push_back(input.msg.caption() + "|" + input.inputText.text());
        if (cancel) {
            sendKey(input, vkEscape);
            return;
        }
        input.inputText.setText(typed);
        sendKey(input, vkF4);
    });
    withBranchReport([&](TBranchReportForm& form) {
        // An employee of every branch chooses the branch.
        EXPECT_TRUE(form.branch.enabled());
        EXPECT_EQ(form.branch.text(), "A店");
        form.noSaleReportClick();
        EXPECT_EQ(form.caption(), "滯銷報表");
        EXPECT_EQ(titleRow(form.grid), (std::vector<std::string>{"貨品類別", "貨品名稱", "最近銷售日", "數量", "金額"}));
        // The totals count one product and its quantity of 1.00. The value is "NA" and, as checked
        // next, its column has no width.
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{"貨品", "洗衣液", formatDate(chain.day[1]), "1", "NA"},
                                                  {"總數", "1", "", "1.00", "NA"}}));
        EXPECT_EQ(form.grid.colWidth(4), 0);
        EXPECT_EQ(form.periodText, "日期: " + typed);

        // A cancelled prompt must leave the window alone: the caption and the three rows are still
        // those of the report before.
        cancel = true;
        form.noActionButtonClick();
        EXPECT_EQ(form.caption(), "滯銷報表");
        EXPECT_EQ(form.grid.rowCount(), 3);
    });
    ASSERT_EQ(prompts.size(), 2u);
    // The dates proposed lie 90 and 30 days before 2026/3/18. The second tells days from months:
    // one calendar month back would be 2026/2/18.
    EXPECT_EQ(prompts[0], "輸入在那日期前沒有銷售的貨品:|2025/12/18");
    EXPECT_EQ(prompts[1], "輸入在那日期前沒有銷售, 調查和入貨的貨品:|2026/2/16");
}

// A text that is no date asks for the goods unmoved as of today: the rows of today's date typed.
TEST_F(BranchReportTest, SlowMovingGoodsOfATextThatIsNoDateAreThoseOfToday)
{
    open("E9", "PW");
    std::string typed;
    script<TInputForm>([&](TInputForm& input) {
        input.inputText.setText(typed);
        sendKey(input, vkF4);
    });
    withBranchReport([&](TBranchReportForm& form) {
        // Both reports take their date through the same kind of prompt, so each is put through the
        // same list of texts.
        for (auto report : {&TBranchReportForm::noSaleReportClick, &TBranchReportForm::noActionButtonClick}) {
            typed = "2026/3/18";
            (form.*report)();
            // The rows for today's date, typed properly, are the standard for the texts below.
            // More than one row is required first, since two empty tables would compare equal and
            // prove nothing.
            const TGridRows today = dataRows(form.grid);
            ASSERT_GT(today.size(), 1u);
            // These look like dates but are not in the calendar: 2025 has no 29 February, April no
            // 31st. Rolling over would turn 2026/2/30 into 2 March and ask for that day, so such a
            // text must be refused as a whole.
            for (const char* text : {"2026/2/30", "2025/2/29", "2026/4/31", "2026/13/1", "2026/1/0", "貨品"}) {
                SCOPED_TRACE(text);
                typed = text;
                (form.*report)();
                EXPECT_EQ(dataRows(form.grid), today);
                // The period line repeats the text as it was typed, even when the rows are those
                // of today.
                EXPECT_EQ(form.periodText, "日期: " + typed);
            }
        }
    });
}

TEST_F(BranchReportTest, TheClerksPurchasingReportsHideTheirCosts)
{
    open("C01", "PW");
    std::string hanger = std::to_string(chain.hanger), detergent = std::to_string(chain.detergent);
    withBranchReport([&](TBranchReportForm& form) {
        form.lackProductReportClick();
        EXPECT_EQ(form.caption(), "缺貨報表");
        // The totals add up the last column but one: 10 + 3 = 13. The detergent's row has no name
        // beside its date, which reads 1970/1/1, the start of Unix time.
        EXPECT_EQ(dataRows(form.grid),
                  (TGridRows{{hanger, "貨品", "", "50", "衣架", "掛衣架", "潔淨用品", formatDate(chain.at(1, 9, 30)),
                              "陳店員", "NA", "100", "10", ""},
                             {detergent, "貨品", "G01", "0", "洗衣液", "洗衣用", "潔淨用品", "1970/1/1", "", "NA", "6",
                              "3", ""},
                             {"", "總數 (2)", "", "", "", "", "", "", "", "", "", "13", ""}}));
        // Column 9, the one with "NA", is closed up, while its neighbour keeps its normal width.
        EXPECT_EQ(form.grid.colWidth(9), 0);
        EXPECT_EQ(form.grid.colWidth(8), 50);
        EXPECT_EQ(form.periodText, "截至 2026/3/18");

        setPeriod(form, 1, 3);
        form.poButton.click();
        EXPECT_EQ(form.caption(), "入貨報表");
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{detergent, "貨品", "洗衣液", "6", "NA", "NA"},
                                                  {"ID", "", "總數 (1):", "6", "NA", "NA"}}));
        EXPECT_EQ(form.grid.colWidth(4), 0);
        EXPECT_EQ(form.grid.colWidth(5), 0);
    });
}

TEST_F(BranchReportTest, TheCommissionRowsOpenTheirOrdersButNotTheirReturns)
{
    open("C01", "PW");
    int orders = 0;
    // The order opened from a commission row is for viewing: it has no save button, and its branch
    // list holds just the order's own branch.
    script<TSOForm>([&](TSOForm& order) {
        ++orders;
        EXPECT_FALSE(order.saveButton.visible());
        EXPECT_EQ(order.id.text(), "A4");
        ASSERT_EQ(order.branch.itemCount(), 1);
        EXPECT_EQ(order.branch.item(0), "A店");
        EXPECT_EQ(order.grid.rowCount(), 2);
        // The suit is looked for in every column of the order's one line, so the test does not
        // depend on the column order of the order window.
        bool suit = false;
        for (int col = 0; col < order.grid.colCount(); ++col)
            suit = suit || order.grid.cell(col, 1) == "西裝";
        EXPECT_TRUE(suit);
    });
    withBranchReport([&](TBranchReportForm& form) {
        setPeriod(form, 2, 2);
        form.employeeReport.click();
        EXPECT_EQ(form.caption(), "陳店員員工銷售佣金報表");
        EXPECT_EQ(form.hint.caption(), "連按數值兩下可查看銷售單.");
        std::string day2 = formatDate(chain.day[2]);
        // The return counts against the sales: 160.00 + 100.50 - 30.00 = 230.50 and 2 + 5 - 1 = 6,
        // while the 3 counts the rows, the return included.
        EXPECT_EQ(dataRows(form.grid),
                  (TGridRows{{std::to_string(chain.order[4]), day2, "銷售", "A4", "160.00", "2", "0", "0", "0"},
                             {std::to_string(chain.order[5]), day2, "銷售", "A5", "100.50", "5", "0", "0", "0"},
                             {std::to_string(chain.salesReturn), day2, "退貨", "A1", "-30.00", "-1", "0", "0", "0"},
                             {"", "總數", "3", "", "230.50", "6", "0", "0", "0"}}));
        clickCell(form.grid, 4, 1, 0, true);
        EXPECT_EQ(orders, 1);
        // The return's row sends nothing: the reply received is still the report's.
        WWWconnection& connection = mainForm->connection;
        // Copied with its length, because the connection's buffer is used again by the next
        // request and may hold zero bytes. If the next click sent anything, the reply would
        // replace these bytes.
        std::string received(connection.getRequestBuffer(), connection.getRequestLength());
        clickCell(form.grid, 4, 3, 0, true);
        EXPECT_EQ(std::string(connection.getRequestBuffer(), connection.getRequestLength()), received);
        clickCell(form.grid, 4, 4, 0, true);
    });
    // Neither the return nor the totals row opened an order, and the two clicks together gave one
    // message.
    EXPECT_EQ(orders, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});
}

TEST_F(BranchReportTest, RowsOpenTheirProductsAndOrdersAndTheButtonsTheirWindows)
{
    open("ADMIN", "PAVOK");
    std::vector<std::string> windows;
    // The windows' functions are replaced by ones that note their arguments, so a single list at
    // the end shows what was opened, in which order and for what. The cast to the report form
    // throws if another window is passed as the owner.
    shellWindows().editProduct = [&](TForm&, int32_t product) { windows.push_back("product " + std::to_string(product)); };
    shellWindows().productReport = [&](TForm& owner, WWWconnection&, int32_t product, const std::string& name) {
        windows.push_back("productReport " + std::to_string(product) + " [" + name + "] " +
                          dynamic_cast<TBranchReportForm&>(owner).branch.text());
    };
    reportWindows().saleChart = [&](TForm&, WWWconnection&, bool quantityOnly) {
        windows.push_back(quantityOnly ? "saleChart 銷售量" : "saleChart");
    };
    script<TSOForm>([&](TSOForm& order) { windows.push_back("order " + order.id.text()); });
    withBranchReport([&](TBranchReportForm& form) {
        EXPECT_TRUE(form.productReport.enabled());
        EXPECT_TRUE(form.XiButton2.enabled());
        form.productReport.click();
        form.XiButton2.click();

        setPeriod(form, 1, 3);
        form.soAmountButton.click();
        // The arguments are column and row. Row 1 is the laundry, the first product of the
        // unsorted table.
        form.gridDblClickCell(3, 1);
        form.lackProductReportClick();
        form.gridDblClickCell(5, 2);
        form.gridDblClickCell(5, 3);
        // The order lines: the barcode opens the line's product, another column its order, the last row too.
        form.productButton.click();
        // The titles and eight order lines, without totals, which is why row 8 opens an order like
        // the others.
        ASSERT_EQ(form.grid.rowCount(), 9);
        form.gridDblClickCell(10, 4);
        form.gridDblClickCell(5, 4);
        form.gridDblClickCell(5, 8);
        form.lowPriceReport.click();
        form.gridDblClickCell(0, 1);
        // Nothing behind the payments.
        form.paymentButton.click();
        form.gridDblClickCell(1, 1);
    });
    // The third row of the goods in short supply is its totals and the payments have nothing
    // behind them, so those two clicks leave no entry.
    EXPECT_EQ(windows, (std::vector<std::string>{"productReport 0 [] A店", "saleChart 銷售量",
                                                  "product " + std::to_string(chain.laundry),
                                                  "product " + std::to_string(chain.detergent),
                                                  "product " + std::to_string(chain.detergent), "order A3", "order A6",
                                                  "order A2"}));
}

TEST_F(BranchReportTest, TheStockReportOfADayOfABranchOrOfAll)
{
    open("ADMIN", "PAVOK");
    int shown = 0;
    script<TProductStockReportForm>([&](TProductStockReportForm& stock) {
        ++shown;
        // "所有" and the three branches. The report starts with the branch chosen in the window that
        // opened it.
        EXPECT_EQ(stock.branch.itemCount(), 4);
        EXPECT_EQ(stock.branch.item(0), "所有");
        EXPECT_EQ(stock.branch.text(), "A店");
        EXPECT_TRUE(stock.branch.enabled());
        ASSERT_EQ(stock.category.itemCount(), 5);
        EXPECT_EQ(stock.category.text(), "所有");
        EXPECT_EQ(stock.category.item(3), "貨品");

        stock.toDate.setDateTime(toTDateTime(endOfDay(1)));
        stock.queryButton.click();
        EXPECT_EQ(stock.caption(), "存貨報表");
        // The stock as it was at the end of day 1: A had 3 then, worth 20.00 each. Its present
        // stock is lower, as the slow-moving goods show with 1.
        EXPECT_EQ(dataRows(stock.grid), (TGridRows{{"G01", "3", "", "貨品", "洗衣液", "60.00"},
                                                   {"總數 (1)", "3", "", "", "", "60.00"}}));

        // Every branch now: the products' whole stock.
        stock.branch.setItemIndex(0);
        stock.toDate.setDateTime(toTDateTime(endOfDay(3)));
        stock.queryButton.click();
        // The value is that of the whole stock: 20 for 100.00 and 3 for 60.00 make 23 for 160.00.
        EXPECT_EQ(dataRows(stock.grid), (TGridRows{{"BLANK", "20", "", "貨品", "衣架", "100.00"},
                                                   {"G01", "3", "", "貨品", "洗衣液", "60.00"},
                                                   {"總數 (2)", "23", "", "", "", "160.00"}}));
        // Ticking the box changes nothing by itself; the query has to be sent again. Three
        // products without stock then join the list, and the total stays 23.
        stock.showZero.setChecked(true);
        stock.queryButton.click();
        EXPECT_EQ(column(stock.grid, 0),
                  (std::vector<std::string>{"W01", "D01", "BLANK", "G01", "W02", "總數 (5)"}));
        EXPECT_EQ(column(stock.grid, 1), (std::vector<std::string>{"0", "0", "20", "3", "0", "23"}));
        // A sort leaves the totals last.
        clickCell(stock.grid, 1, 0);
        EXPECT_EQ(stock.grid.cell(0, 6), "總數 (5)");
    });
    withBranchReport([&](TBranchReportForm& form) { form.stockReportClick(); });
    // Makes sure that the window did open; otherwise the checks inside the script would never have
    // run and the test would pass.
    EXPECT_EQ(shown, 1);
}

TEST_F(BranchReportTest, WithoutFunctionRight11TheButtonIsOff)
{
    open("E8", "PW");
    EXPECT_FALSE(mainForm->branchButton.enabled());
}

// The report window stays open while the server stops and starts again, so the same form has to
// recover without being reopened.
TEST_F(BranchReportTest, AServerThatWentAwayIsSaidOnceAndTheNextReportIsAnsweredAgain)
{
    open("ADMIN", "PAVOK");
    withBranchReport([&](TBranchReportForm& form) {
        setPeriod(form, 1, 3);
        stopServer();
        form.soAmountButton.click();
        EXPECT_EQ(messages, std::vector<std::string>{"Server disconnected."});
        // The old state is not kept: the titles of the report asked for are in place, with no data
        // below them.
        EXPECT_EQ(form.grid.rowCount(), 1);
        EXPECT_EQ(form.grid.cell(2, 0), "貨品名稱");

        startServer();
        // The address is built again from the port after the restart and before the reconnect,
        // which needs to find the server where it listens now.
        serverAddress = "127.0.0.1:" + std::to_string(port);
        mainForm->reconnectButtonClick();
        mainForm->Timer1.setEnabled(false);
        form.soAmountButton.click();
        // The titles, four products and the totals: the full table for days 1 to 3.
        EXPECT_EQ(form.grid.rowCount(), 6);
    });
    // The lost connection is reported a single time; the second message comes from the reconnect,
    // and the last report adds none.
    EXPECT_EQ(messages, (std::vector<std::string>{"Server disconnected.", "己成功連線"}));
}

}  // namespace
