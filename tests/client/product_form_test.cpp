// The product dialog against the server program, opened from "貨品管理 F4": a product added with its branch
// prices, prices by quantity and photo; products changed one after another across the list's pages, their
// stored numbers kept, their photo removed; numbers that do not fit refused before anything is sent; a
// copy; labels printed from a chosen cell of the label sheet.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "client/shell/barcode_start_form.h"
#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tests/client/product_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"

namespace {

using ProductFormTest = ProductTest;

// The scripts are set before F4 because each modal run happens inside the call that opens it: F4
// runs the list's script, whose F2 runs the dialog's script, and control returns here once both
// forms are closed. What was typed is then checked three ways, through the list's search, the
// server's record and the photo file.
TEST_F(ProductFormTest, ANewProductTravelsWithItsPricesAndPhoto)
{
    open("ADMIN", "PAVOK");
    std::string bmp = top.file("photo.bmp");
    // The odd size lets the last check of the JPEG tell that the photo was neither scaled nor
    // replaced on its way.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(bmp), "BMP"));

    script<TProductForm>([&](TProductForm& dialog) {
        // A new product starts saleable, one tag a piece, no pieces, no stock kept.
        EXPECT_TRUE(dialog.canSale.checked());
        EXPECT_EQ(dialog.printCount.text(), "1");
        EXPECT_EQ(dialog.piece.text(), "0");
        EXPECT_TRUE(dialog.noStock.checked());
        EXPECT_TRUE(dialog.noStock.visible());
        EXPECT_FALSE(dialog.previousButton.visible());
        EXPECT_EQ(column(dialog.grid, 1), (Texts{"A店", "B店"}));
        EXPECT_EQ(column(dialog.grid, 5), (Texts{"0", "0"}));
        // The list shows every category: none is chosen.
        EXPECT_EQ(dialog.category.itemIndex(), -1);
        // A refused save leaves the dialog open, so this one script can walk through the refusals
        // and go on to the good save.
        sendKey(dialog, vkF2);
        EXPECT_EQ(messages.back(), "請選擇類別.");
        // Index 0 is already "衣物" here, while in the product list index 0 stands for "所有" and the
        // categories start at 1. The types follow from categoryChange, which picks the first one,
        // "恤衫".
        dialog.category.setItemIndex(0);
        dialog.categoryChange();
        EXPECT_EQ(dialog.type.text(), "恤衫");
        sendKey(dialog, vkF2);
        EXPECT_EQ(messages.back(), "名稱錯誤");
        // The blanks around the name are there to be cut off: the list later has to show "新恤衫"
        // without them.
        dialog.name.setText("  新恤衫 ");
        dialog.barcode.setText("NEW1");

        // An answer has to wait before the click, since the prompt opens and closes inside it. Row
        // 0 is the title row, and a click on the price title puts the one answer into every
        // branch's price.
        answerInput("38");
        clickCell(dialog.grid, 5, 0);
        EXPECT_EQ(column(dialog.grid, 5), (Texts{"38", "38"}));
        // The steps come out of order and with 10 twice, to show that the grid sorts by quantity
        // and puts a later equal one behind the earlier: 10 at 25 stays before 10 at 24.
        for (auto [quantity, price, vip] : {std::tuple{"1", "30", "28"}, {"10", "25", "23"}, {"20", "20", "18"},
                                            {"5", "28", "26"}, {"10", "24", "22"}}) {
            // One insertion asks three prompts in this order, quantity, price, VIP price, so the
            // answers must be queued the same way round.
            answerInput(quantity);
            answerInput(price);
            answerInput(vip);
            dialog.insertButton.click();
        }
        EXPECT_EQ(column(dialog.priceGrid, 0), (Texts{"1.00", "5.00", "10.00", "10.00", "20.00"}));
        EXPECT_EQ(column(dialog.priceGrid, 1), (Texts{"30.00", "28.00", "25.00", "24.00", "20.00"}));
        // With the titles in row 0 the rows hold 1, 5, 10, 10, 20, so row 4 is the second 10, the
        // one at 24. The stored "10:25:23" proves later that the right one of the two went.
        dialog.priceGrid.setRow(4);
        // The yes stays in force to the end of the test; the question about deleting the photo
        // further down relies on it too.
        answerYes = true;
        dialog.deleteButton.click();
        EXPECT_EQ(messages.back(), "刪除數量 '10.00' 的設定嗎?");
        EXPECT_EQ(column(dialog.priceGrid, 0), (Texts{"1.00", "5.00", "10.00", "20.00"}));

        chooseFile(bmp);
        clickControl(dialog.photo);
        EXPECT_EQ(dialog.photoChanged, 1);
        dialog.noStock.setChecked(false);
        sendKey(dialog, vkF2);
    });
    script<TProductListForm>([](TProductListForm& list) {
        sendKey(list, vkF2);
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    // The whole list is compared, so the final save has to pass without a message of its own.
    EXPECT_EQ(messages, (Texts{"請選擇類別.", "名稱錯誤", "刪除數量 '10.00' 的設定嗎?"}));

    TProductListForm& list = *productListForm;
    list.barcode.setText("NEW1");
    list.searchButtonClick();
    ASSERT_EQ(column(list.grid, 3), Texts{"新恤衫"});
    // Column 0 of the list's grid holds the product's oid, which names the record and the photo
    // file on the server.
    int32_t oid = std::atoi(list.grid.cell(0, 1).c_str());
    StoredProduct product = stored(oid);
    std::string a = std::to_string(chain.branchA), b = std::to_string(chain.branchB);
    // Read as stock 0, minimum 0, price 38, VIP 0: filling the price column from its title left
    // the VIP prices alone.
    EXPECT_EQ(product.lines, (Texts{a + ":0:0:38:0", b + ":0:0:38:0"}));
    EXPECT_EQ(product.prices, (Texts{"1:30:28", "5:28:26", "10:25:23", "20:20:18"}));
    EXPECT_FALSE(product.noStock);
    EXPECT_EQ(product.type, chain.shirts);
    std::string file = serverFolder + "/photo/" + std::to_string(oid) + ".jpg";
    std::string bytes = testsupport::readFileBytes(file);
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 FF is how a JPEG file begins, so the BMP that was chosen has been converted before it
    // was stored.
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(product.photo, bytes);
    QImage sent = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "JPG");
    EXPECT_EQ(sent.size(), QSize(40, 30));

    // The photo removed: the server deletes its file.
    scripts.clear();
    // The first script that takes a form runs it, so the earlier script for this kind of form had
    // to be cleared before this one could have its turn.
    script<TProductForm>([&](TProductForm& dialog) {
        EXPECT_FALSE(dialog.photo.picture().empty());
        EXPECT_FALSE(dialog.noStock.checked());
        // An empty name cancels the file dialog, and cancelling over a shown photo is what brings
        // up the question whether to delete it.
        chooseFile("");
        clickControl(dialog.photo);
        EXPECT_EQ(messages.back(), "是否刪除圖片?");
        EXPECT_TRUE(dialog.photo.picture().empty());
        sendKey(dialog, vkF2);
    });
    list.editProduct(oid, -1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(stored(oid).photo, "");
}

// Three parts share the list and the product N001: a save without changes, saves that are refused,
// and a walk from neighbour to neighbour. The scripts are cleared between them, as an older script
// for the product dialog would otherwise take the form first.
TEST_F(ProductFormTest, ChangedProductsOneAfterAnotherKeepTheirNumbers)
{
    int32_t exact = 0;
    // This runs while the chain is being written, before the server starts, so the record is in
    // the database the server opens. The oid is carried out through the captured variable.
    open("ADMIN", "PAVOK", [&](ProductChain& c) {
        Product record;
        record.id = "N001";
        record.barcode = "9000001";
        record.name = "十二個半";
        record.category = dbReference<ProductCategory>(oid_t(c.leather));
        record.type = dbReference<ProductType>(oid_t(c.bags));
        record.purchaseCost = 7.125f;
        record.commission = 0;
        record.averageCost = 7;
        record.quantity = 5;
        record.printBarcode = record.noStock = false;
        record.version = 0;
        record.miniOrder = 0;
        BranchInfo at{};
        at.branch = dbReference<Branch>(oid_t(c.branchA));
        at.quantity = 5;
        at.price = 12.5f;
        // Two decimals could not hold this number, nor the 0.1 and 0.001 below in full: 0.001
        // would turn into 0.00. A dialog that saved rounded texts would change them.
        at.vip = 12.345f;
        // Each part is inserted first and the product then holds a reference to it. N001 gets a
        // line at A and none at B.
        record.branchInfos.append(insert(at));
        ProductPrice step{};
        step.quantity = 2.5f;
        step.price = 0.1f;
        step.vip = 1e-3f;
        record.prices.append(insert(step));
        exact = int32_t(insertWithOid(record).getOid());
    });
    TProductListForm& list = *productListForm;

    // Saved unchanged: every stored number stays as it was, the stock too.
    script<TProductForm>([](TProductForm& dialog) {
        EXPECT_EQ(dialog.category.text(), "皮具");
        EXPECT_EQ(dialog.type.text(), "手袋");
        EXPECT_EQ(dialog.grid.cell(5, 1), "12.50");
        EXPECT_EQ(dialog.grid.cell(6, 1), "12.345");
        EXPECT_EQ(dialog.purchaseCost.text(), "7.125");
        EXPECT_EQ(dialog.quantity.text(), "5");
        // With 5 pieces in stock the choice is locked; a copy, which starts without stock, has it
        // open.
        EXPECT_FALSE(dialog.noStock.enabled());
        EXPECT_FALSE(dialog.nextButton.visible());
        sendKey(dialog, vkF2);
    });
    list.editProduct(exact, -1);
    StoredProduct product = stored(exact);
    // The price shown as "12.50" is still 12.5 on the server, and the single line shows that a
    // save adds none for B.
    EXPECT_EQ(product.lines, Texts{std::to_string(chain.branchA) + ":5:0:12.5:12.345"});
    EXPECT_EQ(product.prices, Texts{"2.5:0.1:0.001"});
    EXPECT_EQ(product.quantity, 5);
    EXPECT_TRUE(messages.empty());

    // Numbers that do not fit their fields are refused before anything is sent.
    scripts.clear();
    script<TProductForm>([&](TProductForm& dialog) {
        // Each value lies just outside a number's range: 40000 is above 32767, the most a signed
        // 16-bit number holds, 128 is above the 127 of a signed 8-bit number, and 1e39 is above
        // the largest float, about 3.4e38.
        dialog.grid.setCell(4, 1, "40000");
        sendKey(dialog, vkF2);
        EXPECT_EQ(dialog.modalResult(), mrNone);
        // The cursor has moved to the column of the refused value, the minimum stock.
        EXPECT_EQ(dialog.grid.col(), 4);
        // Each bad value is put right before the next is tried, so every F2 has one reason to be
        // refused and the messages can be counted one by one.
        dialog.grid.setCell(4, 1, "4");
        dialog.printCount.setText("128");
        sendKey(dialog, vkF2);
        dialog.printCount.setText("1");
        dialog.priceGrid.setCell(1, 1, "1e39");
        sendKey(dialog, vkF2);
        dialog.priceGrid.setCell(1, 1, "1");
        // A product with stock keeps its stock.
        dialog.noStock.setChecked(true);
        sendKey(dialog, vkF2);
        EXPECT_EQ(dialog.modalResult(), mrNone);
        sendKey(dialog, vkEscape);
    });
    list.editProduct(exact, -1);
    EXPECT_EQ(messages, (Texts{"數值錯誤.", "數值錯誤.", "數值錯誤.", "有存貨量的貨品, 不能設定為非存貨類."}));
    EXPECT_EQ(stored(exact).lines, product.lines);

    // From the list: the neighbours across a page, a change shown in its row at the list's branch.
    messages.clear();
    scripts.clear();
    Texts shown;
    // Moving to a neighbour runs the dialog anew, so this script is called once per product and
    // the number of codes noted so far tells which step it is at.
    script<TProductForm>([&](TProductForm& dialog) {
        shown.push_back(dialog.id.text());
        if (shown.size() == 1) {
            EXPECT_TRUE(dialog.nextButton.visible());
            sendKey(dialog, vkNext);
        } else if (shown.size() == 2) {
            // P024 is the last row of the first page, so going on to P025 made the list behind the
            // dialog load its second page.
            EXPECT_EQ(list.displayRecord.caption(), "顯示: 26-50");
            EXPECT_TRUE(dialog.previousButton.visible());
            dialog.previousButton.click();
        } else if (shown.size() == 3) {
            dialog.previousButton.click();
        } else {
            dialog.name.setText("改名");
            // Row 2 is B's line. The list is showing B's prices at this time, so the change must
            // turn up in its row after the save.
            dialog.grid.setCell(5, 2, "222");
            sendKey(dialog, vkF2);
        }
    });
    script<TProductListForm>([&](TProductListForm& shownList) {
        shownList.branchList.setItemIndex(2);
        shownList.searchButtonClick();
        // Row 25 is the page's last, which puts the next neighbour on another page.
        clickCell(shownList.grid, 1, 25);
        sendKey(shownList, vkF3);
        EXPECT_EQ(shownList.displayRecord.caption(), "顯示: 1-25");
        EXPECT_EQ(shownList.grid.row(), 24);
        EXPECT_EQ(shownList.grid.cell(3, 24), "改名");
        EXPECT_EQ(shownList.grid.cell(4, 24), "222.00");
        // The VIP price P023 had at B, 23 + 100 - 1 = 122, is not touched by the new price.
        EXPECT_EQ(shownList.grid.cell(5, 24), "122.00");
        sendKey(shownList, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    // N001 comes first: the 25th row of the first page is P024.
    EXPECT_EQ(shown, (Texts{"P024", "P025", "P024", "P023"}));
    // The products count from 0, so index 22 is P023. A's line keeps its stock of 3 and its
    // prices.
    EXPECT_EQ(stored(chain.products[22]).lines,
              (Texts{std::to_string(chain.branchA) + ":3:0:23:22", std::to_string(chain.branchB) + ":0:0:222:122"}));
    EXPECT_TRUE(messages.empty());
}

// The dialog of a copy starts with the source's name, type and prices but with no stock and no
// oid, so the save makes a new product and leaves P003 as it was.
TEST_F(ProductFormTest, ACopyKeepsThePricesWithoutStock)
{
    open("ADMIN", "PAVOK");
    script<TProductForm>([](TProductForm& dialog) {
        EXPECT_EQ(dialog.name.text(), "貨品3");
        // P003 has 3 pieces at A; the copy shows none.
        EXPECT_EQ(column(dialog.grid, 3), (Texts{"0", "0"}));
        EXPECT_EQ(column(dialog.grid, 5), (Texts{"3.00", "103.00"}));
        EXPECT_EQ(dialog.quantity.text(), "0");
        EXPECT_TRUE(dialog.noStock.enabled());
        EXPECT_EQ(dialog.productOid, 0);
        // The copy needs a code and barcode of its own; the barcode is also what the list searches
        // for after the save.
        dialog.id.setText("C003");
        dialog.barcode.setText("COPY3");
        sendKey(dialog, vkF2);
    });
    script<TProductListForm>([](TProductListForm& list) {
        clickCell(list.grid, 1, 3);
        list.copyButton.click();
        // The list finds the copy by its barcode.
        EXPECT_EQ(list.barcode.text(), "COPY3");
        EXPECT_EQ(column(list.grid, 1), Texts{"C003"});
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    int32_t copy = productWithCode("C003");
    // Without this stop a missing copy would be read as the product with oid 0.
    ASSERT_NE(copy, 0);
    StoredProduct product = stored(copy);
    std::string a = std::to_string(chain.branchA), b = std::to_string(chain.branchB);
    EXPECT_EQ(product.lines, (Texts{a + ":0:0:3:2", b + ":0:0:103:102"}));
    EXPECT_EQ(product.quantity, 0);
    EXPECT_EQ(product.type, chain.shirts);
    EXPECT_EQ(stored(chain.products[2]).lines, (Texts{a + ":3:0:3:2", b + ":0:0:103:102"}));
}

// The sheet has 3 by 8 cells and the print starts at a cell the user clicks. What reached the
// print queue is read back as a PDF, and a barcode is looked for in the area of single cells.
TEST_F(ProductFormTest, LabelsStartAtTheChosenCellOfTheSheet)
{
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("Labels", true);
    open("ADMIN", "PAVOK");
    localDatabase.lock();
    {
        // The cursor has a block of its own so that it is gone before the changed layout is
        // committed.
        dbCursor<BarcodeSetup> layouts(dbCursorForUpdate);
        ASSERT_EQ(layouts.selectAll(), 1);
        layouts->col = 3;
        layouts->row = 8;
        layouts->pageNo = 1;
        layouts->printPrice = false;
        layouts.update();
    }
    localDatabase.commit();
    script<TProductForm>([](TProductForm& dialog) {
        // Both the form's script and the count must be waiting before the button is clicked, since
        // the click goes through the two of them before it returns.
        queueModalScript([](TForm& form) {
            auto& start = dynamic_cast<TBarcodeStartForm&>(form);
            EXPECT_EQ(start.grid.colCount(), 3);
            EXPECT_EQ(start.grid.rowCount(), 8);
            // This grid has no title row: column 2, row 0 is the last cell of the first row. Four
            // labels from there fill that cell and the three of the second row.
            clickCell(start.grid, 2, 0);
        });
        answerInput("4");
        dialog.barcodeButton.click();
        // A count that is not a whole number prints nothing.
        queueModalScript([](TForm& form) { clickCell(dynamic_cast<TBarcodeStartForm&>(form).grid, 0, 0); });
        // The text begins with a digit on purpose: a conversion that stopped at the first other
        // character would take it for 4 and print.
        answerInput("4張");
        dialog.barcodeButton.click();
        sendKey(dialog, vkEscape);
    });
    productListForm->editProduct(chain.products[4], -1);
    EXPECT_EQ(messages, Texts{"數值錯誤."});
    std::vector<std::string> jobs = cups.capturedJobs("Labels", 1);
    ASSERT_EQ(jobs.size(), 1u);
    // Asking for two jobs and still getting one shows that the refused count sent nothing to the
    // printer.
    EXPECT_EQ(cups.capturedJobs("Labels", 2, 1000).size(), 1u);
    std::string pdf = top.file("labels.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Pages:"), "1");
    // The cells of the default sheet: 10 mm from the left, 15.15 mm from the top, 63.33 by 26.70 mm.
    auto cell = [&](int col, int row) {
        // Cell (2, 0) for example starts 10 + 2 * 63.33 = 136.66 mm from the left and 15.15 mm
        // from the top.
        return testsupport::pdfAreaBarcodes(pdf, 1, 10 + col * 63.33, 15.15 + row * 26.70, 63.33, 26.70);
    };
    for (auto [col, row] : {std::pair{2, 0}, {0, 1}, {1, 1}, {2, 1}})
        EXPECT_EQ(cell(col, row), Texts{"CODE-128:4890005"}) << col << "," << row;
    // The two cells before the chosen one and the first cell after the fourth label must be blank.
    for (auto [col, row] : {std::pair{0, 0}, {1, 0}, {0, 2}})
        EXPECT_TRUE(cell(col, row).empty()) << col << "," << row;
}

TEST_F(ProductFormTest, AStoredPhotoThatDoesNotDecodeLeavesTheProductEditable)
{
    open("ADMIN", "PAVOK");
    int32_t oid = chain.products[0];
    // No photo has been saved in this test yet, so the folder may not be there.
    std::filesystem::create_directories(serverFolder + "/photo");
    std::string file = serverFolder + "/photo/" + std::to_string(oid) + ".jpg";
    // The file begins like a JPEG but holds text, so looking at its first bytes is not enough to
    // find out that it cannot be shown. The blank after the last FF also ends the hex escape,
    // which would swallow following hex digits.
    testsupport::writeFileBytes(file, "\xFF\xD8\xFF not a picture");
    script<TProductForm>([](TProductForm& dialog) {
        EXPECT_TRUE(dialog.photo.picture().empty());
        // The dialog shows no picture, yet it must not count this as a change, or the save would
        // touch the file.
        EXPECT_EQ(dialog.photoChanged, 0);
        dialog.name.setText("貨品一");
        sendKey(dialog, vkF2);
    });
    productListForm->editProduct(oid, -1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(stored(oid).name, "貨品一");
    // Left alone, the file stays as it was.
    EXPECT_EQ(testsupport::readFileBytes(file), "\xFF\xD8\xFF not a picture");
}

// A picture whose JPEG is larger than the server takes is not taken: the dialog says why and keeps the
// photo it shows, so the product is saved with it.
TEST_F(ProductFormTest, APictureLargerThanTheServerTakesIsRefusedByTheDialog)
{
    open("ADMIN", "PAVOK");
    int32_t oid = chain.products[0];
    std::string small = top.file("small.bmp");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString(small), "BMP"));
    // Noise compresses badly: its JPEG is far over 2 MB.
    std::string noisy = top.file("noise.bmp");
    QImage noise(2000, 2000, QImage::Format_RGB32);
    // A fixed seed gives the same noise in each run, and so the same size of JPEG.
    uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            // The unsigned product wraps around at 32 bits, which is well defined and part of the
            // generator. The upper 24 bits become the colour, as the low bits of such a sequence
            // repeat soon.
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    ASSERT_TRUE(noise.save(QString::fromStdString(noisy), "BMP"));

    script<TProductForm>([&](TProductForm& dialog) {
        chooseFile(small);
        clickControl(dialog.photo);
        EXPECT_EQ(dialog.photoChanged, 1);
        chooseFile(noisy);
        clickControl(dialog.photo);
        // A width of 40 means the blue picture is still shown; the refused one is 2000 wide.
        EXPECT_EQ(dialog.photo.picture().image().width(), 40);
        sendKey(dialog, vkF2);
    });
    productListForm->editProduct(oid, -1);
    EXPECT_EQ(messages, std::vector<std::string>{photoTooLargeText});
    // This name hides the fixture's stored() for the rest of the test.
    const std::string stored = testsupport::readFileBytes(serverFolder + "/photo/" + std::to_string(oid) + ".jpg");
    ASSERT_GE(stored.size(), 3u);
    EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF");
}

}  // namespace
