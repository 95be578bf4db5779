// The order form at a counter, against the server program: its keypad, hot keys and pickers, the
// attribute palettes and their code lists, and quick product entry.
#include "tests/client/order_desk_fixture.h"

namespace {

TEST_F(OrderDesk, TheKeypadTypesIntoTheFieldTouchedLastOrIntoTheGrid)
{
    TSOForm& f = openOrderForm();
    // Shown with the customer field in place, the keypad types there.
    for (const char* key : {"9", "1"})
        f.Button1Click(key);
    EXPECT_EQ(f.customerId.text(), "91");

    clickControl(f.receive);
    for (const char* key : {"1", "2", "0"})
        f.Button1Click(key);
    EXPECT_EQ(f.receive.text(), "120");
    f.shownTotals.total = 35;
    f.Button1Click("刪除");
    EXPECT_EQ(f.receive.text(), "35.00");
    f.discountRateClick(f.receive2);
    f.receive2.setText("8");
    f.Button1Click("刪除");
    EXPECT_EQ(f.receive2.text(), "0");
    f.discountRateClick(f.couponUse);
    f.Button1Click("5");
    f.Button1Click(".5");
    EXPECT_EQ(f.couponUse.text(), "5.5");
    f.Button1Click("刪除");
    EXPECT_EQ(f.couponUse.text(), "");

    // A touch in the grid sends the digits to the selected cell, but not to the name or the discount.
    f.grid.setCell(0, 1, std::to_string(chain.shirt));
    f.grid.setCell(2, 1, "恤衫");
    clickCell(f.grid, 3, 1);
    EXPECT_EQ(f.keypadTarget, nullptr);
    f.Button1Click("2");
    f.Button1Click("5");
    EXPECT_EQ(f.grid.cell(3, 1), "25");
    f.grid.setCol(2);
    f.Button1Click("7");
    EXPECT_EQ(f.grid.cell(2, 1), "恤衫");
}

TEST_F(OrderDesk, HotKeysJumpAndTheLabelsPickDateTimeAndRemark)
{
    TSOForm& f = openOrderForm();
    sendKey(f, vkF4);
    EXPECT_TRUE(f.receive.focused());
    sendKey(f, vkF6);
    EXPECT_TRUE(f.payment.focused());
    sendKey(f, vkF8);
    EXPECT_TRUE(f.name.focused());
    // F9 with every line in use appends a line and selects its code.
    for (int row = 1; row < f.grid.rowCount(); ++row)
        f.grid.setCell(0, row, std::to_string(chain.shirt));
    int rows = f.grid.rowCount();
    sendKey(f, vkF9);
    EXPECT_EQ(f.grid.rowCount(), rows + 1);
    EXPECT_EQ(f.grid.row(), rows);
    EXPECT_EQ(f.grid.col(), 1);
    // A name search after a scan finds by the name, not by the barcode the scan left in the product list.
    productListForm->barcode.setText("1001");
    enter(f.name, "西褲");
    EXPECT_EQ(f.grid.cell(2, rows), "西褲");
    EXPECT_EQ(f.grid.cell(3, rows), "1");
    EXPECT_EQ(f.grid.col(), 3);
    EXPECT_EQ(f.name.text(), "");

    // Remarks B and D marked (in either order) make the remark; cancelling the picker empties it.
    queueModalScript([](TForm& picker) {
        auto& list = dynamic_cast<TSOStatusListForm&>(picker);
        EXPECT_EQ(list.grid.cell(3, 0), "選擇");
        clickCell(list.grid, 2, 4);
        clickCell(list.grid, 2, 2);
        list.XiButton3.click();
    });
    f.Label5Click();
    EXPECT_EQ(f.remark.text(), "B D");
    queueModalScript([](TForm& picker) { sendKey(picker, vkEscape); });
    f.Label5Click();
    EXPECT_EQ(f.remark.text(), "");

    // The first pick-up time the clerk moves to is taken.
    queueModalScript([](TForm& picker) { clickCell(dynamic_cast<TTakeTimeListForm&>(picker).grid, 2, 2); });
    f.Label34Click();
    EXPECT_EQ(f.takeTime.text(), "18:00");

    // The calendar opens on the pick-up date; another month is only a move, a day of it is taken.
    f.takeDate.setDateTime(encodeDateTime(2024, 1, 20));
    f.Label25Click();
    ASSERT_TRUE(f.calendar.visible());
    EXPECT_DOUBLE_EQ(f.calendar.date(), encodeDateTime(2024, 1, 20));
    f.calendar.setDate(encodeDateTime(2024, 2, 20));
    f.calendarClick();
    EXPECT_TRUE(f.calendar.visible());
    EXPECT_DOUBLE_EQ(std::floor(f.takeDate.dateTime()), encodeDateTime(2024, 1, 20));
    f.calendar.setDate(encodeDateTime(2024, 2, 9));
    f.calendarClick();
    EXPECT_FALSE(f.calendar.visible());
    EXPECT_DOUBLE_EQ(std::floor(f.takeDate.dateTime()), encodeDateTime(2024, 2, 9));
    f.Label25Click();
    f.Label25Click();
    EXPECT_FALSE(f.calendar.visible());
}

TEST_F(OrderDesk, AttributePalettesFillTheLineAndPageThroughLongLists)
{
    TSOForm& f = openOrderForm();
    f.grid.setCell(0, 1, std::to_string(chain.shirt));
    f.grid.setCell(2, 1, "恤衫");
    f.grid.setLeftCol(4);
    clickCell(f.grid, 7, 1);
    ASSERT_TRUE(f.product.visible());
    EXPECT_EQ(paletteRow(0), (Texts{"關閉", "完成", "B1", "B2", "", ""}));
    // A brand is taken and the colours follow; colours add up.
    clickCell(f.product, 2, 0);
    EXPECT_EQ(f.grid.cell(7, 1), "B1");
    EXPECT_EQ(f.currentCol, 8);
    ASSERT_EQ(f.product.rowCount(), 11);
    EXPECT_EQ(paletteRow(0), (Texts{"關閉", "完成", "紅", "白", "色3", "色4"}));
    EXPECT_EQ(f.product.cell(5, 8), "下頁");
    EXPECT_EQ(f.product.cell(0, 9), "上頁");
    EXPECT_EQ(f.product.cell(1, 9), "色52");
    EXPECT_EQ(paletteRow(10), (Texts{"色57", "色58", "色59", "色60", "", ""}));
    clickCell(f.product, 2, 0);
    clickCell(f.product, 3, 0);
    EXPECT_EQ(f.grid.cell(8, 1), "紅 白");
    EXPECT_EQ(f.currentCol, 8);
    f.productClick(5, 8);
    EXPECT_GT(f.product.topRow(), 0);
    f.productClick(0, 9);
    EXPECT_EQ(f.product.topRow(), 0);
    // "完成" moves on; on the remarks it closes the palette.
    f.productClick(1, 0);
    EXPECT_EQ(f.currentCol, 9);
    f.productClick(1, 0);
    f.productClick(1, 0);
    EXPECT_EQ(f.currentCol, 11);
    EXPECT_TRUE(f.product.visible());
    f.productClick(1, 0);
    EXPECT_FALSE(f.product.visible());
}

TEST_F(OrderDesk, AHeaderOpensItsCodeListToKeepIt)
{
    TSOForm& f = openOrderForm();
    queueModalScript([](TForm& window) {
        auto& list = dynamic_cast<TProductBrandListForm&>(window);
        EXPECT_EQ(list.caption(), "牌子列表");
        EXPECT_EQ(list.grid.rowCount(), 3);
        queueModalScript([](TForm& dialog) {
            auto& brand = dynamic_cast<TProductBrandForm&>(dialog);
            sendKey(dialog, vkF4);  // an empty name is refused
            brand.name.setFocus();
            brand.name.setText("B3");
            sendKey(dialog, vkReturn);  // Enter moves on to the code without saving
            EXPECT_TRUE(brand.id.focused());
            EXPECT_EQ(brand.modalResult(), mrNone);
            brand.id.setText("x9");
            sendKey(dialog, vkF4);
        });
        sendKey(window, vkF2);
        EXPECT_EQ(list.grid.rowCount(), 4);
        EXPECT_EQ(list.grid.cell(1, 3), "X9");
        EXPECT_EQ(list.grid.cell(2, 3), "B3");
        sendKey(window, vkEscape);
    });
    f.grid.setLeftCol(4);
    TRect header = f.grid.cellRect(7, 0);
    f.gridMouseDown(mbLeft, 0, header.left + 2, header.top + 2);
    EXPECT_EQ(messages, Texts{"請輸名稱."});
    f.grid.setLeftCol(4);
    clickCell(f.grid, 7, 1);
    EXPECT_EQ(paletteRow(0), (Texts{"關閉", "完成", "B1", "B2", "B3", ""}));
}

TEST_F(OrderDesk, QuickProductEntryRemembersWhatWasSavedLast)
{
    std::vector<std::string> saved;
    for (int entry = 0; entry < 2; ++entry) {
        TProductInsertForm dialog(mainForm.get());
        dialog.barcode.setText("4891234");
        saved.push_back(dialog.purchaseCost.text() + "/" + dialog.quantity.text() + "/" + dialog.price.text());
        for (const char* key : {"1", "2", "Enter", "5", "Enter", "4", "5"})
            dialog.Button6Click(key);
        queueModalScript([](TForm& window) { dynamic_cast<TProductInsertForm&>(window).Button6Click("Enter"); });
        ASSERT_EQ(dialog.showModal(), mrOk);
        Product record;
        dialog.formToProduct(record);
        EXPECT_STREQ(record.barcode, "4891234");
        EXPECT_STREQ(record.name, "4891234");
        EXPECT_FLOAT_EQ(record.purchaseCost, entry == 0 ? 12 : 1212);
        EXPECT_EQ(record.quantity, 5);
        EXPECT_TRUE(record.canSale);
        EXPECT_EQ(record.version, 1);
    }
    EXPECT_EQ(saved, (Texts{"0/1/0", "12/5/45"}));

    // "C" then a digit; amounts that are not numbers and quantities the stock cannot hold are refused.
    TProductInsertForm dialog(mainForm.get());
    dialog.Button6Click("C");
    dialog.Button6Click("5");
    dialog.Button6Click("C");
    dialog.Button6Click("5");
    EXPECT_EQ(dialog.purchaseCost.text(), "05");
    const struct {
        const char* cost;
        const char* quantity;
        const char* price;
        const char* message;
    } refused[] = {{"1.2.3", "1", "5", "單價錯誤"}, {"5", "1", "x", "單價錯誤"}, {"5", "1.5", "5", "數量錯誤"},
                   {"5", "40000", "5", "數量錯誤"}, {"5", "-1", "5", "數量錯誤"}};
    for (const auto& r : refused) {
        messages.clear();
        dialog.purchaseCost.setText(r.cost);
        dialog.quantity.setText(r.quantity);
        dialog.price.setText(r.price);
        dialog.saveActionExecute();
        EXPECT_EQ(messages, Texts{r.message}) << r.cost << " " << r.quantity << " " << r.price;
        EXPECT_EQ(dialog.modalResult(), mrNone);
    }
}

}  // namespace
