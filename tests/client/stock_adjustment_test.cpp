// Stock adjustments against the server program: "庫存調整" of the settings menu corrects a product's stock
// at the clerk's branch, recording the product's cost, and its cancel takes the correction back; the
// dialog's checks, the server's refusal of a stock below 0, a stored adjustment shown.
#include <gtest/gtest.h>

#include "client/products/product_list_form.h"
#include "client/products/stock_form.h"
#include "client/products/stock_list_form.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/purchasing.h"
#include "tests/client/stock_movement_fixture.h"

namespace {

using namespace movements;
using AdjustmentTest = StockMovementTest;

// The next product list shown as a picker chooses the product with the number.
void pickProduct(const std::string& productId)
{
    queueModalScript([productId](TForm& form) {
        auto& list = dynamic_cast<TProductListForm&>(form);
        EXPECT_FALSE(list.actionPanel.visible());
        int row = rowWith(list.grid, 1, productId);
        ASSERT_GT(row, 0);
        list.grid.setRow(row);
        list.gridDblClick();
    });
}

TEST_F(AdjustmentTest, AnAdjustmentCorrectsTheStockAndItsCancelTakesItBack)
{
    open("E", "PW");
    answerYes = true;
    queueRun<TStockForm>([&](TStockForm& form) {
        EXPECT_EQ(form.branch.text(), "A店");
        EXPECT_FALSE(form.branch.enabled());
        EXPECT_EQ(form.quantity.text(), "-1");
        EXPECT_FALSE(form.printButton.visible());
        sendKey(form, vkF2);
        EXPECT_EQ(messages, Texts{"未選擇貨品."});
        messages.clear();
        pickProduct("X01");
        form.selectProductButton.click();
        EXPECT_EQ(form.productId.text(), "X01");
        EXPECT_EQ(form.productName.text(), "貨品X");
        form.quantity.setText("5");
        form.remark.setText("補貨");
        sendKey(form, vkF2);
    });
    script<TStockListForm>([&](TStockListForm& list) {
        EXPECT_EQ(list.branch.text(), "所有");
        // The page read again, the adjustment added selected on it.
        sendKey(list, vkF2);
        ASSERT_GE(list.grid.rowCount(), 2);
        int added = list.grid.selectedRow(0);
        EXPECT_EQ(list.grid.cell(2, added), "A店");
        EXPECT_EQ(list.grid.cell(3, added), "X01");
        EXPECT_EQ(list.grid.cell(5, added), "否");
        EXPECT_EQ(list.grid.cell(6, added), "5");
        EXPECT_EQ(list.grid.cell(7, added), "店員E");
        EXPECT_EQ(list.grid.cell(8, added), "補貨");
        EXPECT_EQ(stockOf(chain.x), (MovementStock{10, 0, 10, 6}));

        selectRow(list.grid, added);
        sendKey(list, vkF4);
        EXPECT_EQ(messages, Texts{"注銷 '貨品X'?"});
        EXPECT_EQ(list.grid.cell(5, added), "是");
        EXPECT_EQ(stockOf(chain.x), (MovementStock{5, 0, 5, 6}));
        messages.clear();

        // Below 0 the server refuses it and the dialog shows again; a fraction is cut off. The product is
        // found by its code typed into "貨品編號"; a code that finds none says so.
        queueRun<TStockForm>([&](TStockForm& form) {
            queueModalScript([](TForm& picker) { sendKey(picker, vkEscape); });
            form.productId.setFocus();
            typeText(form, "zz9");
            sendKey(form, vkReturn);
            EXPECT_EQ(messages, Texts{"未選擇貨品."});
            EXPECT_EQ(form.productId.text(), "");
            messages.clear();
            form.productId.setFocus();
            typeText(form, "x01");
            sendKey(form, vkReturn);
            EXPECT_EQ(form.productName.text(), "貨品X");
            EXPECT_TRUE(form.quantity.focused());
            form.quantity.setText("-20");
            sendKey(form, vkF2);
        });
        queueRun<TStockForm>([&](TStockForm& form) {
            EXPECT_EQ(messages, Texts{"無法加入."});
            EXPECT_EQ(form.quantity.text(), "-20");
            messages.clear();
            for (const char* refused : {"40000", "-40000", "0", "0.5", "", "abc"}) {
                form.quantity.setText(refused);
                sendKey(form, vkF2);
                EXPECT_EQ(form.modalResult(), mrNone) << refused;
            }
            EXPECT_EQ(messages, Texts(6, "數量錯誤."));
            messages.clear();
            form.quantity.setText("2.5");
            sendKey(form, vkF2);
            EXPECT_EQ(form.quantity.text(), "2");
        });
        sendKey(list, vkF2);
        EXPECT_EQ(list.grid.cell(6, list.grid.selectedRow(0)), "2");
        EXPECT_EQ(stockOf(chain.x), (MovementStock{7, 0, 7, 6}));

        // A stored adjustment of -3, shown.
        list.loadList();
        int row = rowWith(list.grid, 8, "盤點");
        ASSERT_GT(row, 0);
        Texts shown;
        queueRun<TStockForm>([&](TStockForm& form) {
            shown = {form.branch.text(), form.productId.text(), form.productName.text(), form.quantity.text(),
                     form.employee.text(), form.remark.text()};
            EXPECT_FALSE(form.selectProductButton.visible());
            EXPECT_TRUE(form.printButton.visible());
            EXPECT_FALSE(form.quantity.enabled());
            sendKey(form, vkF2);
            EXPECT_EQ(form.modalResult(), mrNone);
        });
        selectRow(list.grid, row);
        list.gridDblClick(4, row);
        EXPECT_EQ(shown, (Texts{"A店", "X01", "貨品X", "-3", "店員E", "盤點"}));
    });
    fromSettingsMenu([](TSettingForm& menu) {
        ASSERT_TRUE(menu.stockButton.enabled());
        menu.stockButton.click();
    });
    EXPECT_TRUE(messages.empty());

    // The adjustments keep the product's cost.
    endProgram();
    stopServer();
    withServerDatabase([] {
        dbCursor<Stock> adjustments;
        ASSERT_EQ(adjustments.selectByCondition("quantity=5"), 1);
        EXPECT_DOUBLE_EQ(adjustments->cost, 6);
        EXPECT_TRUE(adjustments->cancel);
        ASSERT_EQ(adjustments.selectByCondition("quantity=2"), 1);
        EXPECT_FALSE(adjustments->cancel);
    });
}

// A product chosen with "選擇貨品" is the clerk's work as much as a code typed: Esc asks before the
// adjustment is dropped, and "否" keeps it.
TEST_F(AdjustmentTest, AProductChosenFromTheListIsNotDroppedWithoutAQuestion)
{
    open("E", "PW");
    queueRun<TStockForm>([&](TStockForm& form) {
        pickProduct("X01");
        form.selectProductButton.click();
        EXPECT_EQ(form.productId.text(), "X01");
        escAsksBeforeLeaving(form);
    });
    script<TStockListForm>([](TStockListForm& list) { sendKey(list, vkF2); });
    fromSettingsMenu([](TSettingForm& menu) { menu.stockButton.click(); });
    EXPECT_TRUE(queued.empty());
}

}  // namespace
