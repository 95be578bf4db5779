// The product list's sheets against the server program: products imported with the categories and types
// they need, the run stopped at a row that cannot be stored; products renamed by barcode; the products of
// a search exported page by page, with the costs only for an employee who may see them.
#include <gtest/gtest.h>

#include <variant>

#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "platform/spreadsheet/kor_excel.h"
#include "platform/ui/ui_script.h"
#include "tables/products.h"
#include "tests/client/product_fixture.h"

namespace {

using Cell = std::variant<std::string, double>;

// Writes a workbook whose first row is a heading and the rows follow from row 2.
std::string writeSheet(const std::string& path, const std::vector<std::vector<Cell>>& rows)
{
    TKorExcel excel("");
    excel.setCell(1, 1, "標題");
    for (size_t r = 0; r < rows.size(); ++r) {
        // Cells are addressed column first, then row, both counted from 1, so rows[0][3] lands in
        // column 4 of row 2.
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (const auto* text = std::get_if<std::string>(&rows[r][c]))
                excel.setCell(int(c) + 1, int(r) + 2, *text);
            else
                excel.setCell(int(c) + 1, int(r) + 2, std::get<double>(rows[r][c]));
        }
    }
    excel.save(path);
    return path;
}

// The texts of a row of a workbook, columns 1 to n.
Texts sheetRow(const TKorExcel& excel, int row, int n)
{
    Texts cells;
    for (int col = 1; col <= n; ++col)
        cells.push_back(excel.getCell(col, row));
    return cells;
}

using ProductSheetsTest = ProductTest;

TEST_F(ProductSheetsTest, AnImportMakesWhatItNeedsAndStopsAtARowItCannotStore)
{
    open("ADMIN", "PAVOK");
    // The five entries become sheet rows 2 to 6. The first two leave the third column, the
    // product's id, blank. The second has "x" as its ninth value and the fourth has "abc" as its
    // eighth: the first of these is tolerated, the other ends the run.
    std::string sheet = writeSheet(top.file("products.xlsx"), {
        {"新類別", "新類型", "", "S001", "小童恤衫", "摘一", "摘二", 50.0, 45.0},
        {"新類別", "新類型", "", "S002", "童褲", "", "", 60.0, "x"},
        {"衣物", "恤衫", "S3", "S003", "恤衫三", "", "", 70.0, 63.0},
        {"另一類別", "其他", "", "S004", "不入", "", "", "abc", 1.0},
        {"衣物", "恤衫", "", "S005", "不讀", "", "", 80.0, 70.0},
    });
    // The script has to be in place before F4 is sent, because it plays while the list is shown
    // and the checks below rely on it having finished.
    script<TProductListForm>([&](TProductListForm& list) {
        chooseFile(sheet);
        list.ImportButton.click();
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    // The bad price is in the fourth entry, index 3, which is sheet row 3 + 2 = 5. The valid S005
    // row after it is never read.
    EXPECT_EQ(messages, Texts{"第5行售價錯誤, 匯入到這行停止了."});
    // The form outlives its closing with Esc, so the test goes on searching in it directly.
    TProductListForm& list = *productListForm;
    // The new category is offered at once; nothing was made for row 5.
    ASSERT_EQ(list.category.itemCount(), 4);
    EXPECT_EQ(list.category.item(3), "新類別");
    // The 60 products that the export test below counts, plus the three rows stored before the
    // stop.
    EXPECT_EQ(list.totalRecord.caption(), "總數: 63");

    list.barcode.setText("S001");
    list.searchButtonClick();
    // One heading row and one match. Column 0 of the match holds the number that stored() looks
    // the product up by.
    ASSERT_EQ(list.grid.rowCount(), 2);
    StoredProduct shirt = stored(std::atoi(list.grid.cell(0, 1).c_str()));
    EXPECT_EQ(shirt.name, "小童恤衫");
    EXPECT_NE(shirt.id, "");  // numbered by the server
    std::string a = std::to_string(chain.branchA), b = std::to_string(chain.branchB);
    // The sheet gives one pair of prices, and the import makes a line with that pair for both
    // branches.
    EXPECT_EQ(shirt.lines, (Texts{a + ":0:0:50:45", b + ":0:0:50:45"}));
    EXPECT_TRUE(shirt.canSale);
    EXPECT_TRUE(shirt.noStock);
    // Item 3 of the category box goes with index 2 here: the box has one entry more than the list
    // of oids.
    EXPECT_EQ(shirt.category, *list.categoryOids.at(2));
    list.barcode.setText("S002");
    list.searchButtonClick();
    StoredProduct trousers = stored(std::atoi(list.grid.cell(0, 1).c_str()));
    // The second row finds the type that the first row made, and does not make another of the same
    // name.
    EXPECT_EQ(trousers.type, shirt.type);
    // The "x" in the ninth column is stored as 0, while the price of 60 is kept.
    EXPECT_EQ(trousers.lines, (Texts{a + ":0:0:60:0", b + ":0:0:60:0"}));
    StoredProduct third = stored(productWithCode("S3"));
    // Names that already exist are matched to the stored category and type.
    EXPECT_EQ(third.category, chain.clothes);
    EXPECT_EQ(third.type, chain.shirts);

    // One new category with one new type on the server.
    WWWconnection& con = mainForm->connection;
    // The arguments are appended before the command is sent, and the reply is read in the order it
    // was written: the count, then the names.
    con.appendString("ProductCategory");
    con.sendCommand(listCommand);
    con.receiveMessage();
    // The new category and two others; "另一類別" from the refused row was not made.
    EXPECT_EQ(con.readInt4(), 3);
    con.appendString("ProductType");
    con.appendInt4(shirt.category);
    con.sendCommand(listCommand);
    con.receiveMessage();
    EXPECT_EQ(con.readInt4(), 1);
    EXPECT_EQ(std::string(con.readString()), "新類型");

    // A barcode taken stops the run at its row; the rows before it stay.
    messages.clear();
    scripts.clear();
    // 4890001 is the barcode of the first seeded product. It stands in the second entry, hence row
    // 3 in the message.
    std::string taken = writeSheet(top.file("taken.xlsx"), {
        {"皮具", "手袋", "", "S006", "新手袋", "", "", 10.0, 9.0},
        {"皮具", "手袋", "", "4890001", "重複", "", "", 10.0, 9.0},
    });
    // A row with a blank category is not reported as an error: the run ends there with a count of
    // 0.
    std::string empty = writeSheet(top.file("empty.xlsx"), {{"", "手袋"}});
    script<TProductListForm>([&](TProductListForm& shown) {
        // Each file is chosen before its click, since the click is what asks for it.
        chooseFile(taken);
        shown.ImportButton.click();
        chooseFile(empty);
        shown.ImportButton.click();
        chooseFile(top.file("missing.xlsx"));
        shown.ImportButton.click();
        sendKey(shown, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    EXPECT_EQ(messages, (Texts{"第3行條碼己存在, 匯入到這行停止了.", "0資料已成功由" + empty + "輸入.",
                               "無法開啟檔案: " + top.file("missing.xlsx")}));
    list.barcode.setText("S006");
    list.searchButtonClick();
    EXPECT_EQ(column(list.grid, 3), Texts{"新手袋"});
}

TEST_F(ProductSheetsTest, TheNameImportRenamesEveryProductOfTheBarcode)
{
    open("ADMIN", "PAVOK", [](ProductChain& c) {
        for (const char* code : {"T001", "T002"}) {
            Product record;
            record.id = code;
            record.barcode = "SAME";
            record.name = "舊名";
            record.category = dbReference<ProductCategory>(oid_t(c.clothes));
            record.purchaseCost = record.commission = 0;
            record.averageCost = 0;
            record.quantity = 0;
            record.printBarcode = record.noStock = false;
            record.version = 0;
            record.miniOrder = 0;
            insertWithOid(record);
        }
    });
    // The columns differ from the product import: barcode, category, name and the two remarks. No
    // product has the barcode NOPE.
    std::string sheet = writeSheet(top.file("names.xlsx"), {
        {"SAME", "皮具", "新名", "新摘一", "新摘二"},
        {"NOPE", "皮具", "無", "", ""},
    });
    script<TProductListForm>([&](TProductListForm& list) {
        chooseFile(sheet);
        list.importNameButton.click();
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    // The count is of sheet rows that found a product, not of products: SAME renames two and
    // counts 1, NOPE counts nothing.
    EXPECT_EQ(messages, Texts{"1資料已成功由" + sheet + "匯入."});
    for (const char* code : {"T001", "T002"}) {
        StoredProduct product = stored(productWithCode(code));
        EXPECT_EQ(product.name, "新名") << code;
        // The import also moves the products from clothes to leather.
        EXPECT_EQ(product.category, chain.leather) << code;
    }
}

TEST_F(ProductSheetsTest, AnExportWalksEveryPageAndReadsBackEqual)
{
    open("ADMIN", "PAVOK");
    // The path has no extension; the export adds ".xlsx", as the first message shows.
    std::string path = top.file("export");
    script<TProductListForm>([&](TProductListForm& list) {
        chooseFile(path);
        list.exportButton.click();
        // After the export the list is left on its last page.
        EXPECT_EQ(list.displayRecord.caption(), "顯示: 51-60");
        // An existing file is replaced only when the user says so.
        chooseFile(path + ".xlsx");
        list.exportButton.click();
        // A file that cannot be written is said so.
        chooseFile(top.file("no/such/folder/export.xlsx"));
        list.exportButton.click();
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "60資料已成功輸出到" + path + ".xlsx, 開啟嗎?");
    // No second success message follows this question, so the existing file was kept.
    EXPECT_EQ(messages[1], "檔案存在, 取代它嗎?");
    EXPECT_NE(messages[2].find("no/such/folder/export.xlsx"), std::string::npos) << messages[2];
    EXPECT_TRUE(opened.empty());

    TKorExcel excel(path + ".xlsx");
    ASSERT_EQ(excel.lastRow(), 61);
    EXPECT_EQ(sheetRow(excel, 1, 13), (Texts{"類別", "編號", "條碼", "名稱", "摘要一", "摘要二", "銷售價格",
                                             "入貨成本", "銷售佣金", "供應商", "總數量", "最小訂量", "總成本"}));
    for (int n = 1; n <= 60; ++n) {
        std::string number = std::to_string(n);
        std::string name = n == 7 ? "O'NEIL 恤衫" : n == 12 ? "西褲" : "貨品" + number;
        // For n = 7 this is sheet row 8 with P007, 4890007 and price 7; from n = 10 the id takes
        // one zero less, as in P010.
        EXPECT_EQ(sheetRow(excel, n + 1, 13),
                  (Texts{"衣物", std::string(n < 10 ? "P00" : "P0") + number, std::to_string(4890000 + n), name, "",
                         "", number, "0", "0", "", "3", "0", "0"}));
    }
}

TEST_F(ProductSheetsTest, WithoutTheCostRightTheExportHasNoCosts)
{
    open("CLERK", "PW");
    std::string path = top.file("clerk.xlsx");
    script<TProductListForm>([&](TProductListForm& list) {
        // The export follows the search, so only this one product is written.
        list.name.setText("西褲");
        list.searchButtonClick();
        chooseFile(path);
        list.exportButton.click();
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    EXPECT_EQ(messages, Texts{"1資料已成功輸出到" + path + ", 開啟嗎?"});
    TKorExcel excel(path);
    // The total cost column loses its heading too, while the purchase cost keeps its heading and
    // only its value is blank in the row below. The commission is still shown.
    EXPECT_EQ(sheetRow(excel, 1, 13), (Texts{"類別", "編號", "條碼", "名稱", "摘要一", "摘要二", "銷售價格",
                                             "入貨成本", "銷售佣金", "供應商", "總數量", "最小訂量", ""}));
    EXPECT_EQ(sheetRow(excel, 2, 13),
              (Texts{"衣物", "P012", "4890012", "西褲", "", "", "12", "", "0", "", "3", "0", ""}));
}

}  // namespace
