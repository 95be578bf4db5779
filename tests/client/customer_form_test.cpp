// The customer dialog against the server program: what save accepts, the address picker's lines, the
// stored customer with the name of its last editor, and the three statements with their running amounts.
#include "client/orders/so_form.h"
#include "client/reports/detail_report_form.h"
#include "tests/client/customers_fixture.h"

namespace {

// Each test first calls openChain, which stores the seeded records and provides the main window
// and connection its dialogs are built on.
class CustomerFormTest : public CustomersTest {
  protected:
    // Every cell of the grid's rows from row 1, a row's cells joined by "|".
    static Texts gridRows(const TStringGrid& grid, int fromCol = 1)
    {
        Texts rows;
        // Row 0 holds the column titles, so a grid with titles alone gives an empty list.
        for (int row = 1; row < grid.rowCount(); ++row) {
            std::string cells;
            // The separator goes before each cell but the first one taken, so an empty cell still
            // keeps its place. With fromCol 2 the row 7, date, 101, 20.00 becomes "101|20.00".
            for (int col = fromCol; col < grid.colCount(); ++col)
                cells += (col > fromCol ? "|" : "") + grid.cell(col, row);
            rows.push_back(cells);
        }
        return rows;
    }
};

TEST_F(CustomerFormTest, SaveTrimsTheIdAndRefusesALongRemarkOrNoCategory)
{
    openChain();
    TCustomerForm dialog(mainForm.get());
    dialog.connection = &connection();
    EXPECT_EQ(dialog.version, 0);
    EXPECT_EQ(dialog.employee.text(), "");
    EXPECT_EQ(formatDate(makeDbDateTime(dialog.lastUpdate.dateTime())), formatDate(dbDateTime::current()));

    // Index -1 leaves no category selected. In the second case the category is valid, so only the
    // length can be refused: 65534 bytes and the two of the line end make 65536.
    const struct {
        int category;
        size_t remarkBytes;
        const char* message;
    } refusals[] = {
        {-1, 0, "請選擇類別."},
        {0, 65534, "客戶資料太長."},  // and the line's end
    };
    for (const auto& refusal : refusals) {
        dialog.category.clearItems();
        dialog.category.addItem("VIP");
        dialog.category.setItemIndex(refusal.category);
        dialog.remark.setText(std::string(refusal.remarkBytes, 'x'));
        ASSERT_EQ(dialog.remark.text().size(), refusal.remarkBytes == 0 ? 0 : 65536u);
        messages.clear();
        // The script is queued before showModal, which returns only once the dialog has closed. A
        // refused F2 leaves mrCancel as the result, where an accepted one gives mrOk.
        queueModalScript([](TForm& form) { sendKey(form, vkF2); });
        EXPECT_EQ(dialog.showModal(), mrCancel);
        EXPECT_EQ(messages, Texts{refusal.message});
    }

    // One byte less than the refused remark: 65533 and the line end make 65535, which is accepted.
    // The category is still entry 0 from the last refusal.
    dialog.remark.setText(std::string(65533, 'x'));
    ASSERT_EQ(dialog.remark.text().size(), 65535u);
    // Blanks around both texts and small letters in the id: saving has to trim and also turn
    // "12ab" into "12AB", in the dialog itself as well as in the record.
    dialog.id.setText(" 12ab ");
    dialog.name.setText(" 陳生 ");
    queueModalScript([](TForm& form) { sendKey(form, vkF2); });
    EXPECT_EQ(dialog.showModal(), mrOk);
    EXPECT_EQ(dialog.id.text(), "12AB");
    Customer record;
    dialog.formToRecord(record);
    EXPECT_EQ(std::string(record.id), "12AB");
    EXPECT_EQ(std::string(record.name), "陳生");
    EXPECT_EQ(record.category.getOid(), 0u);  // the entry, which the list turns into the category's oid
}

TEST_F(CustomerFormTest, ThePickedAddressFillsTheFourLines)
{
    openChain([] { putCode<AddressCourt>("1", "太古城"); });
    TCustomerForm dialog(mainForm.get());
    dialog.connection = &connection();
    const struct {
        const char* court;
        Texts lines;
    } picks[] = {
        {"沒指定", {"海景大廈", "A座", "10B", ""}},
        {" ", {"海景大廈", "A座", "10B", ""}},
        {"太古城", {"太古城", "海景大廈", "A座", "10B"}},
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.court);
        dialog.address1.setText("舊一");
        dialog.address4.setText("舊四");
        queueModalScript([&](TForm& form) {
            auto& list = dynamic_cast<TAddressListForm&>(form);
            EXPECT_FALSE(list.actionPanel.visible());
            EXPECT_EQ((Texts{list.court.text(), list.floor.text(), list.room.text()}), (Texts{"舊一", "舊四", ""}));
            list.court.setText(pick.court);
            list.building.setText("海景大廈");
            list.block.setText("A座");
            list.floor.setText("10");
            list.room.setText("B");
            list.XiButton3.click();
        });
        dialog.addButtonClick();
        EXPECT_EQ((Texts{dialog.address1.text(), dialog.address2.text(), dialog.address3.text(),
                         dialog.address4.text()}),
                  pick.lines);
    }
}

TEST_F(CustomerFormTest, AStoredCustomerShowsWithTheNameOfItsLastEditor)
{
    int32_t customer = 0;
    openChain([&] {
        Employee mary{};
        mary.id = "M1";
        mary.name = "瑪莉";
        mary.password = mary.remark = mary.email = mary.telephone = "";
        // The employee is stored first because the customer refers to its last editor by oid, not
        // by name.
        int32_t editor = put(mary);
        Customer record;
        record.id = "93330000";
        record.name = "周先生";
        record.cardNo = "1007";
        record.remark = "熨衫";
        record.category = dbReference<CustomerCategory>(oid_t(plain));
        record.employee = dbReference<Employee>(oid_t(editor));
        record.lastUpdate = dbDateTime(2024, 5, 6, 10, 30, 0);
        record.markLeft = 12.5f;
        record.couponLeft = 300;
        record.balance = 40;
        customer = put(record);
    });
    // -1 means the record was found. Its data then waits on the connection, so unpack has to
    // follow before anything else is asked.
    ASSERT_EQ(requestRecord(connection(), "Customer", customer), -1);
    Customer stored;
    ASSERT_TRUE(stored.unpack(connection()));
    TCustomerForm dialog(mainForm.get());
    dialog.connection = &connection();
    dialog.recordToForm(stored);
    // The remark comes back with a line end, the change time counts here by its day only, and
    // amounts have two decimals: 12.5 shows as "12.50".
    EXPECT_EQ((Texts{dialog.id.text(), dialog.name.text(), dialog.cardNo.text(), dialog.remark.text(),
                     dialog.employee.text(), formatDate(makeDbDateTime(dialog.lastUpdate.dateTime())),
                     dialog.markLeft.text(), dialog.couponLeft.text(), dialog.balance.text()}),
              (Texts{"93330000", "周先生", "1007", "熨衫\r\n", "瑪莉", formatDate(dbDateTime(2024, 5, 6, 0, 0, 0)),
                     "12.50", "300.00", "40.00"}));
    // The balance is filled in above although its field is hidden.
    EXPECT_FALSE(dialog.balance.visible());
}

TEST_F(CustomerFormTest, AStatementRunsTheAmountBackFromThePresentOne)
{
    int32_t member = 0;
    int32_t newcomer = 0;
    // openChain sets vip just before it runs this seed, so the lambda must capture by reference.
    // The oids it stores in member and newcomer are used after the seed has returned.
    openChain([&] {
        member = putCustomer("94440000", "積分客", vip);
        newcomer = putCustomer("95550000", "新客", vip);
        Branch shop{};
        shop.name = "總店";
        shop.so = "A";
        int32_t branch = put(shop);
        // Each statement lists just the orders that move its own amount, so 101 and 103 appear for
        // the marks but 102 and 105 do not. Order 104 is cancelled: its 99s would show up in all
        // three if it were counted.
        const struct {
            int number;
            int daysAgo;
            float mark, markUse, couponValue, couponUse, ar, pay;
            bool cancel;
        } orders[] = {
            {101, 30, 20, 0, 50, 0, 0, 0, false},
            {102, 20, 0, 0, 0, 0, 30, 0, false},
            {103, 10, 10, 5, 0, 20, 50, 0, false},
            {104, 5, 99, 0, 99, 0, 99, 0, true},
            {105, 2, 0, 0, 0, 0, 0, 30, false},  // pays 30 of the old debt
        };
        for (const auto& o : orders) {
            SO order{};
            order.id = o.number;
            order.customer = dbReference<Customer>(oid_t(member));
            order.branch = dbReference<Branch>(oid_t(branch));
            // Stamps count seconds, so 86400 is one day. The orders run from the oldest to the
            // newest, as the statements list them.
            order.transDate = dbDateTime(dbDateTime::current().getStamp() - o.daysAgo * 86400);
            order.mark = o.mark;
            order.markUse = o.markUse;
            order.couponValue = o.couponValue;
            order.couponUse = o.couponUse;
            order.ar = o.ar;
            order.pay = o.pay;
            order.cancel = o.cancel;
            put(order);
        }
    });
    struct Shown {
        std::string caption;
        std::string title;
        Texts titles;
        Texts rows;
    };
    std::vector<Shown> shown;
    std::string opened;
    // Called for each form that opens, also from within itself: the click on the first statement's
    // row opens the order while the handler is still busy with the statement. That is why the
    // statement is recorded before the click.
    onForm = [&](TForm& form) {
        if (auto* detail = dynamic_cast<TDetailReportForm*>(&form)) {
            Texts titles;
            for (int col = 0; col < detail->grid.colCount(); ++col)
                titles.push_back(detail->grid.cell(col, 0) + " " + std::to_string(detail->grid.colWidth(col)));
            // Starting at column 2 leaves out the oid and the date, which depend on the run.
            shown.push_back({form.caption(), detail->title.caption(), titles, gridRows(detail->grid, 2)});
            // A row opens its order, which cannot be saved.
            if (shown.size() == 1)
                clickCell(detail->grid, 2, 1, 0, true);
        } else if (auto* order = dynamic_cast<TSOForm*>(&form)) {
            // The suffix makes the later comparison with plain "101" fail if the save button is
            // visible.
            opened = order->id.text() + (order->saveButton.visible() ? " saving" : "");
        }
        // Without the Escape the form would stay open and the button click that opened it would
        // not return.
        sendKey(form, vkEscape);
        return true;
    };
    TCustomerForm dialog(mainForm.get());
    dialog.connection = &connection();
    // The dialog is filled by hand instead of from a stored record. The captions take the name
    // from here, and the running amounts start from these three fields; putCustomer set none of
    // them.
    dialog.customerOid = member;
    dialog.name.setText("積分客");
    dialog.markLeft.setText("30");
    dialog.couponLeft.setText("100");
    dialog.balance.setText("80");
    // Worked back from 30: order 103 added 10 and used 5, so the amount after 101 was 30 - 10 + 5
    // = 25.
    dialog.markLeftButtonClick();
    // From 100: order 103 used 20, so 120 were left after 101.
    dialog.couponLeftButtonClick();
    // From 80: order 105 paid 30, so it was 110 after 103. That order added 50, which gives 60
    // after 102.
    dialog.balanceButtonClick();
    EXPECT_EQ(messages, Texts{});
    ASSERT_EQ(shown.size(), 3u);
    std::string today = "至 " + formatDate(dbDateTime::current());
    EXPECT_EQ(shown[0].caption, "客戶 '積分客' 積分報表");
    EXPECT_EQ(shown[0].title, today);
    // Each title is followed by its column's width. The oid column is kept one pixel wide, as the
    // row still needs it to open its order.
    EXPECT_EQ(shown[0].titles, (Texts{"ID 1", "日期 80", "銷售編號 100", "所得積分 80", "積分使用 80", "積分餘額 80"}));
    EXPECT_EQ(shown[0].rows, (Texts{"101|20.00|0|25.00", "103|10.00|5.00|30.00"}));
    EXPECT_EQ(opened, "101");
    EXPECT_EQ(shown[1].caption, "客戶 '積分客' 儲值報表");
    EXPECT_EQ(shown[1].titles, (Texts{"ID 1", "日期 80", "銷售編號 100", "購買 80", "使用 80", "餘額 80"}));
    EXPECT_EQ(shown[1].rows, (Texts{"101|50.00|0|120.00", "103|0|20.00|100.00"}));
    EXPECT_EQ(shown[2].caption, "客戶 '積分客' 未付報表");
    EXPECT_EQ(shown[2].titles,
              (Texts{"ID 1", "日期 80", "銷售編號 100", "未付支付金額 80", "支付金額 80", "未付餘額 80"}));
    // What is owed moves by what an order leaves owing less the old debt it pays.
    EXPECT_EQ(shown[2].rows, (Texts{"102|30.00|0|60.00", "103|50.00|0|110.00", "105|0|30.00|80.00"}));

    // Without such orders, and for a customer not yet stored, nothing opens.
    shown.clear();
    // The newcomer is stored but has no orders, while oid 0 stands for a customer not stored yet.
    // Both must end without a window and without a message.
    dialog.customerOid = newcomer;
    dialog.markLeftButtonClick();
    dialog.customerOid = 0;
    dialog.balanceButtonClick();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(messages, Texts{});
}

}  // namespace
