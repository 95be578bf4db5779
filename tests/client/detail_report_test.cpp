// The detail window filled as a caller of its own fills it, with one employee's documents from the server
// program holding the report chain: the order of a sale opens, a return's says it cannot be shown, the last
// row stays last through a sort, the print puts the caption and the title line under the company, and the
// export writes the numbers as numbers.
#include <gtest/gtest.h>

#include "client/orders/so_form.h"
#include "client/reports/detail_report_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "platform/big5.h"
#include "platform/spreadsheet/workbook.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"
#include "tests/client/report_fixture.h"
#include "tests/support/pdf_text.h"

namespace {

using DetailReportTest = ReportFormTest;

TEST_F(DetailReportTest, TheDocumentsOfOneEmployee)
{
    open("ADMIN", "PAVOK");
    std::vector<std::string> opened;
    script<TSOForm>([&](TSOForm& order) { opened.push_back(order.id.text()); });
    std::string pdf = top.file("detail.pdf");
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        EXPECT_FALSE(preview.gridLines);
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    std::string xlsx = top.file("detail.xlsx");

    TDetailReportForm detail(mainForm.get());
    EXPECT_EQ(detail.caption(), "詳細報表");
    detail.connection = &mainForm->connection;
    detail.reportType = 1;
    detail.lastTextColumn = 2;
    detail.numberColumn = 3;
    detail.kindColumn = 2;
    detail.setCaption("員工 '陳店員' 銷售佣金報表");
    detail.title.setCaption("由 " + formatDate(chain.day[2]) + " 至 " + formatDate(chain.day[2]));
    WWWconnection& connection = mainForm->connection;
    connection.appendString("SO_COMMISSION_EMP");
    connection.appendInt4(chain.day[2].getStamp());
    connection.appendInt4(endOfDay(2).getStamp());
    connection.appendString("陳店員");
    ASSERT_TRUE(detail.askServer());
    detail.setColumns({{"ID", 1},
                       {"日期", 100},
                       {"類別", 50},
                       {"編號", 100},
                       {"金額", 100},
                       {"數量", 50},
                       {"低價數量", 100},
                       {"低出金額", 100},
                       {"佣金", 100}});
    for (int32_t oid = connection.readInt4(); oid != 0; oid = connection.readInt4()) {
        int row = detail.addRow({std::to_string(oid), formatDate(dbDateTime(time_t(connection.readInt4())))});
        for (int col = 2; col <= 8; ++col)
            detail.grid.setCell(col, row, connection.readString());
    }
    int total = detail.addRow({"", "總數", std::to_string(detail.grid.rowCount() - 1), ""});
    for (int col = 4; col <= 8; ++col)
        detail.grid.setCell(col, total, connection.readString());
    ASSERT_FALSE(connection.readFailed());
    detail.fixTitleRow();

    queueModalScript([&](TForm&) {
        // "數量" from the smallest: the return first, the totals (three rows, 6 pieces) still last.
        clickCell(detail.grid, 5, 0);
        std::vector<std::string> kinds;
        for (int row = 1; row < detail.grid.rowCount(); ++row)
            kinds.push_back(detail.grid.cell(2, row) + detail.grid.cell(5, row));
        EXPECT_EQ(kinds, (std::vector<std::string>{"退貨-1", "銷售2", "銷售5", "36"}));

        clickCell(detail.grid, 4, 1, 0, true);
        clickCell(detail.grid, 4, 3, 0, true);
        clickCell(detail.grid, 4, 4, 0, true);
        EXPECT_EQ(opened, std::vector<std::string>{"A5"});
        EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});

        sendKey(detail, vkF10);
        queueDialogScript([&](TCommonDialog& dialog) {
            dynamic_cast<TSaveDialog&>(dialog).fileName = xlsx;
            return true;
        });
        detail.exportButton.click();
    });
    detail.showModal();

    EXPECT_EQ(messages.back(), "4資料已成功輸出到" + xlsx + ", 開啟嗎?");
    const TSheet sheet = readWorkbook(xlsx).sheets.at(0);
    auto kind = [&](int col, int row) {
        const TCell* cell = sheet.find(col, row);
        return cell == nullptr ? TCell::empty : cell->kind;
    };
    // Row 2 is the return: its texts as texts, its figures as numbers.
    EXPECT_EQ(kind(1, 1), TCell::text);
    EXPECT_EQ(kind(2, 2), TCell::text);
    EXPECT_EQ(sheet.find(3, 2)->textValue, "A1");
    EXPECT_EQ(kind(4, 2), TCell::number);
    EXPECT_DOUBLE_EQ(sheet.find(4, 2)->numberValue, -30);
    EXPECT_DOUBLE_EQ(sheet.find(4, 5)->numberValue, 230.5);
    EXPECT_EQ(sheet.find(1, 5)->textValue, "總數");

    std::string printed = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    size_t company = printed.find("潔淨洗衣連鎖");
    size_t caption = printed.find("員工 '陳店員' 銷售佣金報表");
    size_t title = printed.find("由 " + formatDate(chain.day[2]));
    EXPECT_NE(company, std::string::npos);
    EXPECT_LT(company, caption);
    EXPECT_LT(caption, title);
    EXPECT_NE(title, std::string::npos);
    // Columns of 701 pixels in all still print upright.
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "595 x 842 pts (A4)");
}

}  // namespace
