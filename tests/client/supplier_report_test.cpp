// "供應商報表" against the server program holding the report chain: opened from the supplier's form with its
// goods received shown at once, the supplier picked again or cleared when the pick is cancelled, the lists of
// short products, products on order and quantities sold per branch with their drill-down to the product,
// sorting with the totals kept last and the print; opened for the clerk from the branch report, without a
// supplier and without the purchase costs.
#include <gtest/gtest.h>

#include "client/documents/document_windows.h"
#include "client/documents/supplier_list_form.h"
#include "client/products/purchase_windows.h"
#include "client/products/supplier_form.h"
#include "client/reports/supplier_report_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "platform/big5.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"
#include "tests/client/report_fixture.h"
#include "tests/support/pdf_text.h"

namespace {

// Drives the report through scripts that run while each modal window is open, comparing whole
// grids with the records of the fixture's chain. The administrator's path goes from the main
// window through the supplier list and the supplier's form to the report; the clerk's starts at
// the branch report. A script has to be registered or queued before the click that opens its
// window, because that click returns only when the window closes. Counters, opened products and
// messages are collected outside the scripts and checked afterwards.
std::vector<std::string> column(const TStringGrid& grid, int col)
{
    std::vector<std::string> cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(col, row));
    return cells;
}

// Returns the first row whose cell in the given column equals the text, skipping the titles in row
// 0, or -1. Callers therefore check for a row above 0 before clicking it.
int rowWith(const TStringGrid& grid, int col, const std::string& text)
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(col, row) == text)
            return row;
    return -1;
}

class SupplierReportTest : public ReportFormTest {
  protected:
    // The openers sit in one object shared by the whole program, so those a test installed would
    // still be there for the next one. They are cleared after the base has taken down its windows.
    void TearDown() override
    {
        ReportFormTest::TearDown();
        documentWindows() = TDocumentWindows();
    }

    // Sets both pickers to whole days of the chain, the last day included: 1, 3 runs from the
    // start of day 1 to the end of day 3, and 3, 3 is a single day.
    void setPeriod(TSupplierReportForm& form, int firstDay, int lastDay)
    {
        form.fromDate.setDateTime(toTDateTime(chain.day[firstDay]));
        form.toDate.setDateTime(toTDateTime(endOfDay(lastDay)));
    }
    // The eleven texts that start a product's row in the purchasing lists, the purchase cost as shown.
    std::vector<std::string> detergentRow(const std::string& cost) const
    {
        // The cost is column 9 of the eleven. Column 8, the responsible employee, is empty for
        // this product.
        return {std::to_string(chain.detergent), "貨品", "G01", "0", "洗衣液", "洗衣用", "潔淨用品", "1970/1/1", "",
                cost, "6"};
    }
    std::vector<std::string> hangerRow(const std::string& cost) const
    {
        return {std::to_string(chain.hanger), "貨品", "", "50", "衣架", "掛衣架", "潔淨用品",
                formatDate(chain.at(1, 9, 30)), "陳店員", cost, "100"};
    }
    // Appends the columns in which the lists differ. The row is taken by value, so the common part
    // can be extended again: detergentRow with "3", "2" and "" gives 14 cells, as many as the lack
    // report has titles.
    static std::vector<std::string> with(std::vector<std::string> row, std::initializer_list<std::string> more)
    {
        row.insert(row.end(), more);
        return row;
    }
    // Captures the bytes of the last request and the length of the last reply. Equal values before
    // and after a click show that no new request was made; the explicit length keeps zero bytes in
    // the comparison.
    std::string connectionState()
    {
        WWWconnection& connection = mainForm->connection;
        return std::string(connection.getRequestBuffer(), connection.getRequestLength()) + "|" +
               std::to_string(connection.getReplyLength());
    }
};

TEST_F(SupplierReportTest, FromTheSuppliersFormItsGoodsReceivedAndThePurchasingLists)
{
    open("ADMIN", "PAVOK");
    installDocumentWindows();
    installPurchaseWindows();
    std::vector<int32_t> products;
    // Records the product instead of opening its window, so the drill-down can be checked by oid.
    shellWindows().editProduct = [&](TForm&, int32_t product) { products.push_back(product); };
    std::string pdf = top.file("lack.pdf");
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    int shown = 0;
    std::string supplier = std::to_string(chain.supplier);
    // Scripts are registered from the innermost window outwards; none of them runs until the click
    // on supplierButton near the end.
    script<TSupplierReportForm>([&](TSupplierReportForm& form) {
        ++shown;
        // The last 30 days of the supplier's goods received, shown at once.
        dbDateTime today = dbDateTime::currentDate();
        // The subtraction may leave the month: on the 10th it gives day -20, which dbDateTime has
        // to carry back into the month before.
        EXPECT_EQ(formatDate(makeDbDateTime(form.fromDate.dateTime())),
                  formatDate(dbDateTime(today.year(), today.month(), today.day() - 30, 0, 0, 0)));
        EXPECT_EQ(form.caption(), "入貨報表");
        EXPECT_EQ(form.supplierOid, int32_t(chain.supplier));
        EXPECT_EQ(form.name.text(), "潔淨用品");
        EXPECT_EQ(titleRow(form.grid), (std::vector<std::string>{"貨品編號", "貨品名稱", "單價", "數量", "金額", "現存量"}));
        // Amounts are price times quantity: 20 at 5.00 is 100.00 and 8 at 20.00 is 160.00,
        // together 260.00. The totals row has the number of products under the name and no price.
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{"BLANK", "衣架", "5.00", "20", "100.00", "20"},
                                                  {"G01", "洗衣液", "20.00", "8", "160.00", "3"},
                                                  {"總數 (2):", "2", "", "28", "260.00", "23"}}));
        // Its rows open nothing; a sort of the quantities keeps the totals last.
        clickCell(form.grid, 1, 1, 0, true);
        clickCell(form.grid, 3, 0);
        // The order is by number: as text, "20" would come before "8". The names checked next show
        // that whole rows moved, not just the sorted column.
        EXPECT_EQ(column(form.grid, 3), (std::vector<std::string>{"8", "20", "28"}));
        EXPECT_EQ(column(form.grid, 1), (std::vector<std::string>{"洗衣液", "衣架", "2"}));

        // A cancelled pick clears the supplier; a pick takes the supplier of the row.
        queueModalScript([](TForm& list) { sendKey(list, vkEscape); });
        form.searchButton.click();
        EXPECT_EQ(form.supplierOid, 0);
        EXPECT_EQ(form.name.text(), "");
        queueModalScript([](TForm& shownList) {
            auto& list = dynamic_cast<TSupplierListForm&>(shownList);
            EXPECT_FALSE(list.actionPanel.visible());
            int row = rowWith(list.grid, 2, "潔淨用品");
            ASSERT_GT(row, 0);
            clickCell(list.grid, 2, row);
            list.gridDblClick(2, row);
        });
        form.searchButton.click();
        EXPECT_EQ(form.supplierOid, int32_t(chain.supplier));
        EXPECT_EQ(form.name.text(), "潔淨用品");

        // A period without goods received: the totals alone, which still sort.
        setPeriod(form, 3, 3);
        form.queryButton.click();
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{"總數 (0):", "0", "", "0", "0", "0"}}));
        clickCell(form.grid, 3, 0);
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{"總數 (0):", "0", "", "0", "0", "0"}}));

        // These dates also stand in the pickers when the report is printed, and the printed period
        // is compared with them at the end.
        setPeriod(form, 1, 3);
        form.lackButton.click();
        EXPECT_EQ(form.caption(), "總缺報表");
        EXPECT_EQ(titleRow(form.grid).size(), 14u);
        EXPECT_EQ(dataRows(form.grid),
                  (TGridRows{with(detergentRow("20"), {"3", "2", ""}),
                             {"", "總數 (1)", "", "", "", "", "", "", "", "", "", "3", "2", ""}}));
        // A product's row opens the product; the titles and the totals nothing.
        clickCell(form.grid, 4, 1, 0, true);
        clickCell(form.grid, 4, 2, 0, true);
        // Printed while the lack list is still in the grid; the next button replaces it.
        form.printButton.click();

        form.monthLackButton.click();
        EXPECT_EQ(form.caption(), "總缺報表");
        EXPECT_EQ(titleRow(form.grid)[11], "今月銷售");
        // The month's sales are put in at column 11 and move the remaining columns one to the
        // right. The 5 sold agree with the total in the quantity report below.
        EXPECT_EQ(dataRows(form.grid),
                  (TGridRows{with(detergentRow("20"), {"5", "3", "2", ""}),
                             {"", "總數 (1)", "", "", "", "", "", "", "", "", "", "5", "3", "2", ""}}));

        form.purchaseButton.click();
        EXPECT_EQ(form.caption(), "採購未入報表");
        EXPECT_EQ(dataRows(form.grid), (TGridRows{with(hangerRow("5"), {"20"}),
                                                  {"", "總數 (1)", "", "", "", "", "", "", "", "", "", "20"}}));

        form.quantityButton.click();
        EXPECT_EQ(form.caption(), "銷售數量報表");
        EXPECT_EQ(titleRow(form.grid),
                  (std::vector<std::string>{"ID", "貨品編號", "貨品名稱", "供應商", "最平供應商", "A店", "店存量", "B店",
                                            "店存量", "C店", "店存量", "總銷量", "總存量", "多出", "缺少"}));
        // Each branch has a pair of columns, sold and in stock: 3 and 1, 2 and 2, 0 and 0. They
        // add up to 5 sold and 3 in stock.
        EXPECT_EQ(dataRows(form.grid),
                  (TGridRows{{std::to_string(chain.detergent), "G01", "洗衣液", "潔淨用品", "90天內沒有入貨", "3", "1",
                              "2", "2", "0", "0", "5", "3", "1", "3"},
                             {"ID", "", "總數 (1):", "", "", "3", "1", "2", "2", "0", "0", "5", "3", "1", "3"}}));
        clickCell(form.grid, 2, 1, 0, true);
    });
    script<TSupplierForm>([&](TSupplierForm& form) {
        EXPECT_TRUE(form.supplierReport.visible());
        form.supplierReport.click();
    });
    script<TSupplierListForm>([&](TSupplierListForm& list) {
        int row = rowWith(list.grid, 2, "潔淨用品");
        ASSERT_GT(row, 0);
        clickCell(list.grid, 2, row);
        list.gridDblClick(2, row);
    });
    mainForm->supplierButton.click();
    // The expectations inside the scripts count only if the scripts ran, so the single showing is
    // checked too.
    EXPECT_EQ(shown, 1);
    // One entry from the lack list and one from the quantity list. The double clicks on the goods
    // received and on a totals row added nothing.
    EXPECT_EQ(products, (std::vector<int32_t>{int32_t(chain.detergent), int32_t(chain.detergent)}));
    EXPECT_TRUE(messages.empty());

    // The lack report prints the period of the pickers, on landscape pages for its width.
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "842 x 595 pts (A4)");
    // The text comes out of the PDF as UTF-8 and is converted so that it can be searched for the
    // Big5 literals used here.
    std::string printed = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    size_t company = printed.find("潔淨洗衣連鎖");
    size_t caption = printed.find("總缺報表");
    size_t period = printed.find("由" + formatDate(chain.day[1]) + "至" + formatDate(chain.day[3]));
    // Only the last position needs this check. npos is the largest size_t, so a missing company or
    // caption already fails the comparisons below.
    ASSERT_NE(period, std::string::npos);
    EXPECT_LT(company, caption);
    EXPECT_LT(caption, period);
}

// The clerk arrives without a supplier, so the purchasing lists cover all of them, while goods
// received are refused until one is picked.
TEST_F(SupplierReportTest, TheClerkSeesEverySuppliersListsWithoutThePurchaseCosts)
{
    open("C01", "PW");
    int shown = 0;
    script<TSupplierReportForm>([&](TSupplierReportForm& form) {
        ++shown;
        EXPECT_EQ(form.supplierOid, 0);
        // Only the title row: nothing is queried on opening without a supplier.
        EXPECT_EQ(form.grid.rowCount(), 1);
        // Goods received need a supplier; nothing is sent without one.
        std::string state = connectionState();
        form.queryButton.click();
        EXPECT_EQ(messages, std::vector<std::string>{"請先選擇供應商."});
        EXPECT_EQ(connectionState(), state);

        // "入貨成本" is hidden and reads "NA"; "負責員工" stays.
        form.lackButton.click();
        EXPECT_EQ(dataRows(form.grid),
                  (TGridRows{with(detergentRow("NA"), {"3", "2", ""}),
                             {"", "總數 (1)", "", "", "", "", "", "", "", "", "", "3", "2", ""}}));
        // Hiding is done twice over: the column has no width, and its cells hold "NA" in place of
        // the cost.
        EXPECT_EQ(form.grid.colWidth(9), 0);
        EXPECT_EQ(form.grid.colWidth(8), 50);
        form.purchaseButton.click();
        EXPECT_EQ(dataRows(form.grid), (TGridRows{with(hangerRow("NA"), {"20"}),
                                                  {"", "總數 (1)", "", "", "", "", "", "", "", "", "", "20"}}));
        EXPECT_EQ(form.grid.colWidth(9), 0);

        // The supplier's goods received without their prices.
        queueModalScript([](TForm& shownList) {
            auto& list = dynamic_cast<TSupplierListForm&>(shownList);
            int row = rowWith(list.grid, 2, "潔淨用品");
            ASSERT_GT(row, 0);
            clickCell(list.grid, 2, row);
            list.gridDblClick(2, row);
        });
        form.searchButton.click();
        EXPECT_EQ(form.name.text(), "潔淨用品");
        form.queryButton.click();
        // Quantities and stock are the same as the administrator sees; price and amount read "NA"
        // even in the totals row, where the amounts would give the costs away.
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{"BLANK", "衣架", "NA", "20", "NA", "20"},
                                                  {"G01", "洗衣液", "NA", "8", "NA", "3"},
                                                  {"總數 (2):", "2", "NA", "28", "NA", "23"}}));
        EXPECT_EQ(form.grid.colWidth(2), 0);
        EXPECT_EQ(form.grid.colWidth(4), 0);
    });
    withBranchReport([&](TBranchReportForm& form) {
        EXPECT_TRUE(form.supplierButton.enabled());
        form.supplierButtonClick();
    });
    EXPECT_EQ(shown, 1);
}

}  // namespace
