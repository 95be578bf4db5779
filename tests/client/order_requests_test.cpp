// What the order list, the status change and the touch board send, to the byte, against a scripted peer:
// the list's conditions from its search fields, the status changes of scanned and tapped barcodes, and the
// completion SMS only for a completed order with an 8-digit telephone.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "client/orders/change_status_form.h"
#include "client/orders/order_list_form.h"
#include "client/orders/order_services.h"
#include "client/orders/so_form.h"
#include "client/orders/touch2_form.h"
#include "client/orders/touch_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/main_form.h"
#include "platform/ui/ui_script.h"
#include "tables/orders.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/fake_server.h"

namespace {

// The object numbers the scripted peer gives the two branches. They reappear in the expected
// conditions as "branch=31" and "branch=32".
constexpr int32_t branchA = 31, branchB = 32;

// Builds the reply to a code table request: the row count, then for each row its object number, a
// code and its name. The code is "C" in every row, so tests can tell rows apart only by number and
// name.
Bytes codeRows(std::initializer_list<std::pair<int32_t, const char*>> rows)
{
    Bytes reply = le32(int32_t(rows.size()));
    for (const auto& [oid, name] : rows)
        reply = reply + le32(oid) + text("C") + text(name);
    return reply;
}

// A status change as sent: order number, line, status code and the text.
struct StatusChange {
    int32_t order, line;
    int status;
    std::string text;
    bool operator==(const StatusChange&) const = default;
};

// Lets a failed comparison print its changes readably, for example "1500/2 to 3 [0000150002]".
std::ostream& operator<<(std::ostream& out, const StatusChange& c)
{
    return out << c.order << "/" << c.line << " to " << c.status << " [" << c.text << "]";
}

// A list request of orders: the condition and the offset.
struct OrderSearch {
    std::string condition;
    int32_t offset;
};

// Fixture whose peer answers the order tables itself, records what the forms send, and leaves
// other requests to the chain. A test queues special replies with reply(), drives a form, then
// takes the recorded requests and compares them.
class OrderRequestsTest : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        useServer("127.0.0.1", peer.port());
        chain.branches = {{branchA, "A店"}, {branchB, "B店"}};
        // The services are shared beyond this fixture, so they are copied before the SMS sender is
        // replaced. TearDown puts the copy back, which also undoes a printOrder that a test has
        // set.
        saved = orderServices();
        orderServices().sendCompletionSms = [this](TForm&, WWWconnection&, const std::string& category,
                                                   const std::string& number, const std::string& telephone) {
            sms.push_back(category + "|" + number + "|" + telephone);
        };
        logIn("CLERK", "PW");
    }

    void TearDown() override
    {
        freeProductList();
        orderServices() = saved;
        CounterTest::TearDown();
    }

    // Runs on the peer's thread while the test reads the same vectors, hence the lock. An empty
    // result means the request isn't scripted here and passes on to the chain.
    std::optional<Bytes> answer(const FakeRequest& request)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::string table = request.name();
        // The body starts with the table name and its terminating zero, so the arguments begin one
        // byte past the name: at 3 for "SO", at 10 for "SO_Status".
        size_t at = table.size() + 1;
        if (request.command == 9 && table == "PaymentMethod")
            return codeRows({{601, "現金"}, {602, "八達通"}});
        if (request.command == 9 && table == "SOCategory")
            return codeRows({{701, "門市"}});
        if (request.command == 9 && table == "Factory")
            return codeRows({{801, "總廠"}});
        // The quote in the name checks that a value chosen from a list is escaped like a typed
        // one: the condition must hold '乾洗 O'''.
        if (request.command == 9 && table == "ProductCategory")
            return codeRows({{901, "乾洗 O'"}});
        if (request.command == 9 && table == "SO") {
            // Eight bytes of arguments are skipped before the zero-terminated condition, and the
            // offset follows its zero. With "id=1500 and branch=31", 21 characters long, the
            // condition starts at 11 and the offset at 33.
            const char* condition = reinterpret_cast<const char*>(request.body.data() + at + 8);
            searches.push_back({condition, request.int32At(at + 8 + strlen(condition) + 1)});
            return le32(0) + text("");
        }
        // The rows are plain texts, and an empty text ends them. The number between "@" and "#" is
        // the order that the board must send when the cell is marked.
        if (request.command == 9 && table == "SOTouch")
            return text("7001@1500#2/3") + text("7002@1501#1/1") + text("7003@1502#1/2") + text("");
        // Three lines of thirteen texts each. Fields inside a line may be empty, so only an empty
        // text where the next line would start ends the list.
        if (request.command == 9 && table == "SItem") {
            Bytes lines;
            for (const char* product : {"1001", "1002", "1001"})
                lines = lines + text(product) + text("S1") + text("恤衫") + text("1") + text("30") + text("0") +
                        text("30") + text("") + text("") + text("") + text("") + text("") + text("門市");
            return lines + text("");
        }
        if (request.command == 5 && table == "SO") {
            SO order{};
            order.id = 1500;
            order.transDate = order.takeDate = order.payDate = order.pickDate = dbDateTime(time_t(storedTime));
            order.branch = dbReference<Branch>(oid_t(branchA));
            order.payment = order.payment2 = dbReference<PaymentMethod>(oid_t(601));
            order.soCategory = dbReference<SOCategory>(oid_t(701));
            order.factory = dbReference<Factory>(oid_t(801));
            order.receive1 = 90;
            // The reply starts with the server's clock.
            return le32(storedTime + 3600) + packed(order) + text("A1500");
        }
        if (request.command == 7 && table == "SO") {
            updates.push_back(request.body);
            // Queued replies are used up oldest first, and -1, acceptance, is the answer once none
            // is left. Status changes draw on the same queue, so a test must queue replies in the
            // order its requests go out.
            Bytes reply = replies.empty() ? le32(-1) : replies.front();
            if (!replies.empty())
                replies.erase(replies.begin());
            return reply;
        }
        if (request.command == 7 && table == "SO_Status") {
            // After the name come the order and the line, four bytes each, one byte of status and
            // the zero-terminated text: offsets 10, 14, 18 and 19 in the body.
            StatusChange change{request.int32At(at), request.int32At(at + 4), int(request.body.at(at + 8)),
                                reinterpret_cast<const char*>(request.body.data() + at + 9)};
            changes.push_back(change);
            Bytes reply = replies.empty() ? le32(-1) : replies.front();
            if (!replies.empty())
                replies.erase(replies.begin());
            return reply;
        }
        return std::nullopt;
    }

    // Hands over the changes and empties the record, so each check sees only what was sent since
    // the previous one.
    std::vector<StatusChange> takeChanges()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(changes, {});
    }

    std::vector<OrderSearch> takeSearches()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(searches, {});
    }

    void reply(Bytes bytes)
    {
        std::lock_guard<std::mutex> guard(mutex);
        replies.push_back(std::move(bytes));
    }

    // Enter in the field.
    static void enter(TEdit& field, const std::string& text)
    {
        field.setText(text);
        char key = '\r';
        field.OnKeyPress(key);
    }

    TOrderServices saved;
    std::vector<std::string> sms;
    static constexpr int32_t storedTime = 1700000000;
    // Whole bodies of the order updates, table name included, for a test to unpack again.
    std::vector<Bytes> updates;

  private:
    std::mutex mutex;
    std::vector<StatusChange> changes;
    std::vector<OrderSearch> searches;
    std::vector<Bytes> replies;

  protected:
    // Last, after what its handler uses: the peer's thread ends before that goes.
    FakeChain chain;
    // The scripted answers come first, so they override whatever the chain would say to the same
    // request.
    FakeServer peer{[this](const FakeRequest& request) {
        if (auto reply = answer(request))
            return reply;
        return chain.answer(request);
    }};
};

}  // namespace

TEST_F(OrderRequestsTest, TheListsConditionFollowsItsSearchFields)
{
    TSOListForm list(mainForm.get());
    list.connection = &mainForm->connection;
    prepareBranchList(list.branch);
    list.FormShow();
    ASSERT_EQ(takeSearches().at(0).condition, " and cancel=false");

    // Every field at once: typed texts are trimmed and their quotes doubled.
    list.branch.setItemIndex(2);
    list.customer.setText(" O'Neil ");
    list.customerId.setText("9123'4567");
    list.remark.setText("急'");
    list.productName.setText("恤衫");
    list.barcode.setText("10'01");
    list.category.setItemIndex(1);
    list.payment.setItemIndex(2);
    list.soCategory.setItemIndex(1);
    list.factory.setItemIndex(1);
    list.cancel.setChecked(false);
    list.isOwe.setChecked(true);
    // Drops whatever filling the fields may have sent, so the single search expected below belongs
    // to the status change.
    takeSearches();
    list.status.setItemIndex(3);
    list.status.OnChange();
    std::vector<OrderSearch> sent = takeSearches();
    ASSERT_EQ(sent.size(), 1u);
    // The customer's name, remark and product fields match by part, the customer number exactly.
    // The length test comes before items[0], which an order without lines doesn't have. Status
    // index 3 asks for status<=2, while index 4 below asks for status>=3.
    EXPECT_EQ(sent[0].condition,
              "and branch=32 and customer!=null and customer.name like '%O''Neil%' and customer!=null and "
              "customer.id='9123''4567' and remark like '%急''%' and exists i:(items[i].product.name like '%恤衫%') "
              "and exists i:(items[i].product.barcode like '%10''01%') and length(items)>0 and "
              "items[0].product.category.name='乾洗 O''' and payment=602 and soCategory=701 and factory=801 and "
              "status<=2 and cancel=true and (ar>0.01 or ar<-0.01)");
    list.status.setItemIndex(4);
    list.status.OnChange();
    EXPECT_NE(takeSearches().at(0).condition.find(" and status>=3 and cancel=true"), std::string::npos);

    // An order number stands alone, within the chosen branch; one that is not a number is not sent.
    list.branch.setItemIndex(1);
    takeSearches();
    // The other fields are still filled in, yet only the number and the branch may appear in the
    // condition.
    list.id.setText("1500");
    list.searchButtonClick();
    EXPECT_EQ(takeSearches().at(0).condition, "id=1500 and branch=31");
    list.id.setText("1 or cancel=false");
    list.searchButtonClick();
    EXPECT_TRUE(takeSearches().empty());
    EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
    EXPECT_EQ(list.grid.rowCount(), 1);

    // Enter in a text searches from the first row and empties the text.
    list.id.setText("");
    list.offset = 25;
    enter(list.customer, "陳");
    sent = takeSearches();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].offset, 0);
    EXPECT_NE(sent[0].condition.find("customer.name like '%陳%'"), std::string::npos);
    EXPECT_EQ(list.customer.text(), "");
}

TEST_F(OrderRequestsTest, AScanSendsItsOrderAndLineAndACompletedOrderTellsTheCustomer)
{
    TChangeStatusForm change(mainForm.get());
    change.connection = &mainForm->connection;
    change.FormShow();
    ASSERT_EQ(change.status.itemIndex(), 3);

    enter(change.statusChange, " 0000150002 ");
    EXPECT_EQ(change.title.caption(), "洗衣單編號(件數) 0000150002已經成功改成洗衣完成");
    EXPECT_EQ(change.statusChange.text(), "");
    // The reply -4 also accepts the change, and carries the category, order number and telephone
    // that the SMS needs.
    reply(le32(-4) + text("乾洗") + text("1500") + text("91234567"));
    enter(change.statusChange, "00001500");
    EXPECT_EQ(change.title.caption(), "洗衣單編號(全單) 00001500已經成功改成洗衣完成");
    // "CUST01" isn't an 8-digit telephone, so this completed order sends no SMS. The scanned text
    // has eight characters but isn't a number, so it goes out as order 0.
    reply(le32(-4) + text("乾洗") + text("1501") + text("CUST01"));
    enter(change.statusChange, "A1234567");
    EXPECT_EQ(change.title.caption(), "洗衣單編號(件數) A1234567已經成功改成洗衣完成");
    // The same reply with a proper telephone sends no SMS here, because the status chosen is 7 and
    // not 3, completed.
    change.status.setItemIndex(7);
    reply(le32(-4) + text("乾洗") + text("1500") + text("91234567"));
    enter(change.statusChange, "00001500");
    EXPECT_EQ((std::vector<std::string>{"乾洗|1500|91234567"}), sms);

    // Refusals: a state the order may not reach while it owes, an order not found; short texts are not sent.
    reply(le32(-3));
    enter(change.statusChange, "00001500");
    EXPECT_EQ(change.statusChange.text(), "00001500");
    reply(le32(-2));
    // Eight characters, but the sign keeps it from being read as order 1500. A refused text stays
    // in the field, while an accepted one is cleared.
    enter(change.statusChange, "-0001500");
    EXPECT_EQ(change.statusChange.text(), "-0001500");
    enter(change.statusChange, "123456");
    EXPECT_EQ((std::vector<std::string>{"還有款項未付, 狀況不能完成.", "無法找到洗衣單編號 -0001500",
                                        "條碼必須7個數字或以上"}),
              messages);

    EXPECT_EQ((std::vector<StatusChange>{{1500, 2, 3, "0000150002"},
                                         {1500, 0, 3, "00001500"},
                                         {0, 0, 3, "A1234567"},
                                         {1500, 0, 7, "00001500"},
                                         {1500, 0, 7, "00001500"},
                                         {0, 0, 7, "-0001500"}}),
              takeChanges());
}

TEST_F(OrderRequestsTest, TheListsQuickChangeTakesANumberOrABarcode)
{
    TSOListForm list(mainForm.get());
    list.connection = &mainForm->connection;
    list.FormShow();
    enter(list.statusChange, "1500");
    EXPECT_EQ((std::vector<std::string>{"請先選擇銷售狀況."}), messages);
    // The list's status entries start with one for no choice, so the code sent is the index less
    // one: 2 gives status 1.
    list.status.setItemIndex(2);
    takeSearches();
    // A plain order number is enough here, though the status form asks for at least seven
    // characters. The accepted change is followed by one new search, which the next check counts.
    enter(list.statusChange, " 1500 ");
    EXPECT_EQ(list.statusChange.text(), "");
    EXPECT_EQ(takeSearches().size(), 1u);
    enter(list.statusChange, "0000150003");
    reply(le32(-2));
    enter(list.statusChange, "A1234567");
    EXPECT_EQ(list.statusChange.text(), "A1234567");
    EXPECT_EQ(messages.back(), "無法找到洗衣單編號 A1234567");
    EXPECT_EQ((std::vector<StatusChange>{{1500, 0, 1, "1500"}, {1500, 3, 1, "0000150003"}, {0, 0, 1, "A1234567"}}),
              takeChanges());
}

TEST_F(OrderRequestsTest, TheTouchBoardChangesMarkedOrdersWholeAndTickedGarmentsOneByOne)
{
    TTouchForm board(mainForm.get());
    board.connection = &mainForm->connection;
    board.FormShow();
    ASSERT_EQ(board.grid.cell(2, 0), "7003@1502#1/2");

    // Select mode: two orders marked, then "已取已付" in the picker.
    board.gridClick(0, 0);
    board.gridClick(2, 0);
    // Tapping the same cell twice marks and unmarks it, so two of the three orders stay marked.
    board.gridClick(1, 0);
    board.gridClick(1, 0);
    EXPECT_EQ(board.selectCount.caption(), "2");
    EXPECT_EQ(board.grid.cell(0, 0), "+7001@1500#2/3");
    // Set before the button is clicked, because the picker opens and must be answered inside that
    // call.
    onForm = [](TForm& form) {
        auto& picker = dynamic_cast<TChangeStatusForm&>(form);
        EXPECT_TRUE(picker.grid.visible());
        clickCell(picker.grid, 3, 1);
        return true;
    };
    board.updateButtonClick();
    EXPECT_EQ((std::vector<StatusChange>{{1500, 0, 7, "00001500"}, {1502, 0, 7, "00001502"}}), takeChanges());
    EXPECT_EQ(board.selectCount.caption(), "0");
    EXPECT_EQ(board.grid.cell(0, 0), "7001@1500#2/3");

    // "退出" changes nothing and keeps the marks.
    board.gridClick(1, 0);
    onForm = [](TForm& form) {
        clickCell(dynamic_cast<TChangeStatusForm&>(form).grid, 1, 2);
        return true;
    };
    board.updateButtonClick();
    EXPECT_TRUE(takeChanges().empty());
    EXPECT_EQ(board.grid.cell(1, 0), "+7002@1501#1/1");

    // Tap mode: lines 1 and 3 of order 1500 ticked and moved to "已送工場".
    board.selectClick(1, 0);
    onForm = [](TForm& form) {
        auto& lines = dynamic_cast<TTouch2Form&>(form);
        EXPECT_EQ(lines.Label1.caption(), "總: 3 己選:");
        EXPECT_EQ(lines.grid.cell(1, 3), "03");
        EXPECT_EQ(lines.grid.cell(9, 3), "門市");
        // Nothing is ticked yet, so this gives the message expected below and sends no change.
        lines.XiButton1Click();
        lines.gridClick(2, 1);
        lines.gridClick(2, 2);
        lines.gridClick(2, 3);
        lines.gridClick(2, 2);
        lines.statusClick(1, 0);
        lines.XiButton1Click();
        return true;
    };
    board.gridClick(0, 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"請先選擇更改項目."}));
    EXPECT_EQ((std::vector<StatusChange>{{1500, 1, 1, "0000150001"}, {1500, 3, 1, "0000150003"}}), takeChanges());
}


TEST_F(OrderRequestsTest, ARefusedSaveShowsWhyAndTheOrderFormComesBack)
{
    // Three refusals in turn: -3, -2 with a reason, and -2 without one. Only the reason is shown
    // as sent; the others give the general message. The fourth save finds the queue empty and is
    // accepted.
    reply(le32(-3));
    reply(le32(-2) + text("恤衫 沒有足夠庫存") + text("1001"));
    reply(le32(-2));
    std::vector<std::string> printed;
    orderServices().printOrder = [&](TSOForm&, TForm&, bool tags) { printed.push_back(tags ? "tags" : "receipt"); };
    int shown = 0;
    onForm = [&](TForm& form) {
        auto& order = dynamic_cast<TSOForm&>(form);
        EXPECT_EQ(order.savedTime.getStamp(), storedTime);
        // The first three showings save with F2 and are refused, each bringing the form back. The
        // fourth saves with F3, which leads to the two printing questions.
        sendKey(form, ++shown < 4 ? vkF2 : vkF3);
        return true;
    };
    TSOListForm list(mainForm.get());
    list.connection = &mainForm->connection;
    list.openOrder(9001);
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"不能更改.", "恤衫 沒有足夠庫存", "不能更改.", "列印收據嗎?", "列印字條嗎?"}));
    EXPECT_TRUE(printed.empty());

    // The update keeps the order's number, its branch, and credits the employee who saved it.
    ASSERT_EQ(updates.size(), 4u);
    WWWconnection body;
    // The fields must be read in the order they were sent: table name, object number, then the
    // packed order.
    body.replaceReceived(updates.back().data(), updates.back().size());
    EXPECT_EQ(std::string(body.readString()), "SO");
    EXPECT_EQ(body.readInt4(), 9001);
    SO sent{};
    ASSERT_TRUE(sent.unpack(body));
    EXPECT_EQ(sent.id, 1500);
    EXPECT_EQ(sent.branch.getOid(), oid_t(branchA));
    // The loaded order names no employee, so this number can only have been filled in on saving.
    EXPECT_EQ(sent.employee.getOid(), oid_t(chain.employeeOid));
    EXPECT_EQ(sent.transDate.getStamp(), storedTime);
    EXPECT_EQ(body.readInt4(), 3);
}
