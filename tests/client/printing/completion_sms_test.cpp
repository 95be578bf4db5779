// The order-completed SMS from a counter program logged in to the server program: the SMS web page as a
// loopback recorder of HTTP requests, the SMS sender posting to another, the log on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "client/printing/receipt_setting_form.h"
#include "client/shell/session.h"
#include "client/shell/sms_form.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "tables/local_settings.h"
#include "tests/client/counter_fixture.h"
#include "tests/support/http_recorder.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::HttpRecorder;
using Texts = std::vector<std::string>;

struct LoggedSms {
    std::string tel;
    std::string msg;
    int32_t stamp;
};

class CompletionSms : public CounterTest {
  protected:
    void SetUp() override {
        CounterTest::SetUp();
        // The SMS sender's service, read when a sender is made.
        std::ofstream(clientFolder + "/smsService.cfg") << senderService.address() << "\n";
        prepareServer();
        startServer();
        logIn("ADMIN", "PAVOK");
        ASSERT_TRUE(mainForm->widget()->isVisible());
        // The poll for employee messages has no part here.
        mainForm->Timer1.setEnabled(false);
        companyName = "快潔 洗衣";
        // The number asked for by the test buttons.
        onForm = [this](TForm& form) {
            auto* input = dynamic_cast<TInputForm*>(&form);
            if (input == nullptr) return false;
            prompts.push_back(input->msg.caption());
            input->inputText.setText(numberTyped);
            input->YesActionExecute();
            return true;
        };
    }

    // A settings window as the status change makes one: never shown, the order's kind and number put in.
    std::unique_ptr<TReceiptSettingForm> smsWindow(const std::string& smsUrl) {
        auto form = std::make_unique<TReceiptSettingForm>(mainForm.get());
        form->connection = &mainForm->connection;
        form->smsUrl.setText(smsUrl);
        form->invoiceNo.setText("00004711");
        return form;
    }

    // The messages logged on the server, oldest first; both programs are ended to read them.
    std::vector<LoggedSms> serverLog() {
        endProgram();
        stopServer();
        std::vector<LoggedSms> logged;
        withServerDatabase([&] {
            dbCursor<SmsMsg> messages;
            if (messages.selectAll() == 0) return;
            do {
                logged.push_back({messages->tel, messages->msg, messages->transDate.getStamp()});
            } while (messages.next() != nullptr);
        });
        std::sort(logged.begin(), logged.end(), [](const LoggedSms& a, const LoggedSms& b) { return a.stamp < b.stamp; });
        return logged;
    }

    std::vector<std::string> takeMessages() { return std::exchange(messages, {}); }

    HttpRecorder webPage;
    HttpRecorder senderService;
    std::string numberTyped;
    std::vector<std::string> prompts;
};

const std::string chinesePart = "尊敬的客戶 - 您的洗衣單據 00004711 已完成。多謝惠顧快潔 洗衣。 ";
const std::string englishPart = "Dear Customer - Your  order  00004711 is completed. Thank you for using 快潔 洗衣. ";
const std::string addressText =
    "尊敬的客戶%20-%20您的洗衣單據%2000004711%20已完成。多謝惠顧快潔%20洗衣。%20<br>"
    "Dear%20Customer%20-%20Your%20%20order%20%2000004711%20is%20completed.%20Thank%20you%20for%20using%20快潔%20洗衣.%20";

TEST_F(CompletionSms, ThroughTheWebPageAndLoggedOnTheServer) {
    webPage.answer(200, "queued");
    auto form = smsWindow(webPage.address() + "/send.php?user=shop&pwd=k9");
    EXPECT_EQ(form->completionSmsText(), chinesePart + "<br>" + englishPart);
    const int32_t now = dbDateTime::current().getStamp();
    EXPECT_TRUE(form->sendCompletionSms("91234567"));
    Texts requests = webPage.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(HttpRecorder::requestLine(requests[0]),
              "GET /send.php?user=shop&pwd=k9&rec=91234567&msg=" + addressText + " HTTP/1.1");
    EXPECT_EQ(HttpRecorder::header(requests[0], "Accept"), "text/html, */*");
    EXPECT_EQ(HttpRecorder::header(requests[0], "User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    const std::string logText = chinesePart + "   " + englishPart;
    EXPECT_EQ(takeMessages(), Texts{"SMS '" + logText + "' 已成功寄給 91234567"});

    // Bytes that would cut the gateway's parameters or add one are encoded.
    form->invoiceNo.setText("A&B#1+2%");
    EXPECT_TRUE(form->sendCompletionSms("9123&567"));
    requests = webPage.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string line = HttpRecorder::requestLine(requests[1]);
    EXPECT_NE(line.find("&rec=9123%26567&msg="), std::string::npos) << line;
    EXPECT_NE(line.find("%20A%26B%231%2B2%25%20"), std::string::npos) << line;
    takeMessages();

    // A web page that fails: nothing is logged.
    for (int status : {500, 302}) {
        webPage.answer(status, "");
        EXPECT_FALSE(form->sendCompletionSms("91234567")) << status;
    }
    const testsupport::ClosedPort closed;
    form->smsUrl.setText("http://127.0.0.1:" + std::to_string(closed.number()) + "/send.php?user=shop");
    EXPECT_FALSE(form->sendCompletionSms("91234567"));
    EXPECT_EQ(takeMessages(), Texts(3, "FAIL TO SEND SMS."));
    // No web page: nothing at all.
    form->smsUrl.setText("   ");
    EXPECT_FALSE(form->sendCompletionSms("91234567"));
    EXPECT_EQ(takeMessages(), Texts{});
    EXPECT_EQ(webPage.requests().size(), 4u);
    EXPECT_EQ(senderService.requests().size(), 0u);
    form.reset();

    std::vector<LoggedSms> logged = serverLog();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].tel, "91234567");
    EXPECT_EQ(logged[0].msg, logText);
    EXPECT_EQ(logged[0].stamp, now);
    EXPECT_EQ(logged[1].tel, "9123&567");
}

TEST_F(CompletionSms, TheSenderOfTheMainWindowToo) {
    senderService.answer(200, "0");
    webPage.answer(200, "queued");
    TKorSMSForm& sender = mainForm->ensureSmsForm();
    sender.id.setText("shop7");
    sender.password.setText("pw");

    // Without a web page only the sender sends, and the result is false.
    auto form = smsWindow("");
    EXPECT_FALSE(form->sendCompletionSms("91234567"));
    Texts posts = senderService.requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find("mobile=91234567&id=shop7&password=pw"), std::string::npos) << posts[0];
    EXPECT_EQ(sender.mobile.text(), "91234567");
    EXPECT_EQ(sender.title.text(), "歡迎使用KorSMS");
    EXPECT_EQ(sender.content.lineCount(), 1);
    EXPECT_EQ(sender.content.line(0), chinesePart + "<br>" + englishPart);
    EXPECT_TRUE(sender.sent);

    // A sender that fails has not sent, and the web page still gets the message.
    senderService.answer(500, "");
    form->smsUrl.setText(webPage.address() + "/send.php?user=shop");
    EXPECT_TRUE(form->sendCompletionSms("98765432"));
    EXPECT_FALSE(sender.sent);
    EXPECT_EQ(senderService.requests().size(), 2u);
    EXPECT_EQ(webPage.requests().size(), 1u);
    EXPECT_EQ(takeMessages().size(), 1u);

    // "測試SMS" asks for a number and uses the web page alone, with the texts as they stand.
    form->chineseHead.setText("測試 ");
    numberTyped = "61234567";
    form->XiButton2.click();
    EXPECT_EQ(prompts, Texts{"請輸入電話: "});
    EXPECT_EQ(senderService.requests().size(), 2u);
    Texts requests = webPage.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(HttpRecorder::requestLine(requests[1]).find("&rec=61234567&msg=測試%20洗衣單據"), std::string::npos);
    EXPECT_EQ(mainForm->smsForm, &sender);
    takeMessages();
    form.reset();
    EXPECT_EQ(serverLog().size(), 2u);
}

TEST_F(CompletionSms, TestOfTheSenderService) {
    auto form = smsWindow("");
    ASSERT_EQ(mainForm->smsForm, nullptr);

    // Without an account nothing is asked.
    form->smsID.setText("shop9");
    form->XiButton4.click();
    EXPECT_EQ(takeMessages(), Texts{"請輸入KorSMS ID和密碼."});
    EXPECT_TRUE(prompts.empty());

    // The main window gets a sender that keeps the account given here.
    form->smsPassword.setText("pw9");
    numberTyped = "91234567";
    senderService.answer(200, "0");
    form->XiButton4.click();
    ASSERT_NE(mainForm->smsForm, nullptr);
    EXPECT_EQ(mainForm->smsForm->id.text(), "shop9");
    EXPECT_EQ(mainForm->smsForm->password.text(), "pw9");
    senderService.answer(200, "1");
    form->XiButton4.click();
    senderService.answer(503, "");
    form->XiButton4.click();
    EXPECT_EQ(takeMessages(), (Texts{"已成功寄出.", "不能寄出.", "不能寄出."}));
    EXPECT_EQ(prompts, Texts(3, "請輸入電話: "));
    EXPECT_EQ(senderService.requests().size(), 3u);
    EXPECT_EQ(webPage.requests().size(), 0u);
    form.reset();
    EXPECT_TRUE(serverLog().empty());
}

}  // namespace
