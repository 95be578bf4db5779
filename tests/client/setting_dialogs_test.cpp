// The dialogs of the chain's settings against the server program: the system options opened from the
// settings menu and stored by it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/documents/system_option_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tests/client/office_fixture.h"

namespace {

// The bytes a record travels as.
template <class Record>
std::string packed(const Record& record)
{
    WWWconnection con;
    record.pack(con);
    return std::string(con.getReplyBuffer(), con.getReplyBuffer() + con.getReplyLength());
}

class SettingDialogsTest : public OfficeTest {
  protected:
    // The stored record of the table, read with get on the main window's connection; its texts are good
    // until the next request.
    template <class Record>
    Record stored(const char* table, int32_t oid)
    {
        Record record{};
        EXPECT_EQ(requestRecord(mainForm->connection, table, oid), statusDone);
        EXPECT_TRUE(record.unpack(mainForm->connection));
        return record;
    }
    SystemOption storedOptions() { return stored<SystemOption>("SystemOption", 0); }

    // The settings menu's "系統選項", its dialog run by the script.
    void editOptions(std::function<void(TSystemOptionForm&)> body)
    {
        script<TSettingForm>([](TSettingForm& menu) { menu.optionButton.click(); });
        script<TSystemOptionForm>(std::move(body));
        mainForm->settingAction.execute();
        scripts.clear();
    }

    // An order of one piece of the stocked product at branch A, which has none of it, paid in cash; true
    // when the server stored it.
    bool shortOrderStored()
    {
        SO order{};
        order.transDate = dbDateTime(0);
        order.branch = dbReference<Branch>(oid_t(chain.branchA));
        order.payment = order.payment2 = dbReference<PaymentMethod>(oid_t(cashMethod));
        order.receive1 = 50;
        SItem line;
        line.product = dbReference<Product>(oid_t(stocked));
        line.quantity = 1;
        line.price = line.oPrice = 50;
        WWWconnection& con = mainForm->connection;
        con.appendString("SO");
        order.pack(con);
        con.appendInt4(1);
        line.pack(con);
        con.sendCommand(insertCommand);
        con.receiveMessage();
        return con.readInt4() > 0;
    }

    // Opens the chain with a payment method, a product kept in stock (none of it at branch A) and a second
    // receipt layout "收據二" after the default one.
    void openChain(const std::function<void(OfficeChain&)>& more = {})
    {
        open("ADMIN", "PAVOK", [&](OfficeChain& c) {
            PaymentMethod cash{};
            cash.id = "01";
            cash.name = "現金";
            cash.cash = true;
            cashMethod = int32_t(insertWithOid(cash).getOid());
            BranchInfo atA{};
            atA.branch = dbReference<Branch>(oid_t(c.branchA));
            ProductCategory goods{};
            goods.id = "01";
            goods.name = "貨品";
            Product product;
            product.category = insertWithOid(goods);
            product.id = product.barcode = "P1";
            product.name = "洗衣液";
            product.purchaseCost = product.commission = product.lowestCost = 0;
            product.averageCost = 0;
            product.quantity = product.purchase = product.miniOrder = 0;
            product.printBarcode = product.noStock = false;
            product.version = 0;
            product.branchInfos.append(insert(atA));
            stocked = int32_t(insertWithOid(product).getOid());
            dbCursor<ReceiptSetup> layouts;
            dbQuery first;
            first.assign("name=").appendString("收據");
            if (layouts.select(first) > 0)
                receipt = layouts->oid;
            ReceiptSetup second{};
            second.id = "02";
            second.name = "收據二";
            receipt2 = int32_t(insertWithOid(second).getOid());
            if (more)
                more(c);
        });
    }

    int32_t cashMethod = 0;
    int32_t stocked = 0;
    int32_t receipt = 0, receipt2 = 0;  // the layouts "收據" and "收據二"
};

// ---- the system options ----

TEST_F(SettingDialogsTest, NegativeStockAllowedInTheOptionsLetsTheNextOrderThrough)
{
    openChain();
    EXPECT_FALSE(shortOrderStored());
    bool shown = false;
    editOptions([&](TSystemOptionForm& dialog) {
        shown = true;
        EXPECT_EQ(dialog.caption(), "系統選項設定");
        EXPECT_FALSE(dialog.allowNegative.checked());
        EXPECT_EQ(dialog.urgentRate.text(), "0");
        dialog.allowNegative.setChecked(true);
        sendKey(dialog, vkF2);
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(storedOptions().allowNegative);
    EXPECT_TRUE(systemOption.allowNegative);
    EXPECT_TRUE(shortOrderStored());
}

TEST_F(SettingDialogsTest, TheRateIsStoredAsANumberAndARateThatIsNoneKeepsTheDialogOpen)
{
    openChain();
    const struct {
        const char* typed;
        const char* shownAtOpening;  // what the previous case stored
        float stored;
        const char* refusal;
    } cases[] = {
        {"12.5", "0", 12.5f, nullptr},
        {"1,250", "12.50", 1250, nullptr},
        {"1.2.5", "1250.00", 1250, "'1.2.5' 不是有效的數字."},
        {"12a", "1250.00", 1250, "'12a' 不是有效的數字."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        editOptions([&](TSystemOptionForm& dialog) {
            EXPECT_EQ(dialog.urgentRate.text(), c.shownAtOpening);
            dialog.urgentRate.setText(c.typed);
            sendKey(dialog, vkF2);
            if (c.refusal) {
                EXPECT_EQ(dialog.modalResult(), mrNone);
                EXPECT_TRUE(dialog.urgentRate.focused());
                EXPECT_EQ(dialog.urgentRate.text(), c.typed);
                sendKey(dialog, vkEscape);
            }
        });
        EXPECT_EQ(messages, c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
        EXPECT_EQ(storedOptions().urgentRate, c.stored);
        EXPECT_EQ(systemOption.urgentRate, c.stored);
        // Nothing was left on the connection: the poll is answered.
        messages.clear();
        poll();
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(SettingDialogsTest, ACancelledOrRefusedEditLeavesTheOptionsAsTheyWere)
{
    openChain();
    const std::string before = packed(systemOption);
    editOptions([](TSystemOptionForm& dialog) {
        for (TCheckBox* flag : {&dialog.sameBarcode, &dialog.allowNegative, &dialog.hideMark})
            flag->setChecked(true);
        dialog.urgentRate.setText("9");
        sendKey(dialog, vkEscape);
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(packed(systemOption), before);
    EXPECT_EQ(packed(storedOptions()), before);

    // The server goes away while the dialog is open.
    editOptions([this](TSystemOptionForm& dialog) {
        stopServer();
        dialog.allowNegative.setChecked(true);
        dialog.urgentRate.setText("20");
        sendKey(dialog, vkF2);
    });
    EXPECT_EQ(messages, std::vector<std::string>{"不能更改."});
    EXPECT_EQ(packed(systemOption), before);
}

TEST_F(SettingDialogsTest, HelpOpensTheSettingsPage)
{
    openChain();
    std::filesystem::create_directories(clientFolder + "/client_help");
    std::ofstream(clientFolder + "/client_help/setting.htm") << "<html></html>";
    auto help = [](TForm& dialog) {
        sendKey(dialog, vkF1);
        sendKey(dialog, vkEscape);
    };
    editOptions(help);
    EXPECT_EQ(opened, std::vector<std::string>{clientFolder + "/client_help/setting.htm"});
}

}  // namespace

