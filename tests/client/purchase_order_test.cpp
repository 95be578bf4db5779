// The purchase order form and list against the server program, opened from the main window's "採購管理":
// lines by scanner, by product code and from the shortage report, their quantities checked, stored without
// the empty rows between them; an exchange rate that is no number refused; sorting; labels printed to PDF
// and read back; the list's searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "client/products/product_list_form.h"
#include "client/products/purchase_form.h"
#include "client/products/purchase_list_form.h"
#include "client/shell/barcode_start_form.h"
#include "client/shell/list_form.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/print_layout.h"
#include "tests/client/purchasing_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"

namespace {

using namespace purchasing;
using PurchaseOrderTest = PurchasingTest;

// The click near the end runs the test: the list opens first, its F2 opens orders, and each form
// shown meets the script for its kind. One order is followed from form to list to server: 13 of X
// at 8, 10 of Y at 5 and 6 of Z02 at 3.
TEST_F(PurchaseOrderTest, LinesComeByScannerAndCodeAndAreStoredWithoutTheEmptyRows)
{
    open("ADMIN", "PAVOK");
    int forms = 0;
    int views = 0;
    script<TPurchaseForm>([&](TPurchaseForm& form) {
        // One script meets each purchase form here. A form without a visible save button is the
        // stored order; the others are counted, and the second takes the path with the bad
        // exchange rate.
        if (!form.saveButton.visible()) {
            ++views;
            EXPECT_EQ(form.id.text(), "10000");
            EXPECT_TRUE(form.printButton.visible());
            EXPECT_FALSE(form.barcode.visible());
            EXPECT_FALSE(form.importButton.visible());
            // A stored order shown to be read has nothing to lose: Esc leaves it without a question, even
            // after a key went into it.
            form.setTypedChanges(true);
            // Messages from earlier forms may still be in the list, so only its length is
            // compared.
            size_t said = messages.size();
            sendKey(form, vkEscape);
            EXPECT_NE(form.modalResult(), mrNone);
            EXPECT_EQ(messages.size(), said);
            return;
        }
        if (++forms == 2) {
            // An exchange rate that is no number takes no line in.
            messages.clear();
            form.ratio.setText("X");
            scan(form, "4890111");
            enterCell(form, 1, 1, "Y01");
            EXPECT_TRUE(form.ratio.focused());
            // The focus is moved away first, so finding it in the rate field again shows that the
            // action put it there. Scan, typed code and insert action are each refused with one
            // message, hence three.
            form.barcode.setFocus();
            form.insertItemAction.execute();
            EXPECT_TRUE(form.ratio.focused());
            EXPECT_EQ(messages, (Texts{"匯率錯誤.", "匯率錯誤.", "匯率錯誤."}));
            EXPECT_EQ(form.lines.lineCount(), 0);
            EXPECT_TRUE(form.ratio.enabled());
            sendKey(form, vkEscape);
            return;
        }
        EXPECT_EQ(form.ratio.text(), "1");
        EXPECT_EQ(form.employee.text(), loginEmployeeName);
        form.ratio.setText("7.8");
        // The choice is queued before the click, because the click runs the supplier list to its
        // end before it returns.
        pickSupplier("甲供應");
        form.searchButton.click();
        EXPECT_EQ(form.supplier.text(), "甲供應");
        EXPECT_TRUE(form.importButton.visible());

        // The first scan takes X's minimum order of 12 as the quantity and its purchase cost of 8
        // as the price. With a line in the order the rate can no longer be changed. A second scan
        // of the same barcode adds 1 to that line, 12 + 1 = 13, and opens no other.
        scan(form, "4890111");
        EXPECT_EQ(form.grid.cell(2, 1), "貨品X");
        EXPECT_EQ(form.grid.cell(3, 1), "摘要");
        EXPECT_EQ(form.grid.cell(4, 1), "12");
        EXPECT_EQ(form.grid.cell(5, 1), "8.00");
        EXPECT_EQ(form.stockLeft.caption(), "貨品庫存量: 10 採購量: 0");
        EXPECT_FALSE(form.ratio.enabled());
        scan(form, "4890111");
        EXPECT_EQ(form.grid.cell(4, 1), "13");
        EXPECT_EQ(form.lines.lineCount(), 1);
        EXPECT_EQ(form.grid.cell(8, 1), "10");

        // By its code: the purchase cost, not the price the product list shows.
        enterCell(form, 1, 2, "Y01");
        EXPECT_EQ(form.grid.cell(2, 2), "貨品Y");
        // Y has a minimum order of 0, so its line starts at 1. The cursor then goes on to the
        // summary in column 3, past the name.
        EXPECT_EQ(form.grid.cell(4, 2), "1");
        EXPECT_EQ(form.grid.cell(5, 2), "4.50");
        EXPECT_EQ(form.grid.col(), 3);
        EXPECT_EQ(form.grid.row(), 2);
        form.grid.setCell(4, 2, "10");
        form.grid.setCell(5, 2, "5");
        EXPECT_TRUE(form.computeTotal());
        // Column 6 is quantity times price, 10 x 5 = 50.00. Column 7 is the price at the exchange
        // rate, 5 x 7.8 = 39.00, for one piece and not for the line.
        EXPECT_EQ(form.grid.cell(6, 2), "50.00");
        EXPECT_EQ(form.grid.cell(7, 2), "39.00");

        // Two rows below the last line.
        enterCell(form, 1, 4, "Z02");
        EXPECT_EQ(form.grid.cell(4, 4), "6");

        // 40000 is above 32767, the most a 16-bit quantity holds, and gets the same message as
        // text that is no number. 0 can be read as a number and gets a message of its own.
        const struct {
            const char* quantity;
            const char* message;
        } refused[] = {{"40000", "第 1 行的數量錯誤."},
                       {"AB", "第 1 行的數量錯誤."},
                       {"三十", "第 1 行的數量錯誤."},  // no number at all: not a quantity below 0
                       {"0", "第 1 行的數量不能少於0."}};
        for (const auto& r : refused) {
            form.grid.setCell(4, 1, r.quantity);
            sendKey(form, vkF2);
            EXPECT_EQ(messages.back(), r.message) << r.quantity;
            EXPECT_EQ(form.modalResult(), mrNone);
        }
        // The fraction is cut, not rounded: 13.7 becomes 13, where rounding would give 14.
        form.grid.setCell(4, 1, "13.7");
        sendKey(form, vkF2);
        EXPECT_EQ(form.modalResult(), mrOk);
        // Z02 has moved up from row 4 to row 3. The totals are 13 + 10 + 6 = 29 pieces and 104 +
        // 50 + 18 = 172.00, which at the rate of 7.8 makes 1,341.60.
        EXPECT_EQ(column(form.grid, 1), (Texts{"X01", "Y01", "Z02"}));
        EXPECT_EQ(column(form.grid, 4), (Texts{"13", "10", "6"}));
        EXPECT_EQ(form.totalQuantity.caption(), "29");
        EXPECT_EQ(form.totalAmount.caption(), "172.00");
        EXPECT_EQ(form.totalCost.caption(), "1,341.60");
    });
    int32_t stored = 0;
    script<TPurchaseListForm>([&](TPurchaseListForm& list) {
        // The one record is the O'NEIL order numbered 9999 that PurchasingChain::build() writes.
        // The order entered through F2 gets the next number, 10000, and stands in the first row.
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
        sendKey(list, vkF2);
        EXPECT_EQ(list.grid.cell(2, 1), "10000");
        EXPECT_EQ(list.grid.cell(3, 1), "甲供應");
        EXPECT_EQ(list.grid.cell(4, 1), "否");
        EXPECT_EQ(list.grid.cell(6, 1), "29");
        EXPECT_EQ(list.grid.cell(7, 1), "172.00");
        // Column 0 holds the order's oid, which purchaseLines() needs once the windows are closed.
        stored = std::atoi(list.grid.cell(0, 1).c_str());
        sendKey(list, vkF2);
    });
    mainForm->purchaseButton.click();
    EXPECT_EQ(forms, 2);
    EXPECT_EQ(views, 1);
    std::string x = std::to_string(chain.x), y = std::to_string(chain.y), z = std::to_string(chain.shortOnes[1]);
    EXPECT_EQ(purchaseLines(stored), (Texts{x + ":13:8.00:摘要", y + ":10:5.00:摘要", z + ":6:3.00:摘要"}));
    EXPECT_EQ(stockOf(chain.x).onOrder, 13);
}

// The order gets its four lines in three ways: a scan, a typed code and two rows marked in the
// report. It is dropped with Esc at the end, so the form's grid and the messages are what is
// checked.
TEST_F(PurchaseOrderTest, ShortageRowsMarkedFollowTheLastLineAndTheLinesSort)
{
    open("BUYER", "PW");
    int lists = 0;
    Texts marked;
    script<TListForm>([&](TListForm& list) {
        ++lists;
        EXPECT_EQ(list.caption(), "缺貨總表");
        EXPECT_EQ(list.title.caption(), "供應商: 甲供應");
        ASSERT_EQ(list.grid.colCount(), 14);
        // X and the four products short at A.
        ASSERT_EQ(list.grid.rowCount(), 6);
        int x = rowWith(list.grid, 2, "X01");
        ASSERT_GT(x, 0);
        // X has 10 in stock against a bound of 15, which leaves it 5 short.
        EXPECT_EQ(list.grid.cell(11, x), "10");
        EXPECT_EQ(list.grid.cell(12, x), "5");
        EXPECT_EQ(list.grid.cell(13, x), "否");
        // The test does not assume which products stand in rows 2 and 5. It notes their codes as
        // it marks them, to compare them with the order's new lines.
        for (int row : {2, 5}) {
            marked.push_back(list.grid.cell(2, row));
            clickCell(list.grid, 4, row);
        }
        sendKey(list, vkF2);
    });
    script<TPurchaseForm>([&](TPurchaseForm& form) {
        pickSupplier("甲供應");
        form.searchButton.click();
        scan(form, "4890111");
        enterCell(form, 1, 3, "Y01");
        // A report without rows shows nothing.
        form.monthLackButton.click();
        EXPECT_EQ(lists, 0);
        form.importButton.click();
        ASSERT_EQ(lists, 1);
        EXPECT_FALSE(form.searchButton.visible());
        // After resize(4) the four accesses are valid even if the grid gives fewer rows: missing
        // ones become empty texts and the comparisons fail. Y01 was typed into row 3 but comes
        // second here, as the empty row above it is gone.
        Texts codes = column(form.grid, 1);
        codes.resize(4);
        EXPECT_EQ(codes[0], "X01");
        EXPECT_EQ(codes[1], "Y01");
        EXPECT_EQ((Texts{codes[2], codes[3]}), marked);
        // The quantities are the minimum orders, or 1 where that is 0. X01 is in the map because
        // it may be among the marked rows; at() throws on a code outside the map.
        const std::map<std::string, std::string> ordered = {
            {"X01", "12"}, {"Z01", "1"}, {"Z02", "6"}, {"Z03", "1"}, {"Z04", "3"}};
        for (int row : {3, 4})
            EXPECT_EQ(form.grid.cell(4, row), ordered.at(form.grid.cell(1, row))) << row;
        EXPECT_EQ(form.lines.lineCount(), 4);

        // Numbers sort largest first, texts in their order.
        clickCell(form.grid, 4, 0);
        Texts sorted = column(form.grid, 4);
        sorted.resize(4);
        for (size_t i = 1; i < sorted.size(); ++i)
            EXPECT_GE(std::atoi(sorted[i - 1].c_str()), std::atoi(sorted[i].c_str()));
        EXPECT_EQ(sorted[0], "12");
        clickCell(form.grid, 1, 0);
        Texts byCode = column(form.grid, 1);
        byCode.resize(4);
        EXPECT_TRUE(std::is_sorted(byCode.begin(), byCode.end()));
        EXPECT_EQ(form.lines.lineCount(), 4);
        answerYes = true;
        sendKey(form, vkEscape);
    });
    script<TPurchaseListForm>([&](TPurchaseListForm& list) { sendKey(list, vkF2); });
    mainForm->purchaseButton.click();
    EXPECT_EQ(marked.size(), 2u);
    // One message in all: the empty report opened no window and said nothing either.
    EXPECT_EQ(messages, Texts{"洗衣單未儲存, 離開嗎?"});
}

// A supplier chosen with "選擇", a line scanned or one picked with Ctrl+A is the clerk's work as much as a
// key typed: Esc asks before a new order holding it is dropped, and "否" keeps it.
TEST_F(PurchaseOrderTest, WhatTheListsAndTheScannerBringIsNotDroppedWithoutAQuestion)
{
    open("ADMIN", "PAVOK");
    // This script must be the first one added, since the loop below keeps only index 0 between its
    // cases.
    script<TProductListForm>([](TProductListForm& list) {
        list.grid.setRow(rowWith(list.grid, 1, "Y01"));
        list.setModalResult(mrOk);
    });
    const struct {
        const char* name;
        std::function<void(TPurchaseForm&)> take;
    } takes[] = {
        {"supplier chosen", [this](TPurchaseForm& form) {
             pickSupplier("甲供應");
             form.searchButton.click();
             EXPECT_EQ(form.supplier.text(), "甲供應");
         }},
        {"barcode scanned", [](TPurchaseForm& form) {
             scan(form, "4890111");
             EXPECT_EQ(form.lines.lineCount(), 1);
         }},
        {"product picked", [](TPurchaseForm& form) {
             sendKey(form, 'A', ssCtrl);
             EXPECT_EQ(form.grid.cell(1, 1), "Y01");
         }},
    };
    for (const auto& c : takes) {
        SCOPED_TRACE(c.name);
        script<TPurchaseForm>([&](TPurchaseForm& form) {
            c.take(form);
            escAsksBeforeLeaving(form);
        });
        script<TPurchaseListForm>([&](TPurchaseListForm& list) { sendKey(list, vkF2); });
        mainForm->purchaseButton.click();
        // Scripts are tried in the order they were added, so a purchase form script left over from
        // this case would take the form of the next one.
        scripts.resize(1);
    }
}

// Three print runs on a sheet of 3 by 8 cells: 4 labels of X from the third cell, 24 of X and 1 of
// Y from the first, and Y alone from the second. Each run is one captured job, whose PDF is
// searched cell by cell for barcodes.
TEST_F(PurchaseOrderTest, LabelsFollowOneAnotherOnTheSheetFromTheChosenCell)
{
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("DocumentLabels", true);
    open("ADMIN", "PAVOK");
    localDatabase.lock();
    {
        // The cursor lives inside the lock and ends with this block, before the commit.
        dbCursor<BarcodeSetup> layouts(dbCursorForUpdate);
        ASSERT_EQ(layouts.selectAll(), 1);
        layouts->col = 3;
        layouts->row = 8;
        layouts->pageNo = 1;
        layouts->printPrice = false;
        layouts.update();
    }
    localDatabase.commit();
    int startCol = 0, startRow = 0;
    script<TBarcodeStartForm>([&](TBarcodeStartForm& start) {
        EXPECT_EQ(start.grid.colCount(), 3);
        EXPECT_EQ(start.grid.rowCount(), 8);
        // Both variables are captured by reference, so setting startCol before a click on the
        // barcode button decides where that run begins.
        clickCell(start.grid, startCol, startRow);
    });
    Texts listed;
    script<TListForm>([&](TListForm& list) {
        listed = column(list.grid, 0);
        EXPECT_EQ(list.grid.cell(list.grid.colCount() - 1, 0), "選擇");
        // Row 2 is Y01, so the third run prints Y and leaves X out.
        clickCell(list.grid, 1, 2);
        sendKey(list, vkF2);
    });
    script<TPurchaseForm>([&](TPurchaseForm& form) {
        scan(form, "4890111");
        form.grid.setCell(4, 1, "4");
        // Yes prints all products; No, as in the third run, brings up the list to choose from.
        answerYes = true;
        startCol = 2;
        form.barcodeButton.click();

        // 24 labels of X fill the 3 x 8 cells exactly, so the one label of Y has to start a second
        // page.
        form.grid.setCell(4, 1, "24");
        enterCell(form, 1, 3, "Y01");
        startCol = 0;
        form.barcodeButton.click();

        answerYes = false;
        startCol = 1;
        form.barcodeButton.click();
        answerYes = true;
        sendKey(form, vkEscape);
    });
    script<TPurchaseListForm>([&](TPurchaseListForm& list) { sendKey(list, vkF2); });
    mainForm->purchaseButton.click();
    Texts asked(3, "列印全部貨品還是選擇貨品?");
    asked.push_back("洗衣單未儲存, 離開嗎?");
    EXPECT_EQ(messages, asked);
    EXPECT_EQ(listed, (Texts{"X01", "Y01"}));

    std::vector<std::string> jobs = cups.capturedJobs("DocumentLabels", 3);
    ASSERT_EQ(jobs.size(), 3u);
    std::string pdf[3];
    for (int i = 0; i < 3; ++i) {
        pdf[i] = top.file("labels" + std::to_string(i) + ".pdf");
        testsupport::writeFileBytes(pdf[i], jobs[size_t(i)]);
    }
    // The cells of the default sheet: 10 mm from the left, 15.15 mm from the top, 63.33 by 26.70 mm.
    auto cell = [](const std::string& file, int page, int col, int row) {
        return testsupport::pdfAreaBarcodes(file, page, 10 + col * 63.33, 15.15 + row * 26.70, 63.33, 26.70);
    };
    const Texts x{"CODE-128:4890111"}, y{"CODE-128:4890222"};
    EXPECT_EQ(testsupport::pdfInfo(pdf[0], "Pages:"), "1");
    for (auto [col, row] : {std::pair{2, 0}, {0, 1}, {1, 1}, {2, 1}})
        EXPECT_EQ(cell(pdf[0], 1, col, row), x) << col << "," << row;
    // The two cells before the start and the one after the fourth label stay empty.
    for (auto [col, row] : {std::pair{0, 0}, {1, 0}, {0, 2}})
        EXPECT_TRUE(cell(pdf[0], 1, col, row).empty()) << col << "," << row;

    EXPECT_EQ(testsupport::pdfInfo(pdf[1], "Pages:"), "2");
    EXPECT_EQ(cell(pdf[1], 1, 2, 7), x);
    EXPECT_EQ(cell(pdf[1], 2, 0, 0), y);
    EXPECT_TRUE(cell(pdf[1], 2, 1, 0).empty());

    EXPECT_EQ(testsupport::pdfInfo(pdf[2], "Pages:"), "1");
    EXPECT_EQ(cell(pdf[2], 1, 1, 0), y);
    EXPECT_TRUE(cell(pdf[2], 1, 0, 0).empty());
}

// There are two orders to find: O'NEIL's from build() and one of X from the supplier S, sent
// without the form. The searches are judged by the rows they leave, and the last check shows that
// none of them, the refused number included, brought up a message.
TEST_F(PurchaseOrderTest, SearchesSendOnlyWhatTheServerCanTake)
{
    open("ADMIN", "PAVOK");
    ASSERT_GT(sendPurchase(chain.x, 2, 8), 0);
    script<TPurchaseListForm>([&](TPurchaseListForm& list) {
        EXPECT_EQ(list.totalRecord.caption(), "總數: 2");
        // A number that is no number asks nothing.
        search(list.id, "1 or cancel=true");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        EXPECT_EQ(list.grid.rowCount(), 1);
        // The quote is part of the name and must not end the text in the condition. The name is
        // found although its case differs, and the bad number entered before does not narrow this
        // search.
        search(list.supplier, "O'Neil");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
        EXPECT_EQ(column(list.grid, 3), Texts{"O'NEIL"});
        // Only the order just sent has a line with X; build() stores the old one without lines.
        search(list.barcode, "4890111");
        EXPECT_EQ(column(list.grid, 3), Texts{"甲供應"});
        search(list.id, "10000");
        EXPECT_EQ(column(list.grid, 2), Texts{"10000"});
        // The check box searches again by itself, without Enter in a field.
        list.cancel.setChecked(false);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
    });
    mainForm->purchaseButton.click();
    EXPECT_TRUE(messages.empty());
}

}  // namespace
