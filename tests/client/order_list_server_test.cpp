// The order list, the status changes and the new-order routine against the server program: the list pages,
// sorts and searches, reopens an order to change and save it and cancels it; the scanner and the touch
// board move orders and single garments through their statuses, and an order completed as "洗衣完成" sends
// its customer the SMS (a recorder here); a clerk takes a new order that the list then finds and moves on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "client/orders/change_status_form.h"
#include "client/orders/new_order.h"
#include "client/orders/order_list_form.h"
#include "client/orders/order_services.h"
#include "client/orders/so_form.h"
#include "client/orders/touch2_form.h"
#include "client/orders/touch_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/setup.h"
#include "tests/client/counter_fixture.h"

namespace {

// Inserts the record, then writes its own oid into its oid field. The second write is needed
// because the reference, and with it the oid, exists only once the record has been inserted.
template <class T>
oid_t storeWithOid(T record)
{
    dbReference<T> ref = insert(record);
    dbCursor<T> cursor(dbCursorForUpdate);
    cursor.at(ref)->oid = int32_t(ref.getOid());
    cursor.update();
    return ref.getOid();
}

// A line of an order as stored: its product, quantity, charge, status and tag barcode.
struct LineData {
    oid_t product;
    float quantity;
    // The charge for the whole line, not for one unit: order() adds it to the total without
    // multiplying by the quantity, so {byWeight, 3, 60} counts as 60.
    float price;
    int8_t status = 0;
    const char* barcode = "";
};

// A chain of two branches with orders for the tests, written into the server's database. The clerk works
// at branch A; the cash payment is the one every new database holds.
struct OrderChain {
    // These oids are 0 until build() fills them in, so build() has to run before the first
    // order().
    oid_t clerk = 0;
    oid_t branchA = 0, branchB = 0;
    oid_t cash = 0, counter = 0, factory = 0;
    oid_t shirt = 0, byWeight = 0, trousers = 0;
    oid_t chan = 0, oneil = 0;
    // The orders by their number with the branch's prefix.
    std::map<std::string, oid_t> orders;
    // The time each order was taken, under the same key as in orders (such as "A1500"), to compare
    // with the time a reopened form shows.
    std::map<std::string, int32_t> stamps;

    // Branches come first because the employee and each product's stock records refer to them by
    // oid. Categories are likewise stored before the products that point to them.
    void build()
    {
        // Each tuple carries the address of the member that receives the new oid, so one loop body
        // fills branchA and then branchB.
        for (auto [oid, name, prefix] : {std::tuple{&branchA, "A店", "A"}, std::tuple{&branchB, "B店", "B"}}) {
            Branch branch{};
            branch.name = name;
            branch.id = prefix;
            branch.so = prefix;
            branch.dry = "D";
            // The number the next order taken at the counter gets. order() stores its numbers
            // directly and leaves this alone, so only an order entered through the form moves it
            // on, from 1500 to 1501.
            branch.soId = 1500;
            branch.dryId = 800;
            branch.day = 3;
            branch.weightDay = 2;
            *oid = storeWithOid(branch);
        }

        Employee employee;
        employee.id = "CLERK";
        employee.name = "陳店員";
        employee.password = "PW";
        employee.email = employee.telephone = employee.remark = "";
        employee.permission = employee.insertPermission = employee.updatePermission = employee.deletePermission =
            131071;
        // The clerk's own branch, where the new-order test expects its order to be stored and its
        // stock to be taken.
        employee.branch = dbReference<Branch>(branchA);
        employee.hdsn = 0;
        employee.productCost = false;
        employee.version = 0;
        clerk = storeWithOid(employee);

        dbCursor<PaymentMethod> methods;
        // The cursor stands on the first payment method found; with an empty table cash would stay
        // 0.
        if (methods.selectAll() != 0)
            cash = methods.currentReference().getOid();
        SOCategory category{};
        category.name = "門市";
        category.id = "01";
        counter = storeWithOid(category);
        Factory plant{};
        plant.name = "總廠";
        plant.id = "01";
        factory = storeWithOid(plant);

        ProductCategory dry{}, weighed{}, washed{};
        dry.name = "乾洗";
        dry.id = "01";
        weighed.name = "磅洗";
        weighed.id = "02";
        washed.name = "水洗";
        washed.id = "03";
        oid_t dryCategory = storeWithOid(dry), weighedCategory = storeWithOid(weighed),
              washedCategory = storeWithOid(washed);
        // Ten of each in stock at each branch; the laundry's own products keep no stock.
        auto product = [this](const char* id, const char* name, oid_t category, float price, bool noStock) {
            Product p;
            // Id and barcode are the same text, so a test can enter "T1" in the barcode field to
            // get the trousers.
            p.id = p.barcode = id;
            p.name = name;
            p.category = dbReference<ProductCategory>(category);
            p.purchaseCost = p.commission = p.lowestCost = 0;
            p.averageCost = 0;
            // The total over both branches, 2 x 10, which has to agree with the quantities in the
            // branch records below.
            p.quantity = noStock ? 0 : 20;
            p.purchase = p.miniOrder = 0;
            p.printBarcode = false;
            p.noStock = noStock;
            p.piece = 1;
            p.version = 0;
            // The order of this loop fixes the positions in branchInfos: 0 is branch A and 1 is
            // branch B. The last test reads the stock by these positions.
            for (oid_t branch : {branchA, branchB}) {
                BranchInfo info{};
                info.branch = dbReference<Branch>(branch);
                info.price = info.vip = price;
                info.quantity = noStock ? 0 : 10;
                // The branch record is inserted first so that the product can hold a reference to
                // it when it is stored itself.
                p.branchInfos.append(insert(info));
            }
            return storeWithOid(p);
        };
        shirt = product("S1", "恤衫", dryCategory, 30, true);
        byWeight = product("W1", "磅洗衣物", weighedCategory, 30, true);
        // The one product with stock, so a sale of it shows in the branch quantities.
        trousers = product("T1", "西褲", washedCategory, 45, false);

        auto customer = [](const char* id, const char* name, const char* street, float balance) {
            Customer c;
            // Id and telephone are the same, so the number typed as customer id is also the one
            // expected in the recorded SMS.
            c.id = c.telephone = id;
            c.name = name;
            c.address1 = "九龍";
            c.address2 = street;
            c.balance = balance;
            return storeWithOid(c);
        };
        // The balance of 12.50 is an old debt that the new-order test collects with its sale.
        chan = customer("91234567", "陳大文", "彌敦道1號", 12.5f);
        // The apostrophe is deliberate: it checks that a search for the name copes with a quote
        // character.
        oneil = customer("61234567", "O'Neil", "太子道2號", 0);
    }

    // Stores an order of the branch taken at the time, paid in cash.
    void order(oid_t branch, int32_t number, dbDateTime taken, std::initializer_list<LineData> lines,
               oid_t customer = 0, int8_t status = 0)
    {
        SO order{};
        order.id = number;
        order.branch = dbReference<Branch>(branch);
        order.transDate = order.takeDate = order.pickDate = order.payDate = taken;
        // An oid of 0 leaves the order without a customer, which the list shows as "街客".
        order.customer = dbReference<Customer>(customer);
        order.employee = dbReference<Employee>(clerk);
        order.payment = order.payment2 = dbReference<PaymentMethod>(cash);
        order.soCategory = dbReference<SOCategory>(counter);
        order.factory = dbReference<Factory>(factory);
        // Set apart from the statuses of the lines: an order stored with status 3 still has lines
        // with status 0 unless LineData says otherwise.
        order.status = status;
        order.remark = "";
        float total = 0;
        for (const LineData& data : lines) {
            SItem line;
            line.product = dbReference<Product>(data.product);
            line.quantity = data.quantity;
            line.price = line.oPrice = data.price;
            line.cost = 0;
            line.status = data.status;
            line.barcode = data.barcode;
            // Lines keep the order of the initializer list. Scanned line numbers count on it:
            // 0000150002 means the second line given here.
            order.items.append(insert(line));
            total += data.price;
        }
        // Paid in full: three lines of 30 give 90 received. A test that needs a debt changes the
        // stored order through a cursor afterwards.
        order.receive1 = total;
        // Any branch other than branchA gets the prefix B. The name is the key of both maps, so a
        // number used twice in one branch would replace the earlier entry there, though both
        // orders stay in the database.
        std::string name = std::string(branch == branchA ? "A" : "B") + std::to_string(number);
        orders[name] = storeWithOid(order);
        stamps[name] = taken.getStamp();
    }
};

// Builds the time from today's local date, so it relies on the time zone that SetUp() sets before
// a test body runs.
dbDateTime todayAt(int hour, int minute)
{
    dbDateTime today = dbDateTime::currentDate();
    return dbDateTime(today.year(), today.month(), today.day(), hour, minute, 0);
}

// Goes back 24 hours in seconds, which also works across the start of a month or year. The fixture
// runs on Hong Kong time, which has no daylight saving, so the time of day stays the same.
dbDateTime yesterdayAt(int hour, int minute)
{
    return dbDateTime(time_t(todayAt(hour, minute).getStamp() - 24 * 3600));
}

// Runs the real forms against the server program. Printing and SMS go to recorders, and each modal
// form is driven by a script registered before the action that opens it. A test calls open()
// first, then registers scripts and executes actions, and may read the database itself once the
// server has stopped.
class OrderListServerTest : public CounterTest {
  protected:
    void SetUp() override
    {
        // Local time decides the day of the list; the server program takes it over.
        setenv("TZ", "Asia/Hong_Kong", 1);
        // Makes the C library take up the zone just set; this comes before the base fixture starts
        // and before any order time is worked out.
        tzset();
        CounterTest::SetUp();
        // Keeps a copy of the services before the recorders replace them, so that TearDown() can
        // put them back.
        saved = orderServices();
        orderServices().sendCompletionSms = [this](TForm&, WWWconnection&, const std::string& category,
                                                   const std::string& number, const std::string& telephone) {
            sms.push_back(category + "|" + number + "|" + telephone);
        };
        // Records one entry per print request, such as "A1500 receipt"; tags and receipts come
        // through the same service and differ only in the flag.
        orderServices().printOrder = [this](TSOForm& form, TForm&, bool tags) {
            printed.push_back(form.id.text() + (tags ? " tags" : " receipt"));
        };
        orderServices().printDeliveryNotes = [this](TForm&, const TStringGrid& rows) {
            // Starts at 1 because row 0 holds the headings.
            for (int row = 1; row < rows.rowCount(); ++row) {
                std::string line;
                for (int col = 0; col < rows.colCount(); ++col)
                    line += (col ? "|" : "") + rows.cell(col, row);
                deliveries.push_back(line);
            }
        };
        installOrderWindows();
        // Offers each form to the scripts in the order they were registered and stops at the first
        // that accepts it. Scripts may nest, as when the list's script opens an order, but a
        // script must not register another one, since that could move the vector while it is being
        // walked.
        onForm = [this](TForm& form) {
            for (auto& script : scripts)
                if (script(form))
                    return true;
            return false;
        };
    }

    void TearDown() override
    {
        freeProductList();
        // The recorders capture this fixture, so they must be gone from the global services before
        // it is destroyed.
        orderServices() = saved;
        CounterTest::TearDown();
    }

    // Writes the chain and its orders, starts the server and logs the clerk in.
    void open(const std::function<void(OrderChain&)>& orders)
    {
        // Everything in this callback is written before the server starts. Within it build() goes
        // before the test's own orders, which need the oids of branches, products and customers.
        prepareServer([&] {
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            // The page size of the order list: the paging tests expect rows 1-25 first and a total
            // of 26 grid rows with the heading.
            setups->maxCount = 25;
            setups.update();
            chain.build();
            orders(chain);
        });
        startServer();
        logIn("CLERK", "PW");
    }

    // Scripts the modal runs of one kind of form.
    template <class Form>
    void script(std::function<void(Form&)> body)
    {
        // The body runs each time a form of this type is shown, so a test that opens several
        // counts the runs itself. For other types the cast gives null and the form passes to the
        // next script. With two scripts for one type, only the first would ever run.
        scripts.push_back([body](TForm& form) {
            auto* shown = dynamic_cast<Form*>(&form);
            if (shown != nullptr)
                body(*shown);
            return shown != nullptr;
        });
    }

    // The short status names of the order's lines, as the server lists them.
    std::vector<std::string> lineStatuses(const std::string& order)
    {
        // Shares the main form's logged-in connection, so the whole reply has to be read here
        // before anything else uses it.
        WWWconnection& con = mainForm->connection;
        con.appendString("SItem");
        // at() throws for an order name the chain does not hold, rather than asking the server
        // about oid 0.
        con.appendInt4(int32_t(chain.orders.at(order)));
        con.sendCommand(listCommand);
        con.receiveMessage();
        std::vector<std::string> statuses;
        for (;;) {
            std::string product = con.readString();
            // An empty product name marks the end of the list. The check for a failed read keeps a
            // broken connection from looping forever.
            if (product.empty() || con.readFailed())
                break;
            // Each line comes as 13 strings: the product, 11 that are passed over, and the status
            // last. A change in that layout would shift every later read.
            for (int skipped = 0; skipped < 11; ++skipped)
                con.readString();
            statuses.push_back(con.readString());
        }
        return statuses;
    }

    // The order's status name, as the list shows the order with its number.
    std::string orderStatus(const std::string& number)
    {
        // Uses a list of its own, so it can be called from within a script without disturbing the
        // form under test. The number goes in without the branch prefix, as "1500".
        TSOListForm list(mainForm.get());
        list.connection = &mainForm->connection;
        list.id.setText(number);
        list.load();
        // Two rows are the heading and exactly one order. No match, or the same number in several
        // branches, gives "none".
        return list.grid.rowCount() == 2 ? list.grid.cell(8, 1) : "none";
    }

    // Calls the field's key handler directly with a carriage return, so the field needs no focus.
    // Tests that check the focus path use typeText and sendKey instead.
    static void enter(TEdit& field, const std::string& text)
    {
        field.setText(text);
        char key = '\r';
        field.OnKeyPress(key);
    }

    // The row of the list that shows the order number.
    static int rowOf(const TSOListForm& list, const std::string& number)
    {
        for (int row = 1; row < list.grid.rowCount(); ++row)
            if (list.grid.cell(2, row) == number)
                return row;
        // Callers assert that the row is greater than 0, which rules out both this value and the
        // heading row.
        return -1;
    }

    OrderChain chain;
    std::vector<std::string> sms;
    std::vector<std::string> printed;
    std::vector<std::string> deliveries;
    // Tried in the order of registration by the onForm handler.
    std::vector<std::function<bool(TForm&)>> scripts;
    TOrderServices saved;
};

using Statuses = std::vector<std::string>;

}  // namespace

// Creates the list form directly instead of opening it from the main form, so the connection and
// the branch list have to be set by hand before FormShow().
TEST_F(OrderListServerTest, TheListPagesSortsAndSearches)
{
    open([](OrderChain& c) {
        // Orders 1 to 30 of branch A today, totals 40 to 1,200; order 7 is O'Neil's; statuses run 0 to 8.
        for (int32_t i = 1; i <= 30; ++i)
            c.order(c.branchA, i, todayAt(8, i), {{c.shirt, 1, 40.0f * float(i)}}, i == 7 ? c.oneil : 0,
                    int8_t(i % 9));
        // The same number in both branches, and from yesterday: today's list must leave them out,
        // while the search by number must find them.
        c.order(c.branchA, 1500, yesterdayAt(12, 0), {{c.shirt, 1, 30}});
        c.order(c.branchB, 1500, yesterdayAt(12, 0), {{c.shirt, 1, 30}});
    });
    TSOListForm list(mainForm.get());
    list.connection = &mainForm->connection;
    prepareBranchList(list.branch);
    list.FormShow();

    EXPECT_EQ(list.totalRecord.caption(), "總數: 30");
    EXPECT_EQ(list.displayRecord.caption(), "顯示: 1-25");
    EXPECT_TRUE(list.nextButton.enabled());
    EXPECT_FALSE(list.previousButton.enabled());
    ASSERT_EQ(list.grid.rowCount(), 26);
    // The newest order comes first: row 1 is order 30 and row 25 is order 30 - 24 = 6.
    EXPECT_EQ(list.grid.cell(2, 1), "A30");
    EXPECT_EQ(list.grid.cell(2, 25), "A6");
    EXPECT_EQ(list.grid.cell(3, 1), "街客");
    EXPECT_EQ(list.grid.cell(1, 1), formatDate(todayAt(8, 30)) + " 08:30");

    // 總金額 up: by value, so 1,000.00 comes after 240.00.
    list.gridClickSort(11);
    // Only the loaded page is sorted. It holds orders 6 to 30, so the smallest total is 6 x 40 =
    // 240 and the largest 30 x 40 = 1,200.
    EXPECT_EQ(list.grid.cell(11, 1), "240.00");
    EXPECT_EQ(list.grid.cell(11, 25), "1,200.00");
    list.gridClickSort(11);
    EXPECT_EQ(list.grid.cell(11, 1), "1,200.00");
    list.gridClickSort(1);
    // Sorted by time upwards, the oldest order of this page comes first, not order 1, which is on
    // the next page.
    EXPECT_EQ(list.grid.cell(2, 1), "A6");

    list.nextButtonClick();
    EXPECT_EQ(list.displayRecord.caption(), "顯示: 26-30");
    EXPECT_FALSE(list.nextButton.enabled());
    EXPECT_TRUE(list.previousButton.enabled());
    // The new page comes newest first again, whatever the sort on the page before: orders 5 to 1,
    // with order 1 in row 5.
    EXPECT_EQ(list.grid.cell(2, 5), "A1");

    // "工場退回" lists codes 0 to 2 from the first row.
    list.status.setItemIndex(3);
    list.status.OnChange();
    // Of 1 to 30, three numbers leave 0 when divided by 9, four leave 1 and four leave 2, so 11
    // orders are expected, all on one page.
    int expected = 0;
    for (int i = 1; i <= 30; ++i)
        expected += i % 9 <= 2;
    EXPECT_EQ(list.totalRecord.caption(), "總數: " + std::to_string(expected));
    for (int row = 1; row < list.grid.rowCount(); ++row)
        EXPECT_TRUE(list.grid.cell(8, row) == "門市處理" || list.grid.cell(8, row) == "已送工場" ||
                    list.grid.cell(8, row) == "工場退回")
            << list.grid.cell(8, row);
    list.status.setItemIndex(0);

    // A quote in a name is a letter like any other, and the connection stays.
    enter(list.customer, "O'Neil");
    ASSERT_EQ(list.grid.rowCount(), 2);
    EXPECT_EQ(list.grid.cell(3, 1), "O'Neil");
    list.searchButtonClick();
    // All 30 again: the name no longer limits the search, and the connection still answers after
    // the quote.
    EXPECT_EQ(list.totalRecord.caption(), "總數: 30");

    // A number is looked for within the chosen branch, whatever the dates; in every branch with "所有".
    const struct {
        int branch;
        std::vector<std::string> found;
    } lookups[] = {{1, {"A1500"}}, {2, {"B1500"}}, {0, {"A1500", "B1500"}}};
    for (const auto& lookup : lookups) {
        // Adds the branch's name to any failure in this round of the loop.
        SCOPED_TRACE(list.branch.item(lookup.branch));
        list.branch.setItemIndex(lookup.branch);
        enter(list.id, "1500");
        std::vector<std::string> found;
        for (int row = 1; row < list.grid.rowCount(); ++row)
            found.push_back(list.grid.cell(2, row));
        // Both orders have the same time, so the order of their rows is not something to rely on.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, lookup.found);
    }
}

// The list's script opens the order form twice through double clicks, so the form's script runs
// nested inside it and tells the two openings apart by a counter.
TEST_F(OrderListServerTest, AReopenedOrderIsSavedAndCancelledFromTheList)
{
    open([](OrderChain& c) {
        c.order(c.branchA, 1500, todayAt(9, 15), {{c.shirt, 1, 30}, {c.shirt, 1, 30}, {c.shirt, 1, 30}}, c.chan);
    });
    std::vector<std::string> seen;
    int opened = 0;
    script<TSOForm>([&](TSOForm& form) {
        ++opened;
        if (opened == 1) {
            EXPECT_TRUE(form.saveButton.visible());
            EXPECT_FALSE(form.soId.visible());
            EXPECT_EQ(form.id.text(), "A1500");
            EXPECT_EQ(form.savedTime.getStamp(), chain.stamps.at("A1500"));
            EXPECT_EQ(form.customer.text(), "陳大文");
            ASSERT_EQ(form.grid.rowCount(), 4);
            // Column 3 is the quantity and row 2 the second line, since row 0 is the heading. The
            // database check at the end finds the 2 in items.at(1) and still 1 in items.at(0).
            form.grid.setCell(3, 2, "2");
            // F3 saves and leads to the question about the receipt, which answerYes accepts; F2,
            // used in the next test, saves without asking.
            sendKey(form, vkF3);
        } else {
            // Cancelled: it can only be looked at.
            EXPECT_FALSE(form.saveButton.visible());
            sendKey(form, vkEscape);
        }
    });
    script<TSOListForm>([&](TSOListForm& list) {
        int row = rowOf(list, "A1500");
        // A failed ASSERT leaves only this script body, not the whole test.
        ASSERT_GT(row, 0);
        EXPECT_EQ(list.grid.cell(10, row), "3");
        list.grid.setRowSelected(row, true);
        list.gridDblClick(2, row);
        // Looks the row up again, because the list may have been filled anew after the save.
        row = rowOf(list, "A1500");
        ASSERT_GT(row, 0);
        // The quantities are now 1 + 2 + 1 = 4, where they were three single pieces before.
        EXPECT_EQ(list.grid.cell(10, row), "4");
        list.grid.setRowSelected(row, true);
        sendKey(list, vkF4);
        EXPECT_EQ(list.grid.cell(4, row), "是");
        // No question for an order cancelled already.
        sendKey(list, vkF4);
        list.gridDblClick(2, row);
        // Copied while the list is still open. That it holds just two questions shows that the
        // second F4 asked nothing.
        seen = messages;
    });
    // Has to be set before the action runs, since the action returns only after the scripts have
    // finished with the forms.
    answerYes = true;
    mainForm->saleAction.execute();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"列印收據嗎?", "注消銷售編號'A1500'?"}));
    EXPECT_EQ(printed, (std::vector<std::string>{"A1500 receipt"}));

    // The client ends and the server stops before the test opens the database itself.
    endProgram();
    stopServer();
    withServerDatabase([&] {
        dbCursor<SO> orders;
        ASSERT_NE(orders.at(dbReference<SO>(chain.orders.at("A1500"))), nullptr);
        EXPECT_TRUE(orders->cancel);
        EXPECT_EQ(orders->employee.getOid(), chain.clerk);
        ASSERT_EQ(orders->items.length(), 3u);
        dbCursor<SItem> lines;
        EXPECT_FLOAT_EQ(lines.at(*orders->items.at(1))->quantity, 2);
        EXPECT_FLOAT_EQ(lines.at(*orders->items.at(0))->quantity, 1);
    });
}

// An order that also collected 12.50 of the customer's old debt, reopened from the list and saved again
// unchanged, stores what it stored: its payment, the debt collected, the branch's cash and the customer's
// balance stay as they were.
TEST_F(OrderListServerTest, AReopenedOrderThatCollectedOldDebtIsSavedAgainAsItWas)
{
    double cashBefore = 0;
    open([&cashBefore](OrderChain& c) {
        c.order(c.branchA, 1500, todayAt(9, 15), {{c.shirt, 1, 30}, {c.shirt, 1, 30}, {c.shirt, 1, 30}}, c.chan);
        dbCursor<SO> orders(dbCursorForUpdate);
        orders.at(dbReference<SO>(c.orders.at("A1500")));
        orders->pay = 12.5f;
        // The 90 for the three shirts plus the 12.50 of old debt; order() had stored 90.
        orders->receive1 = 102.5f;
        orders.update();
        dbCursor<Customer> customers(dbCursorForUpdate);
        customers.at(dbReference<Customer>(c.chan))->balance = 0;  // the old debt of 12.50 paid
        customers.update();
        // Read after the order was written and before the server starts, as the figure the cash
        // must still have after the second save.
        cashBefore = dbCursor<Branch>().at(dbReference<Branch>(c.branchA))->cash;
    });
    std::string shownPay, shownAr;
    script<TSOForm>([&](TSOForm& form) {
        // Taken before F2, because the form is gone by the time the values are checked.
        shownPay = form.pay.text();
        shownAr = form.ar.caption();
        sendKey(form, vkF2);
    });
    script<TSOListForm>([&](TSOListForm& list) {
        int row = rowOf(list, "A1500");
        ASSERT_GT(row, 0);
        list.grid.setRowSelected(row, true);
        list.gridDblClick(2, row);
    });
    mainForm->saleAction.execute();
    EXPECT_EQ(shownPay, "12.50");
    EXPECT_EQ(shownAr, "0");
    // The message is streamed only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(messages.empty()) << messages.front();

    endProgram();
    stopServer();
    withServerDatabase([&] {
        dbCursor<SO> orders;
        ASSERT_NE(orders.at(dbReference<SO>(chain.orders.at("A1500"))), nullptr);
        EXPECT_FLOAT_EQ(orders->receive1, 102.5f);
        EXPECT_FLOAT_EQ(orders->pay, 12.5f);
        EXPECT_FLOAT_EQ(orders->ar, 0);
        // A save that counted the receipt a second time would show here as 102.50 too much.
        EXPECT_DOUBLE_EQ(dbCursor<Branch>().at(dbReference<Branch>(chain.branchA))->cash, cashBefore);
        EXPECT_FLOAT_EQ(dbCursor<Customer>().at(dbReference<Customer>(chain.chan))->balance, 0);
    });
}

// Three kinds of scan are used: eight digits for a whole order, ten digits for one line with its
// number in the last two, and a garment's own tag barcode.
TEST_F(OrderListServerTest, ScansMoveOrdersAndGarmentsAndACompletedOrderTellsItsCustomer)
{
    open([](OrderChain& c) {
        c.order(c.branchA, 1500, todayAt(9, 0), {{c.shirt, 1, 30}, {c.shirt, 1, 30}, {c.shirt, 1, 30}}, c.chan);
        c.order(c.branchA, 1501, todayAt(9, 5), {{c.shirt, 1, 30, 0, "A1234567"}, {c.shirt, 1, 30}});
    });
    script<TChangeStatusForm>([&](TChangeStatusForm& change) {
        EXPECT_EQ(change.status.itemIndex(), 3);
        auto scan = [&](int status, const char* barcode) {
            change.status.setItemIndex(status);
            // The typed characters and the Return key go to the form, so the scan field must have
            // the focus to receive them.
            change.statusChange.setFocus();
            typeText(change, barcode);
            sendKey(change, vkReturn);
        };
        scan(1, "00001500");
        EXPECT_EQ(change.title.caption(), "洗衣單編號(全單) 00001500已經成功改成已送工場");
        EXPECT_EQ(lineStatuses("A1500"), (Statuses{"工場", "工場", "工場"}));
        EXPECT_EQ(orderStatus("1500"), "已送工場");
        scan(3, "0000150002");
        EXPECT_EQ(lineStatuses("A1500"), (Statuses{"工場", "完成", "工場"}));
        EXPECT_EQ(orderStatus("1500"), "已送工場");
        scan(3, "0000150001");
        // Two of the three garments are done, so the customer is not told yet; the next scan
        // completes the order.
        EXPECT_TRUE(sms.empty());
        scan(3, "0000150003");
        EXPECT_EQ(lineStatuses("A1500"), (Statuses{"完成", "完成", "完成"}));
        EXPECT_EQ(orderStatus("1500"), "洗衣完成");
        EXPECT_EQ(sms, (std::vector<std::string>{"乾洗|1500|91234567"}));
        scan(7, "00001500");
        EXPECT_EQ(lineStatuses("A1500"), (Statuses{"己取", "己取", "己取"}));
        // Still the one message from completion: collecting the order sends none.
        EXPECT_EQ(sms.size(), 1u);

        scan(1, "A1234567");
        EXPECT_EQ(change.title.caption(), "洗衣單編號(件數) A1234567已經成功改成已送工場");
        EXPECT_EQ(lineStatuses("A1501"), (Statuses{"工場", "門市"}));

        // A refused scan leaves its text in the field, so the test clears it before the next one.
        scan(3, "-0001500");
        EXPECT_EQ(change.statusChange.text(), "-0001500");
        change.statusChange.setText("");
        // Lines count from 1, so the ending 00 names no line of order 1500 and nothing may change.
        scan(3, "0000150000");
        EXPECT_EQ(lineStatuses("A1500"), (Statuses{"己取", "己取", "己取"}));
        EXPECT_EQ(lineStatuses("A1501"), (Statuses{"工場", "門市"}));
    });
    mainForm->changeStatusAction.execute();
    EXPECT_EQ(messages, (std::vector<std::string>{"無法找到洗衣單編號 -0001500", "無法找到洗衣單編號 0000150000"}));
}

// An order that still owes does not leave paid: "已取已付" scanned in the status window, or typed into the
// order list's quick change, is refused with the order form's own words and the order stays; "已取未付" is
// taken.
TEST_F(OrderListServerTest, AnOrderThatOwesIsNotScannedIntoAPaidState)
{
    open([](OrderChain& c) {
        c.order(c.branchA, 1500, todayAt(9, 0), {{c.shirt, 1, 210}}, c.chan, 3);
        dbCursor<SO> orders(dbCursorForUpdate);
        // Makes the whole charge outstanding; order() stores its orders as paid.
        orders.at(dbReference<SO>(c.orders.at("A1500")))->ar = 210;
        orders.update();
    });
    script<TChangeStatusForm>([&](TChangeStatusForm& change) {
        change.status.setItemIndex(7);
        change.statusChange.setFocus();
        typeText(change, "00001500");
        sendKey(change, vkReturn);
        EXPECT_EQ(change.statusChange.text(), "00001500");
        EXPECT_EQ(orderStatus("1500"), "洗衣完成");
        // The order's only line, so moving it would take the whole order to the paid state. It is
        // refused as well and the line keeps the status 0 it was stored with.
        change.statusChange.setText("0000150001");
        sendKey(change, vkReturn);
        EXPECT_EQ(lineStatuses("A1500"), Statuses{"門市"});
        change.status.setItemIndex(4);
        change.statusChange.setText("00001500");
        sendKey(change, vkReturn);
        EXPECT_EQ(orderStatus("1500"), "已取未付");
    });
    mainForm->changeStatusAction.execute();
    script<TSOListForm>([&](TSOListForm& list) {
        // The list's choices start with an entry for all statuses, so each index is one higher
        // than in the status window: 8 here is the 7 scanned above.
        list.status.setItemIndex(8);
        list.statusChange.setText("1500");
        list.statusChange.setFocus();
        sendKey(list, vkReturn);
        EXPECT_EQ(list.statusChange.text(), "1500");
    });
    mainForm->saleAction.execute();
    EXPECT_EQ(orderStatus("1500"), "已取未付");
    // One refusal each for the scanned order, the scanned line and the list's quick change.
    EXPECT_EQ(messages, std::vector<std::string>(3, "還有款項未付, 狀況不能完成."));
}

// A cell reads oid@number#n/m, where n counts the order's lines of the board's chosen type that
// are still in the status shown and m counts all its lines. Order 1502 has one weighed line of
// two, hence 1/2.
TEST_F(OrderListServerTest, TheTouchBoardMovesMarkedOrdersAndTickedGarments)
{
    open([](OrderChain& c) {
        c.order(c.branchA, 1500, todayAt(9, 0), {{c.shirt, 1, 30}, {c.shirt, 1, 30}, {c.shirt, 1, 30}}, c.chan);
        c.order(c.branchA, 1501, todayAt(9, 5), {{c.shirt, 1, 30}}, c.chan);
        c.order(c.branchA, 1502, todayAt(9, 10), {{c.shirt, 1, 30}, {c.byWeight, 3, 60}});
    });
    auto oid = [this](const char* order) { return std::to_string(chain.orders.at(order)); };
    // Answers the picker that the update button opens; column 3 stands for "洗衣完成", as index 3 does
    // in the scanner's window.
    script<TChangeStatusForm>([](TChangeStatusForm& picker) { clickCell(picker.grid, 3, 0); });
    script<TTouch2Form>([](TTouch2Form& lines) {
        ASSERT_EQ(lines.grid.rowCount(), 4);
        clickCell(lines.grid, 3, 1);
        clickCell(lines.grid, 3, 3);
        clickCell(lines.status, 1, 0);
        lines.XiButton1.click();
    });
    script<TTouchForm>([&](TTouchForm& board) {
        // The weighed laundry first: only the order with a weighed line.
        EXPECT_EQ(board.grid.cell(0, 0), oid("A1502") + "@1502#1/2");
        EXPECT_EQ(board.grid.cell(1, 0), "");
        clickCell(board.type, 1, 0);
        EXPECT_EQ(board.grid.cell(0, 0), oid("A1500") + "@1500#3/3");
        EXPECT_EQ(board.grid.cell(1, 0), oid("A1501") + "@1501#1/1");
        EXPECT_EQ(board.grid.cell(2, 0), oid("A1502") + "@1502#1/2");

        clickCell(board.grid, 1, 0);
        clickCell(board.grid, 2, 0);
        EXPECT_EQ(board.selectCount.caption(), "2");
        board.updateButton.click();
        EXPECT_EQ(lineStatuses("A1501"), (Statuses{"完成"}));
        // Marking moves the whole order, so the weighed line is completed too, though the board
        // was showing only the other type.
        EXPECT_EQ(lineStatuses("A1502"), (Statuses{"完成", "完成"}));
        // Order 1502 is completed as well but has no customer, so only 1501 leads to an SMS.
        EXPECT_EQ(sms, (std::vector<std::string>{"乾洗|1501|91234567"}));
        // Completed orders leave the board and the remaining one moves up to the first cell.
        EXPECT_EQ(board.grid.cell(0, 0), oid("A1500") + "@1500#3/3");
        EXPECT_EQ(board.grid.cell(1, 0), "");

        // Switches what a click on an order does: it now opens the order's lines instead of
        // marking it.
        clickCell(board.select, 1, 0);
        clickCell(board.grid, 0, 0);
        EXPECT_EQ(lineStatuses("A1500"), (Statuses{"工場", "門市", "工場"}));
        // Two of the three lines have moved on, so one is left in the status shown.
        EXPECT_EQ(board.grid.cell(0, 0), oid("A1500") + "@1500#1/3");
        board.cancelButton.click();
    });
    mainForm->touchButton.click();
    EXPECT_TRUE(messages.empty());
}

// With 25 orders to a page, 55 need three pages, so the notes are complete only if the print
// button fetches the pages beyond the one on screen.
TEST_F(OrderListServerTest, TheDeliveryListTakesEveryOrderFoundSortedByAddress)
{
    open([](OrderChain& c) {
        // 55 orders over three pages: Chan's, O'Neil's and walk-ins by turns.
        for (int32_t i = 1; i <= 55; ++i)
            c.order(c.branchA, i, todayAt(8, i), {{c.shirt, 1, 30}}, i % 3 == 0 ? c.chan : i % 3 == 1 ? c.oneil : 0);
    });
    TSOListForm list(mainForm.get());
    list.connection = &mainForm->connection;
    prepareBranchList(list.branch);
    list.FormShow();
    list.printDeliveryButton.click();

    // The list is left on the last page fetched.
    EXPECT_EQ(list.displayRecord.caption(), "顯示: 51-55");
    ASSERT_EQ(deliveries.size(), 55u);
    // Walk-ins first with nothing to deliver to, then by the address's bytes.
    int walkIns = 0, chans = 0, oneils = 0;
    // Gives 18 orders for 0, 19 for 1 and 18 for 2 as the remainder by 3.
    for (int i = 1; i <= 55; ++i)
        (i % 3 == 0 ? chans : i % 3 == 1 ? oneils : walkIns)++;
    // Rows 0-17 are walk-ins, 18-36 go to 太子道 and 37-54 to 彌敦道. Each row is compared from its
    // first separator on, because the first column differs from order to order.
    for (int i = 0; i < 55; ++i) {
        const std::string& row = deliveries[size_t(i)];
        if (i < walkIns)
            EXPECT_EQ(row.substr(row.find('|')), "|街客|||") << row;
        else if (i < walkIns + oneils)
            EXPECT_EQ(row.substr(row.find('|')), "|O'Neil|九龍太子道2號|61234567|0") << row;
        else
            EXPECT_EQ(row.substr(row.find('|')), "|陳大文|九龍彌敦道1號|91234567|12.50") << row;
    }
    // Nothing found: nothing printed.
    deliveries.clear();
    // order() stores empty remarks, so this text matches none of them.
    list.remark.setText("nobody");
    list.searchButtonClick();
    list.printDeliveryButton.click();
    EXPECT_TRUE(deliveries.empty());
}

// Starts with no orders at all, so the number 1500 comes from the branch's counter, and every
// figure checked at the end comes from this one sale.
TEST_F(OrderListServerTest, AClerkTakesAnOrderThatTheListFindsAndMovesOn)
{
    open([](OrderChain&) {});
    // A quick-sale run: the customer by telephone, who also pays the 12.50 owed from before; two pairs of
    // trousers by barcode; 110 in cash.
    // The next form finds it by its number and shows it as stored.
    int runs = 0;
    script<TSOForm>([&](TSOForm& form) {
        ++runs;
        // The form is shown three times: first the sale, then an empty form where the number is
        // looked up, then the order that was found. Escape in the last two ends the run.
        if (runs == 2) {
            enter(form.soId, "1500");
            EXPECT_EQ(form.soId.text(), "");
            sendKey(form, vkEscape);
            return;
        }
        if (runs == 3) {
            EXPECT_EQ(form.id.text(), "A1500");
            EXPECT_FALSE(form.soId.visible());
            EXPECT_TRUE(form.saveButton.visible());
            EXPECT_EQ(form.customer.text(), "陳大文");
            // The heading and two lines: entering the same barcode twice makes two lines of one
            // piece, not one line of two.
            ASSERT_EQ(form.grid.rowCount(), 3);
            EXPECT_EQ(form.grid.cell(2, 1), "西褲");
            // Shown as saved, the old debt it collected with it.
            EXPECT_EQ(form.totalAmount.caption(), "102.50");
            EXPECT_EQ(form.pay.text(), "12.50");
            sendKey(form, vkEscape);
            return;
        }
        EXPECT_FALSE(form.branch.enabled());
        enter(form.customerId, "91234567");
        EXPECT_EQ(form.customer.text(), "陳大文");
        // Takes the customer's old debt into this payment, which is why the total below is 45 + 45
        // + 12.50 = 102.50.
        form.payLabelClick();
        enter(form.barcode, "T1");
        enter(form.barcode, "T1");
        EXPECT_EQ(form.grid.cell(2, 2), "西褲");
        EXPECT_EQ(form.totalAmount.caption(), "102.50");
        enter(form.receive, "110");
        EXPECT_EQ(form.arLabel.caption(), "找贖 Change:");
        // 110 - 102.50 leaves 7.50 to give back, so the label speaks of change and not of a debt.
        EXPECT_EQ(form.ar.caption(), "7.50");
        sendKey(form, vkF2);
    });
    mainForm->quickSaleAction.execute();
    EXPECT_EQ(runs, 3);

    // The list shows it among today's orders; its number moves it to "已送工場".
    std::string listed;
    script<TSOListForm>([&](TSOListForm& list) {
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
        int row = rowOf(list, "A1500");
        ASSERT_GT(row, 0);
        // Joined into one text so that a single comparison covers customer, quantity, total,
        // status and amount owed. The total is 90.00, without the old debt.
        listed = list.grid.cell(3, row) + "|" + list.grid.cell(10, row) + "|" + list.grid.cell(11, row) + "|" +
                 list.grid.cell(8, row) + "|" + list.grid.cell(16, row);
        // Index 2 is status code 1 here, because the list's first entry stands for all statuses.
        list.status.setItemIndex(2);
        enter(list.statusChange, "1500");
        row = rowOf(list, "A1500");
        ASSERT_GT(row, 0);
        EXPECT_EQ(list.grid.cell(8, row), "已送工場");
        // An accepted number is cleared from the field, unlike a refused one, which stays.
        EXPECT_EQ(list.statusChange.text(), "");
    });
    mainForm->saleAction.execute();
    // Its amount and what it owes in one form.
    EXPECT_EQ(listed, "陳大文|2|90.00|門市處理|0.00");
    EXPECT_TRUE(messages.empty()) << messages.front();

    endProgram();
    stopServer();
    withServerDatabase([&] {
        dbCursor<SO> orders;
        ASSERT_EQ(orders.selectAll(), 1u);
        EXPECT_EQ(orders->id, 1500);
        EXPECT_EQ(orders->branch.getOid(), chain.branchA);
        EXPECT_EQ(orders->customer.getOid(), chain.chan);
        EXPECT_EQ(orders->employee.getOid(), chain.clerk);
        EXPECT_EQ(orders->payment.getOid(), chain.cash);
        // What was kept, not the 110 handed over: the change is already taken off.
        EXPECT_FLOAT_EQ(orders->receive1, 102.5f);
        EXPECT_FLOAT_EQ(orders->pay, 12.5f);
        EXPECT_FLOAT_EQ(orders->ar, 0);
        EXPECT_EQ(orders->status, 1);
        ASSERT_EQ(orders->items.length(), 2u);
        dbCursor<SItem> lines;
        for (uint32_t i = 0; i < 2; ++i) {
            const SItem* line = lines.at(*orders->items.at(i));
            EXPECT_EQ(line->product.getOid(), chain.trousers);
            EXPECT_FLOAT_EQ(line->quantity, 1);
            EXPECT_FLOAT_EQ(line->price, 45);
            EXPECT_EQ(line->status, 1);
        }
        dbCursor<Branch> branches;
        // Taking one order moved the branch's counter on by one.
        EXPECT_EQ(branches.at(dbReference<Branch>(chain.branchA))->soId, 1501);
        dbCursor<BranchInfo> stock;
        dbCursor<Product> products;
        const Product* trousers = products.at(dbReference<Product>(chain.trousers));
        // The two pairs sold come out of branch A's 10; branch B's stock is untouched.
        EXPECT_EQ(stock.at(*trousers->branchInfos.at(0))->quantity, 8);
        EXPECT_EQ(stock.at(*trousers->branchInfos.at(1))->quantity, 10);
        dbCursor<Customer> customers;
        // The old 12.50 has been paid with this order.
        EXPECT_FLOAT_EQ(customers.at(dbReference<Customer>(chain.chan))->balance, 0);
    });
}
