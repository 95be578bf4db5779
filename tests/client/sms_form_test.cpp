// The SMS sender against a loopback HTTP server: the exact request, the reply rule and failures.
#include "client/shell/sms_form.h"
#include "tests/support/http_recorder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Sends a filled-in SMS form to a local HTTP recorder and checks the request on the wire, and how
// the reply ends up in the form's sent flag. The recorder is given its answer before the click,
// because sendButtonClick has the reply, or throws, by the time it is done.
struct Message {
    TKorSMSForm form{nullptr};
    explicit Message(const std::string& address) {
        form.smsServiceUrl = address;
        form.id.setText("kor01");
        form.password.setText("p@ss word");
        form.mobile.setText("9123&id=x");
        form.title.setText("取衣通知");
        form.content.setText("衣物已洗好\r\na+b=c");
    }
};

using testsupport::HttpRecorder;

TEST(SmsSender, PostsTheEncodedMessage) {
    HttpRecorder server;
    server.answer(200, "0");
    Message message(server.address());
    message.form.sent = false;
    message.form.sendButtonClick();
    EXPECT_TRUE(message.form.sent);

    ASSERT_EQ(server.requests().size(), 1u);
    std::string request = server.requests()[0];
    EXPECT_EQ(HttpRecorder::requestLine(request), "POST /?page=insertSMS HTTP/1.1");
    EXPECT_EQ(HttpRecorder::header(request, "Content-Type"), "text/html");
    EXPECT_EQ(HttpRecorder::header(request, "Accept"), "text/html, */*");
    std::string body = request.substr(request.find("\r\n\r\n") + 4);
    // Values are percent-encoded as UTF-8 bytes, so the & and = in the mobile number become %26
    // and %3D and cannot begin a second id field. A space becomes %20, a plus %2B, and the content
    // gains a closing line break, %0D%0A, that was not in the text set above.
    EXPECT_EQ(body,
              "mobile=9123%26id%3Dx&id=kor01&password=p%40ss%20word"
              "&title=%E5%8F%96%E8%A1%A3%E9%80%9A%E7%9F%A5"
              "&body=%E8%A1%A3%E7%89%A9%E5%B7%B2%E6%B4%97%E5%A5%BD%0D%0Aa%2Bb%3Dc%0D%0A&imgurl=");
}

TEST(SmsSender, SentOnlyWhenTheServiceAnswersZero) {
    const struct {
        const char* reply;
        bool sent;
    } cases[] = {{"0", true}, {"0 ", false}, {"1", false}, {"", false}};
    HttpRecorder server;
    for (const auto& c : cases) {
        server.answer(200, c.reply);
        Message message(server.address());
        // Starts at the opposite of the expected value, so a click that leaves the flag alone
        // fails the case.
        message.form.sent = !c.sent;
        message.form.sendButtonClick();
        EXPECT_EQ(message.form.sent, c.sent) << '"' << c.reply << '"';
    }
}

TEST(SmsSender, FailedRequestReachesTheCaller) {
    {
        HttpRecorder server;
        // The body alone would count as sent, so this case shows that the status matters too.
        server.answer(500, "0");
        Message message(server.address());
        try {
            message.form.sendButtonClick();
            FAIL() << "status 500 taken as sent";
        } catch (const EHttpError& error) {
            EXPECT_EQ(error.status(), 500);
        }
        // An exception leaves the flag as it was before the click: still true here, and false
        // below where it is set to false.
        EXPECT_TRUE(message.form.sent);
    }
    const testsupport::ClosedPort closed;
    Message message("http://127.0.0.1:" + std::to_string(closed.number()));
    message.form.sent = false;
    EXPECT_THROW(message.form.sendButtonClick(), EHttpError);
    EXPECT_FALSE(message.form.sent);
}

TEST(SmsSender, ServiceAddressComesFromTheConfigurationFile) {
    testsupport::TempDir dir;
    std::string config = dir.file("smsService.cfg");
    EXPECT_EQ(TKorSMSForm::readServiceAddress(config), "");
    // The temporary stream is closed at the end of the statement, so the text can be read back at
    // once. Only the first line counts, without its outer spaces and closing slash.
    std::ofstream(config) << "  http://sms.example:800/ \r\nsecond line\r\n";
    EXPECT_EQ(TKorSMSForm::readServiceAddress(config), "http://sms.example:800");

    // Without an address nothing is sent.
    TKorSMSForm form(nullptr);
    form.smsServiceUrl.clear();
    form.sendButtonClick();
    EXPECT_FALSE(form.sent);
}

}  // namespace
