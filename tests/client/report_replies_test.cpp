// The branch report against a scripted peer whose replies break off, count beyond what they hold or refuse:
// each is said once, the grid keeps its title row only, and the next report is answered.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "client/orders/order_services.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_windows.h"
#include "client/shell/main_form.h"
#include "platform/ui/ui_script.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/fake_server.h"

namespace {

class ReportRepliesTest : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        useServer("127.0.0.1", peer.port());
        chain.branches = {{31, "A店"}};
        installRecordingOpeners();
        installReportWindows();
        onForm = [this](TForm& form) {
            if (dynamic_cast<TDetailReportForm*>(&form) != nullptr) {
                ++details;
                return true;
            }
            if (auto* report = dynamic_cast<TBranchReportForm*>(&form)) {
                drive(*report);
                return true;
            }
            return false;
        };
        logIn(chain.id, chain.password);
        mainForm->Timer1.setEnabled(false);
    }

    void TearDown() override
    {
        reportWindows() = TReportWindows();
        orderServices().saleImport = nullptr;
        CounterTest::TearDown();
    }

    // The reply to a report by its name; none at all for a report without one.
    void answer(const std::string& report, const Bytes& reply)
    {
        std::lock_guard<std::mutex> guard(mutex);
        replies[report] = reply;
    }

    FakeChain chain;
    FakeServer peer{[this](const FakeRequest& request) -> std::optional<Bytes> {
        if (request.command == 10) {
            std::lock_guard<std::mutex> guard(mutex);
            auto found = replies.find(request.name());
            if (found != replies.end())
                return found->second;
            return std::nullopt;
        }
        return chain.answer(request);
    }};
    std::function<void(TBranchReportForm&)> drive;
    int details = 0;

  private:
    std::mutex mutex;
    std::map<std::string, Bytes> replies;
};

Bytes texts(std::initializer_list<const char*> values)
{
    Bytes bytes;
    for (const char* value : values)
        bytes = bytes + text(value);
    return bytes;
}

TEST_F(ReportRepliesTest, AFaultyReplyIsSaidOnceAndShowsTheTitlesOnly)
{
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
    answer("SmsMsg", texts({"2024/05/01 10:05", "91234567", "衣物已洗好", ""}));
    drive = [&](TBranchReportForm& form) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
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
        answer("SO_PRODUCT", le32(2000000000));
        form.soAmountButton.click();
        ASSERT_EQ(form.grid.rowCount(), 3);
        clickCell(form.grid, 5, 1, 0, true);
        EXPECT_EQ(messages, std::vector<std::string>{"無法檢視."});
        EXPECT_EQ(details, 0);
        EXPECT_EQ(form.grid.rowCount(), 3);
        answer("SO_PRODUCT", le32(1700000000) + texts({"A2", "E", "80.00", "1", "80.00", "80.00"}) + le32(0) +
                                 texts({"1", "1", "80.00", "80.00"}));
        clickCell(form.grid, 5, 1, 0, true);
        EXPECT_EQ(details, 1);
    };
    mainForm->branchButton.click();
}

}  // namespace
