// The order form and the new-order routine against a scripted chain: a clerk takes an order from the
// customer's telephone to the payment, the stock-shortage offer, a quick-sale run, the weighing dialog and
// the checks before saving. The counter devices are a recorder.
#include <gtest/gtest.h>

#include <QRect>

#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "client/codes/branch_list_form.h"
#include "client/customers/customer_form.h"
#include "client/orders/new_order.h"
#include "client/orders/order_devices.h"
#include "client/orders/so_form.h"
#include "client/orders/weight_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/keypads.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/local_settings.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/fake_server.h"

namespace {

// Object ids of the scripted chain's branches. The counter logs in at A; the stock maps, the
// transfer cases and the picker's shop names, such as 店33 for C, are all built on these numbers.
constexpr int32_t branchA = 31, branchB = 32, branchC = 33;
// The id given to a customer the form adds. The search reply spells the same number as the text
// "501", so the two must change together or the customer taken after adding would not match.
constexpr int32_t customerOid = 501;

// A product as the scripted server knows it. The barcode lookup, the product record, the stock
// check and the line list all read from this entry, so one entry is enough to sell a product in a
// test.
struct ShopProduct {
    int32_t oid;
    std::string id, barcode, name;
    float price;
    // The regular price, shown beside the charge: with price 90 and branchPrice 120 the line shows
    // a discount of 25%, since 30 of 120 is taken off. With 0 here the discount and the regular
    // amount show as 0.
    float branchPrice;
    // How many grid lines one scan fills. With 3 the first line carries the charge and two more
    // follow at 0.
    int8_t piece;
    bool needScale;
    // Quantity on hand by branch id. A branch that is absent counts as having none, both in the
    // lookup and in the stock check.
    std::map<int32_t, int16_t> stock;
    // Searched from the front and the first limit that reaches the quantity decides, so the
    // entries must be in rising order.
    std::vector<std::pair<float, float>> breaks;  // quantity up to, charge
};

// An order as the insert sent it.
struct SentOrder {
    SO order{};
    std::vector<SItem> lines;
    std::string customerRemark;
    Bytes body;  // the texts point into it
};

// The reads of a request body after its name.
struct BodyReader {
    // Gives the connection's own read functions a body to work on, so a test reads a request just
    // as it was packed. A body that ends at or before the offset leaves the connection as
    // constructed.
    explicit BodyReader(const Bytes& body, size_t from)
    {
        if (from < body.size())
            con.replaceReceived(body.data() + from, body.size() - from);
    }
    WWWconnection con;
};

Bytes real4(float value)
{
    // Copies the float's four bytes as they lie in memory, with no conversion.
    Bytes bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The chain's order side, as far as the counter program asks it.
class OrderShop {
  public:
    // The order matters: the form starts with the first method in its first payment field and the
    // second in its second. With a single entry both fields start on that one.
    std::vector<std::pair<int32_t, std::string>> payments{{601, "現金"}, {602, "八達通"}};
    std::vector<ShopProduct> products;
    // Every order body received, kept before the stock check runs. A refused order is therefore
    // counted too, which the shortage test relies on.
    std::vector<Bytes> inserts;
    // Moves on only when an order is accepted, so a refusal uses up no number.
    int32_t nextNumber = 1500;
    std::string lastEmployeeCondition;
    std::vector<std::string> customerConditions;
    // Empty until a customer has been added; the search uses that to tell the time before from the
    // time after.
    std::string addedCustomer, addedCustomerName;
    int32_t addedCategory = 0;
    std::string customerAddress;  // the found customer's first address line

    // Answers what belongs to orders and returns nothing for the rest, which the peer then passes
    // to the general chain. The lock is held for the whole call, so helpers called from here must
    // not take it again: a std::mutex locked twice by one thread is undefined behaviour.
    std::optional<Bytes> answer(const FakeRequest& request)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::string table = request.name();
        // Skips the table name and the byte after it, so that the first read gets the first
        // argument. For "SO" that is offset 3, the one decode uses.
        BodyReader body(request.body, table.size() + 1);
        WWWconnection& in = body.con;
        if (request.command == 9) {
            if (table == "PaymentMethod")
                return codeList(payments);
            if (table == "SOCategory")
                return codeList({{701, "門市"}, {702, "送貨"}});
            if (table == "Factory")
                return codeList({{801, "總廠"}});
            if (table == "CustomerCategory")
                return codeList({{901, "會員"}});
            if (table == "MarkUse")
                return le32(0);
            if (table == "Employee") {
                // Kept so that a test can see how the typed id was quoted. The comparison is with
                // the whole text: E1 finds employee 88, and an id such as a'b finds no row.
                lastEmployeeCondition = in.readString();
                return lastEmployeeCondition == "id='E1'" ? le32(1) + le32(88) + text("E1") : le32(0);
            }
            if (table == "Customer") {
                std::string condition = in.readString();
                customerConditions.push_back(condition);
                // A search holding 9123 finds the customer at once. The telephone 61234'5 is found
                // only after an insert, and only if its quote was doubled in the condition: the
                // first search fails, the form adds the customer, and the second search succeeds.
                bool match = condition.find("9123") != std::string::npos ||
                             (!addedCustomer.empty() && condition.find("61234''5") != std::string::npos);
                // The row count, then the row if there is one, then a closing empty text that is
                // sent even when nothing was found.
                return le32(match ? 1 : 0) +
                       (match ? text("501") + text("會員") + text("91234567") + text("陳大文") + text("") + text("")
                              : Bytes()) +
                       text("");
            }
            if (table == "Product")
                return le32(0) + text("");
            // Needs at least one order received before, because the lines are taken from the last
            // one and back() on an empty vector is undefined.
            if (table == "SItem")
                return sentLines();
            return std::nullopt;
        }
        if (request.command == 5) {
            // The same customer is given whichever id is asked for; the id in the request is not
            // read.
            if (table == "Customer") {
                Customer customer;
                customer.id = "91234567";
                customer.name = "陳大文";
                customer.telephone = "91234567";
                // The record only points to this text, which is fine because it is packed before
                // the lock is released.
                customer.address1 = customerAddress.c_str();
                customer.category = dbReference<CustomerCategory>(oid_t(901));
                return le32(-1) + packed(customer);
            }
            if (table == "CustomerCategory") {
                CustomerCategory category{};
                category.name = "會員";
                return le32(-1) + packed(category);
            }
            if (table == "CustomerTake")
                return le32(0) + le32(0);
            // Looks a barcode up for one branch. The first product with that barcode answers; an
            // unknown one gets -2 and no record.
            if (table == "BS") {
                int32_t branch = in.readInt4();
                std::string barcode = in.readString();
                for (const ShopProduct& p : products) {
                    if (p.barcode != barcode)
                        continue;
                    ProductLookup lookup;
                    lookup.id = p.id.c_str();
                    lookup.name = p.name.c_str();
                    // Checks count first because at() throws for a branch that is not in the map.
                    lookup.quantity = p.stock.count(branch) ? p.stock.at(branch) : 0;
                    lookup.price = p.price;
                    lookup.branchPrice = p.branchPrice;
                    lookup.oid = p.oid;
                    lookup.piece = p.piece;
                    lookup.needScale = p.needScale;
                    return le32(1) + packed(lookup);
                }
                return le32(-2);
            }
            // The charge for a weighed quantity, sent twice. For 2001, with the single break of 10
            // at 100, a quantity of 6.4 gives 100; above 10 no break reaches it and both values
            // are 0.
            if (table == "ProductPriceQuantity") {
                int32_t oid = in.readInt4();
                float quantity = in.readReal4();
                for (const ShopProduct& p : products)
                    if (p.oid == oid)
                        for (auto [upTo, charge] : p.breaks)
                            if (upTo >= quantity)
                                return real4(charge) + real4(charge);
                return real4(0) + real4(0);
            }
            // The product with its stock in each branch. The shortage offer gets its choices from
            // here: 3001 has 0 in A, 1 in B and 3 in C.
            if (table == "Product") {
                int32_t oid = in.readInt4();
                for (const ShopProduct& p : products) {
                    if (p.oid != oid)
                        continue;
                    Product record;
                    record.barcode = p.barcode.c_str();
                    record.id = p.id.c_str();
                    record.name = p.name.c_str();
                    // The number of branches goes ahead of the entries, so it must equal what the
                    // loop writes. A map is walked in key order, so branches come by rising id.
                    Bytes reply = le32(-1) + packed(record) + le32(int32_t(p.stock.size()));
                    for (auto [branch, quantity] : p.stock) {
                        BranchInfo info{};
                        info.branch = dbReference<Branch>(oid_t(branch));
                        info.quantity = quantity;
                        reply = reply + text(("店" + std::to_string(branch)).c_str()) + packed(info);
                    }
                    return reply + le32(0) + le32(0);
                }
                return le32(-2);
            }
            return std::nullopt;
        }
        // Copies what the form sent into strings of the shop's own, because the unpacked record is
        // gone when the call returns. The test compares them later.
        if (request.command == 6 && table == "Customer") {
            Customer customer;
            customer.unpack(in);
            addedCustomer = customer.id;
            addedCustomerName = customer.name;
            addedCategory = int32_t(customer.category.getOid());
            return le32(customerOid) + text("");
        }
        // Records the order first and then checks each line by itself against the branch's stock.
        // The first line that asks for more is refused with -2, a message, the barcode and the
        // product id. An accepted order does not lower the stock, so one order in a test does not
        // affect the next.
        if (request.command == 6 && table == "SO") {
            inserts.push_back(request.body);
            SentOrder sent = decode(request.body);
            for (const SItem& line : sent.lines) {
                for (ShopProduct& p : products) {
                    // Indexing creates an entry of 0 for a branch that had none, so a missing
                    // branch is refused for any quantity above 0.
                    if (p.oid == int32_t(line.product.getOid()) && p.stock[sent.order.branch.getOid()] < line.quantity)
                        return le32(-2) + text((p.name + " 沒有足夠庫存").c_str()) + text(p.barcode.c_str()) +
                               le32(p.oid);
                }
            }
            // The reply carries the number twice, with its letter and without: A1500 and 1500 for
            // the first order.
            int32_t number = nextNumber++;
            return le32(1700000000) + text(("A" + std::to_string(number)).c_str()) +
                   text(std::to_string(number).c_str()) + text("0") + Bytes{0};
        }
        return std::nullopt;
    }

    // Reads an insert back in the order in which the form packs it: the order, the line count, the
    // lines, the customer's remark. There are no field markers, so one read too many or too few
    // shifts all that follow. Its callers hold the mutex, which also keeps the static store below
    // from being used by two threads through one shop.
    static SentOrder decode(const Bytes& body)
    {
        SentOrder sent;
        sent.body = body;
        BodyReader reader(sent.body, 3);
        WWWconnection& in = reader.con;
        sent.order.unpack(in);
        int32_t count = in.readInt4();
        // A line is not packed as a record: five texts come first, then the product id, the
        // charge, the regular price and the quantity.
        for (int32_t i = 0; i < count; ++i) {
            SItem line;
            line.productColor = in.readString();
            line.productBrand = in.readString();
            line.productInstruction = in.readString();
            line.productPart = in.readString();
            line.remark = in.readString();
            line.product = dbReference<Product>(oid_t(in.readInt4()));
            line.price = in.readReal4();
            line.oPrice = in.readReal4();
            line.quantity = in.readReal4();
            sent.lines.push_back(line);
        }
        sent.customerRemark = in.readString();
        // The texts must outlive the reader's buffer.
        static std::deque<std::string> kept;
        // A deque leaves its existing elements in place when one is added at the end, so the
        // pointers given out earlier stay valid. A vector could move its strings and break them.
        sent.order.remark = kept.emplace_back(sent.order.remark).c_str();
        return sent;
    }

    // Decodes an order by its place among those received, refused ones included; at() throws if
    // there are not so many. Takes the lock itself, so it is for the tests and not for code that
    // runs inside answer.
    SentOrder order(size_t index)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return decode(inserts.at(index));
    }

    size_t insertCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return inserts.size();
    }

  private:
    // A code list is the row count and then id, code and name for each row. All rows get the code
    // "C", so tests can tell them apart by id or name only.
    static Bytes codeList(const std::vector<std::pair<int32_t, std::string>>& rows)
    {
        Bytes reply = le32(int32_t(rows.size()));
        for (const auto& [oid, rowName] : rows)
            reply = reply + le32(oid) + text("C") + text(rowName.c_str());
        return reply;
    }

    // The lines of the last order sent, as the server's line list gives them.
    Bytes sentLines()
    {
        Bytes reply;
        // Uses decode directly and not order(), because answer already holds the mutex.
        SentOrder sent = decode(inserts.back());
        for (const SItem& line : sent.lines) {
            for (const ShopProduct& p : products) {
                if (p.oid != int32_t(line.product.getOid()))
                    continue;
                // Drops needless zeros: 27 is sent as "27" and 6.4 as "6.4". The form itself has
                // to bring them back to its two decimals.
                auto number = [](float v) {
                    char t[32];
                    snprintf(t, sizeof t, "%g", v);
                    return std::string(t);
                };
                // Thirteen texts make a line: seven here, five empty ones, and the name of the
                // category. No count goes ahead of the lines; an empty text where the next product
                // id would stand ends the list.
                reply = reply + text(std::to_string(p.oid).c_str()) + text(p.id.c_str()) + text(p.name.c_str()) +
                        text(number(line.quantity).c_str()) + text(number(line.price).c_str()) + text("0") +
                        text(number(line.oPrice).c_str());
                for (int i = 0; i < 5; ++i)
                    reply = reply + text("");
                reply = reply + text("門市");
            }
        }
        return reply + text("");
    }

    std::mutex mutex;
};

// What the order form did with the counter's devices.
struct DeviceRecord {
    int drawerOpens = 0;
    std::vector<std::pair<std::string, int>> pole;  // text, mode
    // Readings the scale will give, the first one next. Once they run out it reports -1, which the
    // weighing dialog takes as a failed reading.
    std::deque<double> scale;
};

// Runs the real counter program against the two scripted servers behind one peer. A test queues a
// script for each order form it expects, starts the program's own action, and then looks at what
// the shop received and the devices recorded.
class OrderFormTest : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        useServer("127.0.0.1", peer.port());
        chain.branches = {{branchA, "A店"}, {branchB, "B店"}, {branchC, "C店"}};
        chain.branch = branchA;
        // The devices are global and the recorder's functions hold this fixture, so the former
        // ones are kept here and put back when the test ends.
        saved = orderDevices();
        // The functions go in by position: drawer, scale, pole display. The port is ignored in all
        // three. The drawer's function counts the call and then, by the comma operator, returns
        // true for success.
        orderDevices() = TOrderDevices{
            [this](int) { return ++devices.drawerOpens, true; },
            [this](int) {
                double reading = devices.scale.empty() ? -1 : devices.scale.front();
                if (!devices.scale.empty())
                    devices.scale.pop_front();
                return reading;
            },
            [this](int, std::string_view text, int mode) {
                devices.pole.emplace_back(std::string(text), mode);
                return true;
            },
        };
        // One product for each path: two plain ones, one that must be weighed and is charged by
        // quantity, and one that branch A has run out of while B and C still hold some.
        shop.products = {
            {1001, "S1", "1001", "恤衫", 30, 30, 1, false, {{branchA, 10}}, {}},
            {1002, "S2", "1002", "西褲", 45, 45, 1, false, {{branchA, 10}}, {}},
            {2001, "W1", "2001", "磅洗", 100, 100, 1, true, {{branchA, 4}}, {{10, 100}}},
            {3001, "C1", "3001", "大褸", 80, 80, 1, false, {{branchA, 0}, {branchB, 1}, {branchC, 3}}, {}},
        };
        installOrderWindows();
        // Put in after installOrderWindows, so this recorder is the handler in force. No transfer
        // window opens; a transfer from C to A is noted as 33>31:3001.
        shellWindows().shiftWithBarcode = [this](TForm&, WWWconnection&, int32_t from, int32_t to,
                                                 const std::string& barcode) {
            transfers.push_back(std::to_string(from) + ">" + std::to_string(to) + ":" + barcode);
        };
        // Acts as the clerk for each window that opens. An order form gets the next queued script;
        // with none left it gets Esc, which is what ends a quick-sale run after its last order.
        // The return value says whether the window was dealt with.
        onForm = [this](TForm& form) {
            if (auto* order = dynamic_cast<TSOForm*>(&form)) {
                if (orderScripts.empty()) {
                    sendKey(form, vkEscape);
                } else {
                    // The script leaves the queue before it runs, so an order form opened while it
                    // is running gets the next script and not the same one again.
                    auto script = std::move(orderScripts.front());
                    orderScripts.pop_front();
                    script(*order);
                }
                return true;
            }
            if (auto* weighing = dynamic_cast<TWeightForm*>(&form)) {
                weighing->scalePort = 1;
                // The reading arrives through the dialog's timer, so events must be processed
                // until the weight shows. Accepting it earlier could take an empty or unsettled
                // weight.
                EXPECT_TRUE(processEventsUntil([&] { return weighing->weight.text() == expectedWeight; },
                                               testsupport::deadlineMilliseconds));
                sendKey(form, vkF10);
                return true;
            }
            if (auto* picker = dynamic_cast<TBranchListForm*>(&form)) {
                EXPECT_EQ(picker->caption(), "請選擇調出分店");
                EXPECT_FALSE(picker->actionPanel.visible());
                // Row 0 is the title. The rows are noted before a branch is picked, since picking
                // closes the window.
                for (int row = 1; row < picker->grid.rowCount(); ++row)
                    pickerRows.push_back(picker->grid.cell(1, row) + "=" + picker->grid.cell(2, row));
                // A double-click on the title row picks nothing; one on a branch's row picks it.
                clickCell(picker->grid, 1, 0, 0, true);
                EXPECT_EQ(picker->modalResult(), mrNone);
                // Picks the last branch listed, which is C in the one case that opens the picker.
                clickCell(picker->grid, 1, picker->grid.rowCount() - 1, 0, true);
                return true;
            }
            return false;
        };
    }

    void TearDown() override
    {
        // The product list goes first and the base class's clean-up last, while what they were
        // built on still exists.
        freeProductList();
        orderDevices() = saved;
        CounterTest::TearDown();
    }

    // Logs in to branch A, with the counter's drawer, pole display and scale on port 1.
    void logInAtCounter()
    {
        // An urgent rate of 10 adds a tenth of the sale in whole dollars: 158 gives 15.8, charged
        // as 16. The ports go into the local settings because the forms read them from there; the
        // weighing dialog takes its port 1 from this record.
        logIn("CLERK", "PW");
        systemOption.urgentRate = 10;
        localDatabase.lock();
        ReceiptSetting setting{};
        setting.cashier_port = 1;
        setting.display_port = 1;
        setting.weight_port = 1;
        insert(setting);
        localDatabase.commit();
    }

    // Types the text into the field and presses Enter there.
    static void press(TSOForm&, TEdit& field, const std::string& text)
    {
        // Calls the field's key handler directly, so the entry is processed without the focus
        // moving to the field. Tests about focus use real keys instead. The key is a variable
        // because the handler takes it by reference.
        field.setText(text);
        char key = '\r';
        field.OnKeyPress(key);
    }

    FakeChain chain;
    OrderShop shop;
    // Asks the shop first and the general chain for what the shop leaves. Members are destroyed in
    // reverse order, so the peer must stay below both: it is then gone before the objects its
    // function uses.
    FakeServer peer{[this](const FakeRequest& request) {
        if (auto reply = shop.answer(request))
            return reply;
        return chain.answer(request);
    }};
    TOrderDevices saved;
    DeviceRecord devices;
    std::deque<std::function<void(TSOForm&)>> orderScripts;
    // What the weighing dialog must show before the fixture accepts it; a test that scans a
    // weighed product sets it first.
    std::string expectedWeight;
    std::vector<std::string> transfers;
    std::vector<std::string> pickerRows;
};

TEST_F(OrderFormTest, AClerkTakesAnOrderFromTelephoneToSplitPaymentWithChange)
{
    logInAtCounter();
    // Equal readings, because the dialog waits for one that agrees with the two before it.
    devices.scale = {6.36, 6.36, 6.36, 6.36};
    expectedWeight = formatNumber(6.36, 4);
    orderScripts.push_back([this](TSOForm& form) {
        EXPECT_EQ(form.payment.itemIndex(), 0);
        EXPECT_EQ(form.payment2.itemIndex(), 1);
        EXPECT_FALSE(form.branch.enabled());
        press(form, form.customerId, "91234567");
        EXPECT_EQ(form.customer.text(), "陳大文");
        for (const char* code : {"1001", "1002", "2001"})
            press(form, form.barcode, code);
        // The weight of 6.36 enters the line as 6.4, one decimal shown with two places.
        EXPECT_EQ(form.grid.cell(3, 3), "6.40");
        form.urgentLabel.OnClick();
        // A rate of 90 leaves 27 of 30, 40.5 of 45 charged as 41, and 90 of 100. They add up to
        // 158; with 16 for urgency the total is 174. The charge is for the whole line: the 6.40 of
        // the weighed one does not multiply it.
        press(form, form.discountRate, "90");
        EXPECT_EQ(form.grid.cell(4, 1), "27.00");
        EXPECT_EQ(form.grid.cell(4, 2), "41.00");
        EXPECT_EQ(form.grid.cell(4, 3), "90.00");
        EXPECT_EQ(form.saleAmount.caption(), "158.00");
        EXPECT_EQ(form.urgentAmount.caption(), "16");
        EXPECT_EQ(form.totalAmount.caption(), "174.00");
        // The second payment goes in first: 100 against 174 leaves 74 owed. Another 100 in the
        // first field makes 200, so the label turns to change and 26 is given back.
        press(form, form.receive2, "100");
        EXPECT_EQ(form.arLabel.caption(), "尚欠 Outstanding:");
        EXPECT_EQ(form.ar.caption(), "74.00");
        press(form, form.receive, "100");
        EXPECT_EQ(form.arLabel.caption(), "找贖 Change:");
        EXPECT_EQ(form.ar.caption(), "26.00");
        sendKey(form, vkF2);
    });
    // Returns only when the run ends: the first form is saved by the script, and the next one gets
    // Esc because no script is left.
    mainForm->quickSaleAction.execute();

    ASSERT_EQ(shop.insertCount(), 1u);
    EXPECT_EQ(devices.drawerOpens, 2);
    ASSERT_FALSE(devices.pole.empty());
    // The change is looked for anywhere in the record, since the display also shows other amounts
    // during the order.
    EXPECT_NE(std::find(devices.pole.begin(), devices.pole.end(), std::make_pair(std::string("26.00"), 4)),
              devices.pole.end());
    SentOrder sent = shop.order(0);
    EXPECT_EQ(sent.order.customer.getOid(), oid_t(customerOid));
    EXPECT_EQ(sent.order.branch.getOid(), oid_t(branchA));
    EXPECT_EQ(sent.order.employee.getOid(), oid_t(chain.employeeOid));
    // The order leaves the counter without a transaction date.
    EXPECT_EQ(sent.order.transDate.getStamp(), 0);
    EXPECT_EQ(sent.order.payment.getOid(), oid_t(601));
    EXPECT_EQ(sent.order.payment2.getOid(), oid_t(602));
    // The first payment is stored without the change: 100 received less 26 given back is 74. With
    // the 100 of the second it makes the 174 due, and nothing is owed.
    EXPECT_FLOAT_EQ(sent.order.receive1, 74);
    EXPECT_FLOAT_EQ(sent.order.receive2, 100);
    EXPECT_FLOAT_EQ(sent.order.ar, 0);
    EXPECT_FLOAT_EQ(sent.order.urgentAmount, 16);
    ASSERT_EQ(sent.lines.size(), 3u);
    // Quantity, charge and regular price of each line, in the order of scanning.
    const float expected[3][3] = {{1, 27, 30}, {1, 41, 45}, {6.4f, 90, 100}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(sent.lines[i].quantity, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(sent.lines[i].price, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(sent.lines[i].oPrice, expected[i][2]) << i;
    }

    // The stored order shown view-only gives the same lines and totals.
    TSOForm view(mainForm.get());
    // No server stores the order, so the view is filled by hand: first the order itself, then its
    // lines, which the shop gives from the last insert whatever number is asked for.
    view.connection = &mainForm->connection;
    view.saveButton.setVisible(false);
    view.orderToForm(sent.order);
    view.loadOrderLines(1);
    // The title row and three lines.
    ASSERT_EQ(view.grid.rowCount(), 4);
    EXPECT_EQ(view.grid.cell(2, 3), "磅洗");
    EXPECT_EQ(view.saleAmount.caption(), "158.00");
    EXPECT_EQ(view.urgentAmount.caption(), "16");
    EXPECT_EQ(view.totalAmount.caption(), "174.00");
    // The stored amount comes back, 74 and not the 100 the clerk typed.
    EXPECT_EQ(view.receive.text(), "74.00");
    EXPECT_EQ(view.customer.text(), "陳大文");
    // The points earned show below the amounts, clear of the tag button that a stored order shows too.
    auto box = [](const TControl& c) { return QRect(c.left(), c.top(), c.width(), c.height()); };
    // Without the button in view the overlap checks below would prove nothing.
    ASSERT_TRUE(view.printTagButton.visible());
    for (const TControl* points : {static_cast<TControl*>(&view.markLabel), static_cast<TControl*>(&view.mark)}) {
        EXPECT_TRUE(points->visible());
        EXPECT_FALSE(box(*points).intersects(box(view.printTagButton)));
        EXPECT_FALSE(box(*points).intersects(box(view.Panel1)));
    }
}

TEST_F(OrderFormTest, AQuickSaleRunWithOnlyCashStoresOneOrderAfterAnother)
{
    // Must be set before the run starts, since the forms take their payment methods from the
    // server's list.
    shop.payments = {{601, "現金"}};
    shop.customerAddress = "彌敦道1號";
    logInAtCounter();
    orderScripts.push_back([](TSOForm& form) {
        EXPECT_EQ(form.payment2.itemIndex(), 0);
        press(form, form.customerId, "91234567");
        EXPECT_EQ(form.address.text(), "彌敦道1號");
        press(form, form.barcode, "1001");
        press(form, form.receive, "30");
        sendKey(form, vkF2);
    });
    orderScripts.push_back([](TSOForm& form) {
        // The title and seven empty lines: the form is back at its starting size.
        EXPECT_EQ(form.grid.rowCount(), 8);
        for (int row = 1; row < 8; ++row)
            EXPECT_EQ(form.grid.cell(0, row), "") << row;
        // Nothing of the last order's customer is left, the address neither.
        EXPECT_EQ(form.customerRef.getOid(), oid_t(0));
        EXPECT_EQ(form.customerId.text(), "");
        EXPECT_EQ(form.customer.text(), "");
        EXPECT_EQ(form.address.text(), "");
        EXPECT_EQ(form.status.text(), "門市處理");
        EXPECT_EQ(form.payment.itemIndex(), 0);
        EXPECT_EQ(form.payment2.itemIndex(), 0);
        // Lines in rows 1, 2 and 4.
        for (const char* code : {"1001", "1002", "1001"})
            press(form, form.barcode, code);
        // Moves the third line down one row and leaves row 3 empty. The order must still be sent
        // as three lines in their order, with no blank one between.
        for (int col = 0; col < form.grid.colCount(); ++col) {
            form.grid.setCell(col, 4, form.grid.cell(col, 3));
            form.grid.setCell(col, 3, "");
        }
        press(form, form.receive, "105");
        // The run began the day before: the order is paid now all the same.
        form.payDate.setDateTime(form.payDate.dateTime() - 1);
        // The date was changed without OnChange, so it does not count as typed and the save
        // replaces it with the present.
        sendKey(form, vkF2);
    });
    orderScripts.push_back([this](TSOForm& form) {
        // Printing or saving the empty form is refused and leaves the next order's status alone.
        for (int key : {vkF10, vkF2, vkF3}) {
            // Emptied for each key, so that each refusal is seen to give exactly one message.
            messages.clear();
            sendKey(form, key);
            EXPECT_EQ(messages, std::vector<std::string>{"必須輸入貨品或金額必須大過0."}) << key;
            EXPECT_EQ(form.status.text(), "門市處理") << key;
        }
        // The refusals are dealt with; from here any message would show up in the check at the end
        // of the test.
        messages.clear();
        press(form, form.barcode, "1001");
        press(form, form.receive, "30");
        // A date the employee typed stays.
        form.payDate.setDateTime(form.payDate.dateTime() - 2);
        // The call stands for typing by the employee. It is what sets this date apart from the one
        // in the script before, which was set without it and did not last.
        form.payDate.OnChange();
        sendKey(form, vkF2);
    });
    // Taken before the run, so that the dates of the first two orders can be measured against it.
    // The check allows a minute below it; the third, typed as two days back, must lie more than a
    // day before.
    std::time_t started = dbDateTime::current().getStamp();
    mainForm->quickSaleAction.execute();

    ASSERT_EQ(shop.insertCount(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SentOrder sent = shop.order(i);
        EXPECT_EQ(sent.order.payment.getOid(), oid_t(601));
        EXPECT_EQ(sent.order.payment2.getOid(), oid_t(601));
        EXPECT_GE(sent.order.payDate.getStamp(), started - 60) << i;
    }
    EXPECT_LT(shop.order(2).order.payDate.getStamp(), started - 86400);
    EXPECT_EQ(shop.order(2).order.status, 0);
    // The products in their old order show that closing the gap neither lost nor swapped a line.
    SentOrder second = shop.order(1);
    ASSERT_EQ(second.lines.size(), 3u);
    EXPECT_EQ(second.lines[0].product.getOid(), oid_t(1001));
    EXPECT_EQ(second.lines[1].product.getOid(), oid_t(1002));
    EXPECT_EQ(second.lines[2].product.getOid(), oid_t(1001));
    EXPECT_TRUE(messages.empty());
}

// Three ways out of a shortage: the clerk picks a branch, the branch's own warehouse is used
// without asking which, or an employee without the right only gets the message. In the picker case
// C with 3 is the one branch expected in the list; A with 0 and B with 1 stay out.
TEST_F(OrderFormTest, AStockShortageOffersATransferFromABranchThatHasStock)
{
    const struct {
        const char* name;
        int32_t transferFrom;  // the branch's own warehouse; 0 none
        bool mayTransfer;
        std::vector<std::string> pickerRows;
        std::vector<std::string> transfers;
        size_t messages;
    } cases[] = {
        {"picker", 0, true, {"店33=3"}, {"33>31:3001"}, 1},
        {"warehouse", branchB, true, {}, {"32>31:3001"}, 1},
        {"no right", 0, false, {}, {}, 1},
    };
    logInAtCounter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transferBranch = c.transferFrom;
        // Set or cleared in each case, because the logged-in employee is shared and would carry
        // the right over from the case before.
        if (c.mayTransfer)
            loginEmployee.insertPermission |= 2;
        else
            loginEmployee.insertPermission &= ~2;
        messages.clear();
        transfers.clear();
        pickerRows.clear();
        answerYes = true;
        // Branch A has 0 of this product, so the server refuses the single piece and the form
        // comes back.
        orderScripts.push_back([](TSOForm& form) {
            press(form, form.barcode, "3001");
            press(form, form.receive, "80");
            sendKey(form, vkF2);
        });
        std::vector<std::string> shown;
        orderScripts.push_back([&](TSOForm& form) {
            // Back in the form with everything entered.
            EXPECT_EQ(form.grid.cell(2, 1), "大褸");
            // Copied before Esc, because leaving a form that holds an order asks a question, and
            // that would be counted among the messages.
            shown = messages;
            sendKey(form, vkEscape);
        });
        size_t before = shop.insertCount();
        mainForm->quickSaleAction.execute();
        // One more insert, the refused one. The order is not sent again by itself after the
        // transfer; the clerk is back in the form and decides.
        EXPECT_EQ(shop.insertCount(), before + 1);
        messages = shown;
        ASSERT_EQ(messages.size(), c.messages);
        EXPECT_EQ(messages[0], c.mayTransfer ? "大褸 沒有足夠庫存, 現在由另一分店調入?" : "大褸 沒有足夠庫存");
        EXPECT_EQ(pickerRows, c.pickerRows);
        EXPECT_EQ(transfers, c.transfers);
    }
}

// A refusal leaves the clerk in the field at fault; a line's, in the grid's editor on the cell at fault.
TEST_F(OrderFormTest, TheChecksRefuseWhatCannotBeStoredAndComputeTheRest)
{
    logInAtCounter();
    const struct {
        const char* name;
        std::function<void(TSOForm&)> enter;
        std::string message;  // empty: the check passes
        // Left empty in the passing case; calling an empty std::function throws, so it is used
        // only where a message is expected.
        std::function<TWinControl*(TSOForm&)> field;
        int col = 0, row = 0;  // the grid's cell at fault
    } cases[] = {
        {"quantity not a number",
         [](TSOForm& f) {
             press(f, f.barcode, "1001");
             press(f, f.receive, "30");
             f.grid.setCell(3, 1, "abc");
         },
         "第 1 行的資料錯誤.",
         [](TSOForm& f) { return &f.grid; },
         3,
         1},
        {"charge not a number",
         [](TSOForm& f) {
             press(f, f.barcode, "1001");
             press(f, f.barcode, "1002");
             press(f, f.receive, "75");
             // The letter O in place of a zero: the text starts with a digit and must still be
             // refused as a whole.
             f.grid.setCell(4, 2, "4O");
         },
         "第 2 行的資料錯誤.",
         [](TSOForm& f) { return &f.grid; },
         4,
         2},
        {"quantity below 0",
         [](TSOForm& f) {
             press(f, f.barcode, "1001");
             press(f, f.receive, "30");
             f.grid.setCell(3, 1, "-1");
         },
         "第 1 行的數量不能少於0.",
         [](TSOForm& f) { return &f.grid; },
         3,
         1},
        {"text without a product",
         [](TSOForm& f) { f.grid.setCell(11, 2, "remark"); },
         "第 2 行的資料錯誤.",
         [](TSOForm& f) { return &f.grid; },
         1,
         2},
        {"second payment below 0",
         [](TSOForm& f) {
             // 40 and -10 make exactly the 30 due, so the totals agree and the negative amount is
             // the one thing left to refuse. Setting the text does not work out the totals, hence
             // the call to recompute.
             press(f, f.barcode, "1001");
             press(f, f.receive, "40");
             f.receive2.setText("-10");
             f.recompute();
         },
         "金額不能少於0.",
         [](TSOForm& f) { return &f.receive2; }},
        {"pick-up time", [](TSOForm& f) {
             press(f, f.barcode, "1001");
             press(f, f.receive, "30");
             // One minute past the last valid time of a day, 23:59.
             f.takeTime.setText("24:00");
         },
         "時間錯誤.",
         [](TSOForm& f) { return &f.takeTime; }},
        {"owed without a customer",
         [](TSOForm& f) {
             // 10 of 30 is paid, so 20 would be owed by nobody.
             press(f, f.barcode, "1001");
             press(f, f.receive, "10");
         },
         "必須選擇客戶才能輸入賒帳金額.",
         [](TSOForm& f) { return &f.customerId; }},
        {"nothing to sell", [](TSOForm&) {}, "必須輸入貨品或金額必須大過0.", [](TSOForm& f) { return &f.barcode; }},
        {"lines moved up over empty rows",
         [](TSOForm& f) {
             press(f, f.barcode, "1001");
             press(f, f.barcode, "1002");
             press(f, f.receive, "75");
             // Moves the second line from row 2 to row 4. The check must pass, pull the line back
             // to row 2 and drop the spare rows, which leaves the title and two lines.
             for (int col = 0; col < f.grid.colCount(); ++col) {
                 f.grid.setCell(col, 4, f.grid.cell(col, 2));
                 f.grid.setCell(col, 2, "");
             }
         },
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A new form for each case, so that no entry of one case reaches the next.
        TSOForm form(mainForm.get());
        form.connection = &mainForm->connection;
        form.branch.addItem("A店");
        form.branch.setItemIndex(0);
        // The form is never shown here, so its show handler is called by hand, after the
        // connection and the branch it may need have been set.
        form.FormShow();
        c.enter(form);
        EXPECT_EQ(form.checkOrder(), c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(form.grid.rowCount(), 3);
            EXPECT_EQ(form.grid.cell(2, 2), "西褲");
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
            // The field is compared as the form's active control, which can be read without a
            // visible window.
            EXPECT_EQ(form.activeControl(), c.field(form));
            if (c.field(form) == &form.grid) {
                EXPECT_EQ(form.grid.col(), c.col);
                EXPECT_EQ(form.grid.row(), c.row);
                EXPECT_TRUE(form.grid.editorMode());
            }
        }
    }
}

TEST_F(OrderFormTest, ATelephoneNoCustomerHasAddsTheCustomerAndTakesIt)
{
    logInAtCounter();
    std::vector<std::string> presetIds;
    // Replaces the fixture's handler for this test: only the customer dialog is answered, as the
    // order form is not opened through the program.
    onForm = [&](TForm& form) {
        auto* dialog = dynamic_cast<TCustomerForm*>(&form);
        if (dialog == nullptr)
            return false;
        presetIds.push_back(dialog->id.text());
        // The blanks around the name must be gone in what the server receives.
        dialog->name.setText("  李小姐 ");
        sendKey(form, vkF2);
        return true;
    };
    TSOForm form(mainForm.get());
    form.connection = &mainForm->connection;
    form.branch.addItem("A店");
    form.branch.setItemIndex(0);
    form.FormShow();
    // The quote in the number tests three steps at once: the search finds nothing, the dialog
    // opens with the number as typed, and the second search must double the quote to find the new
    // customer.
    press(form, form.customerId, "61234'5");
    EXPECT_EQ(presetIds, (std::vector<std::string>{"61234'5"}));
    EXPECT_EQ(shop.addedCustomer, "61234'5");
    EXPECT_EQ(shop.addedCustomerName, "李小姐");
    // The chain has a single customer category, and the new customer gets it without the clerk
    // choosing one.
    EXPECT_EQ(shop.addedCategory, 901);
    // The telephone is searched again, quoted, and the new customer taken.
    ASSERT_GE(shop.customerConditions.size(), 2u);
    // The number is searched as the beginning of either the customer's id or the card number.
    EXPECT_EQ(shop.customerConditions.back(), "(id like '61234''5%' or cardNo like '61234''5%')");
    EXPECT_EQ(form.customerRef.getOid(), oid_t(customerOid));
    EXPECT_TRUE(form.cardButton.visible());
    EXPECT_EQ(form.cardButton.caption(), "銷售記錄");
}

TEST_F(OrderFormTest, PaymentsGiveChangeOnlyForMoreThanIsDue)
{
    logInAtCounter();
    TSOForm form(mainForm.get());
    form.connection = &mainForm->connection;
    form.branch.addItem("A店");
    form.branch.setItemIndex(0);
    form.FormShow();
    // Payable 100, 60 of it from stored value, 60 received: 20 back, not 20 owed.
    shop.products.push_back({4001, "D1", "4001", "被", 100, 33.3f, 1, false, {{branchA, 5}}, {}});
    // Brings in a line charged at 100 with a regular price of 33.3, which shows as it is and not
    // with two decimals.
    press(form, form.barcode, "4001");
    EXPECT_EQ(form.grid.cell(6, 1), "33.3");
    // The stored value the customer has left; the 60 used next is exactly all of it.
    form.couponLeft.setText("60");
    press(form, form.couponUse, "60");
    press(form, form.receive, "60");
    EXPECT_EQ(form.arLabel.caption(), "找贖 Change:");
    EXPECT_EQ(form.ar.caption(), "20.00");
    // Points spent lower what is due.
    form.markDiscount.setText("10");
    // Needed after setText, which changes no totals. Payable becomes 100 less 10; the 60 of stored
    // value does not lower it, as that counts as a payment.
    form.recompute();
    EXPECT_EQ(form.payable.caption(), "90.00");
    // Old debt collected travels with the order.
    form.pay.setText("50");
    SO order{};
    form.formToOrder(order);
    EXPECT_FLOAT_EQ(order.pay, 50);
}

// What the order is saved with is what its totals show, whichever way the amount owed or the change came
// about: the outstanding label, the received amounts' rule, or the totals worked out again. Every order
// adds up, what is due being what is owed and what was received; the part-paid one is the one the form's
// check refuses.
TEST_F(OrderFormTest, AnOrderIsSavedWithTheTotalsItShows)
{
    logInAtCounter();
    TSOForm form(mainForm.get());
    form.connection = &mainForm->connection;
    form.branch.addItem("A店");
    form.branch.setItemIndex(0);
    form.FormShow();
    // An amount owed needs a customer.
    form.loadCustomer(dbReference<Customer>(oid_t(customerOid)));
    // A price with half a dollar, so that amounts kept and amounts rounded can be told apart: the
    // urgent charge is 4.55, taken as 5, while the total stays at 50.50.
    shop.products.push_back({4002, "D2", "4002", "褸", 45.5f, 45.5f, 1, false, {{branchA, 5}}, {}});
    press(form, form.barcode, "4002");
    form.urgentLabel.OnClick();
    ASSERT_EQ(form.urgentAmount.caption(), "5");
    ASSERT_EQ(form.totalAmount.caption(), "50.50");

    // The steps run on one form, each from where the one before ended, so their order matters: the
    // totals worked out again must equal those just reached by paying 60.
    const struct {
        const char* what;
        std::function<void()> step;
        const char* label;
        const char* shown;
        float ar;
        float receive1;
        const char* refusal;
        float receive2 = 0;
    } steps[] = {
        {"on credit", [&] { form.arLabel.OnClick(); }, "尚欠 Outstanding:", "50.50", 50.5f, 0, ""},
        {"part paid", [&] { press(form, form.receive, "30"); }, "尚欠 Outstanding:", "20.50", 20.5f, 30,
         "必須全單支付或未付, 才能儲存."},
        {"paid over", [&] { press(form, form.receive, "60"); }, "找贖 Change:", "9.50", 0, 50.5f, ""},
        {"worked out again", [&] { form.recompute(); }, "找贖 Change:", "9.50", 0, 50.5f, ""},
        // 10 in cash and 100 by card: the change comes out of the cash, which gives back more than it took.
        {"card beyond the due",
         [&] {
             press(form, form.receive, "10");
             press(form, form.receive2, "100");
         },
         "尚欠 Outstanding:", "0", 0, -49.5f, "", 100},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(form.arLabel.caption(), s.label);
        EXPECT_EQ(form.ar.caption(), s.shown);
        SO order{};
        form.formToOrder(order);
        EXPECT_FLOAT_EQ(order.ar, s.ar);
        EXPECT_FLOAT_EQ(order.receive1, s.receive1);
        EXPECT_FLOAT_EQ(order.receive2, s.receive2);
        // Compared with a margin, because the three amounts are floats added together.
        EXPECT_NEAR(order.ar + order.receive1 + order.receive2, 50.5, 0.001);
        EXPECT_FLOAT_EQ(order.urgentAmount, 5);
        // A payment date is stored exactly in the steps that show change; an order on credit, a
        // part-paid one and the last step have none.
        EXPECT_EQ(order.payDate.getStamp() != 0, std::string(s.label) == "找贖 Change:");
        messages.clear();
        // An empty refusal text means that the check must pass without a message.
        EXPECT_EQ(form.checkOrder(), *s.refusal == 0);
        EXPECT_EQ(messages, *s.refusal == 0 ? std::vector<std::string>{} : std::vector<std::string>{s.refusal});
    }
}

TEST_F(OrderFormTest, TheEmployeeIdIsAskedAndQuotedWhenTheChainWantsIt)
{
    logInAtCounter();
    systemOption.needInputEmployee = true;
    TSOForm form(mainForm.get());
    form.connection = &mainForm->connection;
    form.branch.addItem("A店");
    form.branch.setItemIndex(0);
    form.FormShow();
    press(form, form.barcode, "1001");
    press(form, form.receive, "30");
    // The first id finds nobody, so the save stops and the form stays open for the second try. Its
    // quote must not break the search.
    for (const char* typed : {"a'b", "E1"}) {
        // Queued before the save, because the prompt is modal and the save does not return until
        // it has been answered.
        queueModalScript([typed](TForm& prompt) {
            static_cast<TEmployeeLoginForm&>(prompt).id.setText(typed);
            static_cast<TEmployeeLoginForm&>(prompt).loginAction.execute();
        });
        form.saveActionExecute();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "找不到員工編號.");
    EXPECT_EQ(shop.lastEmployeeCondition, "id='E1'");
    // The id from the server's row, not the text typed, is what the order carries.
    EXPECT_EQ(form.employeeOid, 88);
    EXPECT_EQ(form.modalResult(), mrOk);
}

TEST_F(OrderFormTest, BarcodesTakeInLinesWithTheirPiecesAndDiscounts)
{
    logInAtCounter();
    shop.products.push_back({5001, "T1", "5001", "三件套", 90, 120, 3, false, {{branchA, 7}}, {}});
    shop.products.push_back({5002, "T2", "5002", "特價", 20, 0, 1, false, {{branchA, 7}}, {}});
    TSOForm form(mainForm.get());
    form.connection = &mainForm->connection;
    form.branch.addItem("A店");
    form.branch.setItemIndex(0);
    form.FormShow();
    // Opening the form may write to the display, so the record is emptied to leave just what the
    // blank barcode shows.
    devices.pole.clear();
    size_t requests = peer.requests().size();
    // A blank entry must not reach the server; the number of requests stays the same and the
    // display is set to "0".
    press(form, form.barcode, " ");
    EXPECT_EQ(peer.requests().size(), requests);
    ASSERT_EQ(devices.pole.size(), 1u);
    EXPECT_EQ(devices.pole[0], std::make_pair(std::string("0"), 1));

    press(form, form.barcode, "5001");
    press(form, form.barcode, "5002");
    // The set of three costs 90 in place of 120, shown on its first line as 25%; its other two
    // lines are free but still count as pieces. The product with no regular price shows 0 for the
    // discount.
    const char* rows[][7] = {
        {"5001", "T1", "三件套", "1", "90.00", "25%", "120"},
        {"5001", "T1", "三件套", "1", "0", "0", "0"},
        {"5001", "T1", "三件套", "1", "0", "0", "0"},
        {"5002", "T2", "特價", "1", "20.00", "0", "0"},
    };
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 7; ++col)
            EXPECT_EQ(form.grid.cell(col, row + 1), rows[row][col]) << row << "," << col;
    EXPECT_EQ(form.stockLeft.caption(), "貨品庫存量: 7");
    EXPECT_EQ(form.totalQuantity.caption(), "4");
    EXPECT_EQ(form.barcode.text(), "");

    // With a gap in the grid the product takes the free row and its extra pieces the next free rows; the
    // lines below the gap stay.
    for (int col = 0; col < form.grid.colCount(); ++col)
        form.grid.setCell(col, 2, "");
    // Row 2 is free, so the new set starts there at 90 and its two extra pieces go to rows 5 and
    // 6, below the lines already in rows 3 and 4.
    press(form, form.barcode, "5001");
    const char* names[] = {"三件套", "三件套", "三件套", "特價", "三件套", "三件套"};
    const char* prices[] = {"90.00", "90.00", "0", "20.00", "0", "0"};
    // Stops the test if the grid did not grow to hold row 6.
    ASSERT_GE(form.grid.rowCount(), 7);
    for (int row = 1; row <= 6; ++row) {
        EXPECT_EQ(form.grid.cell(2, row), names[row - 1]) << row;
        EXPECT_EQ(form.grid.cell(4, row), prices[row - 1]) << row;
    }
}

// Esc in the grid's cell editor takes back that edit and nothing more; Esc, the window's close button (as
// the window system's close key) and close() on a form that holds an order ask first, and "否" keeps the
// form.
TEST_F(OrderFormTest, EscTakesBackACellEditAndEveryWayOfClosingAsksBeforeAnOrderIsThrownAway)
{
    logInAtCounter();
    TSOForm form(mainForm.get());
    form.connection = &mainForm->connection;
    form.branch.addItem("A店");
    form.branch.setItemIndex(0);
    std::string quantity, afterEsc;
    // -1 is no result a form gives here, so a value still at -1 shows that the script did not get
    // that far.
    int afterEditEsc = -1, afterNo = -1, afterCloseButton = -1, afterClose = -1;
    // Runs while the form is open, since Esc and closing mean something only then. The results are
    // kept and compared after the form has closed.
    queueModalScript([&](TForm&) {
        press(form, form.barcode, "1001");
        quantity = form.grid.cell(3, 1);
        clickCell(form.grid, 3, 1);
        typeText(form, "5");
        sendKey(form, vkEscape);
        afterEditEsc = form.modalResult();
        afterEsc = form.grid.cell(3, 1);
        answerYes = false;
        sendKey(form, vkEscape);
        afterNo = form.modalResult();
        // Closes the window from outside, as the window system does; form.close() below is the
        // program's own way. Both must ask the same question.
        form.widget()->close();
        afterCloseButton = form.modalResult();
        form.close();
        afterClose = form.modalResult();
        answerYes = true;
        sendKey(form, vkEscape);
    });
    EXPECT_EQ(form.showModal(), mrCancel);
    EXPECT_EQ(afterEditEsc, mrNone);
    EXPECT_EQ(afterEsc, quantity);
    // Without this, two empty cells would pass as an edit taken back.
    EXPECT_FALSE(quantity.empty());
    EXPECT_EQ((std::vector<int>{afterNo, afterCloseButton, afterClose}), (std::vector<int>{mrNone, mrNone, mrNone}));
    // Three questions answered with no and the last with yes. Esc in the cell editor asked none,
    // or there would be five.
    EXPECT_EQ(messages, std::vector<std::string>(4, "洗衣單未儲存, 離開嗎?"));
    // No customer was chosen, so the line alone was reason enough to ask.
    EXPECT_EQ(form.customerRef.getOid(), 0u);

    // An empty form closes at once.
    messages.clear();
    form.resetForm();
    form.customerRef = dbReference<Customer>();
    queueModalScript([](TForm& f) { sendKey(f, vkEscape); });
    EXPECT_EQ(form.showModal(), mrCancel);
    EXPECT_TRUE(messages.empty());
}

// The grid keeps its lines in view while they fit and shows each new one; a touched line is the keypad's
// target, so "刪除" removes it; the change follows a received amount when the focus leaves it; a click into
// an amount of 0 selects it, so that what is typed replaces it.
TEST_F(OrderFormTest, TheGridAndTheAmountsFollowTheClerksTouches)
{
    logInAtCounter();
    TSOForm form(mainForm.get());
    form.connection = &mainForm->connection;
    form.branch.addItem("A店");
    form.branch.setItemIndex(0);
    answerYes = true;
    queueModalScript([&](TForm&) {
        press(form, form.barcode, "1001");
        press(form, form.barcode, "1002");
        EXPECT_EQ(form.grid.topRow(), 1);
        for (int row = 1; row <= 2; ++row)
            EXPECT_GT(form.grid.cellRect(2, row).height(), 0) << row;
        // One line more than the grid shows: the new one at the bottom.
        int visible = form.grid.visibleRowCount();
        // Two lines are in already, so this adds all but one of the visible number and the grid
        // ends up with one line more than it can show.
        for (int n = 2; n <= visible; ++n)
            press(form, form.barcode, "1001");
        int last = visible + 1;
        EXPECT_GT(form.grid.cellRect(2, last).height(), 0);
        // Scrolled by exactly one line: the first is out of view and the new one is at the bottom.
        EXPECT_EQ(form.grid.topRow(), 2);

        std::string due = form.ar.caption();
        form.receive.setFocus();  // a click: the focus, then the click's handler
        form.discountRateClick(form.receive);
        typeText(form, "1000");
        // The 0 was selected by the click, so the digits replaced it; otherwise the text would
        // hold the old amount as well.
        EXPECT_EQ(form.receive.text(), "1000");
        sendKey(form, vkTab);
        // Lets the handlers that follow the change of focus run before the change is read.
        processEvents();
        EXPECT_EQ(form.arLabel.caption(), "找贖 Change:");
        EXPECT_EQ(textToFloat(form.ar.caption()), 1000 - textToFloat(due));

        auto lines = [&] {
            int count = 0;
            for (int row = 1; row < form.grid.rowCount(); ++row)
                count += !form.grid.cell(0, row).empty();
            return count;
        };
        form.customerId.setText("9123");
        // Makes the customer field the keypad's target, so that the touch in the grid has
        // something to take over from. If it did not, the delete key would empty this field
        // instead of removing the line.
        form.discountRateClick(form.customerId);
        clickCell(form.grid, 2, last);
        form.Button1Click("刪除");
        EXPECT_EQ(form.customerId.text(), "9123");
        // One line fewer than before, which is again as many as the grid shows.
        EXPECT_EQ(lines(), visible);
    });
    form.showModal();
    EXPECT_EQ(messages, (std::vector<std::string>{"刪除貨品 '恤衫' 嗎?"}));
}

// Widths the user gave the line columns come back with the next order form, as long as every column
// still shows on a screen of 1024 x 768; wider ones give way to the form's own.
TEST_F(OrderFormTest, TheLineColumnWidthsStayWithTheCounter)
{
    logInAtCounter();
    {
        // The form is never shown; going out of scope is what stores the widths, and the next form
        // reads them.
        TSOForm form(mainForm.get());
        form.grid.setColWidth(2, 130);
        form.grid.setColWidth(3, 30);
    }
    // A stored width for column 13, one past the last of the thirteen. The next form must pass
    // over it and not grow a column.
    localDatabase.lock();
    ColWidth beyond{};
    beyond.type = orderLineGridType;
    beyond.col = 13;
    beyond.width = 99;
    insert(beyond);
    localDatabase.commit();
    {
        TSOForm form(mainForm.get());
        EXPECT_EQ(form.grid.colWidth(2), 130);
        EXPECT_EQ(form.grid.colWidth(3), 30);
        EXPECT_EQ(form.grid.colCount(), 13);
        // Together with the others this no longer fits the screen, so the next form drops all the
        // stored widths: column 3 goes back to 42 as well, though its 30 was narrow enough.
        form.grid.setColWidth(2, 260);
    }
    TSOForm form(mainForm.get());
    EXPECT_EQ(form.grid.colWidth(2), 118);
    EXPECT_EQ(form.grid.colWidth(3), 42);
}

TEST_F(OrderFormTest, TheWeighingDialogShowsAReadingThatAgreesWithTheTwoBefore)
{
    logInAtCounter();
    TWeightForm weighing(mainForm.get());
    EXPECT_EQ(weighing.scalePort, 1);
    weighing.price.setText("2");
    // 1200 and 1210 are shown as they come. 1203 and 1204 each still have a reading too far off
    // among the two before them, so 1210 stays. 1205 agrees with both 1203 and 1204 and is shown.
    devices.scale = {1200, 1210, 1203, 1204, 1205};
    std::vector<std::string> shown;
    for (int tick = 0; tick < 5; ++tick) {
        weighing.Timer1Timer();
        // Notes a weight only when it changes, so a reading that was held back leaves no entry.
        if (shown.empty() || shown.back() != weighing.weight.text())
            shown.push_back(weighing.weight.text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1200", "1210", "1205"}));
    // 1205 at a price of 2.
    EXPECT_EQ(weighing.amount.text(), "2410.00");

    // A failed reading: the message, then the keypad.
    devices.scale = {-1};
    // The two scripts are taken in the order in which the windows open: first the message, then
    // the keypad.
    queueModalScript([this](TForm& box) {
        messages.push_back(static_cast<TYesNoForm&>(box).msg.caption());
        sendKey(box, vkReturn);
    });
    queueModalScript([](TForm& pad) {
        static_cast<TNumPadForm&>(pad).num.setText("3.5");
        sendKey(pad, vkF4);
    });
    weighing.Timer1Timer();
    EXPECT_EQ(messages, (std::vector<std::string>{"無法讀入, 請入數字."}));
    EXPECT_EQ(weighing.weight.text(), "3.5");
    // Stopped once a number has been typed, or the next tick would read the scale again and ask
    // once more.
    EXPECT_FALSE(weighing.Timer1.enabled());
}

}  // namespace
