// A counter logged in to the server program with a chain to take orders for: one branch, a member with
// points, shirts priced by quantity, trousers, washing by weight, point rules, a top-up offer and the
// garment codes. The counter's devices are recorders, the card reader a script.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <deque>
#include <memory>

#include "client/codes/code_list_form.h"
#include "client/codes/code_name_form.h"
#include "client/codes/palette_list_form.h"
#include "client/customers/customer_list_form.h"
#include "client/orders/new_order.h"
#include "client/orders/order_devices.h"
#include "client/orders/order_list_form.h"
#include "client/orders/order_services.h"
#include "client/orders/product_insert_form.h"
#include "client/orders/ro_form.h"
#include "client/orders/si_form.h"
#include "client/orders/so_form.h"
#include "client/orders/weight_form.h"
#include "client/printing/pos_receipt_form.h"
#include "client/printing/rewrite_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/keypads.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/returns.h"
#include "tests/client/counter_fixture.h"
#include "tests/support/scripted_card_device.h"

using Texts = std::vector<std::string>;

// Stores a record in the server's database (inside its transaction) with its oid written in.
template <class T>
int32_t put(T record)
{
    // The oid exists only once the record has been inserted, so it is written in by a second step
    // through an update cursor placed on the new record.
    dbReference<T> ref = insert(record);
    int32_t oid = int32_t(ref.getOid());
    // Checked when the template is compiled: a record type with no oid member is just inserted,
    // and its oid is still returned.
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
    // Braces zero the members that are not set here, so a code record carries nothing but its id
    // and name.
    T record{};
    record.id = id;
    record.name = name;
    return put(record);
}

// What the order form did with the counter's devices.
struct DeviceRecord {
    int drawerOpens = 0;
    // Readings are handed out from the front and the last one stays: {1.2, 3.4} reads as 1.2, then
    // 3.4 from then on. With no readings at all the scale answers -1.
    std::deque<double> scale;
    std::vector<TMemberCardFace> faces;
};

// The chain of the tests: one branch, a member with points, shirts priced by quantity, trousers, washing
// by weight, point rules, a top-up offer and the garment codes.
struct Chain {
    // These are oids in the server's database, 0 until seed() has run; tests turn them into
    // references with oid_t.
    int32_t branch = 0;
    int32_t member = 0;
    int32_t memberCategory = 0;
    int32_t shirt = 0;
    int32_t trousers = 0;
    int32_t weighed = 0;
    int32_t pickup = 0;
    int32_t washing = 0;  // the category of shirts and trousers

    // Records are stored before those that refer to them, since a reference needs the oid that put
    // returns: branch and category before the member, types before categories, categories before
    // products.
    void seed()
    {
        // The options a new database holds.
        if (dbCursor<SystemOption>().selectAll() == 0)
            put(SystemOption{});
        branch = put(shop("總店", "A", "D"));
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
        // The 50 points lie between the two point rules below, 30 and 60, so the member reaches
        // the first but not the second.
        chan.markLeft = 50;
        chan.couponLeft = 0;
        chan.balance = 0;
        member = put(chan);

        int32_t tops = put(ProductType{"上衣", 0});
        int32_t byWeight = put(ProductType{"磅洗", 0});
        ProductCategory clothes{};
        clothes.id = "01";
        clothes.name = "洗衣";
        clothes.types.append(dbReference<ProductType>(oid_t(tops)));
        washing = put(clothes);
        ProductCategory weighing{};
        weighing.id = "02";
        weighing.name = "磅洗";
        weighing.types.append(dbReference<ProductType>(oid_t(byWeight)));
        int32_t weighingOid = put(weighing);
        // The last argument lists price steps as charge and quantity, here 80 with 5; the 30
        // before it is the price in the branch's line. The trousers have no steps, so their branch
        // price stands alone.
        shirt = product("P001", "1001", "恤衫", washing, tops, 30, false, {{80, 5}});
        trousers = product("P002", "1002", "西褲", washing, tops, 150.55f, false, {});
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
        // Ids are padded to two digits: 1 gives "01" 紅, 2 gives "02" 白, 7 gives "07" 色7 and 60
        // gives "60" 色60.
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
        // The member's earlier orders: one ready to collect, one still at the factory.
        for (auto [number, status] : {std::pair{1401, 3}, {1402, 1}}) {
            SO order{};
            order.id = number;
            // Stamps count seconds, so ten days are 10 * 86400 = 864000 taken off the present
            // moment.
            order.transDate = dbDateTime(dbDateTime::current().getStamp() - 10 * 86400);
            order.customer = dbReference<Customer>(oid_t(member));
            order.branch = dbReference<Branch>(oid_t(branch));
            order.status = int8_t(status);
            put(order);
        }
    }

    // A branch numbering its orders from 1500 and its dry-cleaning orders from 800, picked up in 3 days, in 2
    // when washed by weight.
    static Branch shop(const char* name, const char* orderPrefix, const char* dryPrefix)
    {
        // The record is only filled in, not stored; the caller puts it, which lets a test add a
        // second branch with prefixes of its own. The starting number 1500 stays clear of the
        // orders 1401 to 1404 that the tests store.
        Branch record{};
        record.name = name;
        record.so = orderPrefix;
        record.dry = dryPrefix;
        record.soId = 1500;
        record.dryId = 800;
        record.day = 3;
        record.weightDay = 2;
        return record;
    }

    // Needs the branch to be stored already, because the product's price and stock line is tied to
    // that branch alone. Branch line and price steps are inserted first, and the product keeps
    // references to them.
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
        // The vip price equals the ordinary one, here and in the price steps, so an amount does
        // not show which of the two was used.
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

// Runs the order windows against a seeded server with the devices replaced by recorders. SetUp
// prepares and starts the server, logs in and installs onForm, which answers forms as they appear;
// a test queues orderScripts for order forms shown that way, or works directly on the one from
// openOrderForm.
class OrderDesk : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        setenv("TZ", "Asia/Hong_Kong", 1);
        tzset();
        prepareServer([this] {
            // The chain comes first so that an override of seedMore can refer to its oids.
            chain.seed();
            seedMore();
        });
        startServer();
        // Devices and services are shared beyond this test, so copies are kept before they are
        // replaced and TearDown puts them back.
        savedDevices = orderDevices();
        orderDevices() = TOrderDevices{
            [this](int) { return ++devices.drawerOpens, true; },
            [this](int) {
                // The front reading is removed only while another follows, which keeps the final
                // weight steady however often the scale is asked.
                double reading = devices.scale.empty() ? -1 : devices.scale.front();
                if (devices.scale.size() > 1)
                    devices.scale.pop_front();
                return reading;
            },
            [](int, std::string_view, int) { return true; },
        };
        savedServices = orderServices();
        orderServices().printCardFace = [this](TForm&, const TMemberCardFace& face, TRewriteForm&) {
            devices.faces.push_back(face);
        };
        installOrderWindows();
        logIn("ADMIN", "PAVOK");
        // With the main window's timer off, nothing it does can come in between the steps of a
        // test.
        mainForm->Timer1.setEnabled(false);
        localDatabase.lock();
        ReceiptSetting setting{};
        setting.weight_port = 1;
        // cardPort is 0 unless a derived fixture's constructor has changed it, which happens
        // before SetUp runs.
        setting.rewrite_port = cardPort;
        insert(setting);
        localDatabase.commit();
        // Returning true says the form has been answered, false that it has not. A test may wrap
        // this function and pass on the forms it does not handle itself.
        onForm = [this](TForm& form) {
            if (auto* order = dynamic_cast<TSOForm*>(&form)) {
                if (orderScripts.empty())
                    return false;
                // The script leaves the queue before it runs, because it may itself open another
                // order form, and that one must get the next script.
                auto script = std::move(orderScripts.front());
                orderScripts.pop_front();
                script(*order);
                return true;
            }
            if (auto* weighing = dynamic_cast<TWeightForm*>(&form)) {
                // Waits until the form shows the last queued reading before confirming, so an
                // earlier weight is not accepted. A test that weighs must therefore queue at least
                // one reading.
                EXPECT_TRUE(processEventsUntil(
                    [&] { return weighing->weight.text() == formatNumber(devices.scale.back(), 4); },
                    testsupport::deadlineMilliseconds));
                sendKey(form, vkF10);
                return true;
            }
            return false;
        };
    }

    // What a test adds to the chain in the server's database.
    virtual void seedMore() {}

    void TearDown() override
    {
        // The order form goes first, while the main window it was created with and the replaced
        // devices still exist.
        form.reset();
        freeProductList();
        orderDevices() = savedDevices;
        orderServices() = savedServices;
        useCardDevice(nullptr);
        lastQuickProductSaved() = TQuickProductSaved();
        CounterTest::TearDown();
    }

    // An order form as the new-order routine prepares it, shown beside the main window.
    TSOForm& openOrderForm()
    {
        // The product list is shared between order forms, so its branch is set before loadList,
        // and TearDown frees it.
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
        // The fixture owns the form: the reference holds until TearDown or until another call
        // replaces the form.
        return *form;
    }

    // Types the text into the field and presses Enter there.
    static void enter(TEdit& field, const std::string& text)
    {
        // Calls the field's key handler directly instead of sending a key event, so the field
        // needs neither focus nor a running event loop.
        field.setText(text);
        char key = '\r';
        field.OnKeyPress(key);
    }

    // The next modal run: the keypad given the text, confirmed.
    void queueKeypad(const std::string& typed)
    {
        // Queue this before the action that opens the keypad. The text is captured by value
        // because the script runs later, and a modal form of another type makes the cast throw.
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
    TOrderServices savedServices;
    DeviceRecord devices;
    std::unique_ptr<TSOForm> form;
    // One script for each order form reported to onForm, in the order they appear; once the queue
    // is empty, such a form is left unanswered.
    std::deque<std::function<void(TSOForm&)>> orderScripts;
};

// The same counter with a member-card reader on port 3.
class OrderDeskWithCard : public OrderDesk {
  protected:
    // Set in the constructor so that SetUp writes port 3 into the receipt settings and the
    // scripted reader is in place before a form opens its devices.
    OrderDeskWithCard()
    {
        cardPort = 3;
        useCardDevice(&card);
    }

    testsupport::ScriptedCardDevice card;
};
