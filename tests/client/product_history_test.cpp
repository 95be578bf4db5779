// "貨品進銷報表" against the server program holding the report chain, for the chain's clerk of A: opened from
// the branch report with its branch and a product picked from the product list, the movements in the order
// of their stamps with the stock after each, the sales, goods received and adjustments apart (the purchase
// prices and costs hidden from the clerk), the document behind each row opened read-only, and opened from the
// product dialog for its product at the clerk's branch.
#include <gtest/gtest.h>

#include "client/orders/so_form.h"
#include "client/products/po_form.h"
#include "client/products/product_form.h"
#include "client/products/product_list_form.h"
#include "client/products/product_windows.h"
#include "client/products/shift_form.h"
#include "client/products/sr_form.h"
#include "client/products/stock_form.h"
#include "client/reports/product_report_form.h"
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

// Whether a row of a grid holds the text in one of its columns.
bool rowHolds(const TStringGrid& grid, int row, const std::string& text)
{
    for (int col = 0; col < grid.colCount(); ++col)
        if (grid.cell(col, row) == text)
            return true;
    return false;
}

class ProductHistoryTest : public ReportFormTest {
  protected:
    void TearDown() override
    {
        ReportFormTest::TearDown();
        freeProductList();
    }

    // Logs the clerk in with the program's product list.
    void openAsClerk()
    {
        open("C01", "PW");
        installProductWindows();
        shellWindows().productListHooks.create(*mainForm, mainForm->connection);
    }
    void setPeriod(TProductReportForm& form, int firstDay, int lastDay)
    {
        form.fromDate.setDateTime(toTDateTime(chain.day[firstDay]));
        form.toDate.setDateTime(toTDateTime(endOfDay(lastDay)));
    }
    std::string stampText(const dbDateTime& date) const { return std::to_string(date.getStamp()); }
    // The movements of 洗衣液 at A on days 1 to 3 as the clerk sees them, in the order of their stamps, each
    // with the stock after it.
    TGridRows movements() const
    {
        return {
            {dateAndTime(chain.at(1, 9, 0)), "入貨", "A1", "潔淨用品", "NA", "6", "6", stampText(chain.at(1, 9, 0)),
             std::to_string(chain.goodsIn[1])},
            {dateAndTime(chain.at(1, 11, 0)), "銷售", "A3", "街客", "30", "-3", "3", stampText(chain.at(1, 11, 0)),
             std::to_string(chain.order[3])},
            {dateAndTime(chain.at(2, 10, 0)), "調貨出到B店", "A1", "", "", "-2", "1", stampText(chain.at(2, 10, 0)),
             std::to_string(chain.transfer)},
            {dateAndTime(chain.at(2, 16, 0)), "存貨更正", "", "", "NA", "-1", "0", stampText(chain.at(2, 16, 0)),
             std::to_string(chain.adjustment)},
            {dateAndTime(chain.at(2, 17, 0)), "退貨", "A1", "街客", "30", "1", "1", stampText(chain.at(2, 17, 0)),
             std::to_string(chain.salesReturn)},
        };
    }
    std::string connectionState()
    {
        WWWconnection& connection = mainForm->connection;
        return std::string(connection.getRequestBuffer(), connection.getRequestLength()) + "|" +
               std::to_string(connection.getReplyLength());
    }
};

TEST_F(ProductHistoryTest, FromTheBranchReportAProductsMovementsAndTheDocumentsBehindThem)
{
    openAsClerk();
    std::vector<std::string> opened;
    script<TSOForm>([&](TSOForm& order) {
        EXPECT_FALSE(order.saveButton.visible());
        EXPECT_TRUE(rowHolds(order.grid, 1, "洗衣液"));
        opened.push_back("order " + order.id.text());
    });
    script<TPOForm>([&](TPOForm& note) {
        EXPECT_FALSE(note.saveButton.visible());
        EXPECT_EQ(note.grid.cell(2, 1), "洗衣液");
        EXPECT_EQ(note.grid.cell(4, 1), "6");
        opened.push_back("goods-in " + note.id.text());
    });
    script<TShiftForm>([&](TShiftForm& transfer) {
        EXPECT_FALSE(transfer.saveButton.visible());
        EXPECT_EQ(transfer.grid.cell(4, 1), "洗衣液");
        opened.push_back("transfer " + transfer.id.text());
    });
    script<TStockForm>([&](TStockForm& adjustment) {
        EXPECT_FALSE(adjustment.saveButton.visible());
        EXPECT_EQ(adjustment.productName.text(), "洗衣液");
        opened.push_back("adjustment " + adjustment.quantity.text());
    });
    script<TSRForm>([&](TSRForm& salesReturn) {
        EXPECT_FALSE(salesReturn.saveButton.visible());
        EXPECT_TRUE(rowHolds(salesReturn.grid, 1, "洗衣液"));
        opened.push_back("return of " + salesReturn.soId.text());
    });
    std::string pdf = top.file("history.pdf");
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    int shown = 0;
    script<TProductReportForm>([&](TProductReportForm& form) {
        ++shown;
        // The clerk's branch, as the branch report has it.
        EXPECT_EQ(form.caption(), "貨品進銷報表");
        EXPECT_EQ(form.branch.itemCount(), 3);
        EXPECT_EQ(form.branch.text(), "A店");
        EXPECT_FALSE(form.branch.enabled());
        EXPECT_TRUE(form.searchButton.visible());
        // No product yet: nothing is sent.
        std::string state = connectionState();
        form.soButton.click();
        EXPECT_EQ(messages, std::vector<std::string>{"請先選擇貨品."});
        EXPECT_EQ(connectionState(), state);

        setPeriod(form, 1, 3);
        queueModalScript([&](TForm& shownList) {
            auto& list = dynamic_cast<TProductListForm&>(shownList);
            EXPECT_FALSE(list.actionPanel.visible());
            EXPECT_EQ(list.priceBranch, int32_t(chain.branchA));
            for (int row = 1; row < list.grid.rowCount(); ++row)
                if (list.grid.cell(3, row) == "洗衣液")
                    clickCell(list.grid, 3, row);
            list.gridDblClick();
        });
        form.searchButton.click();
        EXPECT_EQ(form.productOid, int32_t(chain.detergent));
        EXPECT_EQ(form.name.text(), "洗衣液");
        EXPECT_EQ(form.caption(), "貨品進銷報表");
        EXPECT_EQ(titleRow(form.grid), (std::vector<std::string>{"進銷日期", "進銷類別", "進銷編號", "客戶/供應商",
                                                                 "價格", "數量", "結餘", "D", "ID"}));
        EXPECT_EQ(dataRows(form.grid), movements());
        EXPECT_EQ(form.grid.colWidth(7), 0);
        EXPECT_EQ(form.grid.colWidth(8), 0);
        // Never sorted.
        clickCell(form.grid, 5, 0);
        EXPECT_EQ(dataRows(form.grid), movements());
        // Each row opens its document: the sale, the goods received, the transfer, the adjustment, the return.
        for (int row : {2, 1, 3, 4, 5})
            clickCell(form.grid, 2, row, 0, true);
        form.printButton.click();

        form.soButton.click();
        EXPECT_EQ(form.caption(), "貨品銷售報表");
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{dateAndTime(chain.at(1, 11, 0)), "A3", "街客", "30", "3", "90",
                                                   std::to_string(chain.order[3])},
                                                  {"總數: 1", "", "", "", "3", "90", ""}}));
        clickCell(form.grid, 1, 2, 0, true);
        clickCell(form.grid, 1, 1, 0, true);

        // The clerk sees no purchase prices.
        form.poButton.click();
        EXPECT_EQ(form.caption(), "貨品入貨報表");
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{dateAndTime(chain.at(1, 9, 0)), "A1", "潔淨用品", "NA", "6", "NA",
                                                   std::to_string(chain.goodsIn[1])},
                                                  {"總數: 1", "", "", "NA", "6", "NA", ""}}));
        EXPECT_EQ(form.grid.colWidth(3), 0);
        EXPECT_EQ(form.grid.colWidth(5), 0);
        clickCell(form.grid, 1, 1, 0, true);

        form.stockButton.click();
        EXPECT_EQ(form.caption(), "貨品庫存調整報表");
        EXPECT_EQ(dataRows(form.grid), (TGridRows{{dateAndTime(chain.at(2, 16, 0)), "NA", "-1", "NA",
                                                   std::to_string(chain.adjustment)},
                                                  {"總數: 1", "NA", "", "NA", ""}}));
        EXPECT_EQ(form.grid.colWidth(1), 0);
        clickCell(form.grid, 2, 1, 0, true);
        clickCell(form.grid, 2, 2, 0, true);  // the totals open nothing

        // A period without movements: the titles alone.
        setPeriod(form, 3, 3);
        form.queryButton.click();
        EXPECT_EQ(form.grid.rowCount(), 1);
        form.soButton.click();
        EXPECT_EQ(form.grid.rowCount(), 1);
    });
    withBranchReport([&](TBranchReportForm& form) {
        EXPECT_TRUE(form.productReport.enabled());
        form.productReport.click();
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(opened, (std::vector<std::string>{"order A3", "goods-in A1", "transfer 1", "adjustment -1",
                                                "return of 3", "order A3", "goods-in A1", "adjustment -1"}));

    std::string printed = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    size_t caption = printed.find("A店 --- 貨品進銷報表");
    size_t period = printed.find("由" + formatDate(chain.day[1]) + "至" + formatDate(chain.day[3]));
    EXPECT_NE(printed.find("潔淨洗衣連鎖"), std::string::npos);
    ASSERT_NE(caption, std::string::npos);
    EXPECT_LT(caption, period);
    EXPECT_NE(period, std::string::npos);
}

TEST_F(ProductHistoryTest, FromTheProductDialogTheProductAtTheClerksBranchAtOnce)
{
    openAsClerk();
    int shown = 0;
    script<TProductReportForm>([&](TProductReportForm& form) {
        ++shown;
        EXPECT_FALSE(form.searchButton.visible());
        EXPECT_EQ(form.branch.text(), "A店");
        EXPECT_FALSE(form.branch.enabled());
        EXPECT_EQ(form.productOid, int32_t(chain.detergent));
        EXPECT_EQ(form.name.text(), "洗衣液");
        // The last 30 days hold the chain's days; day 0 and day 3 moved nothing of it at A.
        EXPECT_EQ(form.caption(), "貨品進銷報表");
        TGridRows rows = dataRows(form.grid);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows.back()[6], "1");
        EXPECT_EQ(rows.front()[6], "6");
    });
    script<TProductForm>([&](TProductForm& dialog) {
        EXPECT_TRUE(dialog.reportButton.enabled());
        dialog.reportButton.click();
    });
    productListForm->editProduct(int32_t(chain.detergent), -1);
    EXPECT_EQ(shown, 1);
}

}  // namespace
