// The main window's own actions on the offscreen platform: clearing the business data, the F1 line of
// the month's log, the maintenance dialog and the nightly timer.
#include <functional>

#include "engine/net/web_server.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_script.h"
#include "server/core/dated_orders.h"
#include "server/core/open_purchases.h"
#include "server/core/returned_sales.h"
#include "server/shell/backup_form.h"
#include "server/shell/server_form.h"
#include "tables/customers.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tests/support/server_fixture.h"

namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "Asia/Taipei", 1);
        tzset();
        ensureUiApplication();
        setModalScript([](TForm& f) { ADD_FAILURE() << "unexpected " << f.caption(); });
        form = std::make_unique<TServerForm>(dir.path(), ServerCore::anyFreePort);
        form->show();
        ASSERT_TRUE(form->core().isDatabaseOpen());
    }
    void TearDown() override {
        EXPECT_EQ(pendingModalScripts(), 0);
        clearModalScripts();
        form.reset();
    }

    // Answers the next yes/no or message box, noting its text.
    void answer(bool yes) {
        queueModalScript([this, yes](TForm& f) {
            auto& box = dynamic_cast<TYesNoForm&>(f);
            seen.push_back(box.msg.caption());
            (yes ? box.YesAction : box.NoAction).execute();
        });
    }

    template <class F>
    void withDatabase(F work) {
        serverDatabase().lock();
        work();
        serverDatabase().commit();
    }

    template <class T>
    int countOf() {
        int n = 0;
        withDatabase([&n] {
            dbCursor<T> records;
            n = records.selectAll();
        });
        return n;
    }

    testsupport::TempDir dir;
    std::unique_ptr<TServerForm> form;
    std::vector<std::string> seen;
};

TEST_F(MainWindowTest, ClearDataRemovesTheMovementsAndZeroesStockAndCash) {
    withDatabase([] {
        Branch shop{};
        shop.cash = 250;
        dbReference<Branch> branch = insert(shop);
        BranchInfo line{};
        line.branch = branch;
        line.quantity = 7;
        Product product;
        product.quantity = 7;
        product.averageCost = 3.5;
        product.branchInfos.append(insert(line));
        dbReference<Product> item = insert(product);

        PItem in;
        in.product = item;
        PO goodsIn{};
        goodsIn.pItems.append(insert(in));
        insert(goodsIn);
        SItem sold;
        sold.product = item;
        SO order{};
        order.items.append(insert(sold));
        insert(order);
        ShItem moved{};
        Shift transfer{};
        transfer.items.append(insert(moved));
        insert(transfer);
        insert(Stock{});
        insert(SmsMsg{});
        Customer customer;
        customer.balance = 12;
        insert(customer);
        insert(Purchase{});
        insert(SR{});
        insert(Cash{});
        insert(Expense{});
        // The server's own tables hold the documents stored here (the orders under their branch and date,
        // the open purchase orders' lines, what the returns took, ...).
        fillKeptTablesAnew();
    });

    answer(false);
    form->clearAction.execute();
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "這個功能會刪除所有入貨, 銷售, 調貨資料, 和把所有貨品的庫存量變為0, 是否繼續呢?"}));
    EXPECT_EQ(countOf<SO>(), 1);
    EXPECT_EQ(countOf<DatedOrder>(), 2);  // the order and the record that says the table is filled
    EXPECT_EQ(countOf<OpenPurchaseLine>(), 1);
    EXPECT_EQ(countOf<ReturnedSale>(), 1);
    EXPECT_EQ(countOf<Stock>(), 1);

    seen.clear();
    answer(true);
    answer(true);
    form->clearAction.execute();
    EXPECT_EQ(seen.back(), "清除已成功執行.");
    const struct {
        const char* table;
        int left;
        int expected;
    } counts[] = {
        {"PO", countOf<PO>(), 0},         {"PItem", countOf<PItem>(), 0},       {"SO", countOf<SO>(), 0},
        {"SItem", countOf<SItem>(), 0},   {"Shift", countOf<Shift>(), 0},       {"ShItem", countOf<ShItem>(), 0},
        {"Stock", countOf<Stock>(), 0},   {"SmsMsg", countOf<SmsMsg>(), 0},     {"Customer", countOf<Customer>(), 1},
        {"Product", countOf<Product>(), 1}, {"Purchase", countOf<Purchase>(), 1}, {"SR", countOf<SR>(), 1},
        {"Cash", countOf<Cash>(), 1},     {"Expense", countOf<Expense>(), 1},   {"Branch", countOf<Branch>(), 1},
        // The record that says the table holds every order: the commands keep it from the next order on.
        {"DatedOrder", countOf<DatedOrder>(), 1},
        // Filled again from the purchase orders kept, whose lines are none: the record that says so.
        {"OpenPurchaseLine", countOf<OpenPurchaseLine>(), 1},
        // The record that says the table holds every return: those kept take nothing of orders to come.
        {"ReturnedSale", countOf<ReturnedSale>(), 1},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(c.left, c.expected) << c.table;
    }
    withDatabase([] {
        dbCursor<Product> products;
        products.selectAll();
        EXPECT_EQ(products->quantity, 0);
        EXPECT_EQ(products->averageCost, 0.0);
        dbCursor<BranchInfo> lines;
        lines.selectAll();
        EXPECT_EQ(lines->quantity, 0);
        dbCursor<Branch> branches;
        branches.selectAll();
        EXPECT_EQ(branches->cash, 0.0);
        dbCursor<Customer> customers;
        customers.selectAll();
        EXPECT_EQ(customers->balance, 12);
    });
}

TEST_F(MainWindowTest, HelpKeyAddsTheTimeToTheMonthsLog) {
    testsupport::TempDir logs;
    appendMonthlyLogLine(logs.path(), "", dbDateTime(2026, 3, 4, 9, 5, 7).getStamp());
    appendMonthlyLogLine(logs.path(), "", dbDateTime(2026, 12, 31, 23, 59, 0).getStamp());
    EXPECT_EQ(testsupport::readFileBytes(logs.file("20263.log")), "4 9:5:7,\n");
    EXPECT_EQ(testsupport::readFileBytes(logs.file("202612.log")), "31 23:59:0,\n");

    testsupport::setClock(2026, 11, 30, 23, 59, 30);
    sendKey(*form, vkF1);
    EXPECT_EQ(testsupport::readFileBytes(dir.file("202611.log")), "30 23:59:30,\n");
}

TEST_F(MainWindowTest, MaintenanceKeyOpensTheBackupDialogAndTheTimerWaitsForTheNight) {
    bool opened = false;
    queueModalScript([&opened](TForm& f) {
        auto& dialog = dynamic_cast<TBackupForm&>(f);
        opened = dialog.totalBackupEdit.text() == "7";
        sendKey(dialog, vkEscape);
    });
    sendKey(*form, vkF3);
    EXPECT_TRUE(opened);

    EXPECT_TRUE(form->backupTimer.enabled());
    // The window opened at 00:30:00 of the tests' day: until a second past the next midnight.
    EXPECT_EQ(form->backupTimer.interval(), (23 * 3600 + 30 * 60 + 1) * 1000);
}

}  // namespace
