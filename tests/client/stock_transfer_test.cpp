// Transfers against the server program: "調貨管理" of the main window enters a transfer from the clerk's
// branch, which moves the stock exactly and is put back by its cancel; the form's checks of branches and
// quantities, the server's refusal, lines typed below empty rows and the proposal of "自動補貨"; the list's
// search by number; the transfer a new order short of stock offers.
#include <gtest/gtest.h>

#include "client/codes/branch_list_form.h"
#include "client/orders/so_form.h"
#include "client/products/product_list_form.h"
#include "client/products/shift_form.h"
#include "client/products/shift_list_form.h"
#include "client/shell/session.h"
#include "platform/ui/ui_script.h"
#include "tests/client/stock_movement_fixture.h"

namespace {

using namespace movements;
using TransferTest = StockMovementTest;

void scan(TShiftForm& form, const std::string& barcode)
{
    form.barcode.setText(barcode);
    char key = '\r';
    form.barcodeKeyPress(key);
}

void typeIn(TShiftForm& form, int col, int row, const std::string& text)
{
    enterCell(form.grid, col, row, text, [&form](int& key) { form.gridKeyDown(key, 0); });
}

TEST_F(TransferTest, ATransferMovesTheStockExactlyAndItsCancelPutsItBack)
{
    open("E", "PW");
    bool shownAgain = false;
    queueRun<TShiftForm>([&](TShiftForm& form) {
        EXPECT_EQ(form.from.text(), "A店");
        EXPECT_FALSE(form.from.enabled());
        EXPECT_EQ(form.to.itemIndex(), -1);
        EXPECT_EQ(form.employee.text(), "店員E");
        scan(form, "4890111");
        EXPECT_EQ(messages, Texts{"請先選擇調至分店"});
        form.to.setItemIndex(1);
        scan(form, "4890111");
        scan(form, "4890111");
        // One line, the target fixed.
        EXPECT_EQ(form.lines.lineCount(), 1);
        EXPECT_EQ(form.grid.cell(1, 1), "X01");
        EXPECT_EQ(form.grid.cell(2, 1), "2");
        EXPECT_EQ(form.grid.cell(3, 1), "20.00");
        EXPECT_EQ(form.grid.cell(5, 1), "5");
        EXPECT_EQ(form.stockLeft.caption(), "貨品庫存量: 5");
        EXPECT_FALSE(form.to.enabled());
        typeIn(form, 2, 1, "3");
        EXPECT_EQ(form.totalQuantity.caption(), "3");
        sendKey(form, vkF2);
    });
    queueRun<TShiftForm>([&](TShiftForm& saved) {
        // Shown once more after the save, with its number.
        shownAgain = true;
        EXPECT_FALSE(saved.saveButton.visible());
        EXPECT_TRUE(saved.printButton.visible());
        EXPECT_EQ(saved.cancelButton.caption(), "退出");
        EXPECT_EQ(saved.id.text(), "T5");
        // Stored and shown to be read, it has nothing to lose: Esc leaves it without a question, even after
        // a key went into it.
        saved.setTypedChanges(true);
        size_t said = messages.size();
        sendKey(saved, vkEscape);
        EXPECT_NE(saved.modalResult(), mrNone);
        EXPECT_EQ(messages.size(), said);
    });
    answerYes = true;
    script<TShiftListForm>([&](TShiftListForm& list) {
        EXPECT_FALSE(list.branch.enabled());
        sendKey(list, vkF2);
        ASSERT_TRUE(shownAgain);
        ASSERT_EQ(list.grid.rowCount(), 2);
        EXPECT_EQ(list.grid.cell(2, 1), "T5");
        EXPECT_EQ(list.grid.cell(3, 1), "A店");
        EXPECT_EQ(list.grid.cell(4, 1), "B店");
        EXPECT_EQ(list.grid.cell(5, 1), "否");
        EXPECT_EQ(list.grid.cell(6, 1), "3");
        EXPECT_EQ(stockOf(chain.x), (MovementStock{2, 3, 5, 6}));
        EXPECT_EQ(branchRecord(chain.branchA).shiftId, 6);

        // Stored, it shows its lines.
        list.loadList();
        int row = rowWith(list.grid, 2, "T5");
        ASSERT_GT(row, 0);
        int32_t oid = std::atoi(list.grid.cell(0, row).c_str());
        EXPECT_EQ(transferLines(oid), Texts{"X01:3"});
        Texts shown;
        queueRun<TShiftForm>([&](TShiftForm& form) {
            shown = {form.from.text(), form.to.text(), form.grid.cell(1, 1), form.grid.cell(2, 1),
                     form.grid.cell(5, 1), std::to_string(form.grid.colWidth(5)), form.totalQuantity.caption()};
            // F2 does nothing here.
            sendKey(form, vkF2);
            EXPECT_EQ(form.modalResult(), mrNone);
        });
        selectRow(list.grid, row);
        list.gridDblClick(2, row);
        EXPECT_EQ(shown, (Texts{"A店", "B店", "X01", "3", "NA", "0", "3"}));

        // Cancelled, the goods go back.
        messages.clear();
        selectRow(list.grid, row);
        sendKey(list, vkF4);
        EXPECT_EQ(messages, Texts{"注消調貨編號 'T5'?"});
        EXPECT_EQ(list.grid.cell(5, row), "是");
        EXPECT_EQ(stockOf(chain.x), (MovementStock{5, 0, 5, 6}));

        // A number that is no number is not asked for: the cancelled transfer would answer it.
        list.cancel.setChecked(false);
        list.searchButtonClick();
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
        enter(list.id, "1 or cancel=true");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        EXPECT_EQ(list.displayRecord.caption(), "顯示: 1-0");
        EXPECT_EQ(list.grid.rowCount(), 1);
    });
    mainForm->shiftButton.click();
    EXPECT_EQ(messages, (Texts{"注消調貨編號 'T5'?"}));
}

// The transfer form checks its lines, keeps them when the server refuses, proposes what the target lacks,
// and asks before Esc or its close button drop lines typed in.
TEST_F(TransferTest, TheFormChecksItsLinesKeepsThemWhenRefusedAndProposesWhatTheTargetLacks)
{
    open("E", "PW");
    int runs = 0;
    int32_t shiftsBefore = 0;
    script<TShiftForm>([&](TShiftForm& form) {
        switch (runs++) {
            case 0:
                // Nothing to propose or save without a target, or with the source as target.
                form.autoFillButtonClick();
                sendKey(form, vkF2);
                form.to.setItemIndex(0);
                form.autoFillButtonClick();
                EXPECT_EQ(messages, (Texts{"未選擇調至分行.", "未選擇調至分行.", "分行不能相同."}));
                form.to.setItemIndex(1);
                messages.clear();
                // B keeps 10 at least and has none; A holds 5.
                form.autoFillButtonClick();
                EXPECT_EQ(column(form.grid, 1), Texts{"X01"});
                EXPECT_EQ(column(form.grid, 2), Texts{"5"});
                EXPECT_EQ(column(form.grid, 5), Texts{"5"});
                form.grid.setCell(2, 1, "6");
                sendKey(form, vkF2);
                EXPECT_EQ(form.modalResult(), mrOk);
                break;
            case 1: {
                // Refused by the server: the lines are there again.
                EXPECT_EQ(messages, Texts{"貨品X 沒有足夠庫存"});
                EXPECT_EQ(column(form.grid, 2), Texts{"6"});
                messages.clear();
                // A quantity typed: Esc and the close button ask before the lines are dropped; "否" keeps them.
                clickCell(form.grid, 2, 1);
                typeText(form, "6");
                sendKey(form, vkReturn);
                sendKey(form, vkEscape);
                form.widget()->close();
                EXPECT_EQ(form.modalResult(), mrNone);
                EXPECT_EQ(messages, Texts(2, "洗衣單未儲存, 離開嗎?"));
                EXPECT_EQ(form.lines.lineCount(), 1);
                messages.clear();
                const struct {
                    const char* typed;
                    const char* message;
                } refused[] = {{"40000", "第 1 行的數量錯誤."}, {"abc", "第 1 行的數量錯誤."},
                               {"0", "第 1 行的數量不能少於0."}, {"-1", "第 1 行的數量不能少於0."}};
                for (const auto& c : refused) {
                    form.grid.setCell(2, 1, c.typed);
                    sendKey(form, vkF2);
                    EXPECT_EQ(form.modalResult(), mrNone) << c.typed;
                }
                Texts expected;
                for (const auto& c : refused)
                    expected.push_back(c.message);
                EXPECT_EQ(messages, expected);
                EXPECT_EQ(branchRecord(chain.branchA).shiftId, shiftsBefore);
                // Lines in rows 1 to 3 and 5; a fraction is cut off.
                form.grid.setRowCount(7);
                form.grid.setCell(2, 1, "1.7");
                typeIn(form, 1, 2, "X01");
                typeIn(form, 1, 3, "X01");
                typeIn(form, 1, 5, "X01");
                EXPECT_EQ(form.lines.lineCount(), 4);
                sendKey(form, vkF2);
                EXPECT_EQ(form.modalResult(), mrOk);
                EXPECT_EQ(form.grid.rowCount(), 5);
                EXPECT_EQ(column(form.grid, 2), (Texts{"1", "1", "1", "1"}));
                break;
            }
            default:
                EXPECT_EQ(form.id.text(), "T5");
                EXPECT_EQ(form.totalQuantity.caption(), "4");
                break;
        }
    });
    script<TShiftListForm>([&](TShiftListForm& list) {
        shiftsBefore = branchRecord(chain.branchA).shiftId;
        sendKey(list, vkF2);
        ASSERT_EQ(runs, 3);
        int32_t oid = std::atoi(list.grid.cell(0, 1).c_str());
        EXPECT_EQ(transferLines(oid), (Texts{"X01:1", "X01:1", "X01:1", "X01:1"}));
    });
    mainForm->shiftButton.click();
    EXPECT_EQ(stockOf(chain.x), (MovementStock{1, 4, 5, 6}));
}

// Lines scanned, picked with Ctrl+A or proposed by "自動補貨" are the clerk's work as much as typed ones: Esc
// asks before they are dropped, and "否" keeps them.
TEST_F(TransferTest, ScannedPickedOrProposedLinesAreNotDroppedWithoutAQuestion)
{
    open("E", "PW");
    const struct {
        const char* name;
        std::function<void(TShiftForm&)> take;
    } takes[] = {
        {"scanned", [](TShiftForm& form) { scan(form, "4890111"); }},
        {"picked",
         [](TShiftForm& form) {
             queueModalScript([](TForm& shown) {
                 auto& list = dynamic_cast<TProductListForm&>(shown);
                 list.grid.setRow(rowWith(list.grid, 1, "X01"));
                 list.setModalResult(mrOk);
             });
             sendKey(form, 'A', ssCtrl);
         }},
        {"proposed", [](TShiftForm& form) { form.autoFillButtonClick(); }},
    };
    for (const auto& c : takes) {
        queueRun<TShiftForm>([&](TShiftForm& form) {
            SCOPED_TRACE(c.name);
            form.to.setItemIndex(1);
            c.take(form);
            EXPECT_EQ(form.grid.cell(1, 1), "X01");
            escAsksBeforeLeaving(form);
        });
    }
    script<TShiftListForm>([&](TShiftListForm& list) {
        for (size_t i = 0; i < std::size(takes); ++i)
            sendKey(list, vkF2);
    });
    mainForm->shiftButton.click();
    EXPECT_TRUE(queued.empty());
}

TEST_F(TransferTest, ANewOrderShortOfStockOffersTheTransferAndGoesOnWhenItIsStored)
{
    open("ADMIN", "PAVOK");
    int orderRuns = 0;
    script<TSOForm>([&](TSOForm& form) {
        if (orderRuns++ > 0) {
            sendKey(form, vkEscape);
            return;
        }
        form.branch.setItemIndex(1);
        enter(form.barcode, "4890111");
        enter(form.receive, "20");
        sendKey(form, vkF2);
    });
    script<TBranchListForm>([](TBranchListForm& picker) {
        // The branches holding more than one.
        EXPECT_EQ(column(picker.grid, 1), Texts{"A店"});
        picker.grid.setRow(1);
        picker.setModalResult(mrOk);
    });
    int shiftRuns = 0;
    script<TShiftForm>([&](TShiftForm& form) {
        ++shiftRuns;
        EXPECT_EQ(form.from.text(), "A店");
        EXPECT_EQ(form.to.text(), "B店");
        EXPECT_TRUE(form.to.enabled());
        EXPECT_EQ(column(form.grid, 1)[0], "X01");
        EXPECT_EQ(column(form.grid, 2)[0], "1");
        sendKey(form, vkF2);
    });
    answerYes = true;
    mainForm->quickSaleAction.execute();
    // Then the order form again, left.
    EXPECT_EQ(messages, (Texts{"貨品X 沒有足夠庫存, 現在由另一分店調入?", "洗衣單未儲存, 離開嗎?"}));
    EXPECT_EQ(shiftRuns, 1);
    EXPECT_EQ(orderRuns, 2);
    EXPECT_EQ(stockOf(chain.x), (MovementStock{4, 1, 5, 6}));
}

}  // namespace
