// The report windows against a scripted peer whose replies break off, count beyond what they hold, do not
// inflate or refuse: each is said once, the grid keeps its title row only, and the next report is answered.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "client/orders/order_services.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/product_report_form.h"
#include "client/reports/report_form.h"
#include "client/reports/report_windows.h"
#include "client/reports/sale_branch_report_form.h"
#include "client/reports/supplier_report_form.h"
#include "client/shell/main_form.h"
#include "helpers/zlib_stream.h"
#include "platform/ui/ui_script.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/fake_server.h"
#include "tests/client/report_fixture.h"

namespace {

// Feeds the report windows hand-made replies over a real connection and checks what they say and
// show. A test stores bytes under a report name with answer(), then clicks a button; the window's
// request reaches the peer's thread, which looks the name up in the same map under the mutex.
// Log-in and the other commands are answered by the chain. Forms that open modally arrive at
// onForm, which runs the test's drive on a branch report and counts detail windows instead of
// working them. Windows created directly by a test need the main window's connection set before
// their first report.
class ReportRepliesTest : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        // The peer is a member with an initializer, so it already exists here and its port can be
        // asked for.
        useServer("127.0.0.1", peer.port());
        // The peer's thread reads the chain without the mutex, so the branches must be in place
        // before logIn sends the first request.
        chain.branches = {{31, "A店"}};
        installRecordingOpeners();
        installReportWindows();
        onForm = [this](TForm& form) {
            if (dynamic_cast<TDetailReportForm*>(&form) != nullptr) {
                ++details;
                return true;
            }
            // drive must be set before the branch report opens: calling an empty std::function
            // throws.
            if (auto* report = dynamic_cast<TBranchReportForm*>(&form)) {
                drive(*report);
                return true;
            }
            return false;
        };
        logIn(chain.id, chain.password);
        mainForm->Timer1.setEnabled(false);
    }

    // Both tables are shared state that outlives the fixture, so entries left in them would reach
    // the next test.
    void TearDown() override
    {
        reportWindows() = TReportWindows();
        orderServices().saleImport = nullptr;
        CounterTest::TearDown();
    }

    // The reply to a report by its name; none at all for a report without one.
    void answer(const std::string& report, const Bytes& reply)
    {
        // The test's thread writes here while the peer's thread may be reading. A second reply
        // under the same name replaces the first, which lets one report fail and then succeed.
        std::lock_guard<std::mutex> guard(mutex);
        replies[report] = reply;
    }

    std::function<void(TBranchReportForm&)> drive;
    int details = 0;

  private:
    std::mutex mutex;
    std::map<std::string, Bytes> replies;

  protected:
    // Last, after what its handler uses: the peer's thread ends before that goes.
    FakeChain chain;
    FakeServer peer{[this](const FakeRequest& request) -> std::optional<Bytes> {
        if (request.command == 10) {
            std::lock_guard<std::mutex> guard(mutex);
            auto found = replies.find(request.name());
            // The reply is copied into the result while the lock is held, so a later answer()
            // cannot change bytes that are being sent.
            if (found != replies.end())
                return found->second;
            return std::nullopt;
        }
        return chain.answer(request);
    }};
};

// Joins the values as consecutive texts of a reply. An empty value still adds its own text, which
// many replies here use as their last item.
Bytes texts(std::initializer_list<const char*> values)
{
    Bytes bytes;
    for (const char* value : values)
        bytes = bytes + text(value);
    return bytes;
}

// The body deflated as the server sends the stock list.
Bytes deflated(const Bytes& body)
{
    TMemoryStream plain(body.data(), body.size());
    TMemoryStream packed;
    TZlib().compress(plain, packed, 6);
    return Bytes(packed.data(), packed.data() + packed.size());
}

TEST_F(ReportRepliesTest, AFaultyReplyIsSaidOnceAndShowsTheTitlesOnly)
{
    // A product row and a total row: with the titles the grid then has three rows, and column 5 of
    // row 1 is the amount 80.00.
    Bytes oneProduct = texts({"501", "乾洗", "西裝", "2000002", "1", "80.00", "0", "80", "80"}) +
                       texts({"ID", "", "總數 (1):", "", "1", "80.00", "", "", "", ""});
    const struct {
        const char* what;
        const char* report;
        Bytes reply;
        std::function<void(TBranchReportForm&)> run;
        const char* said;
    } cases[] = {
        {"sales per product cut in a row", "B_SO", texts({"501", "乾洗", "西裝"}),
         [](TBranchReportForm& f) { f.soAmountButton.click(); }, "無法檢視."},
        {"income per day cut before its end", "B_DAILY", texts({"2024/5/1", "5", "2", "50", "170", "220", "290", "30"}),
         [](TBranchReportForm& f) { f.dailyButton.click(); }, "無法檢視."},
        {"an order counting more lines than its reply holds", "B_SO_DETAIL",
         texts({"2024/5/1 10:00", "A2", ""}) + le32(2000000000) + texts({"W01", "水洗衣物", "1", "10.00", "10.00"}),
         [](TBranchReportForm& f) { f.XiButton1.click(); }, "無法檢視."},
        {"more payment methods than the reply holds", "B_PAYMENT", le32(2000000000) + texts({"現金", "1.00"}),
         [](TBranchReportForm& f) { f.paymentButton.click(); }, "無法檢視."},
        {"fewer cash figures than the report has", "B_CASH", Bytes(16, 0),
         [](TBranchReportForm& f) { f.cashReport.click(); }, "無法檢視."},
        {"a refusal", "B_SO", le32(-2) + text("沒有權限."), [](TBranchReportForm& f) { f.soAmountButton.click(); },
         "沒有權限."},
    };
    // One message of three texts and an empty one. The text of the message is the third, hence
    // cell(2, 1) below; the grid's three rows are the titles, the message and one more.
    answer("SmsMsg", texts({"2024/05/01 10:05", "91234567", "衣物已洗好", ""}));
    // The body captures locals by reference. That holds because it runs inside the click at the
    // end of this test, before they go.
    drive = [&](TBranchReportForm& form) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Emptied for each case, so that the comparison with a single entry proves that the
            // fault was said exactly once.
            messages.clear();
            answer(c.report, c.reply);
            c.run(form);
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            EXPECT_EQ(form.grid.rowCount(), 1);
            EXPECT_FALSE(form.grid.cell(0, 0).empty());
            // The next report is answered.
            form.XiButton3.click();
            EXPECT_EQ(form.grid.rowCount(), 3);
            EXPECT_EQ(form.grid.cell(2, 1), "衣物已洗好");
        }

        // The detail window's reply gives a date that no rows follow.
        messages.clear();
        answer("B_SO", oneProduct + text(""));
        // A date that is not zero announces an order row, but the reply stops after these four
        // bytes.
        answer("SO_PRODUCT", le32(2000000000));
        form.soAmountButton.click();
        // Row 1 must exist before it is clicked. A failed ASSERT here leaves this lambda, not the
        // whole test.
        ASSERT_EQ(form.grid.rowCount(), 3);
        clickCell(form.grid, 5, 1, 0, true);
        EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});
        EXPECT_EQ(details, 0);
        // A detail reply that fails leaves the list behind it as it was.
        EXPECT_EQ(form.grid.rowCount(), 3);
        // The whole form of this reply: a date with six texts for an order, a zero date as the end
        // mark, then four texts of totals.
        answer("SO_PRODUCT", le32(1700000000) + texts({"A2", "E", "80.00", "1", "80.00", "80.00"}) + le32(0) +
                                 texts({"1", "1", "80.00", "80.00"}));
        clickCell(form.grid, 5, 1, 0, true);
        EXPECT_EQ(details, 1);

        // A product or an employee that the server does not find: the end mark alone is a whole reply.
        messages.clear();
        // No order and no totals after the mark: no window opens, so the count stays at 1, and
        // nothing is said.
        answer("SO_PRODUCT", le32(0));
        clickCell(form.grid, 5, 1, 0, true);
        EXPECT_EQ(details, 1);
        answer("SO_COMMISSION_EMP", le32(0));
        form.employeeReport.click();
        EXPECT_EQ(form.grid.rowCount(), 2);
        EXPECT_EQ(form.grid.cell(1, 1), "總數");
        EXPECT_EQ(form.grid.cell(2, 1), "0");
        EXPECT_EQ(form.grid.cell(4, 1), "");
        EXPECT_TRUE(messages.empty());
        // Cut in its totals it is not.
        answer("SO_COMMISSION_EMP", le32(0) + texts({"0.00", "0"}));
        form.employeeReport.click();
        EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});
        EXPECT_EQ(form.grid.rowCount(), 1);
    };
    // Opens the branch report, whose modal run calls drive; everything above happens within this
    // click.
    mainForm->branchButton.click();
}

TEST_F(ReportRepliesTest, TheHeadOfficesAndItsWindowsRepliesThatDoNotRead)
{
    // After the two texts come the quantity in two bytes and the amount in four, low byte first;
    // the whole list further down shows them as 20 and 100.00.
    Bytes stock = texts({"貨品", "衣架"}) + Bytes{20, 0} + Bytes{0, 0, 200, 66} + text("");
    Bytes damaged = deflated(stock);
    // Changes a byte in the middle, and the next line cuts off the end, so the stream cannot
    // inflate to a whole list.
    damaged[damaged.size() / 2] ^= 0x5a;
    damaged.resize(damaged.size() - 3);
    // The count 2 stands for the titles after the first two, so the grid has 2 + 2 = 4 columns.
    Bytes oneProduct = le32(2) + texts({"ID", "貨品名稱", "A店", "總數"}) + texts({"501", "西裝", "80.00", "80.00"}) +
                       texts({"ID", "總數 (1):", "80.00", "80.00", ""});
    answer("SO_CATEGORY", texts({"7", "乾洗", "3", "240.00", "0", "240", ""}));

    TReportForm form(mainForm.get());
    // This window is not opened through the main window, so it gets its connection here. It only
    // borrows it, and goes before TearDown.
    form.connection = &mainForm->connection;
    const struct {
        const char* what;
        const char* report;
        Bytes reply;
        void (TReportForm::*run)();
        // A list, because the chain without products must say nothing at all.
        std::vector<std::string> said;
        // The columns left after the reply: a believable count of 2 makes 4 even if the titles are
        // cut, while 2000000000 adds none to the first 2.
        int columns;
    } cases[] = {
        {"a count of branches beyond the reply", "SO_A", le32(2000000000) + texts({"ID", "貨品名稱"}),
         &TReportForm::soAmountButtonClick, {"無法檢視."}, 2},
        {"a chain without products: the empty text alone", "SO_Q", text(""), &TReportForm::lackProductReportClick,
         {}, 2},
        {"a title row cut short", "SO_P", le32(2) + texts({"ID", "貨品名稱"}), &TReportForm::soProfitButtonClick,
         {"無法檢視."}, 4},
        {"more payment methods than the reply holds", "SO_PAYMENT", le32(4) + le32(2000000000) + texts({"付款方式"}),
         &TReportForm::paymentButtonClick, {"無法檢視."}, 1},
        {"more branches than the turnover holds", "TURNOVER", le32(2000000000) + texts({"A店"}),
         &TReportForm::profitLoseClick, {"無法檢視."}, 1},
        {"a stock list that does not inflate", "STOCK", damaged, &TReportForm::stockReportClick, {"無法檢視."}, 4},
        {"a stock list cut in a row", "STOCK", deflated(texts({"貨品", "衣架"}) + Bytes{20}),
         &TReportForm::stockReportClick, {"無法檢視."}, 4},
        {"a refusal", "SO_CUSTOMER", le32(-2) + text("沒有權限."), &TReportForm::custButtonClick, {"沒有權限."}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        answer(c.report, c.reply);
        (form.*c.run)();
        EXPECT_EQ(messages, c.said);
        EXPECT_EQ(form.grid.rowCount(), 1);
        EXPECT_EQ(form.grid.colCount(), c.columns);
        // The next report is answered.
        form.catProfitButtonClick();
        EXPECT_EQ(form.grid.rowCount(), 3);
        EXPECT_EQ(form.grid.cell(1, 2), "總數");
    }

    // A whole stock list reads; a branch or product the server does not find answers its end mark alone,
    // and no detail is shown.
    answer("STOCK", deflated(stock));
    form.stockReportClick();
    EXPECT_EQ(dataRows(form.grid), (TGridRows{{"貨品", "衣架", "20", "100.00"}, {"總數", "1", "20", "100.00"}}));
    messages.clear();
    answer("SO_A", oneProduct);
    answer("SO_PRODUCT", le32(0));
    form.soAmountButtonClick();
    ASSERT_EQ(form.grid.rowCount(), 3);
    // Column 2 of row 1 is the product's 80.00 at A店.
    form.gridDblClickCell(2, 1);
    answer("SO_COMMISSION", texts({"陳店員", "80.00", "0", "0", "0", "0", "總數 (1.00):", "80.00", "0", "0", "0", "0", ""}));
    answer("SO_COMMISSION_EMP", le32(0));
    form.emplyeeReportClick();
    form.gridDblClickCell(1, 1);
    EXPECT_EQ(details, 0);
    EXPECT_TRUE(messages.empty());
    // An order row that ends before its totals cannot be shown.
    answer("SO_PRODUCT", le32(1700000000) + texts({"A2", "E", "80.00", "1", "80.00", "80.00"}) + le32(0) + texts({"1"}));
    // The grid holds the commission list by now, so the product list is fetched again before its
    // cell is opened.
    form.soAmountButtonClick();
    form.gridDblClickCell(2, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});
    EXPECT_EQ(details, 0);
}

TEST_F(ReportRepliesTest, TheOtherWindowsRepliesThatDoNotRead)
{
    answer("SO_Q_ALL", le32(2000000000) + texts({"ID"}));
    answer("B_LACK_ALL", texts({"501", "貨品", "G01"}));
    answer("B_PRODUCT", le32(1700000000) + texts({"銷售", "A1"}));
    answer("B_PRODUCT_SO", le32(1700000000) + texts({"A1", "街客", "30", "1", "30", "9"}) + le32(0) + Bytes{0, 0});
    answer("SO_ANALYSE", le32(2000000000) + texts({"日"}));

    TSupplierReportForm supplier(mainForm.get());
    supplier.connection = &mainForm->connection;
    TProductReportForm history(mainForm.get());
    history.connection = &mainForm->connection;
    history.branch.addItem("A店");
    history.branch.setItemIndex(0);
    history.productOid = 9;
    TSaleBranchReportForm daily(mainForm.get());
    daily.connection = &mainForm->connection;
    const struct {
        const char* what;
        std::function<void()> run;
        // A reference, so the row count is read from the window after its run.
        TStringGrid& grid;
    } cases[] = {
        {"quantities counting more columns than the reply holds", [&] { supplier.quantityButtonClick(); }, supplier.grid},
        {"a lack list cut in a row", [&] { supplier.lackButtonClick(); }, supplier.grid},
        {"movements cut in a row", [&] { history.queryButtonClick(); }, history.grid},
        {"a month of more branches than the reply holds", [&] { daily.queryButtonClick(); }, daily.grid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        c.run();
        EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});
        EXPECT_EQ(c.grid.rowCount(), 1);
        // The next report is answered.
        messages.clear();
        // Asked on the product window after each case, whichever window failed: the connection
        // they share must still be in step.
        history.soButtonClick();
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(history.grid.rowCount(), 3);
    }
}

}  // namespace
