// "銷售匯入表格" opened from the order list's "匯入銷售" against the server program holding the sales chain:
// the rows of a sheet ordered and checked (branch, date, product, quantity, the stock that earlier rows
// left), one order per branch and day with its lines at their whole charge, the failed rows exported as text
// cells and imported again, the print of the failed rows; a product of two branches looked up at each;
// orders the server refuses; a sheet without rows and a file that is no workbook; a server gone during the
// look-ups.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/orders/order_list_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/sale_import_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "platform/big5.h"
#include "platform/spreadsheet/kor_excel.h"
#include "platform/spreadsheet/workbook.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tests/client/fake_server.h"
#include "tests/client/sales_fixture.h"
#include "tests/support/pdf_text.h"

namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<Texts>;

const Texts sheetTitles = {"分店編號", "貨品編號", "日期", "數量"};

// A sheet of rows below its titles; a text that reads as a plain number goes in as a number, as typed into a
// spreadsheet.
void writeSheet(const std::string& path, const Rows& rows)
{
    TKorExcel excel(path);
    for (size_t col = 0; col < sheetTitles.size(); ++col)
        excel.setCell(int(col) + 1, 1, sheetTitles[col]);
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t col = 0; col < rows[row].size(); ++col) {
            const std::string& cell = rows[row][col];
            bool number = !cell.empty() && cell.find_first_not_of("0123456789.") == std::string::npos &&
                          cell[0] != '0';
            if (number)
                excel.setCell(int(col) + 1, int(row) + 2, std::stod(cell));
            else if (!cell.empty())
                excel.setCell(int(col) + 1, int(row) + 2, cell);
        }
    excel.save(path);
}

// Columns 0 to `columns` - 1 of the grid's data rows.
Rows gridRows(const TStringGrid& grid, int columns)
{
    Rows rows;
    for (int row = 1; row < grid.rowCount(); ++row) {
        Texts cells;
        for (int col = 0; col < columns; ++col)
            cells.push_back(grid.cell(col, row));
        rows.push_back(cells);
    }
    return rows;
}

void chooseFile(const std::string& path)
{
    queueDialogScript([path](TCommonDialog& dialog) {
        dynamic_cast<TOpenDialog&>(dialog).fileName = path;
        return true;
    });
}

class SaleImportTest : public SalesFormTest {
  protected:
    // Opens the order list from the main window, and from it the import, and runs the body on the import.
    void withImport(const std::function<void(TSaleImportForm&)>& body)
    {
        int imports = 0;
        size_t index = scripts.size();
        script<TSaleImportForm>([&](TSaleImportForm& form) {
            ++imports;
            body(form);
        });
        script<TSOListForm>([&](TSOListForm& list) {
            EXPECT_EQ(list.ImportButton.caption(), "匯入銷售");
            EXPECT_TRUE(list.ImportButton.enabled());
            list.ImportButton.click();
        });
        ASSERT_TRUE(mainForm->saleAction.enabled());
        mainForm->saleAction.execute();
        scripts.erase(scripts.begin() + long(index), scripts.end());
        EXPECT_EQ(imports, 1);
    }

    // The stock of the product at the branch, as the sale look-up gives it.
    int stockAt(oid_t branch, const char* code)
    {
        WWWconnection& connection = mainForm->connection;
        connection.appendString("BS");
        connection.appendInt4(int32_t(branch));
        connection.appendString(code);
        connection.appendInt1(0);
        connection.sendCommand(getCommand);
        connection.receiveMessage();
        ProductLookup found;
        EXPECT_EQ(connection.readInt4(), 1);
        EXPECT_TRUE(found.unpack(connection));
        return found.quantity;
    }
};

TEST_F(SaleImportTest, RowsAreCheckedUploadedAsOrdersOfABranchAndDayAndTheFailedOnesExported)
{
    open("ADMIN", "PAVOK");
    std::string sheet = top.file("sales.xlsx");
    std::string failed = top.file("failed.xlsx");
    std::string pdf = top.file("failed.pdf");
    // Shuffled: ordered, the row of 3 comes before the row of 4, the quantity 2.7 before the empty one.
    writeSheet(sheet, {{"101", "P1", "20261301", "1"},
                       {"101", "P1", "20261201", "4"},
                       {"103", "P1", "20261201", "1"},
                       {"101", "P2", "20261202", ""},
                       {"101", "P1", "20261201", "3"},
                       {"101", "999", "20261202", "1"},
                       {"101", "P2", "20261202", "2.7"},
                       {"101", "P1", "2026/12/02", "1"}});
    const std::string suit = std::to_string(chain.suit), detergent = std::to_string(chain.detergent);
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });

    withImport([&](TSaleImportForm& form) {
        EXPECT_EQ(form.caption(), "銷售匯入表格");
        EXPECT_TRUE(form.importButton.enabled());
        EXPECT_FALSE(form.uploadButton.enabled());
        EXPECT_FALSE(form.exportButton.enabled());
        EXPECT_EQ(gridRows(form.grid, 7).size(), 0u);
        EXPECT_EQ(form.grid.cell(4, 0), "狀況");

        chooseFile(sheet);
        form.importButton.click();
        EXPECT_EQ(messages, Texts{"8資料已成功由" + sheet + "輸入."});
        EXPECT_TRUE(form.uploadButton.enabled());
        EXPECT_EQ(form.grid.fixedRows(), 1);
        EXPECT_EQ(gridRows(form.grid, 5), (Rows{{"101", "P1", "2026/12/02", "1", "未上傳"},
                                                {"101", "P1", "20261201", "3", "未上傳"},
                                                {"101", "P1", "20261201", "4", "未上傳"},
                                                {"101", "999", "20261202", "1", "未上傳"},
                                                {"101", "P2", "20261202", "2.7", "未上傳"},
                                                {"101", "P2", "20261202", "", "未上傳"},
                                                {"101", "P1", "20261301", "1", "未上傳"},
                                                {"103", "P1", "20261201", "1", "未上傳"}}));

        messages.clear();
        form.uploadButton.click();
        EXPECT_EQ(messages, (Texts{"2個資料成功上傳.", "6個資料上傳失敗, 可以匯出修改後再匯入."}));
        EXPECT_FALSE(form.importButton.enabled());
        EXPECT_FALSE(form.uploadButton.enabled());
        EXPECT_TRUE(form.exportButton.enabled());
        EXPECT_EQ(gridRows(form.grid, 7), (Rows{{"101", "P1", "2026/12/02", "1", "日期錯誤", "", ""},
                                                {"101", "P1", "20261201", "4", "數量不足", suit, "80.00"},
                                                {"101", "999", "20261202", "1", "貨品錯誤", "", ""},
                                                {"101", "P2", "20261202", "", "數量錯誤", detergent, "30.00"},
                                                {"101", "P1", "20261301", "1", "日期錯誤", "", ""},
                                                {"103", "P1", "20261201", "1", "分店錯誤", "", ""}}));

        messages.clear();
        queueDialogScript([&](TCommonDialog& dialog) {
            dynamic_cast<TSaveDialog&>(dialog).fileName = failed;
            return true;
        });
        form.exportButton.click();
        EXPECT_EQ(messages, Texts{"6資料已成功輸出到" + failed + ", 開啟嗎?"});
        form.printButton.click();
    });
    EXPECT_TRUE(opened.empty());

    // The export: the titles and the failed rows in columns A to E, every cell a text.
    TWorkbook workbook = readWorkbook(failed);
    ASSERT_EQ(workbook.sheets.size(), 1u);
    Rows exported;
    for (const auto& [key, cell] : workbook.sheets[0].cells) {
        EXPECT_EQ(cell.kind, TCell::text);
        int row = TSheet::rowOf(key), col = TSheet::columnOf(key);
        ASSERT_LE(col, 5);
        exported.resize(size_t(std::max<int>(int(exported.size()), row)));
        exported[size_t(row - 1)].resize(5);
        exported[size_t(row - 1)][size_t(col - 1)] = cell.textValue;
    }
    EXPECT_EQ(exported, (Rows{{"分店編號", "貨品編號", "日期", "數量", "狀況"},
                              {"101", "P1", "2026/12/02", "1", "日期錯誤"},
                              {"101", "P1", "20261201", "4", "數量不足"},
                              {"101", "999", "20261202", "1", "貨品錯誤"},
                              {"101", "P2", "20261202", "", "數量錯誤"},
                              {"101", "P1", "20261301", "1", "日期錯誤"},
                              {"103", "P1", "20261201", "1", "分店錯誤"}}));

    // The print: portrait, the caption over the failed rows.
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "595 x 842 pts (A4)");
    std::string printed = testsupport::pdfPageText(pdf, 1);
    for (const char* text : {"潔淨洗衣連鎖", "銷售匯入表格", "數量不足", "20261301", "分店錯誤"})
        EXPECT_NE(printed.find(big5ToUtf8(text)), std::string::npos) << big5ToUtf8(text) << "\n" << printed;

    // The export imports again, in a new opening, as rows not yet uploaded.
    messages.clear();
    withImport([&](TSaleImportForm& form) {
        chooseFile(failed);
        form.importButton.click();
        Rows again = gridRows(form.grid, 5);
        ASSERT_EQ(again.size(), 6u);
        for (size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i][4], "未上傳");
            EXPECT_EQ(Texts(again[i].begin(), again[i].begin() + 4), Texts(exported[i + 1].begin(), exported[i + 1].begin() + 4));
        }
    });
    EXPECT_EQ(messages, Texts{"6資料已成功由" + failed + "輸入."});

    // The stock the orders took, and their lines as the branch's sales of those days show them.
    EXPECT_EQ(stockAt(chain.north, "P1"), 2);
    EXPECT_EQ(stockAt(chain.north, "P2"), 8);
    int reports = 0;
    script<TBranchReportForm>([&](TBranchReportForm& report) {
        ++reports;
        report.branch.setItemIndex(0);
        EXPECT_EQ(report.branch.text(), "北店");
        report.fromDate.setDateTime(toTDateTime(dbDateTime(2026, 12, 1, 0, 0, 0)));
        report.toDate.setDateTime(toTDateTime(dbDateTime(2026, 12, 2, 23, 59, 59)));
        report.soAmountButton.click();
        Rows sales;
        for (const Texts& row : gridRows(report.grid, 8))
            sales.push_back({row[2], row[4], row[5], row[7]});
        EXPECT_EQ(sales, (Rows{{"西裝", "3", "240.00", "80"}, {"洗衣液", "2", "60.00", "30"}, {"總數 (2):", "5", "300.00", ""}}));
    });
    mainForm->branchButton.click();
    EXPECT_EQ(reports, 1);

    // The orders: one per day at 00:00, by the employee logged in, paid by the first method.
    endProgram();
    stopServer();
    oid_t admin = oid_t(employeeOid("ADMIN"));
    withServerDatabase([&] {
        dbCursor<PaymentMethod> methods;
        methods.selectAll();
        oid_t firstMethod = methods.currentReference().getOid();
        dbCursor<SO> orders;
        ASSERT_EQ(orders.selectAll(), 2);
        const struct {
            int day;
            oid_t product;
            float quantity;
            float price;
        } expected[] = {{1, chain.suit, 3, 240}, {2, chain.detergent, 2, 60}};
        for (const auto& e : expected) {
            SCOPED_TRACE(e.day);
            SO* order = orders.get();
            EXPECT_EQ(order->transDate.getStamp(), dbDateTime(2026, 12, e.day, 0, 0, 0).getStamp());
            EXPECT_EQ(order->branch.getOid(), chain.north);
            EXPECT_EQ(order->employee.getOid(), admin);
            EXPECT_EQ(order->customer.getOid(), 0u);
            EXPECT_EQ(order->payment.getOid(), firstMethod);
            EXPECT_EQ(order->payment2.getOid(), firstMethod);
            EXPECT_FALSE(order->cancel);
            ASSERT_EQ(order->items.length(), 1u);
            dbCursor<SItem> lines;
            SItem* line = lines.at(*order->items.at(0));
            EXPECT_EQ(line->product.getOid(), e.product);
            EXPECT_EQ(line->quantity, e.quantity);
            EXPECT_EQ(line->price, e.price);
            EXPECT_EQ(line->oPrice, e.price);
            orders.next();
        }
    });
}

TEST_F(SaleImportTest, AProductOfTwoBranchesIsLookedUpAtEach)
{
    open("ADMIN", "PAVOK");
    std::string sheet = top.file("branches.xlsx");
    writeSheet(sheet, {{"102", "P1", "20261201", "4"}, {"101", "P1", "20261201", "3"}});
    withImport([&](TSaleImportForm& form) {
        chooseFile(sheet);
        form.importButton.click();
        messages.clear();
        form.uploadButton.click();
        EXPECT_EQ(messages, (Texts{"2個資料成功上傳.", "0個資料上傳失敗, 可以匯出修改後再匯入."}));
        EXPECT_EQ(form.grid.rowCount(), 1);
        // The help page, when there is one.
        sendKey(form, vkF1);
        EXPECT_TRUE(opened.empty());
        std::filesystem::create_directories(clientFolder + "/client_help");
        testsupport::writeFileBytes(clientFolder + "/client_help/saleImport.htm", "<html></html>");
        sendKey(form, vkF1);
        EXPECT_EQ(opened.size(), 1u);
        EXPECT_NE(opened.front().find("client_help/saleImport.htm"), std::string::npos);
    });
    EXPECT_EQ(stockAt(chain.north, "P1"), 2);
    EXPECT_EQ(stockAt(chain.south, "P1"), 1);
}

TEST_F(SaleImportTest, RefusedOrdersKeepTheServersReasonAndNoRowsOrNoWorkbookUploadNothing)
{
    // Without a payment method the server takes no order.
    open("ADMIN", "PAVOK", [] {
        dbCursor<PaymentMethod> methods(dbCursorForUpdate);
        methods.selectAll();
        methods.removeSelected();
    });
    std::string sheet = top.file("sales.xlsx");
    writeSheet(sheet, {{"101", "P2", "20261202", "1"}, {"101", "P1", "20261201", "1"}});
    withImport([&](TSaleImportForm& form) {
        chooseFile(sheet);
        form.importButton.click();
        messages.clear();
        form.uploadButton.click();
        EXPECT_EQ(messages, (Texts{"0個資料成功上傳.", "2個資料上傳失敗, 可以匯出修改後再匯入."}));
        EXPECT_EQ(gridRows(form.grid, 5), (Rows{{"101", "P1", "20261201", "1", "找不到分店或付款方式."},
                                                {"101", "P2", "20261202", "1", "找不到分店或付款方式."}}));
    });

    // A sheet whose first data row has no branch: nothing to upload.
    std::string empty = top.file("empty.xlsx");
    writeSheet(empty, {{"", "P1", "20261201", "1"}, {"101", "P1", "20261201", "1"}});
    messages.clear();
    withImport([&](TSaleImportForm& form) {
        chooseFile(empty);
        form.importButton.click();
        EXPECT_EQ(messages, Texts{"0資料已成功由" + empty + "輸入."});
        EXPECT_EQ(form.grid.rowCount(), 1);
        messages.clear();
        form.uploadButton.click();
        EXPECT_EQ(messages, (Texts{"0個資料成功上傳.", "0個資料上傳失敗, 可以匯出修改後再匯入."}));
    });

    // A file that is no workbook: said with its name, the window as it was.
    std::string damaged = top.file("damaged.xlsx");
    testsupport::writeFileBytes(damaged, "PK\x03\x04 not a workbook");
    messages.clear();
    withImport([&](TSaleImportForm& form) {
        chooseFile(damaged);
        form.importButton.click();
        EXPECT_EQ(messages, Texts{"無法開啟檔案: " + damaged});
        EXPECT_EQ(form.grid.rowCount(), 1);
        EXPECT_EQ(form.grid.cell(0, 0), "分店編號");
        EXPECT_FALSE(form.uploadButton.enabled());
        EXPECT_TRUE(form.importButton.enabled());
    });
}

// Against a scripted peer whose one branch has the code "B".
class SaleImportPeerTest : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        useServer("127.0.0.1", peer.port());
        chain.branches = {{31, "A店"}};
        logIn(chain.id, chain.password);
        mainForm->Timer1.setEnabled(false);
    }

    FakeChain chain;
    FakeServer peer{[this](const FakeRequest& request) { return chain.answer(request); }};
};

TEST_F(SaleImportPeerTest, ALookUpWithoutAnAnswerSaysSoAndNoCodeIsBlamed)
{
    std::string sheet = top.file("sales.xlsx");
    writeSheet(sheet, {{"B", "P1", "20261201", "1"}, {"B", "P2", "20261201", "1"}});
    int imports = 0;
    onForm = [&](TForm& form) {
        auto* import = dynamic_cast<TSaleImportForm*>(&form);
        if (import == nullptr)
            return false;
        ++imports;
        chooseFile(sheet);
        import->importButton.click();
        messages.clear();
        // The connection closes at the first look-up.
        peer.hangUp();
        import->uploadButton.click();
        EXPECT_EQ(messages, (Texts{"0個資料成功上傳.", "2個資料上傳失敗, 可以匯出修改後再匯入."}));
        EXPECT_EQ(gridRows(import->grid, 5), (Rows{{"B", "P1", "20261201", "1", "Server disconnected."},
                                                  {"B", "P2", "20261201", "1", "Server disconnected."}}));
        return true;
    };
    showSaleImport(*mainForm, mainForm->connection);
    EXPECT_EQ(imports, 1);
}

}  // namespace
