// The order form's customer against the server program: the customer's statements behind its amounts, and
// a new customer added from the order form with the card written in the card device the form holds.
#include <algorithm>

#include "client/customers/customer_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_windows.h"
#include "tests/client/order_desk_fixture.h"

namespace {

class OrderCustomerTest : public OrderDesk {
  protected:
    void seedMore() override
    {
        SO order{};
        order.id = 1403;
        order.transDate = dbDateTime(time(nullptr) - 5 * 86400);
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
