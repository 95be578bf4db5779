// What a stranger can do to the web pages: fill the request log or write lines of his own into it, read a
// password out of it, hold every worker with slow requests, fetch the files of the server's folder, or
// take a session to another address.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/net/web_server.h"
#include "tests/server/web_fixture.h"

namespace {

const char* const sessionGone = "這登入Session 已無法使用, 請重新登入.";

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A request from a loopback address of its own choosing; the reply, split.
HttpReply exchangeFrom(const char* source, int port, const std::string& request) {
    int fd = connectToLoopback(port, source);
    std::string reply;
    if (fd >= 0 && send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[65536];
        pollfd p{fd, POLLIN, 0};
        for (ssize_t n;
             poll(&p, 1, testsupport::deadlineMilliseconds) == 1 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            reply.append(buffer, size_t(n));
        }
    }
    close(fd);
    return splitReply(reply);
}

class WebBoundsTest : public WebTest {
  protected:
    std::string log() {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".log") {
                text += readWhole(entry.path());
            }
        }
        return text;
    }
};

TEST_F(WebBoundsTest, EachRequestLeavesOneShortLineWithoutAPassword) {
    const std::string query = "/?page=probe&q=" + std::string(200000, 'q');
    for (int i = 0; i < 20; i++) {
        get(query);
    }
    // A form sent as multipart data, and a url-encoded one that carries line ends.
    const std::string boundary = "----form";
    std::string multipart;
    for (auto [name, value] : {std::pair("page", "checkLogin"), std::pair("id", "ADMIN"), std::pair("password", "PAVOK")}) {
        multipart += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    multipart += "--" + boundary + "--\r\n";
    const std::string reply = httpExchange(webPort, "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: multipart/form-data; boundary=" +
                                                        boundary + "\r\nContent-Length: " + std::to_string(multipart.size()) +
                                                        "\r\n\r\n" + multipart);
    EXPECT_NE(reply.find("location='?page=mainPage&session="), std::string::npos) << reply;
    post("/", "page=checkLogin&id=ADMIN\r\n1 0:0:0,page=forged&password=PAVOK");

    const std::string text = log();
    EXPECT_EQ(text.find("PAVOK"), std::string::npos) << text.substr(text.size() - 400);
    EXPECT_NE(text.find("page=checkLogin&id=ADMIN&password=***"), std::string::npos);
    size_t lines = 0;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, lines++) {
        EXPECT_LE(end - start, HTTPapi::loggedTextLength + 20);
        EXPECT_NE(text.compare(start, 4, "1 0:"), 0);
    }
    EXPECT_EQ(lines, 22u);
}

// Every line of the log, its line end included, fits the documented length, however long the request
// and whatever it holds; a cut request ends with "...".
TEST_F(WebBoundsTest, EveryLogLineFitsItsLength) {
    get("/?page=probe&q=" + std::string(5000, 'q'));
    get("/?page=probe&q=" + std::string(300, 'q') + "&password=" + std::string(300, 'p'));
    post("/", "page=probe&q=" + std::string(500, '\n'));
    post("/", "page=probe&q=" + std::string(500, '\xA4'));
    get("/?page=probe");

    const std::string text = log();
    size_t lines = 0;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, lines++) {
        const std::string line = text.substr(start, end - start);
        SCOPED_TRACE(line);
        EXPECT_LE(line.size() + 1, logLineLength);
        EXPECT_EQ(line.find("pppp"), std::string::npos);
        if (lines < 4) {
            EXPECT_EQ(line.substr(line.size() - 3), "...");
        }
    }
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(logLineLength, 256u);
}

TEST_F(WebBoundsTest, SlowClientsDoNotKeepThePagesFromAnswering) {
    // The test's own clients are taken under the fixture's long second, before the page of another is
    // answered: no busy machine delays their requests past their time to begin.
    std::vector<std::unique_ptr<ProtocolClient>> own;
    for (int i = 0; i < 3; i++) {
        own.push_back(std::make_unique<ProtocolClient>(webPort));
        ASSERT_TRUE(own.back()->connected());
    }
    ASSERT_NE(get("/").body.find("loginForm"), std::string::npos);
    // Each request has two seconds from when a worker takes it: the slow clients hold the workers that
    // long, while the test's own request, sent whole, is read at once by the worker that takes it.
    const SecondLength shortSecond(200);
    // Clients that send a few bytes now and then, and connect again when they are closed.
    RepeatedClients slow(webPort, 12, [](int fd, const std::atomic<bool>& stopping) {
        const char start[] = "GET /?page=probe&x=";
        send(fd, start, sizeof start - 1, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        while (!stopping && poll(&p, 1, 30) == 0 && send(fd, "xxxxxx", 6, MSG_NOSIGNAL) == 6) {
        }
    });
    ASSERT_TRUE(testsupport::eventually([&] { return slow.connections() >= 12; }));
    for (int i = 0; i < 3; i++) {
        own[i]->write("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
        const Bytes reply = own[i]->read(size_t(1) << 24);
        EXPECT_NE(splitReply(std::string(reply.begin(), reply.end())).body.find("loginForm"), std::string::npos) << i;
    }
}

// Connections that send nothing wait for their first bytes outside the slots, as on the protocol port:
// four times as many as the web server has workers leave the pages served, and they are closed once their
// time to begin has passed.
TEST_F(WebBoundsTest, ConnectionsThatSendNothingHoldNoWorker) {
    std::vector<int> silent;
    for (int i = 0; i < 40; i++) {
        silent.push_back(connectToLoopback(webPort));
        ASSERT_GE(silent.back(), 0);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(get("/login.htm").body.find("loginForm"), std::string::npos) << i;
    }
    for (int fd : silent) {
        close(fd);
    }

    const SecondLength shortSecond(10);
    const int late = connectToLoopback(webPort);
    ASSERT_GE(late, 0);
    EXPECT_TRUE(testsupport::eventually([late] {
        char byte;
        pollfd p{late, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && recv(late, &byte, 1, MSG_DONTWAIT) <= 0;
    }));
    close(late);
}

TEST_F(WebBoundsTest, OnlyThePageFilesAreServed) {
    for (const char* name : {"SudoraNet.002", "notes.txt", "index.html"}) {
        std::ofstream(dir.file(name)) << "secret " << name;
    }
    for (const char* target : {"/SudoraNet.002", "/notes.txt", "/index.html", "/"}) {
        const HttpReply reply = get(target);
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << target;
        EXPECT_NE(reply.body.find("loginForm"), std::string::npos) << target;
    }
    EXPECT_EQ(get("/bootstrap.css").body, readWhole(dir.file("bootstrap.css")));
}

TEST_F(WebBoundsTest, ASessionUsedFromAnotherAddressEnds) {
    const int32_t session = webLogin();
    ASSERT_NE(summary(session, "").find("由日期:"), std::string::npos);
    const std::string request = "GET /?page=mainPage&session=" + std::to_string(session) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    EXPECT_NE(exchangeFrom("127.0.0.2", webPort, request).body.find(sessionGone), std::string::npos);
    EXPECT_NE(summary(session, "").find(sessionGone), std::string::npos);
}

}  // namespace
