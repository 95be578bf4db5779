// The order form's customer against the server program: the customer's statements behind its amounts, and
// a new customer added from the order form with the card written in the card device the form holds.
#include <algorithm>

#include "client/customers/customer_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_windows.h"
#include "client/shell/list_form.h"
#include "tests/client/order_desk_fixture.h"

namespace {

class OrderCustomerTest : public OrderDesk {
  protected:
    void seedMore() override
    {
        SO order{};
        order.id = 1403;
        order.transDate = dbDateTime(dbDateTime::current().getStamp() - 5 * 86400);
        order.customer = dbReference<Customer>(oid_t(chain.member));
        order.branch = dbReference<Branch>(oid_t(chain.branch));
        order.mark = 30;
        order.markUse = 10;
        order.ar = 15;
        put(order);
    }
};

TEST_F(OrderCustomerTest, TheAmountsOfTheCustomerOpenItsStatements)
{
    installReportWindows();
    Texts shown;
    onForm = [&, orders = onForm](TForm& form) {
        if (auto* detail = dynamic_cast<TDetailReportForm*>(&form)) {
            std::string last;
            for (int col = 2; col < detail->grid.colCount(); ++col)
                last += "|" + detail->grid.cell(col, detail->grid.rowCount() - 1);
            shown.push_back(form.caption() + last);
            sendKey(form, vkEscape);
            return true;
        }
        return orders(form);
    };
    TSOForm& f = openOrderForm();
    // No customer yet: nothing.
    clickControl(f.Label14);
    EXPECT_EQ(shown, Texts{});

    f.loadCustomer(dbReference<Customer>(oid_t(chain.member)));
    ASSERT_TRUE(f.takePanel.visible());
    for (TLabel* label : {&f.Label14, &f.Label22, &f.Label28})
        clickControl(*label);
    EXPECT_EQ(shown, (Texts{"客戶 '陳大文' 積分報表|1403|30.00|10.00|50.00", "客戶 '陳大文' 未付報表|1403|15.00|0|0"}));

    // An order opened from the list shows no statements.
    shown.clear();
    f.orderOid = chain.member;
    clickControl(f.Label14);
    EXPECT_EQ(shown, Texts{});
}

// The member's order 1404 of a pair of trousers, washed and owing all of its 120.
class OrderLookupTest : public OrderDesk {
  protected:
    template <class T>
    static dbReference<T> firstOf()
    {
        dbCursor<T> records;
        return records.selectAll() != 0 ? records.currentReference() : dbReference<T>();
    }

    void seedMore() override
    {
        SItem line{};
        line.product = dbReference<Product>(oid_t(chain.trousers));
        line.quantity = 1;
        line.price = line.oPrice = 120;
        line.status = 3;
        line.barcode = line.productColor = line.productBrand = line.productInstruction = line.productPart =
            line.remark = "";
        SO order{};
        order.id = 1404;
        order.transDate = order.takeDate = order.payDate = order.pickDate =
            dbDateTime(dbDateTime::current().getStamp() - 86400);
        order.customer = dbReference<Customer>(oid_t(chain.member));
        order.branch = dbReference<Branch>(oid_t(chain.branch));
        order.status = 3;
        order.ar = 120;
        order.remark = "";
        order.payment = order.payment2 = firstOf<PaymentMethod>();
        order.soCategory = firstOf<SOCategory>();
        order.factory = firstOf<Factory>();
        order.items.append(insert(line));
        put(order);
    }

    // The small list of the orders of one number: their numbers go into offered, and the one numbered pick is
    // chosen; with no pick the list is closed.
    void answerChoices(Texts& offered, const std::string& pick = "")
    {
        onForm = [&offered, pick, orders = onForm](TForm& form) {
            auto* choice = dynamic_cast<TListForm*>(&form);
            if (!choice)
                return orders(form);
            for (int row = 1; row < choice->grid.rowCount(); ++row) {
                offered.push_back(choice->grid.cell(0, row));
                if (choice->grid.cell(0, row) == pick)
                    clickCell(choice->grid, 0, row);
            }
            sendKey(form, pick.empty() ? vkEscape : vkF2);
            return true;
        };
    }

    // Stores beside the member's order 1404 another of the number with a line of its own, as change makes it.
    static void putAnother1404(const std::function<void(SO&)>& change)
    {
        dbCursor<SO> orders;
        ASSERT_EQ(orders.selectByCondition("id=1404 and isDry=false"), 1);
        SO another = *orders.get();
        SItem line = *dbCursor<SItem>().at(*another.items.at(0));
        change(another);
        another.items = dbArray<dbReference<SItem>>();
        another.items.append(insert(line));
        put(another);
    }
};

// An order number typed into "尋找洗衣單編號" opens the stored order in a window of its own in the middle
// of the screen, while the order being taken steps aside; once the stored order is saved owing, the clerk
// is offered to collect what the customer owes on the order being taken. A number that finds no order says
// so and stays selected.
TEST_F(OrderLookupTest, AnOrderNumberOpensTheStoredOrderAndOffersToCollectWhatIsOwed)
{
    TSOForm* taking = nullptr;
    bool takingShown = true;
    std::string opened;
    int left = 0, top = 0, centredLeft = 1, centredTop = 1;
    orderScripts.push_back([&](TSOForm& f) {
        taking = &f;
        enter(f.soId, "9999");
        EXPECT_EQ(f.soId.selText(), "9999");
        answerYes = true;
        enter(f.soId, "1404");
        EXPECT_TRUE(f.widget()->isVisible());
        EXPECT_EQ(f.soId.text(), "");
        EXPECT_EQ(f.customer.text(), "陳大文");
        EXPECT_EQ(f.pay.text(), f.balance.text());
        EXPECT_EQ(f.status.itemIndex(), f.status.itemCount() - 1);
        sendKey(f, vkEscape);
    });
    orderScripts.push_back([&](TSOForm& stored) {
        takingShown = taking->widget()->isVisible();
        opened = stored.id.text();
        left = stored.left();
        top = stored.top();
        // Centred, but with its caption on the screen where the screen is narrower than the window.
        centredLeft = std::max((screenWidth() - stored.width()) / 2, 0);
        centredTop = std::max((screenHeight() - stored.height()) / 2, 0);
        sendKey(stored, vkF2);
    });
    mainForm->quickSaleAction.execute();
    EXPECT_FALSE(takingShown);
    EXPECT_EQ(opened, "A1404");
    EXPECT_NEAR(left, centredLeft, 4);
    EXPECT_NEAR(top, centredTop, 4);
    EXPECT_EQ(messages, (Texts{"找不到洗衣單: 9999", "客戶有" + formatAmount(120) + "未付, 現在收款嗎?",
                               "洗衣單未儲存, 離開嗎?"}));
}

// Beside the member's order A1404, a dry-cleaning order of the same number, D1404.
class OrderNumberPairTest : public OrderLookupTest {
  protected:
    void seedMore() override
    {
        OrderLookupTest::seedMore();
        putAnother1404([](SO& dry) {
            dry.isDry = true;
            dry.ar = 0;
        });
    }
};

// The number printed on a ticket finds its order; bare digits that two orders share let the clerk choose
// one of them from a small list; a prefix that no order of the number has finds none. The order being
// taken holds nothing but the numbers searched for, so Esc leaves it without a question.
TEST_F(OrderNumberPairTest, ATicketsNumberFindsItsOrderAndTwoOfOneNumberAreChosenBetween)
{
    Texts opened;
    Texts offered;
    answerChoices(offered, "A1404");
    auto closeStored = [&](TSOForm& stored) {
        opened.push_back(stored.id.text());
        sendKey(stored, vkEscape);
    };
    orderScripts.push_back([&](TSOForm& f) {
        answerYes = false;
        for (const char* number : {"D1404", "1404", "Z1404"})
            enter(f.soId, number);
        sendKey(f, vkEscape);
    });
    orderScripts.push_back(closeStored);
    orderScripts.push_back(closeStored);
    mainForm->quickSaleAction.execute();
    EXPECT_EQ(opened, (Texts{"D1404", "A1404"}));
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (Texts{"A1404", "D1404"}));
    EXPECT_EQ(messages, (Texts{"找不到洗衣單: Z1404"}));
}

// Another branch, 分店, numbers its orders apart from 總店: its B1404 shares the number of 總店's pair.
class OrderNumberBranchesTest : public OrderNumberPairTest {
  protected:
    void seedMore() override
    {
        OrderNumberPairTest::seedMore();
        const int32_t other = put(Chain::shop("分店", "B", "E"));
        putAnother1404([other](SO& order) {
            order.branch = dbReference<Branch>(oid_t(other));
            order.customer = dbReference<Customer>();
            order.ar = 0;
        });
    }
};

// A number typed into "尋找洗衣單編號" is looked up among the orders of the form's own branch only: the same
// number at another branch is neither opened nor offered.
TEST_F(OrderNumberBranchesTest, AnOrderNumberIsLookedUpAtTheFormsBranch)
{
    std::string opened;
    Texts offered;
    answerChoices(offered);
    TSOForm& f = openOrderForm();
    auto branchIndex = [&](const std::string& name) {
        for (int i = 0; i < f.branch.itemCount(); ++i)
            if (f.branch.item(i) == name)
                return i;
        return -1;
    };
    answerYes = false;
    const struct {
        const char* branch;
        const char* typed;
        const char* opened;
        Texts offered;
        Texts messages;
    } cases[] = {
        {"總店", "A1404", "A1404", {}, {}},
        {"總店", "1404", "", {"A1404", "D1404"}, {}},
        {"總店", "B1404", "", {}, {"找不到洗衣單: B1404"}},
        {"分店", "1404", "B1404", {}, {}},
        {"分店", "B1404", "B1404", {}, {}},
        {"分店", "A1404", "", {}, {"找不到洗衣單: A1404"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.branch) + " " + c.typed);
        ASSERT_GE(branchIndex(c.branch), 0);
        f.branch.setItemIndex(branchIndex(c.branch));
        opened.clear();
        offered.clear();
        messages.clear();
        orderScripts.push_back([&](TSOForm& stored) {
            opened = stored.id.text();
            sendKey(stored, vkEscape);
        });
        enter(f.soId, c.typed);
        EXPECT_EQ(opened, c.opened);
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(messages, c.messages);
        orderScripts.clear();
    }
}

class OrderCustomerCardTest : public OrderDeskWithCard {};

TEST_F(OrderCustomerCardTest, ANewCustomersCardIsWrittenInTheFormsCardDevice)
{
    TSOForm& f = openOrderForm();
    ASSERT_NE(f.cardForm, nullptr);
    card.calls.clear();
    answerYes = true;
    queueModalScript([](TForm& form) {
        auto& dialog = dynamic_cast<TCustomerForm&>(form);
        dialog.id.setText("61234567");
        dialog.name.setText("卡客");
        sendKey(form, vkF2);
    });
    f.insertCustomerButtonClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("寫入咭號: ", 0), 0u);
    std::string number = messages[0].substr(std::string("寫入咭號: ").size());
    number.erase(number.find(' '));
    Texts commands = card.commands();
    auto written = std::find(commands.begin(), commands.end(), "WD :1/" + number);
    ASSERT_NE(written, commands.end());
    EXPECT_NE(std::find(commands.begin(), written, "CI"), written);
    // The card stays in the device the form keeps open; no device was opened for it.
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "CO"), commands.end());
    EXPECT_EQ(std::count_if(card.calls.begin(), card.calls.end(),
                            [](const std::string& call) { return call.rfind("open ", 0) == 0; }),
              0);
    EXPECT_EQ(f.customer.text(), "卡客");
    EXPECT_EQ(f.customerId.text(), "61234567");
}

}  // namespace
