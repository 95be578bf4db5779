// The order form at a counter, against the server program: lines taken in the grid and from the touch
// palettes, the customer's orders opened from the form, and a collection record.
#include "tests/client/order_desk_fixture.h"

namespace {

TEST_F(OrderDesk, TheGridTakesCodesPricesByQuantityAndRemovesLines)
{
    TSOForm& f = openOrderForm();
    // The code is put into the cell directly, so column, row and focus must be set as well: Enter
    // works on the grid's current cell.
    f.grid.setCell(1, 1, "P001");
    f.grid.setCol(1);
    f.grid.setRow(1);
    f.grid.setFocus();
    sendKey(f, vkReturn);
    EXPECT_EQ(line(1), (Texts{std::to_string(chain.shirt), "P001", "恤衫", "1", "30.00", "0%", "30"}));
    EXPECT_EQ(f.grid.col(), 3);
    f.grid.setCell(3, 1, "3");
    sendKey(f, vkReturn);
    // Three shirts cost 80 as a set, not 3 x 30 = 90. The quantity alone brings the new price.
    EXPECT_EQ(f.grid.cell(4, 1), "80");
    EXPECT_EQ(f.grid.cell(6, 1), "80.00");
    EXPECT_EQ(f.grid.col(), 4);
    EXPECT_EQ(f.saleAmount.caption(), "80.00");

    // Ctrl+A: the order-line dialog picks trousers and takes 10% off.
    queueModalScript([this](TForm& dialog) {
        auto& line = dynamic_cast<TSIForm&>(dialog);
        EXPECT_EQ(line.name.text(), "西褲");
        EXPECT_EQ(line.barcode.text(), "1002");
        EXPECT_EQ(line.price.text(), "150.55");
        enter(line.discountRate, "10");
        // 150.55 less 10% is 135.495, shown rounded as 135.5.
        EXPECT_EQ(line.price.text(), "135.5");
        sendKey(dialog, vkF4);
    });
    queueModalScript([](TForm& list) {
        auto& products = dynamic_cast<TProductListForm&>(list);
        // The product is found by its name in column 3, so the test does not depend on the order
        // of the list.
        for (int row = 1; row < products.grid.rowCount(); ++row)
            if (products.grid.cell(3, row) == "西褲")
                products.grid.setRow(row);
        products.setModalResult(mrOk);
    });
    sendKey(f, 'A', ssCtrl);
    // The discount is already in the price of 135.5, so the line shows 0% beside it and keeps the
    // full 150.55 in the last column. With the shirts the sum is 80 + 135.5 = 215.50.
    EXPECT_EQ(line(2), (Texts{std::to_string(chain.trousers), "P002", "西褲", "1", "135.5", "0%", "150.55"}));
    EXPECT_EQ(f.saleAmount.caption(), "215.50");

    // Removing line 1 moves line 2 up; the payments follow without opening the drawer.
    int rows = f.grid.rowCount();
    answerYes = true;
    // The removal works on the form's own current row and not on the grid's, so the test sets it
    // before calling the handler.
    f.currentRow = 1;
    f.removeLineClick();
    EXPECT_EQ(messages.back(), "刪除貨品 '恤衫' 嗎?");
    // The grid keeps its number of rows: the line below moves up and the row it leaves is blank,
    // with an empty oid, ready for the next product.
    EXPECT_EQ(f.grid.rowCount(), rows);
    EXPECT_EQ(f.grid.cell(2, 1), "西褲");
    EXPECT_EQ(f.grid.cell(0, 2), "");
    EXPECT_EQ(f.saleAmount.caption(), "135.50");
    EXPECT_EQ(f.ar.caption(), "135.50");
    EXPECT_EQ(devices.drawerOpens, 0);

    // A line of quantity "0" is weighed when it is clicked.
    devices.scale = {6.36};
    f.grid.setCell(0, 2, std::to_string(chain.weighed));
    f.grid.setCell(1, 2, "W001");
    f.grid.setCell(3, 2, "0");
    f.grid.setCell(4, 2, "25");
    clickCell(f.grid, 1, 2);
    // The weight of 6.36 is rounded to 6.4, and the 25 put in by hand gives way to the price by
    // weight.
    EXPECT_EQ(f.grid.cell(3, 2), "6.4");
    EXPECT_EQ(f.grid.cell(4, 2), "100");
}

// What the clerk types into the quantity cell the form has moved to replaces what the cell holds: after a
// product code and Enter, after a search by name, and after a line weighed from the category palette,
// whose own cell it is.
TEST_F(OrderDesk, TypingIntoTheQuantityTheFormMovedToReplacesIt)
{
    Texts quantities;
    orderScripts.push_back([&](TSOForm& f) {
        f.grid.setCell(1, 1, "P001");
        clickCell(f.grid, 1, 1);
        sendKey(f, vkReturn);
        // The cell already holds "1" when the form moves to it. A typed 3 must give "3" and not
        // "13" or "31", and the same goes for the two lines below.
        typeText(f, "3");
        quantities.push_back(f.grid.cell(3, 1));
        enter(f.name, "西褲");
        typeText(f, "2");
        quantities.push_back(f.grid.cell(3, 2));
        devices.scale = {6.36};
        clickCell(f.category, 1, 0);
        // The weighed line is the one priced by its weight, not the line above it.
        EXPECT_EQ(f.grid.cell(4, 3), "100");
        typeText(f, "7");
        quantities.push_back(f.grid.cell(3, 3));
        // Set before Escape, so that a question raised on leaving an order that has lines is
        // answered with yes and the form can close.
        answerYes = true;
        sendKey(f, vkEscape);
    });
    mainForm->quickSaleAction.execute();
    EXPECT_EQ(quantities, (Texts{"3", "2", "7"}));
}

TEST_F(OrderDesk, TouchPalettesBuildALineAndSetThePickUpDate)
{
    TSOForm& f = openOrderForm();
    ASSERT_EQ(f.category.cell(0, 0), "洗衣");
    ASSERT_EQ(f.category.cell(1, 0), "磅洗");
    // One type: straight to the products.
    clickCell(f.category, 0, 0);
    EXPECT_FALSE(f.type.visible());
    ASSERT_TRUE(f.product.visible());
    // A caption is the name, two signs as a separator and the price in whole dollars: 150.55
    // appears as 151. The first cell closes the palette.
    EXPECT_EQ(paletteRow(0), (Texts{"關閉", "恤衫@@30", "西褲@@151", "", "", ""}));
    // Both times are cut to whole days, so the hour at which the test runs does not matter.
    EXPECT_DOUBLE_EQ(std::floor(f.takeDate.dateTime()), std::floor(nowDateTime()) + 3);
    // A tap adds the line and opens the brands.
    clickCell(f.product, 1, 0);
    EXPECT_EQ(line(1), (Texts{std::to_string(chain.shirt), "P001", "恤衫", "1", "30.00", "0%", "30"}));
    EXPECT_EQ(paletteRow(0), (Texts{"關閉", "完成", "B1", "B2", "", ""}));
    // The palette changes under the finger. The first tap on cell 2 takes the brand B1 and brings
    // up the colours, the second tap on the same cell takes the first colour, and cell 3 adds the
    // next, joined by a space.
    clickCell(f.product, 2, 0);
    clickCell(f.product, 2, 0);
    clickCell(f.product, 3, 0);
    EXPECT_EQ(f.grid.cell(7, 1), "B1");
    EXPECT_EQ(f.grid.cell(8, 1), "紅 白");

    // Washing by weight: the line is weighed, priced by its weight, and the pick-up date is the branch's.
    devices.scale = {6.36};
    clickCell(f.category, 1, 0);
    EXPECT_EQ(line(2), (Texts{std::to_string(chain.weighed), "W001", "磅洗衫", "6.40", "100", "0%", "100.00"}));
    EXPECT_FALSE(f.product.visible());
    EXPECT_EQ(f.grid.col(), 3);
    EXPECT_DOUBLE_EQ(std::floor(f.takeDate.dateTime()), std::floor(nowDateTime()) + 2);
}

// The chain keeps 總店's pick-up days as 5, and 1 for washing by weight.
class OrderPickUpTest : public OrderDesk {
  protected:
    void seedMore() override
    {
        // The cursor is opened for update because the record is changed in place: it is moved to
        // the branch, its fields are set, and update writes them back.
        dbCursor<Branch> branches(dbCursorForUpdate);
        branches.at(dbReference<Branch>(oid_t(chain.branch)));
        branches->day = 5;
        branches->weightDay = 1;
        branches.update();
    }
};

// In a new chain's first session the branches were set up after the clerk logged in: the branch read at
// login holds no days. The order's pick-up date counts the days of its branch as the chain stored them, on
// the empty order, once the customer and a line are in, by weight, and on the order saved.
TEST_F(OrderPickUpTest, ThePickUpDateCountsTheDaysOfTheBranchAsStored)
{
    // Puts an empty branch in place of the one read at login. A form that counted from it would
    // promise today and not the fifth day.
    loginBranch = Branch();
    auto days = [](const TDateTimePicker& date) { return std::floor(date.dateTime()) - std::floor(nowDateTime()); };
    std::vector<double> shown;
    orderScripts.push_back([&](TSOForm& f) {
        shown.push_back(days(f.takeDate));
        enter(f.customerId, "91234567");
        enter(f.barcode, "1001");
        shown.push_back(days(f.takeDate));
        devices.scale = {6.36};
        clickCell(f.category, 1, 0);
        shown.push_back(days(f.takeDate));
        clickCell(f.category, 0, 0);
        shown.push_back(days(f.takeDate));
        sendKey(f, vkF2);
    });
    mainForm->quickSaleAction.execute();
    // The last value shows that the date follows the latest choice: by weight it drops to 1 day,
    // and the washing category brings it back to 5.
    EXPECT_EQ(shown, (std::vector<double>{5, 5, 1, 5}));
    const std::string promised = formatDate(makeDbDateTime(nowDateTime() + 5));
    endProgram();
    stopServer();
    withServerDatabase([&] {
        dbCursor<SO> orders;
        // The order saved above is the one with id 1500. The assertion stops here if it is not
        // found, as the cursor would have no record to read.
        ASSERT_EQ(orders.selectByCondition("id=1500"), 1);
        EXPECT_EQ(formatDate(orders->takeDate), promised);
    });
}

TEST_F(OrderDesk, TheCustomersReadyUnfinishedAndRecentOrdersOpenInTheOrderList)
{
    struct Shown {
        int branch;
        bool branchFree;
        std::string status;
        std::string customerId;
        double from;
        int orders;
    };
    std::vector<Shown> shown;
    // The handler already in place is kept and called for other windows. The new one takes only
    // the order list, so the rest of the form works as in the other tests.
    auto standing = onForm;
    onForm = [&](TForm& window) {
        auto* list = dynamic_cast<TSOListForm*>(&window);
        if (list == nullptr)
            return standing(window);
        // The grid may have blank rows, so the row count alone would be too high. Only rows with
        // an oid in column 0 are counted.
        int orders = 0;
        for (int row = 1; row < list->grid.rowCount(); ++row)
            orders += !list->grid.cell(0, row).empty();
        shown.push_back({list->branch.itemIndex(), list->branch.enabled(), list->status.text(),
                         list->customerId.text(), list->fromDate.dateTime(), orders});
        list->setModalResult(mrCancel);
        return true;
    };
    TSOForm& f = openOrderForm();
    enter(f.customerId, "91234567");
    ASSERT_TRUE(f.takePanel.visible());
    // The form counts one ready and one unfinished order for the customer. The two buttons must
    // open lists with exactly those, and the sales record must show both.
    EXPECT_EQ(f.takeCount.text(), "1");
    EXPECT_EQ(f.noCount.text(), "1");
    f.takeButton.click();
    f.noCountButton.click();
    ASSERT_TRUE(f.cardButton.visible());
    ASSERT_EQ(f.cardButton.caption(), "銷售記錄");
    f.cardButton.click();
    // A count of "0" opens nothing.
    f.takeCount.setText("0");
    f.takeButton.click();

    // An assertion, since the loop below indexes three entries. It also covers the last click: a
    // count of "0" must not add a fourth list.
    ASSERT_EQ(shown.size(), 3u);
    double yearAgo = std::floor(nowDateTime()) - 365;
    // The lists of ready and unfinished orders are tied to the counter's own branch, with the
    // combo locked. The sales record starts at the same branch but lets the clerk choose another.
    const Shown expected[] = {{1, false, "洗衣完成", "91234567", yearAgo, 1},
                              {1, false, "工場退回", "91234567", yearAgo, 1},
                              {1, true, "所有", "91234567", yearAgo, 2}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].branch, expected[i].branch);
        EXPECT_EQ(shown[i].branchFree, expected[i].branchFree);
        EXPECT_EQ(shown[i].status, expected[i].status);
        EXPECT_EQ(shown[i].customerId, expected[i].customerId);
        EXPECT_DOUBLE_EQ(std::floor(shown[i].from), expected[i].from);
        EXPECT_EQ(shown[i].orders, expected[i].orders);
    }
}

TEST_F(OrderDesk, PointsAndStoredValueTravelWithTheSavedOrder)
{
    orderScripts.push_back([this](TSOForm& f) {
        enter(f.customerId, "91234567");
        ASSERT_EQ(f.customer.text(), "陳大文");
        EXPECT_TRUE(f.markUseButton.enabled());
        enter(f.barcode, "1001");
        // The 60-point rule needs more points than the member has.
        queueModalScript([](TForm& list) {
            auto& rules = dynamic_cast<TMarkUseListForm&>(list);
            // Row 2 is the rule of 60 points. It can be picked and fills the field; the refusal
            // comes only with F2, and the order stays open for another choice.
            rules.grid.setRow(2);
            rules.setModalResult(mrOk);
        });
        f.markUseButton.click();
        EXPECT_EQ(f.markUse.text(), "60.00");
        sendKey(f, vkF2);
        EXPECT_EQ(messages, Texts{"使用積分不能多過可用積分."});
        queueModalScript([](TForm& list) {
            auto& rules = dynamic_cast<TMarkUseListForm&>(list);
            EXPECT_EQ(rules.grid.cell(1, 1), "30.00");
            rules.setModalResult(mrOk);
        });
        f.markUseButton.click();
        // The 30 points take 10 off the shirt's price of 30, which leaves 20.
        EXPECT_EQ(f.payable.caption(), "20.00");
        for (int n = 0; n < 2; ++n) {
            queueModalScript([](TForm& list) { dynamic_cast<TCouponBuyListForm&>(list).setModalResult(mrOk); });
            f.couponBuyButton.click();
        }
        // Buying stored value a second time replaces the first purchase: the field shows 100 and
        // not 200. With the 10 the member already had, 110 are available.
        EXPECT_EQ(f.couponBuy.text(), "100.00");
        EXPECT_EQ(f.couponLeft.text(), "110");
        f.Label21Click();
        // The click fills in only as much stored value as the order needs, 20 of the 110. The 100
        // received then pays for the stored value bought, and nothing is left owing.
        EXPECT_EQ(f.couponUse.text(), "20.00");
        enter(f.receive, "100");
        EXPECT_EQ(f.ar.caption(), "0");
        sendKey(f, vkF2);
    });
    mainForm->quickSaleAction.execute();
    endProgram();
    stopServer();
    withServerDatabase([this] {
        dbCursor<Customer> customers;
        customers.at(dbReference<Customer>(oid_t(chain.member)));
        // The member had 50 points and used 30. Of the stored value of 110 the order used 20,
        // which leaves 90.
        EXPECT_FLOAT_EQ(customers->markLeft, 20);
        EXPECT_FLOAT_EQ(customers->couponLeft, 90);
        EXPECT_FLOAT_EQ(customers->balance, 0);
    });
}

TEST_F(OrderDesk, StoredValueBoughtAloneIsStoredAsTakenAndPaid)
{
    orderScripts.push_back([this](TSOForm& f) {
        enter(f.customerId, "91234567");
        queueModalScript([](TForm& list) { dynamic_cast<TCouponBuyListForm&>(list).setModalResult(mrOk); });
        f.couponBuyButton.click();
        // Receiving exactly what is payable leaves no balance on the order.
        enter(f.receive, f.payable.caption());
        EXPECT_EQ(f.status.text(), "門市處理");
        sendKey(f, vkF2);
    });
    mainForm->quickSaleAction.execute();
    EXPECT_TRUE(messages.empty());
    endProgram();
    stopServer();
    withServerDatabase([] {
        dbCursor<SO> orders;
        // The order has no garments to be found by, so it is picked by the stored value it sold,
        // and it must be the only one of that kind.
        ASSERT_EQ(orders.selectByCondition("couponBuy > 0"), 1);
        EXPECT_EQ(orders->items.length(), 0u);
        EXPECT_EQ(orders->status, 7);
    });
}

TEST_F(OrderDeskWithCard, AMemberCardNamesTheCustomerAndShowsTheNewFiguresAfterTheSave)
{
    orderScripts.push_back([this](TSOForm& f) {
        ASSERT_NE(f.cardForm, nullptr);
        EXPECT_EQ(card.commands(), (Texts{"PA", "MS :H7C7Z0"}));
        // The reader is seen empty, then a card is put in.
        f.Timer1Timer();
        card.idle = {0, "10", "X91234567"};
        f.Timer1Timer();
        // The card's text has a letter before the number. It is dropped, and the rest finds the
        // customer as if it had been typed.
        EXPECT_EQ(f.customerId.text(), "91234567");
        EXPECT_EQ(f.customer.text(), "陳大文");
        enter(f.barcode, "1001");
        queueModalScript([](TForm& list) { dynamic_cast<TMarkUseListForm&>(list).setModalResult(mrOk); });
        f.markUseButton.click();
        queueModalScript([](TForm& list) { dynamic_cast<TCouponBuyListForm&>(list).setModalResult(mrOk); });
        f.couponBuyButton.click();
        f.Label21Click();
        enter(f.receive, "100");
        // Forgets the traffic so far, so that the next script sees only what saving this order
        // caused.
        card.calls.clear();
        sendKey(f, vkF2);
    });
    // A walk-in order: the card still in the reader comes out, nothing is printed on it.
    orderScripts.push_back([this](TSOForm& f) {
        // What the save did to the card is checked from the next order's script, since the first
        // script ends with F2. The commands were cleared just before, so one "CO" is the whole
        // traffic.
        EXPECT_EQ(card.commands(), (Texts{"CO"}));
        ASSERT_EQ(devices.faces.size(), 1u);
        const TMemberCardFace& face = devices.faces[0];
        EXPECT_EQ(face.customer, "陳大文(普通)");
        // Only the last four digits of the customer's number go on the card.
        EXPECT_EQ(face.customerId, "4567");
        EXPECT_EQ(face.mark, "-30");
        EXPECT_EQ(face.markBalance, "20");
        EXPECT_EQ(face.coupon, "0");
        // The stored value before use and the part used: 10 + 100 bought = 110, less 20, which
        // gives the balance of 90 below.
        EXPECT_EQ(face.couponUse, "110/-20");
        EXPECT_EQ(face.couponBalance, "90.00");
        // Only the beginning is compared, because the text goes on after the date and that part
        // changes with the moment of the save.
        EXPECT_EQ(face.lastUpdate.substr(0, formatDate(dbDateTime::current()).size()),
                  formatDate(dbDateTime::current()));
        EXPECT_EQ(f.customerId.text(), "");
        card.idle = {1, "10", ""};
        card.calls.clear();
        enter(f.barcode, "1001");
        enter(f.receive, "30");
        sendKey(f, vkF2);
    });
    orderScripts.push_back([this](TSOForm& f) {
        EXPECT_EQ(card.commands(), (Texts{"CO"}));
        // The number of printed faces is still 1, so the walk-in order ejected the card without
        // printing on it.
        EXPECT_EQ(devices.faces.size(), 1u);
        // The card is taken out: closing prints nothing and ejects nothing.
        card.idle = {1, "00", ""};
        card.calls.clear();
        sendKey(f, vkEscape);
    });
    // One call runs all three scripts: a saved order is followed by a new one, until Escape ends
    // the series. The empty queue afterwards proves that the third was reached.
    mainForm->quickSaleAction.execute();
    EXPECT_TRUE(orderScripts.empty());
    EXPECT_EQ(card.commands(), Texts{});
}

TEST_F(OrderDesk, AnUnknownBarcodeBecomesAProductFromTheOrderForm)
{
    TSOForm& f = openOrderForm();
    // The list's action button is given its caption and made visible by hand, because the script
    // of the list adds the product by clicking it.
    productListForm->actionButton.setCaption("快速加入");
    productListForm->actionButton.setVisible(true);
    queueModalScript([](TForm& list) { dynamic_cast<TProductListForm&>(list).actionButton.click(); });
    queueModalScript([](TForm& window) {
        auto& entry = dynamic_cast<TProductInsertForm&>(window);
        EXPECT_EQ(entry.barcode.text(), "4891234");
        // The keys fill cost, quantity and price in turn, with Enter going on to the next: 8, 3
        // and 25. The name is not asked for, and the grid shows the barcode in its place.
        for (const char* key : {"8", "Enter", "3", "Enter", "2", "5", "Enter"})
            entry.Button6Click(key);
    });
    enter(f.barcode, "4891234");
    EXPECT_EQ(f.grid.cell(1, 1), "4891234");
    EXPECT_EQ(f.grid.cell(2, 1), "4891234");
    EXPECT_EQ(f.grid.cell(4, 1), "25.00");
    int32_t added = textToInt(f.grid.cell(0, 1));
    EXPECT_GT(added, 0);
    // The order form goes before the program it belongs to is ended, and the server stops before
    // its database is read.
    form.reset();
    endProgram();
    stopServer();
    withServerDatabase([&] {
        dbCursor<Product> products;
        products.at(dbReference<Product>(oid_t(added)));
        EXPECT_STREQ(products->barcode, "4891234");
        EXPECT_FLOAT_EQ(products->purchaseCost, 8);
        ASSERT_EQ(products->branchInfos.length(), 1u);
        dbCursor<BranchInfo> lines;
        // Quantity and price are kept on the product's line for the branch and not on the product,
        // so the reference has to be followed to reach them.
        lines.at(*products->branchInfos.at(0));
        EXPECT_EQ(lines->quantity, 3);
        EXPECT_FLOAT_EQ(lines->price, 25);
    });
}

TEST_F(OrderDesk, ACollectionRecordTakesItsTimeOnTheKeypad)
{
    TROForm dialog(mainForm.get());
    dialog.connection = &mainForm->connection;
    dialog.branch.addItem("總店");
    dialog.branch.setItemIndex(0);
    dialog.branch.setEnabled(false);
    // The order of the rows matters. Up to two digits are hours, more are hours and minutes. A
    // refused entry leaves the time before it, so the four that show 18:00 after "18" were not
    // taken: minute 60, hour 24, five digits and a decimal point.
    const struct {
        const char* keyed;
        const char* time;
    } times[] = {{"930", "09:30"}, {"1415", "14:15"}, {"5", "05:00"}, {"18", "18:00"}, {"2460", "18:00"},
                 {"2400", "18:00"}, {"12345", "18:00"}, {"1.5", "18:00"}, {"2359", "23:59"}};
    for (const auto& t : times) {
        queueKeypad(t.keyed);
        dialog.Label6Click();
        EXPECT_EQ(dialog.transTime.text(), t.time) << t.keyed;
    }
    queueModalScript([this](TForm& window) {
        auto& ro = dynamic_cast<TROForm&>(window);
        EXPECT_EQ(ro.category.itemCount(), 2);
        EXPECT_EQ(ro.category.text(), "尖沙咀站");
        // Without a customer F2 is refused and the dialog stays open. The customer is then found
        // by the beginning of the number, and the next F2 gets as far as the time "9:3" and is
        // refused for that.
        sendKey(window, vkF2);
        ro.customerId.setText("9123");
        ro.searchCustomer();
        EXPECT_EQ(ro.customer.text(), "陳大文");
        EXPECT_EQ(ro.address1.text(), "彌敦道1號");
        ro.transTime.setText("9:3");
        sendKey(window, vkF2);
        queueKeypad("930");
        ro.Label6Click();
        ro.description.setText("後門");
        sendKey(window, vkF2);
    });
    ASSERT_EQ(dialog.showModal(), mrOk);
    EXPECT_EQ(messages, (Texts{"請選擇客戶.", "時間錯誤."}));
    RO record{};
    dialog.formToRecord(record);
    EXPECT_EQ(formatTimeHHMM(record.transDate), "09:30");
    // The keypad gives only hours and minutes; the day of the record is today.
    EXPECT_EQ(formatDate(record.transDate), formatDate(dbDateTime::current()));
    EXPECT_EQ(record.category.getOid(), oid_t(chain.pickup));
    EXPECT_EQ(record.customer.getOid(), oid_t(chain.member));
    EXPECT_STREQ(record.description, "後門");

    // The ticket: the head with the date and time, then the place, the address lines, the customer and the
    // remark, 5 mm apart, an empty address line left out.
    dialog.address2.setText("");
    TPOSReceiptForm receipt(nullptr);
    dialog.drawTicket(receipt);
    const TPage& page = receipt.GmPreview1.page(1);
    std::string date = "收貨日期時間: " + formatDate(dbDateTime::current()) + " 09:30";
    Texts lines;
    std::vector<double> tops;
    bool below = false;
    for (const TPageOperation& op : page) {
        if (op.kind != TPageOperation::text)
            continue;
        // The date line marks where the details begin. The flag is raised only at the end of the
        // round, so the date itself is not collected, and five lines are enough for the details
        // expected.
        if (below && lines.size() < 5) {
            lines.push_back(op.textValue);
            tops.push_back(op.y1);
        }
        below = below || op.textValue == date;
    }
    EXPECT_TRUE(below) << "no date line";
    EXPECT_EQ(lines, (Texts{"收衫地點: 尖沙咀站", "地址一: 彌敦道1號", "客戶名稱: 陳大文", "客戶電話: 91234567",
                            "備註: 後門"}));
    ASSERT_EQ(tops.size(), 5u);
    EXPECT_DOUBLE_EQ(tops[0], millimetresToPixels(receipt.tableBottom + 5));
    // The fifth line stands 25 mm below the table, 5 x 5 mm. The omitted address line therefore
    // leaves no gap.
    EXPECT_DOUBLE_EQ(tops[4], millimetresToPixels(receipt.tableBottom + 25));
}

}  // namespace
