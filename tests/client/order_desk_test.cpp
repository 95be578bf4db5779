// The order form at a counter, against the server program: its keypad and hot keys, line grid editing,
// the touch palettes, the order-line dialog, weighing, points and stored value, the member card, quick
// product entry and collection records. The counter's devices are recorders, the card reader a script.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>

#include "code_list_form.h"
#include "code_name_form.h"
#include "counter_fixture.h"
#include "customer_list_form.h"
#include "customers.h"
#include "dialogs.h"
#include "garment_codes.h"
#include "keypads.h"
#include "local_database.h"
#include "local_settings.h"
#include "new_order.h"
#include "number_text.h"
#include "order_devices.h"
#include "orders.h"
#include "palette_list_form.h"
#include "product_insert_form.h"
#include "product_list_form.h"
#include "products.h"
#include "returns.h"
#include "rewrite_form.h"
#include "ro_form.h"
#include "scripted_card_device.h"
#include "session.h"
#include "shell_windows.h"
#include "si_form.h"
#include "so_form.h"
#include "typed_cursor.h"
#include "ui_script.h"
#include "weight_form.h"

namespace {

using Texts = std::vector<std::string>;

// Stores a record in the server's database (inside its transaction) with its oid written in.
template <class T>
int32_t put(T record)
{
    dbReference<T> ref = insert(record);
    int32_t oid = int32_t(ref.getOid());
    if constexpr (requires { record.oid; }) {
        dbCursor<T> cursor(dbCursorForUpdate);
        cursor.at(ref)->oid = oid;
        cursor.update();
    }
    return oid;
}

template <class T>
int32_t putCode(const char* id, const char* name)
{
    T record{};
    record.id = id;
    record.name = name;
    return put(record);
}

// What the order form did with the counter's devices.
struct DeviceRecord {
    int drawerOpens = 0;
    std::deque<double> scale;
    std::vector<TMemberCardFace> faces;
};

// The chain of the tests: one branch, a member with points, shirts priced by quantity, trousers, washing
// by weight, point rules, a top-up offer and the garment codes.
struct Chain {
    int32_t branch = 0;
    int32_t member = 0;
    int32_t memberCategory = 0;
    int32_t shirt = 0;
    int32_t trousers = 0;
    int32_t weighed = 0;
    int32_t pickup = 0;

    void seed()
    {
        Branch shop{};
        shop.name = "總店";
        shop.so = "A";
        shop.dry = "D";
        shop.soId = 1500;
        shop.dryId = 800;
        shop.day = 3;
        shop.weightDay = 2;
        branch = put(shop);
        putCode<PaymentMethod>("2", "八達通");
        putCode<SOCategory>("1", "門市");
        putCode<SOCategory>("2", "送貨");
        putCode<Factory>("1", "總廠");
        CustomerCategory plain{};
        plain.id = "1";
        plain.name = "普通";
        memberCategory = put(plain);
        Customer chan;
        chan.id = "91234567";
        chan.name = "陳大文";
        chan.telephone = "91234567";
        chan.address1 = "彌敦道1號";
        chan.category = dbReference<CustomerCategory>(oid_t(memberCategory));
        chan.markLeft = 50;
        chan.couponLeft = 0;
        chan.balance = 0;
        member = put(chan);

        int32_t tops = put(ProductType{"上衣", 0});
        int32_t byWeight = put(ProductType{"磅洗", 0});
        ProductCategory washing{};
        washing.id = "01";
        washing.name = "洗衣";
        washing.types.append(dbReference<ProductType>(oid_t(tops)));
        int32_t washingOid = put(washing);
        ProductCategory weighing{};
        weighing.id = "02";
        weighing.name = "磅洗";
        weighing.types.append(dbReference<ProductType>(oid_t(byWeight)));
        int32_t weighingOid = put(weighing);
        shirt = product("P001", "1001", "恤衫", washingOid, tops, 30, false, {{80, 5}});
        trousers = product("P002", "1002", "西褲", washingOid, tops, 150.55f, false, {});
        weighed = product("W001", "2001", "磅洗衫", weighingOid, byWeight, 25, true, {{100, 10}});

        for (auto [points, discount] : {std::pair{30.0f, 10.0f}, {60.0f, 25.0f}}) {
            MarkUse rule{};
            rule.mark = points;
            rule.discount = discount;
            put(rule);
        }
        CouponBuy offer{};
        offer.price = 100;
        offer.value = 110;
        put(offer);
        putCode<ProductBrand>("1", "B1");
        putCode<ProductBrand>("2", "B2");
        for (int n = 1; n <= 60; ++n) {
            std::string name = n == 1 ? "紅" : n == 2 ? "白" : "色" + std::to_string(n);
            std::string id = (n < 10 ? "0" : "") + std::to_string(n);
            putCode<ProductColor>(id.c_str(), name.c_str());
        }
        for (auto [id, name] : {std::pair{"1", "A"}, {"2", "B"}, {"3", "C"}, {"4", "D"}})
            putCode<SOStatus>(id, name);
        putCode<TakeTime>("1", "10:30");
        putCode<TakeTime>("2", "18:00");
        pickup = putCode<ROCategory>("1", "尖沙咀站");
        putCode<ROCategory>("2", "旺角站");
    }

    int32_t product(const char* id, const char* barcode, const char* name, int32_t category, int32_t type,
                    float price, bool needScale, std::vector<std::pair<float, float>> breaks)
    {
        Product record;
        record.id = id;
        record.barcode = barcode;
        record.name = name;
        record.category = dbReference<ProductCategory>(oid_t(category));
        record.type = dbReference<ProductType>(oid_t(type));
        record.needScale = needScale;
        record.piece = 1;
        record.noStock = true;
        BranchInfo line{};
        line.branch = dbReference<Branch>(oid_t(branch));
        line.quantity = 20;
        line.price = price;
        line.vip = price;
        record.branchInfos.append(insert(line));
        for (auto [charge, upTo] : breaks) {
            ProductPrice step{};
            step.price = charge;
            step.quantity = upTo;
            step.vip = charge;
            record.prices.append(insert(step));
        }
        return put(record);
    }
};

class OrderDesk : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        setenv("TZ", "Asia/Hong_Kong", 1);
        tzset();
        prepareServer([this] { chain.seed(); });
        startServer();
        savedDevices = orderDevices();
        orderDevices() = TOrderDevices{
            [this](int) { return ++devices.drawerOpens, true; },
            [this](int) {
                double reading = devices.scale.empty() ? -1 : devices.scale.front();
                if (devices.scale.size() > 1)
                    devices.scale.pop_front();
                return reading;
            },
            [](int, std::string_view, int) { return true; },
            [this](TForm&, const TMemberCardFace& face, TRewriteForm&) { devices.faces.push_back(face); },
        };
        installOrderWindows();
        logIn("ADMIN", "PAVOK");
        mainForm->Timer1.setEnabled(false);
        localDatabase.lock();
        ReceiptSetting setting{};
        setting.weight_port = 1;
        setting.rewrite_port = cardPort;
        insert(setting);
        localDatabase.commit();
        onForm = [this](TForm& form) {
            if (auto* order = dynamic_cast<TSOForm*>(&form)) {
                if (orderScripts.empty())
                    return false;
                auto script = std::move(orderScripts.front());
                orderScripts.pop_front();
                script(*order);
                return true;
            }
            if (auto* weighing = dynamic_cast<TWeightForm*>(&form)) {
                processEventsUntil([&] { return weighing->weight.text() == formatNumber(devices.scale.back(), 4); });
                sendKey(form, vkF10);
                return true;
            }
            return false;
        };
    }

    void TearDown() override
    {
        form.reset();
        freeProductList();
        orderDevices() = savedDevices;
        useCardDevice(nullptr);
        CounterTest::TearDown();
    }

    // An order form as the new-order routine prepares it, shown beside the main window.
    TSOForm& openOrderForm()
    {
        TProductListForm& products = sharedProductList(*mainForm, mainForm->connection);
        products.actionPanel.setVisible(false);
        form = std::make_unique<TSOForm>(mainForm.get());
        form->employee.setText(loginEmployeeName);
        form->connection = &mainForm->connection;
        form->initDevices();
        for (int i = 0; i < mainForm->branch.itemCount(); ++i)
            form->branch.addItem(mainForm->branch.item(i));
        form->branch.setItemIndex(0);
        products.priceBranch = chain.branch;
        products.loadList();
        form->show();
        return *form;
    }

    // Types the text into the field and presses Enter there.
    static void enter(TEdit& field, const std::string& text)
    {
        field.setText(text);
        char key = '\r';
        field.OnKeyPress(key);
    }

    // The next modal run: the keypad given the text, confirmed.
    void queueKeypad(const std::string& typed)
    {
        queueModalScript([typed](TForm& pad) {
            auto& keypad = dynamic_cast<TNumPadForm&>(pad);
            keypad.num.setText(typed);
            keypad.setModalResult(mrOk);
        });
    }

    // The line's cells from column 0 to 6.
    Texts line(int row) const
    {
        Texts cells;
        for (int col = 0; col <= 6; ++col)
            cells.push_back(form->grid.cell(col, row));
        return cells;
    }

    Texts paletteRow(int row) const
    {
        Texts cells;
        for (int col = 0; col < form->product.colCount(); ++col)
            cells.push_back(form->product.cell(col, row));
        return cells;
    }

    Chain chain;
    int cardPort = 0;
    TOrderDevices savedDevices;
    DeviceRecord devices;
    std::unique_ptr<TSOForm> form;
    std::deque<std::function<void(TSOForm&)>> orderScripts;
};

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
    f.totalAmount.setCaption("35.00");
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
            brand.name.setText("B3");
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

TEST_F(OrderDesk, TheGridTakesCodesPricesByQuantityAndRemovesLines)
{
    TSOForm& f = openOrderForm();
    f.grid.setCell(1, 1, "P001");
    f.grid.setCol(1);
    f.grid.setRow(1);
    f.grid.setFocus();
    sendKey(f, vkReturn);
    EXPECT_EQ(line(1), (Texts{std::to_string(chain.shirt), "P001", "恤衫", "1", "30.00", "0%", "30"}));
    EXPECT_EQ(f.grid.col(), 3);
    f.grid.setCell(3, 1, "3");
    sendKey(f, vkReturn);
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
        EXPECT_EQ(line.price.text(), "135.5");
        sendKey(dialog, vkF4);
    });
    queueModalScript([](TForm& list) {
        auto& products = dynamic_cast<TProductListForm&>(list);
        for (int row = 1; row < products.grid.rowCount(); ++row)
            if (products.grid.cell(3, row) == "西褲")
                products.grid.setRow(row);
        products.setModalResult(mrOk);
    });
    sendKey(f, 'A', ssCtrl);
    EXPECT_EQ(line(2), (Texts{std::to_string(chain.trousers), "P002", "西褲", "1", "135.5", "0%", "150.55"}));
    EXPECT_EQ(f.saleAmount.caption(), "215.50");

    // Removing line 1 moves line 2 up; the payments follow without opening the drawer.
    int rows = f.grid.rowCount();
    answerYes = true;
    f.currentRow = 1;
    f.removeLineClick();
    EXPECT_EQ(messages.back(), "刪除貨品 '恤衫' 嗎?");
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
    EXPECT_EQ(f.grid.cell(3, 2), "6.4");
    EXPECT_EQ(f.grid.cell(4, 2), "100");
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
    EXPECT_EQ(paletteRow(0), (Texts{"關閉", "恤衫@@30", "西褲@@151", "", "", ""}));
    EXPECT_DOUBLE_EQ(std::floor(f.takeDate.dateTime()), std::floor(nowDateTime()) + 3);
    // A tap adds the line and opens the brands.
    clickCell(f.product, 1, 0);
    EXPECT_EQ(line(1), (Texts{std::to_string(chain.shirt), "P001", "恤衫", "1", "30.00", "0%", "30"}));
    EXPECT_EQ(paletteRow(0), (Texts{"關閉", "完成", "B1", "B2", "", ""}));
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
        EXPECT_EQ(f.payable.caption(), "20.00");
        for (int n = 0; n < 2; ++n) {
            queueModalScript([](TForm& list) { dynamic_cast<TCouponBuyListForm&>(list).setModalResult(mrOk); });
            f.couponBuyButton.click();
        }
        EXPECT_EQ(f.couponBuy.text(), "100.00");
        EXPECT_EQ(f.couponLeft.text(), "110");
        f.Label21Click();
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
        EXPECT_FLOAT_EQ(customers->markLeft, 20);
        EXPECT_FLOAT_EQ(customers->couponLeft, 90);
        EXPECT_FLOAT_EQ(customers->balance, 0);
    });
}

// The same counter with a member-card reader on port 3.
class OrderDeskWithCard : public OrderDesk {
  protected:
    OrderDeskWithCard()
    {
        cardPort = 3;
        useCardDevice(&card);
    }

    testsupport::ScriptedCardDevice card;
};

TEST_F(OrderDeskWithCard, AMemberCardNamesTheCustomerAndShowsTheNewFiguresAfterTheSave)
{
    orderScripts.push_back([this](TSOForm& f) {
        ASSERT_NE(f.cardForm, nullptr);
        EXPECT_EQ(card.commands(), (Texts{"PA", "MS :H7C7Z0"}));
        // The reader is seen empty, then a card is put in.
        f.Timer1Timer();
        card.idle = {0, "10", "X91234567"};
        f.Timer1Timer();
        EXPECT_EQ(f.customerId.text(), "91234567");
        EXPECT_EQ(f.customer.text(), "陳大文");
        enter(f.barcode, "1001");
        queueModalScript([](TForm& list) { dynamic_cast<TMarkUseListForm&>(list).setModalResult(mrOk); });
        f.markUseButton.click();
        queueModalScript([](TForm& list) { dynamic_cast<TCouponBuyListForm&>(list).setModalResult(mrOk); });
        f.couponBuyButton.click();
        f.Label21Click();
        enter(f.receive, "100");
        card.calls.clear();
        sendKey(f, vkF2);
    });
    // A walk-in order: the card still in the reader comes out, nothing is printed on it.
    orderScripts.push_back([this](TSOForm& f) {
        EXPECT_EQ(card.commands(), (Texts{"CO"}));
        ASSERT_EQ(devices.faces.size(), 1u);
        const TMemberCardFace& face = devices.faces[0];
        EXPECT_EQ(face.customer, "陳大文(普通)");
        EXPECT_EQ(face.customerId, "4567");
        EXPECT_EQ(face.mark, "-30");
        EXPECT_EQ(face.markBalance, "20");
        EXPECT_EQ(face.coupon, "0");
        EXPECT_EQ(face.couponUse, "110/-20");
        EXPECT_EQ(face.couponBalance, "90.00");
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
        EXPECT_EQ(devices.faces.size(), 1u);
        // The card is taken out: closing prints nothing and ejects nothing.
        card.idle = {1, "00", ""};
        card.calls.clear();
        sendKey(f, vkEscape);
    });
    mainForm->quickSaleAction.execute();
    EXPECT_TRUE(orderScripts.empty());
    EXPECT_EQ(card.commands(), Texts{});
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

TEST_F(OrderDesk, AnUnknownBarcodeBecomesAProductFromTheOrderForm)
{
    TSOForm& f = openOrderForm();
    productListForm->actionButton.setCaption("快速加入");
    productListForm->actionButton.setVisible(true);
    queueModalScript([](TForm& list) { dynamic_cast<TProductListForm&>(list).actionButton.click(); });
    queueModalScript([](TForm& window) {
        auto& entry = dynamic_cast<TProductInsertForm&>(window);
        EXPECT_EQ(entry.barcode.text(), "4891234");
        for (const char* key : {"8", "Enter", "3", "Enter", "2", "5", "Enter"})
            entry.Button6Click(key);
    });
    enter(f.barcode, "4891234");
    EXPECT_EQ(f.grid.cell(1, 1), "4891234");
    EXPECT_EQ(f.grid.cell(2, 1), "4891234");
    EXPECT_EQ(f.grid.cell(4, 1), "25.00");
    int32_t added = textToInt(f.grid.cell(0, 1));
    EXPECT_GT(added, 0);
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
    const struct {
        const char* keyed;
        const char* time;
    } times[] = {{"930", "09:30"}, {"1415", "14:15"}, {"5", "05:00"}, {"18", "18:00"},
                 {"2460", "18:00"}, {"12345", "18:00"}, {"1.5", "18:00"}};
    for (const auto& t : times) {
        queueKeypad(t.keyed);
        dialog.Label6Click();
        EXPECT_EQ(dialog.transTime.text(), t.time) << t.keyed;
    }
    queueModalScript([this](TForm& window) {
        auto& ro = dynamic_cast<TROForm&>(window);
        EXPECT_EQ(ro.category.itemCount(), 2);
        EXPECT_EQ(ro.category.text(), "尖沙咀站");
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
    EXPECT_EQ(formatDate(record.transDate), formatDate(dbDateTime::current()));
    EXPECT_EQ(record.category.getOid(), oid_t(chain.pickup));
    EXPECT_EQ(record.customer.getOid(), oid_t(chain.member));
    EXPECT_STREQ(record.description, "後門");
}

}  // namespace
