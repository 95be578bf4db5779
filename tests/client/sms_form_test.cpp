// The SMS sender against a loopback HTTP server: the exact request, the reply rule and failures.
#include "big5.h"
#include "sms_form.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

// Answers one request on a loopback port with a fixed status and body, and keeps the request's bytes.
class OneReplyServer {
  public:
    OneReplyServer(int status, std::string body) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(listener, 1);
        serving = std::thread([this, status, body] { serve(status, body); });
    }
    ~OneReplyServer() {
        shutdown(listener, SHUT_RDWR);
        serving.join();
        close(listener);
    }

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port); }
    // The request as it arrived, once the client has its reply.
    std::string request;

  private:
    void serve(int status, const std::string& body) {
        int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        char buffer[4096];
        std::string::size_type headerEnd = std::string::npos;
        size_t wanted = 0;
        while (true) {
            ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, size_t(got));
            if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                std::string::size_type at = request.find("Content-Length: ");
                wanted = headerEnd + 4 + (at < headerEnd ? std::stoul(request.substr(at + 16)) : 0);
            }
            if (headerEnd != std::string::npos && request.size() >= wanted) {
                break;
            }
        }
        std::string reply = "HTTP/1.1 " + std::to_string(status) + " Reply\r\nContent-Type: text/html\r\n" +
                            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(connection);
    }

    int listener;
    int port = 0;
    std::thread serving;
};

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

TEST(SmsSender, PostsTheEncodedMessage) {
    OneReplyServer server(200, "0");
    Message message(server.address());
    message.form.sent = false;
    message.form.sendButtonClick();
    EXPECT_TRUE(message.form.sent);

    const std::string& request = server.request;
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /?page=insertSMS HTTP/1.1");
    std::string headers = request.substr(0, request.find("\r\n\r\n") + 2);
    EXPECT_NE(headers.find("\r\nContent-Type: text/html\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\r\nAccept: text/html, */*\r\n"), std::string::npos) << headers;
    std::string body = request.substr(request.find("\r\n\r\n") + 4);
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
    for (const auto& c : cases) {
        OneReplyServer server(200, c.reply);
        Message message(server.address());
        message.form.sent = !c.sent;
        message.form.sendButtonClick();
        EXPECT_EQ(message.form.sent, c.sent) << '"' << c.reply << '"';
    }
}

TEST(SmsSender, FailedRequestReachesTheCaller) {
    {
        OneReplyServer server(500, "0");
        Message message(server.address());
        try {
            message.form.sendButtonClick();
            FAIL() << "status 500 taken as sent";
        } catch (const EHttpError& error) {
            EXPECT_EQ(error.status(), 500);
        }
        EXPECT_TRUE(message.form.sent);
    }
    Message message("http://127.0.0.1:" + std::to_string(testsupport::freePort()));
    message.form.sent = false;
    EXPECT_THROW(message.form.sendButtonClick(), EHttpError);
    EXPECT_FALSE(message.form.sent);
}

TEST(SmsSender, ServiceAddressComesFromTheConfigurationFile) {
    testsupport::TempDir dir;
    std::string config = dir.file("smsService.cfg");
    EXPECT_EQ(TKorSMSForm::readServiceAddress(config), "");
    std::ofstream(config) << "  http://sms.example:800/ \r\nsecond line\r\n";
    EXPECT_EQ(TKorSMSForm::readServiceAddress(config), "http://sms.example:800");

    // Without an address nothing is sent.
    TKorSMSForm form(nullptr);
    form.smsServiceUrl.clear();
    form.sendButtonClick();
    EXPECT_FALSE(form.sent);
}

}  // namespace
