// "報表" of the settings menu against the server program holding the report chain: the reports over every
// branch with their drill-downs (one product's orders at one branch, an employee's documents, a customer's
// purchases and statements), sorting, print and export, the reports of the hidden third row, the daily sales
// by branch, the rights that open the window, and a server that goes away under it.
#include <gtest/gtest.h>

#include "client/customers/customer_form.h"
#include "client/orders/so_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_form.h"
#include "client/reports/report_windows.h"
#include "client/reports/sale_branch_report_form.h"
#include "client/reports/supplier_report_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "platform/big5.h"
#include "platform/spreadsheet/workbook.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tests/client/report_fixture.h"
#include "tests/support/pdf_text.h"

namespace {

// An empty part counts as contained, since find returns 0 for it.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Row 0 holds the titles and is skipped, so a grid with nothing but its title row gives an empty
// list.
std::vector<std::string> column(const TStringGrid& grid, int col)
{
    std::vector<std::string> cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(col, row));
    return cells;
}

// The windows open modally inside one another, so a test registers scripts first and then clicks
// once. The scripts run during that click and copy what they see into locals of the test, which
// are compared after the windows have closed.
class HeadOfficeReportTest : public ReportFormTest {
  protected:
    // Opens "報表" from the settings menu and runs the body on it.
    void withReport(const std::function<void(TReportForm&)>& body)
    {
        int shown = 0;
        // Scripts the test registered earlier, for the windows opened out of the report, lie
        // before this index and stay in force. The two added next lie at index and index + 1.
        size_t index = scripts.size();
        script<TSettingForm>([](TSettingForm& menu) {
            EXPECT_TRUE(menu.reportButton.enabled());
            menu.reportButton.click();
        });
        script<TReportForm>([&](TReportForm& form) {
            ++shown;
            body(form);
        });
        // This click does not return until the settings menu is done with, and the report window
        // runs inside the menu's script. The body has therefore finished by the next line.
        mainForm->settingButton.click();
        // Both scripts go before the method returns, because the second refers to shown and body,
        // which end here. A second call of withReport then starts with its own pair.
        scripts.erase(scripts.begin() + long(index), scripts.begin() + long(index) + 2);
        // Without this count a window that never opened would let the test pass, as none of the
        // expectations in the body would have run.
        EXPECT_EQ(shown, 1);
    }
    template <class Form>
    void setPeriod(Form& form, int firstDay, int lastDay)
    {
        // The days are indexes into chain.day. The period runs to the end of the last day, so
        // setPeriod(form, 2, 2) takes in the whole of day 2 rather than a single moment.
        form.fromDate.setDateTime(toTDateTime(chain.day[firstDay]));
        form.toDate.setDateTime(toTDateTime(endOfDay(lastDay)));
    }
    std::string oidText(oid_t oid) const { return std::to_string(oid); }
    // What the connection holds now: the reply received last and the request being built.
    std::string connectionState()
    {
        WWWconnection& connection = mainForm->connection;
        // The length is passed along because the request may hold zero bytes, at which a plain C
        // string would end. Of the reply only the length is compared, so equal states mean the
        // same request bytes and a reply of the same size.
        return std::string(connection.getRequestBuffer(), connection.getRequestLength()) + "|" +
               std::to_string(connection.getReplyLength());
    }
};

// One run of the window goes through the whole path: query, double clicks, sorting, export and
// print. The steps depend on each other, since the workbook is compared with the grid as the last
// sort left it.
TEST_F(HeadOfficeReportTest, AmountsOpenAProductsOrdersAtABranchSortPrintAndExport)
{
    open("ADMIN", "PAVOK");
    std::string pdf = top.file("amounts.pdf");
    std::string xlsx = top.file("amounts.xlsx");
    int details = 0;
    TGridRows detailRows;
    std::string detailCaption, detailTitle;
    // The detail window's rows and captions are copied here, because the window is closed again by
    // the time they are compared.
    script<TDetailReportForm>([&](TDetailReportForm& detail) {
        ++details;
        detailRows = dataRows(detail.grid);
        detailCaption = detail.caption();
        detailTitle = detail.title.caption();
    });
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        EXPECT_TRUE(preview.gridLines);
        // With a file name set, printing goes to this PDF, whose text is read back at the end of
        // the test.
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    std::string laundry = oidText(chain.laundry), suit = oidText(chain.suit), detergent = oidText(chain.detergent),
                duvet = oidText(chain.duvet);
    TGridRows exported;
    withReport([&](TReportForm& form) {
        EXPECT_EQ(form.caption(), "報表");
        // The third row is never shown.
        EXPECT_TRUE(form.soAmountButton.visible());
        EXPECT_TRUE(form.XiButton1.visible());
        EXPECT_FALSE(form.supplierReport.visible());
        EXPECT_FALSE(form.poButton.visible());
        EXPECT_FALSE(form.stockReport.visible());
        EXPECT_FALSE(form.hint.visible());
        setPeriod(form, 1, 3);
        form.soAmountButton.click();
        EXPECT_EQ(form.caption(), "銷售金額報表");
        EXPECT_TRUE(form.hint.visible());
        EXPECT_EQ(form.hint.caption(), "連按數值兩下可查看詳細報表.");
        EXPECT_EQ(titleRow(form.grid), (std::vector<std::string>{"ID", "貨品名稱", "A店", "B店", "C店", "總數"}));
        // The last column adds up the branches, 90.50 + 35.50 = 126.00 for 水洗衣物, and the last row
        // the products, 90.50 + 240.00 + 90.00 + 60.00 = 480.50 for A店. A branch without sales
        // shows a bare "0", not "0.00".
        EXPECT_EQ(dataRows(form.grid), (TGridRows{
                                           {laundry, "水洗衣物", "90.50", "35.50", "0", "126.00"},
                                           {suit, "西裝", "240.00", "0", "0", "240.00"},
                                           {detergent, "洗衣液", "90.00", "70.00", "0", "160.00"},
                                           {duvet, "被套", "60.00", "0", "0", "60.00"},
                                           {"ID", "總數 (4):", "480.50", "105.50", "0", "586.00"},
                                       }));
        // The oids stay in the grid's cells, but the column is too narrow to be read.
        EXPECT_EQ(form.grid.colWidth(0), 1);
        EXPECT_EQ(form.grid.colWidth(1), 380);
        EXPECT_EQ(form.grid.colWidth(2), 50);
        EXPECT_EQ(form.grid.fixedRows(), 1);

        // The total, the name, the oid and the totals row open nothing; a branch's cell its orders.
        clickCell(form.grid, 5, 2, 0, true);
        clickCell(form.grid, 1, 2, 0, true);
        // The handler is called directly for column 0, which at a width of 1 leaves hardly
        // anything to click on.
        form.gridDblClickCell(0, 2);
        clickCell(form.grid, 2, 5, 0, true);
        EXPECT_EQ(details, 0);
        // Column 2 is A店 and row 2 is 西裝 while the grid is still unsorted, which is why the
        // detail's caption is expected to name these two. After the sorts below the same cell
        // would belong to another product.
        clickCell(form.grid, 2, 2, 0, true);
        EXPECT_EQ(details, 1);

        // A branch's column sorts as numbers, shown in the short style, the totals staying last.
        clickCell(form.grid, 3, 0);
        // The rows are 35.50, 0, 70.00, 0 before the click. The two zeros keep their order, 西裝
        // before 被套, as the names in the next check show.
        EXPECT_EQ(column(form.grid, 3), (std::vector<std::string>{"0", "0", "35.50", "70", "105.50"}));
        EXPECT_EQ(column(form.grid, 1),
                  (std::vector<std::string>{"西裝", "被套", "水洗衣物", "洗衣液", "總數 (4):"}));
        // The names sort as texts.
        clickCell(form.grid, 1, 0);
        // The strings are in Big5, whose codes for these characters rise with the number of
        // strokes: 水, 西, 洗, 被. In another encoding the same comparison could give another order.
        EXPECT_EQ(column(form.grid, 1),
                  (std::vector<std::string>{"水洗衣物", "西裝", "洗衣液", "被套", "總數 (4):"}));

        // The answer has to be queued before the button is clicked, because the save dialog opens
        // and closes within the click.
        queueDialogScript([&](TCommonDialog& dialog) {
            dynamic_cast<TSaveDialog&>(dialog).fileName = xlsx;
            return true;
        });
        form.exportButton.click();
        // Taken after both sorts, so that the workbook must show the rows in the order of the
        // screen.
        exported = dataRows(form.grid);
        // With the titles in front, exported[row] corresponds to sheet row row + 1.
        exported.insert(exported.begin(), titleRow(form.grid));
        form.printButton.click();
    });

    EXPECT_EQ(detailCaption, "A店 西裝 銷售報表");
    EXPECT_EQ(detailTitle, "由 " + formatDate(chain.day[1]) + " 至 " + formatDate(chain.day[3]));
    // The two orders make 1 + 2 = 3 pieces and 80.00 + 160.00 = 240.00, the figure of the cell
    // that was double-clicked.
    EXPECT_EQ(detailRows, (TGridRows{
                              {formatDate(chain.day[1]), "A2", "陳店員", "80.00", "1", "80.00", "80.00"},
                              {formatDate(chain.day[2]), "A4", "陳店員", "80.00", "2", "160.00", "160.00"},
                              {"總數", "2", "", "2", "3", "240.00", "240.00"},
                          }));

    // The amounts are numbers, the names and titles texts; column 0 stays out.
    EXPECT_EQ(messages, std::vector<std::string>{"5資料已成功輸出到" + xlsx + ", 開啟嗎?"});
    const TSheet sheet = readWorkbook(xlsx).sheets.at(0);
    // The sheet counts rows and columns from 1. Rows are therefore shifted by one, but columns are
    // not: grid column 0 is left out, so grid column 1 lands in sheet column 1.
    for (size_t row = 0; row < exported.size(); ++row) {
        for (size_t col = 1; col < exported[row].size(); ++col) {
            const TCell* cell = sheet.find(int(col), int(row + 1));
            std::string text = exported[row][col];
            SCOPED_TRACE(big5ToUtf8(text));
            // A cell that is absent comes back as a null pointer, so the test must stop here
            // before reading it.
            ASSERT_NE(cell, nullptr);
            if (row == 0 || col == 1) {
                EXPECT_EQ(cell->kind, TCell::text);
                EXPECT_EQ(cell->textValue, text);
            } else {
                EXPECT_EQ(cell->kind, TCell::number);
                EXPECT_DOUBLE_EQ(cell->numberValue, textToFloat(text));
            }
        }
    }
    // Six grid columns less the oids leave five, so sheet column 6 has to be empty.
    EXPECT_EQ(sheet.find(6, 1), nullptr);

    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "595 x 842 pts (A4)");
    std::string printed = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    size_t company = printed.find("潔淨洗衣連鎖");
    size_t caption = printed.find("銷售金額報表");
    // The period is looked for without the spaces that the detail window's title puts around 至.
    size_t period = printed.find("由" + formatDate(chain.day[1]) + "至" + formatDate(chain.day[3]));
    // This check has to come first. npos is the largest size_t, so a missing period would satisfy
    // the comparison with the caption, whereas a missing company or caption then fails one of the
    // two comparisons below.
    ASSERT_NE(period, std::string::npos);
    EXPECT_LT(company, caption);
    EXPECT_LT(caption, period);
    EXPECT_TRUE(contains(printed, "被套"));
    EXPECT_TRUE(contains(printed, "60.00"));
}

// The handlers are called through member pointers instead of button clicks, because the buttons of
// the third row are hidden. The reports follow one another in a single window, so each must
// replace the titles, rows and hint the one before it left.
TEST_F(HeadOfficeReportTest, TheTablesOfTheChain)
{
    open("ADMIN", "PAVOK");
    std::string laundry = oidText(chain.laundry), suit = oidText(chain.suit), detergent = oidText(chain.detergent),
                duvet = oidText(chain.duvet), hanger = oidText(chain.hanger);
    const std::vector<std::string> quantityTitles = {"ID", "貨品名稱", "A店", "B店", "C店", "總數", "存量", "多出", "缺少"};
    // The figures of the cases hang together. Amounts, customers and turnover all come to 586.00,
    // while the categories take off the return of one 洗衣液 at 30.00: 21.50 - 1 = 20.50 pieces and
    // 586.00 - 30.00 = 556.00. A change to the chain's orders has to be carried through all of
    // them.
    const struct {
        const char* what;
        void (TReportForm::*run)();
        const char* caption;
        std::vector<std::string> titles;
        // Includes the totals row. In the turnover, A店's 損益 is 420.50 - 121.20 - 200.00 = 99.30,
        // less the 10.00 of profit lost with the return, which gives 89.30.
        TGridRows rows;
        // Whether the line about double-clicking a figure is shown. It has to disappear again when
        // a report without it follows one that has it.
        bool hint;
    } cases[] = {
        {"quantities with the stock", &TReportForm::lackProductReportClick, "銷售數量報表", quantityTitles,
         {{laundry, "水洗衣物", "9", "3.50", "0", "12.50", "0", "0", "0"},
          {suit, "西裝", "3", "0", "0", "3", "0", "0", "0"},
          {detergent, "洗衣液", "3", "2", "0", "5", "3", "1", "3"},
          {duvet, "被套", "1", "0", "0", "1", "0", "0", "0"},
          {"ID", "總數 (4):", "16", "5.50", "0", "21.50", "3", "1", "3"}},
         true},
        // The head office sees the profits whatever the cost right.
        {"profits", &TReportForm::soProfitButtonClick, "銷售利潤報表", {"ID", "貨品名稱", "A店", "B店", "C店", "總數"},
         {{laundry, "水洗衣物", "90.50", "35.50", "0", "126.00"},
          {suit, "西裝", "240.00", "0", "0", "240.00"},
          {detergent, "洗衣液", "30.00", "30.00", "0", "60.00"},
          {duvet, "被套", "60.00", "0", "0", "60.00"},
          {"ID", "總數 (4):", "420.50", "65.50", "0", "486.00"}},
         true},
        {"payments of three branches and two methods", &TReportForm::paymentButtonClick, "付款報表",
         {"付款方式", "A店", "B店", "C店", "總數"},
         {{"現金", "500.00", "70.00", "0", "570.00"},
          {"信用卡", "30.00", "35.50", "0", "65.50"},
          {"總數", "530.00", "105.50", "0", "635.50"}},
         false},
        {"customers", &TReportForm::custButtonClick, "客戶報表",
         {"id", "客戶名稱", "銷售單數", "磅洗金額", "其他金額", "銷售總額", "儲值餘額", "未付餘額", "積分餘額"},
         {{"0", "非客戶", "3.00", "35.50", "160.00", "195.50", "0", "0", "0"},
          {oidText(chain.lee), "92345678 李小明", "3.00", "40.50", "220.00", "260.50", "0", "100.50", "0"},
          {oidText(chain.chan), "91234567 陳大文", "3.00", "50.00", "80.00", "130.00", "110.00", "0", "25.00"},
          {"NA", "總數 (3):", "9.00", "126.00", "460.00", "586.00", "110.00", "100.50", "25.00"}},
         true},
        {"categories with the window's totals", &TReportForm::catProfitButtonClick, "貨品類別利潤報表",
         {"id", "貨品類別", "銷售數量", "銷售金額", "銷售成本", "銷售利潤"},
         {{oidText(chain.bulkyCategory), "大件磅洗", "1", "60.00", "0", "60"},
          {oidText(chain.dryCleaningCategory), "乾洗", "3", "240.00", "0", "240"},
          {oidText(chain.goodsCategory), "貨品", "4", "130.00", "80", "50"},
          {oidText(chain.byWeightCategory), "磅洗衣物", "12.50", "126.00", "0", "126"},
          {"", "總數", "20.50", "556.00", "80.00", "476.00"}},
         false},
        // Each branch's figures, with the returns only in "損益"; what is unpaid and the stock as they are now.
        {"turnover", &TReportForm::profitLoseClick, "總簡報表", {"項目", "A店", "B店", "C店", "總數"},
         {{"銷售金額", "480.50", "105.50", "0", "586.00"},
          {"銷售成本", "60.00", "40.00", "0", "100.00"},
          {"銷售利益", "420.50", "65.50", "0", "486.00"},
          {"支出", "121.20", "0", "0", "121.20"},
          {"進階支出", "200.00", "0", "0", "200.00"},
          {"損益", "89.30", "65.50", "0", "154.80"},
          {"", "", "", "", ""},
          {"入貨金額", "120.00", "140.00", "0", "260.00"},
          {"調整金額", "-20.00", "0", "0", "-20.00"},
          {"* 直到現在 *", "", "", "", ""},
          {"未付金額", "120.00", "0", "0", "120.00"},
          {"存貨金額", "20.00", "140.00", "0", "160.00"}},
         false},
        // The third row: goods-in per product and branch, and the stock list that comes compressed.
        {"goods-in per product and branch", &TReportForm::poButtonClick, "入貨數量報表", quantityTitles,
         {{hanger, "衣架", "0", "100.00", "0", "100.00", "20", "15", "10"},
          {detergent, "洗衣液", "120.00", "40.00", "0", "160.00", "3", "1", "3"},
          {"ID", "總數 (2):", "120.00", "140.00", "0", "260.00", "23", "16", "13"}},
         false},
        {"stock", &TReportForm::stockReportClick, "存貨報表", {"貨品類別", "貨品名稱", "數量", "金額"},
         {{"貨品", "衣架", "20", "100.00"}, {"貨品", "洗衣液", "3", "60.00"}, {"總數", "2", "23", "160.00"}},
         false},
    };
    int suppliers = 0;
    // Opened from the report window, the supplier report starts with no supplier chosen: oid 0, no
    // name, and a grid of nothing but its title row.
    script<TSupplierReportForm>([&](TSupplierReportForm& supplier) {
        ++suppliers;
        EXPECT_EQ(supplier.supplierOid, 0);
        EXPECT_EQ(supplier.name.text(), "");
        EXPECT_EQ(supplier.grid.rowCount(), 1);
    });
    withReport([&](TReportForm& form) {
        setPeriod(form, 1, 3);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            (form.*c.run)();
            EXPECT_EQ(form.caption(), c.caption);
            EXPECT_EQ(titleRow(form.grid), c.titles);
            EXPECT_EQ(dataRows(form.grid), c.rows);
            EXPECT_EQ(form.grid.fixedRows(), 1);
            EXPECT_EQ(form.hint.visible(), c.hint);
        }
        // Payments, stock and turnover never sort.
        form.paymentButtonClick();
        // A click on the title of A店 would put 信用卡 with 30.00 before 現金 with 500.00 if this report
        // sorted.
        clickCell(form.grid, 1, 0);
        EXPECT_EQ(column(form.grid, 0), (std::vector<std::string>{"現金", "信用卡", "總數"}));
        // The titles, two payment methods and the totals make 4 rows. The wider and longer reports
        // run before must leave no rows or columns behind.
        EXPECT_EQ(form.grid.rowCount(), 4);
        EXPECT_EQ(form.grid.colCount(), 5);
        form.profitLoseClick();
        clickCell(form.grid, 1, 0);
        EXPECT_EQ(form.grid.cell(1, 1), "480.50");
        // A quantity's "存量" opens nothing.
        form.lackProductReportClick();
        // Column 6 is 存量 and row 3 is 洗衣液, a product with stock, so it is the column and not an
        // empty figure that keeps the cell from opening.
        form.gridDblClickCell(6, 3);
        form.supplierReportClick();
    });
    EXPECT_EQ(suppliers, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(HeadOfficeReportTest, EmployeesAndCustomersOpenTheirDocumentsPurchasesAndStatements)
{
    // 西裝 earns 2 a piece and costs 100 at A. 李小明 also owes 20 from an order of day 0: 120.50 in all.
    // E6 has the settings menu and the head office's reports, not the cost right.
    oid_t owing = 0;
    // The data is changed in the callback given to open, and the figures expected below rest on
    // it. An order inserted here is written straight into the tables, so the customer's balance is
    // set by hand to match.
    open("E6", "PW", [&] {
        // The same rights without 1 << 9 leave the report button off, as
        // WithoutFunctionRight9TheButtonIsOff checks.
        addEmployee("E6", "PW", 1 | 1 << 7 | 1 << 9);
        dbCursor<Product> products(dbCursorForUpdate);
        products.at(dbReference<Product>(chain.suit))->commission = 2;
        products.update();
        dbCursor<BranchInfo> infos(dbCursorForUpdate);
        // A product keeps its prices per branch in records of their own, reached through
        // branchInfos. Entry 0 is the one for A店.
        infos.at(*products.at(dbReference<Product>(chain.suit))->branchInfos.at(0))->price = 100;
        infos.update();
        dbCursor<Customer> customers(dbCursorForUpdate);
        // The 100.50 still open from the chain's own order plus the 20 of the order below.
        customers.at(dbReference<Customer>(chain.lee))->balance = 120.5f;
        customers.update();
        SO order{};
        order.id = 8;
        order.branch = dbReference<Branch>(chain.branchA);
        // Day 0 lies outside the period 1 to 3 queried later. The order must therefore stay out of
        // the customer's sales but still count in what is owed.
        order.transDate = chain.at(0, 15, 0);
        order.customer = dbReference<Customer>(chain.lee);
        order.employee = dbReference<Employee>(chain.clerk);
        order.payment = order.payment2 = dbReference<PaymentMethod>(chain.cash);
        order.ar = 20;
        order.remark = "";
        owing = insertWithOid(order).getOid();
    });
    std::vector<TGridRows> detailRows;
    std::vector<std::string> detailCaptions;
    std::vector<std::string> orders;
    std::string before, after;
    script<TSOForm>([&](TSOForm& order) {
        EXPECT_FALSE(order.saveButton.visible());
        orders.push_back(order.id.text());
    });
    script<TCustomerForm>([&](TCustomerForm&) { ADD_FAILURE() << "the customer dialog is shown"; });
    // The details are collected in the order in which they open: the employee's documents, 李小明's
    // statement, 陳大文's purchases. The checks at the end go by these positions.
    script<TDetailReportForm>([&](TDetailReportForm& detail) {
        detailRows.push_back(dataRows(detail.grid));
        detailCaptions.push_back(detail.caption());
        // Singles out the employee's documents, whose column 2 tells 銷售 from 退貨. The customers'
        // details are recorded without any click in them.
        if (detail.reportType == 1 && detail.kindColumn == 2) {
            // A sale opens its order; a return cannot be shown, and nothing is sent for it.
            clickCell(detail.grid, 4, 1, 0, true);
            // Taken after the sale has been opened, since showing that order talks to the server
            // too. Between the two states lies nothing but the double click on the return.
            before = connectionState();
            clickCell(detail.grid, 4, 3, 0, true);
            after = connectionState();
            clickCell(detail.grid, 4, 4, 0, true);
        }
    });
    withReport([&](TReportForm& form) {
        setPeriod(form, 2, 2);
        form.emplyeeReport.click();
        EXPECT_EQ(form.caption(), "員工銷售佣金報表");
        // On day 2 the sales are 160.00 + 100.50 = 260.50 and the returns 30.00. Two pieces of 西裝
        // at a commission of 2 each earn 4.00.
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{"陳店員", "260.50", "30.00", "2", "40", "4.00"},
                                                  {"總數 (1.00):", "260.50", "30.00", "2", "40", "4.00"}}));
        clickCell(form.grid, 3, 1, 0, true);
        // Row 2 is the totals row and opens nothing. If it did, the count of details below would
        // not be three.
        clickCell(form.grid, 3, 2, 0, true);

        setPeriod(form, 1, 3);
        form.custButton.click();
        // Index 1 here is grid row 2, because dataRows leaves out the titles. The sales are still
        // three orders and 260.50, as in the report without the extra order, and 未付餘額 alone has
        // grown from 100.50 to 120.50.
        EXPECT_EQ(dataRows(form.grid)[1],
                  (std::vector<std::string>{oidText(chain.lee), "92345678 李小明", "3.00", "40.50", "220.00",
                                            "260.50", "0", "120.50", "0"}));
        // 李小明's "未付餘額", then 陳大文's purchases; column 0 opens nothing.
        clickCell(form.grid, 7, 2, 0, true);
        clickCell(form.grid, 2, 3, 0, true);
        form.gridDblClickCell(0, 3);
        EXPECT_EQ(form.caption(), "客戶報表");
    });
    std::string day2 = formatDate(chain.day[2]);
    // Stops the test before the fixed indexes below reach past the end when a window did not open.
    ASSERT_EQ(detailRows.size(), 3u);
    EXPECT_EQ(detailCaptions[0], "員工 '陳店員' 銷售佣金報表");
    // The return counts with a minus sign: 160.00 + 100.50 - 30.00 = 230.50 and 2 + 5 - 1 = 6
    // pieces.
    EXPECT_EQ(detailRows[0],
              (TGridRows{{oidText(chain.order[4]), day2, "銷售", "A4", "160.00", "2", "2", "40", "4.00"},
                         {oidText(chain.order[5]), day2, "銷售", "A5", "100.50", "5", "0", "0", "0"},
                         {oidText(chain.salesReturn), day2, "退貨", "A1", "-30.00", "-1", "0", "0", "0"},
                         {"", "總數", "3", "", "230.50", "6", "2", "40", "4.00"}}));
    EXPECT_EQ(orders, std::vector<std::string>{"A4"});
    EXPECT_EQ(before, after);
    EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});

    // The running amount owed after each order, the last what the cell showed.
    EXPECT_EQ(detailCaptions[1], "客戶 '92345678 李小明' 未付報表");
    // The statement ignores the period: the order of day 0 is listed although the window is set to
    // days 1 to 3. The last column runs 20.00, then 20.00 + 100.50 = 120.50.
    EXPECT_EQ(detailRows[1], (TGridRows{{oidText(owing), formatDate(chain.day[0]), "8", "20.00", "0", "20.00"},
                                        {oidText(chain.order[5]), day2, "5", "100.50", "0", "120.50"}}));

    // Without the cost right the customer's costs and profits read "NA".
    EXPECT_EQ(detailCaptions[2], "客戶 '91234567 陳大文' 銷售報表");
    EXPECT_EQ(detailRows[2], (TGridRows{{oidText(chain.laundry), "磅洗衣物", "水洗衣物", "10", "5", "50.00", "NA", "NA"},
                                        {oidText(chain.suit), "乾洗", "西裝", "80", "1", "80.00", "NA", "NA"},
                                        {"", "總數", "", "", "6", "130.00", "", ""}}));
}

// The daily report has its own window with a year, a month and a kind of figure. The same window
// is queried again and again, so the test also covers what a failed or an empty query leaves in
// the grid.
TEST_F(HeadOfficeReportTest, DailySalesByBranchInAmountsQuantitiesAndProfits)
{
    open("ADMIN", "PAVOK");
    // What the chain's orders add up to on each of its days: A's on days 0 to 2, B's on day 3. The four days
    // may reach into the month before.
    const char* const amounts[4] = {"50.00", "220.00", "260.50", "105.50"};
    // Days 1 to 3 agree with the quantity report of TheTablesOfTheChain: 9.00 + 7.00 + 5.50 =
    // 21.50.
    const char* const quantities[4] = {"5.00", "9.00", "7.00", "5.50"};
    // Amount less cost, which differs from the amounts on two days: 220.00 - 60.00 = 160.00 on day
    // 1 and 105.50 - 40.00 = 65.50 on day 3.
    const char* const profits[4] = {"50.00", "160.00", "260.50", "65.50"};
    const dbDateTime& today = chain.day[3];
    auto expected = [&](const char* const (&ofDay)[4]) {
        TGridRows rows;
        double a = 0, b = 0;
        for (int d = 0; d < 4; ++d) {
            // The report covers the one month of day 3. If day 3 is the first of a month, the
            // earlier days drop out, leaving one row for B店 and a total of zero for A店.
            if (chain.day[d].month() != today.month() || chain.day[d].year() != today.year())
                continue;
            const char* atA = d < 3 ? ofDay[d] : "0";
            const char* atB = d == 3 ? ofDay[d] : "0";
            rows.push_back({std::to_string(chain.day[d].day()), atA, atB, "0", ofDay[d]});
            a += textToFloat(atA);
            b += textToFloat(atB);
        }
        rows.push_back({"總數", formatAmount(a), formatAmount(b), "0", formatAmount(a + b)});
        return rows;
    };
    std::string pdf = top.file("daily.pdf");
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    int shown = 0;
    script<TSaleBranchReportForm>([&](TSaleBranchReportForm& daily) {
        ++shown;
        EXPECT_EQ(daily.caption(), "銷售分析報表");
        EXPECT_EQ(daily.year.text(), std::to_string(dbDateTime::current().year()));
        EXPECT_EQ(daily.month.text(), std::to_string(dbDateTime::current().month()));
        EXPECT_EQ(daily.report.text(), "金額");
        daily.year.setText(std::to_string(today.year()));
        // The list's items count from 0, the months from 1.
        daily.month.setItemIndex(today.month() - 1);
        const struct {
            const char* kind;
            const char* caption;
            const char* const (&ofDay)[4];
        } kinds[] = {{"金額", "銷售金額每日報表", amounts},
                     {"數量", "銷售數量每日報表", quantities},
                     {"利潤", "銷售利潤每日報表", profits}};
        int index = 0;
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.kind);
            // The table of kinds must stay in the order of the items in the report's list, since
            // the item is chosen by position and not by its text.
            daily.report.setItemIndex(index++);
            daily.queryButton.click();
            EXPECT_EQ(daily.caption(), k.caption);
            EXPECT_EQ(titleRow(daily.grid), (std::vector<std::string>{"日", "A店", "B店", "C店", "總數"}));
            EXPECT_EQ(dataRows(daily.grid), expected(k.ofDay));
            EXPECT_EQ(daily.grid.fixedRows(), 1);
        }
        // Neither sorted nor opened.
        TGridRows shownRows = dataRows(daily.grid);
        clickCell(daily.grid, 1, 0);
        clickCell(daily.grid, 1, 1, 0, true);
        EXPECT_EQ(dataRows(daily.grid), shownRows);

        // A year that is no whole number sends nothing; the next query is answered.
        messages.clear();
        std::string state = connectionState();
        // The second character is the letter O, not a zero.
        daily.year.setText("2O26");
        daily.queryButton.click();
        EXPECT_EQ(messages, std::vector<std::string>{"日期錯誤"});
        // The unchanged state shows that the year is checked before a request is built. The grid
        // likewise keeps the rows of the last good query.
        EXPECT_EQ(connectionState(), state);
        EXPECT_EQ(dataRows(daily.grid), shownRows);
        // A month without sales: the totals row alone, of zeros.
        daily.year.setText("2000");
        // Item 1 is February, and item 1 of the report list in the next line is 數量. The printed
        // page is checked for both.
        daily.month.setItemIndex(1);
        daily.report.setItemIndex(1);
        daily.queryButton.click();
        EXPECT_EQ(dataRows(daily.grid), (TGridRows{{"總數", "0", "0", "0", "0"}}));
        daily.printButton.click();
    });
    withReport([&](TReportForm& form) { form.saleAnalyse.click(); });
    EXPECT_EQ(shown, 1);
    std::string printed = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    EXPECT_TRUE(contains(printed, "潔淨洗衣連鎖"));
    EXPECT_TRUE(contains(printed, "銷售數量每日報表"));
    EXPECT_TRUE(contains(printed, "2000年 2月"));
}

// The daily sales go out whole: the day of each row and the totals row's "總數" before the figures, the
// figures as numbers; the question counts the days.
TEST_F(HeadOfficeReportTest, DailySalesExportEveryColumnAndCountTheirDays)
{
    open("ADMIN", "PAVOK");
    const dbDateTime& today = chain.day[3];
    std::string xlsx = top.file("daily.xlsx");
    TGridRows shown;
    script<TSaleBranchReportForm>([&](TSaleBranchReportForm& daily) {
        daily.year.setText(std::to_string(today.year()));
        daily.month.setItemIndex(today.month() - 1);
        daily.queryButton.click();
        // Copied after the query and before the export, as the window no longer exists when the
        // workbook is read.
        shown = dataRows(daily.grid);
        shown.insert(shown.begin(), titleRow(daily.grid));
        queueDialogScript([&](TCommonDialog& dialog) {
            dynamic_cast<TSaveDialog&>(dialog).fileName = xlsx;
            return true;
        });
        // The message asks whether the file should be opened, and the answer given is no.
        answerYes = false;
        daily.exportButton.click();
    });
    withReport([&](TReportForm& form) { form.saleAnalyse.click(); });
    // Titles and totals are there even in a month without sales. The check also keeps the unsigned
    // size() - 2 below from wrapping round.
    ASSERT_GE(shown.size(), 2u);
    // The titles and the totals row are taken off, so days alone are counted. The export of the
    // amounts counts its totals row as well: 5 for four products.
    EXPECT_EQ(messages, std::vector<std::string>{std::to_string(shown.size() - 2) + " 個資料已成功輸出到" + xlsx +
                                                 ", 開啟嗎?"});
    const TSheet sheet = readWorkbook(xlsx).sheets.at(0);
    for (size_t row = 0; row < shown.size(); ++row) {
        for (size_t col = 0; col < shown[row].size(); ++col) {
            std::string text = shown[row][col];
            SCOPED_TRACE(big5ToUtf8(text));
            // Both indexes are shifted by one, because column 0 goes out here, unlike the oids of
            // the amounts report.
            const TCell* cell = sheet.find(int(col + 1), int(row + 1));
            ASSERT_NE(cell, nullptr);
            // The days are written as texts although they consist of digits.
            if (row == 0 || col == 0) {
                EXPECT_EQ(cell->kind, TCell::text);
                EXPECT_EQ(cell->textValue, text);
            } else {
                EXPECT_EQ(cell->kind, TCell::number);
                EXPECT_DOUBLE_EQ(cell->numberValue, textToFloat(text));
            }
        }
    }
    // The totals row is the last one, and with the sheet counting from 1 its number equals the
    // size of shown. The null test lets an absent cell fail the comparison instead of crashing.
    EXPECT_EQ(sheet.find(1, int(shown.size())) ? sheet.find(1, int(shown.size()))->textValue : "", "總數");
    EXPECT_EQ(sheet.find(int(shown[0].size()) + 1, 1), nullptr);
}

TEST_F(HeadOfficeReportTest, TheChartOpensAsItIs)
{
    open("ADMIN", "PAVOK");
    std::vector<bool> charts;
    // Takes the place of the chart window, so the click ends here with a note of the flag it was
    // called with.
    reportWindows().saleChart = [&](TForm& owner, WWWconnection&, bool quantityOnly) {
        EXPECT_NE(dynamic_cast<TReportForm*>(&owner), nullptr);
        charts.push_back(quantityOnly);
    };
    withReport([&](TReportForm& form) {
        EXPECT_TRUE(form.XiButton1.enabled());
        form.XiButton1.click();
    });
    EXPECT_EQ(charts, std::vector<bool>{false});
}

// withReport cannot be used, as its menu script expects the button to be enabled. The menu itself
// must still open, which the count at the end makes sure of.
TEST_F(HeadOfficeReportTest, WithoutFunctionRight9TheButtonIsOff)
{
    open("E7", "PW", [] { addEmployee("E7", "PW", 1 | 1 << 7); });
    int menus = 0;
    script<TSettingForm>([&](TSettingForm& menu) {
        ++menus;
        EXPECT_FALSE(menu.reportButton.enabled());
    });
    mainForm->settingButton.click();
    EXPECT_EQ(menus, 1);
}

TEST_F(HeadOfficeReportTest, AServerThatWentAwayIsSaidOnceAndTheGridKeepsItsTitles)
{
    open("ADMIN", "PAVOK");
    withReport([&](TReportForm& form) {
        setPeriod(form, 1, 3);
        // The server stops after the window is open, so the loss first shows when a report is
        // asked for.
        stopServer();
        const struct {
            void (TReportForm::*run)();
            std::string title;
        } reports[] = {{&TReportForm::soAmountButtonClick, ""},
                       {&TReportForm::custButtonClick, "客戶名稱"},
                       {&TReportForm::stockReportClick, "貨品名稱"}};
        for (const auto& r : reports) {
            // Emptied for each report, so that every one of them has to give the message exactly
            // once.
            messages.clear();
            (form.*r.run)();
            EXPECT_EQ(messages, std::vector<std::string>{"Server disconnected."});
            EXPECT_EQ(form.grid.rowCount(), 1);
            // The customer and stock reports set their titles without an answer from the server,
            // while the amounts, run first, leave this cell empty.
            EXPECT_EQ(form.grid.cell(1, 0), r.title);
        }
    });
}

}  // namespace
