// The web server on a loopback port: files, named pages, the request log, POST bodies, error pages,
// refused paths and read time-outs, driven by raw requests and by curl.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/describe.h"
#include "engine/core/reference.h"
#include "engine/net/socket.h"
#include "engine/net/web_server.h"
#include "engine/query/cursor.h"
#include "engine/query/typed_cursor.h"
#include "platform/wall_clock.h"
#include "tests/support/test_support.h"

namespace {

dbDatabase& webDatabase() {
    static dbDatabase db;
    return db;
}

// A record that pages store, to see which of their changes last.
struct WebMark {
    int32_t value;
    static dbTableDescriptor dbDescriptor;
};

dbFieldDescriptor* describeWebMark() {
    return describeInt4Field(new dbFieldDescriptor("value", int(offsetof(WebMark, value)), 4, 0));
}

}  // namespace

dbTableDescriptor WebMark::dbDescriptor("WebMark", &webDatabase(), sizeof(WebMark), describeWebMark);

namespace {

typedef std::chrono::steady_clock Clock;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// What the probe page saw of its last upload.
std::mutex seenMutex;
std::string uploadPath;
std::string uploadContent;

const char pageHead[] = "Content-type: text/html\r\n\r\n";

void writeBody(WWWconnection& con, const std::string& body) {
    con.append(pageHead, sizeof pageHead - 1);
    con.append(body.data(), body.size());
}

bool loginPage(WWWconnection& con) {
    writeBody(con, "<login/>");
    return true;
}

// Writes one line per thing it finds in the request.
bool probePage(WWWconnection& con) {
    std::string body;
    for (const char* name : {"sid", "name", "id", "x", "note"}) {
        if (const char* value = con.get(name)) {
            body += std::string(name) + "=" + value + "\n";
        }
    }
    if (const char* pad = con.get("pad")) {
        body += "padLength=" + std::to_string(strlen(pad)) + "\n";
    }
    if (const char* upload = con.get("upload")) {
        std::lock_guard<std::mutex> guard(seenMutex);
        uploadPath = upload;
        uploadContent = readFile(upload);
        body += "upload\n";
    }
    if (con.getUserData() != nullptr) {
        body += std::string("user=") + static_cast<const char*>(con.getUserData()) + "\n";
    }
    body += std::string("base=") + (con.getPageBase() != nullptr ? con.getPageBase() : "(none)") + "\n";
    body += std::string("peer=") + con.getPeer() + "\n";
    body += std::string("address=") + con.getAddress() + "\n";
    writeBody(con, body);
    return true;
}

bool bigPage(WWWconnection& con) {
    writeBody(con, std::string(1200000, 'x'));
    return true;
}

bool silentPage(WWWconnection&) { return true; }

bool markPage(WWWconnection& con) {
    insert(WebMark{1});
    writeBody(con, "marked");
    return true;
}

bool failingPage(WWWconnection& con) {
    insert(WebMark{2});
    writeBody(con, "half");
    throw std::runtime_error("page failed");
}

WWWpage pages[] = {{"", loginPage},         {"login", loginPage},  {"probe", probePage}, {"big", bigPage},
                   {"silent", silentPage}, {"mark", markPage},    {"fail", failingPage}};

using testsupport::millisecondsLeft;

// One client connection speaking raw bytes.
class RawClient {
  public:
    explicit RawClient(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (!testsupport::connectWithin(fd, port, millisecondsLeft())) {
            ::close(fd);
            throw std::runtime_error("connect failed");
        }
    }
    ~RawClient() { ::close(fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            done += size_t(n);
        }
    }
    // Everything that arrives until the server closes (true) or the time runs out (false).
    bool readUntilClosed(std::string& received, int milliseconds = millisecondsLeft()) {
        auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            pollfd p = {fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) != 1) {
                return false;
            }
            char buffer[65536];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return true;
            }
            received.append(buffer, size_t(n));
        }
    }
    // Nothing has come, and the server has not closed the connection.
    bool quietNow() {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }
    // Reads until the text holds n bytes.
    std::string readBytes(size_t n) {
        std::string received;
        char buffer[4096];
        while (received.size() < n) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, millisecondsLeft()) != 1) {
                break;
            }
            ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, n - received.size()), 0);
            if (got <= 0) {
                break;
            }
            received.append(buffer, size_t(got));
        }
        return received;
    }

  private:
    int fd;
};

// The reply of a page, as the server frames it: the length sits in a field of seven blanks.
std::string pageReply(const std::string& body, const char* connection = "close") {
    std::string length = std::to_string(body.size());
    length.resize(std::max<size_t>(length.size(), 6), ' ');
    return "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: " + connection + "\r\n" + pageHead +
           body;
}

std::string errorPage(const std::string& status) {
    return "HTTP/1.1 " + status +
           "\r\nConnection: close\r\n\r\n<HTML><HEAD><TITLE>Invalid request to the database</TITLE>\r\n</HEAD>"
           "<BODY>\n\r<H1>" +
           status + "</H1>\n\r</BODY></HTML>\r\n\r\n";
}

std::string monthlyLogName() {
    time_t now = wallClockNow();
    struct tm local;
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900) + std::to_string(local.tm_mon + 1) + ".log";
}

class WebServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::beginTestDeadline();
        // A second of the network layer lasts ten real ones: a client's time to begin and a request's time to
        // come whole last a hundred, which no busy machine takes from a test between its connect and its
        // request. The tests of those times shorten the second.
        socket_t::setSecondLength(10000);
        ASSERT_TRUE(webDatabase().open("WebServerTest", dir.file("SudoraNet.kor").c_str()));
        std::lock_guard<std::mutex> guard(seenMutex);
        uploadPath.clear();
        uploadContent.clear();
    }

    void TearDown() override {
        if (manager != nullptr) {
            manager->stop();
            listener.join();
            manager.reset();
        }
        server.reset();
        webDatabase().close();
        socket_t::setSecondLength(1000);
    }

    void startServer(bool keepAlive = false, int readTimeout = 10) {
        server = std::make_unique<HTTPapi>(&webDatabase(), int(std::size(pages)), pages, keepAlive, readTimeout);
        server->setFolder(folder.c_str());
        ASSERT_TRUE(server->open("localhost:0", socketTcpKind, 5));
        port = server->boundPort();
        ASSERT_NE(port, 0);
        manager = std::make_unique<QueueManager>(*server, webDatabase(), 10, 100);
        listener = std::thread([this] { manager->start(); });
    }

    // The whole reply to a request on a new connection.
    std::string exchange(const std::string& request) {
        RawClient client(port);
        client.send(request);
        std::string reply;
        EXPECT_TRUE(client.readUntilClosed(reply)) << request;
        return reply;
    }

    std::string get(const std::string& target) { return exchange("GET /" + target + " HTTP/1.1\r\nHost: shop\r\n\r\n"); }

    // curl's output for the arguments, the URL of the server prefixed to the target.
    std::string curl(const std::string& options, const std::string& target) {
        const std::string seconds = std::to_string(std::max(millisecondsLeft() / 1000, 1));
        std::string command = "curl -s -m " + seconds + " -H 'Expect:' " + options + " 'http://127.0.0.1:" +
                              std::to_string(port) + "/" + target + "' 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string output;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
            output.append(buffer, n);
        }
        return output;
    }

    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::ifstream in(dir.file(monthlyLogName()));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    testsupport::TempDir dir;
    std::string folder = dir.path();  // the served folder
    int port = 0;
    std::unique_ptr<HTTPapi> server;
    std::unique_ptr<QueueManager> manager;
    std::thread listener;
};

TEST_F(WebServerTest, ServesFilesWithTheirTypeAndExactLength) {
    std::string photo;
    for (int i = 0; i < 3000; i++) {
        photo += char(i * 7);
    }
    std::filesystem::create_directory(dir.file("photo"));
    writeFile(dir.file("photo/12.jpg"), photo);
    writeFile(dir.file("index.html"), "<html>home</html>");
    writeFile(dir.file("a b.htm"), "spaced");
    startServer();

    EXPECT_EQ(get("photo/12.jpg"), "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nContent-Type: image/jpeg\r\n"
                                   "Connection: close\r\n\r\n" + photo);
    EXPECT_EQ(get(""), "HTTP/1.1 200 OK\r\nContent-Length: 17\r\nContent-Type: text/html\r\n"
                       "Connection: close\r\n\r\n<html>home</html>");
    EXPECT_EQ(curl("-w ' %{content_type} %{size_download}'", "a+b.htm"), "spaced text/html 6");
    EXPECT_EQ(curl("-w ' %{content_type} %{size_download}'", "a%20b.htm"), "spaced text/html 6");
    // A missing file, or a folder, is answered by the page of the empty name.
    EXPECT_EQ(get("missing.htm"), pageReply("<login/>"));
    EXPECT_EQ(get("photo/"), pageReply("<login/>"));
    EXPECT_EQ(logLines().size(), 2u);
}

TEST_F(WebServerTest, NamedPageGetsItsVariablesAndItsLength) {
    startServer();
    EXPECT_EQ(exchange("GET /?page=probe&sid=5&name=A%20B+C HTTP/1.1\r\nhost: shop:8080\r\n"
                       "From: clerk@shop\r\nReferer: http://elsewhere/\r\n\r\n"),
              pageReply("sid=5\nname=A B C\nbase=http://shop:8080/\npeer=127.0.0.1\naddress=clerk@shop\n"));
    // Without a From header the Referer is the address; without a Host the host is localhost.
    EXPECT_EQ(exchange("GET /?page=probe HTTP/1.1\r\nReferer: http://elsewhere/\r\n\r\n"),
              pageReply("base=http://localhost/\npeer=127.0.0.1\naddress=http://elsewhere/\n"));
    // A body of a million bytes or more still gets its whole length.
    std::string big = get("?page=big");
    EXPECT_EQ(big.substr(0, 44), "HTTP/1.1 200 OK\r\nContent-Length: 1200000\r\nCo");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code} %{size_download}'", "?page=big"), "200 1200000");
}

TEST_F(WebServerTest, LogsEveryRequestTextInTheMonthlyFile) {
    startServer();
    testsupport::setClock(2026, 12, 31, 23, 59, 59);
    get("?page=probe&sid=5");
    get("nothing-here.htm");
    testsupport::setClock(2027, 1, 1, 0, 0, 0);
    get("?page=unknown");
    EXPECT_EQ(readFile(dir.file("202612.log")), "31 23:59:59,page=probe&sid=5\n31 23:59:59,page=\n");
    EXPECT_EQ(logLines(), std::vector<std::string>{"1 0:0:0,page=unknown"});

    server->setRequestLog(false);
    get("?page=probe");
    EXPECT_EQ(logLines().size(), 1u);
}

TEST_F(WebServerTest, PostFormsOfEveryKind) {
    startServer();
    // Url-encoded: the variables, and the body itself in the user slot.
    EXPECT_EQ(curl("-d 'page=probe&id=A%20B'", ""),
              "id=A B\nuser=page=probe&id=A%20B\nbase=http://127.0.0.1:" + std::to_string(port) +
                  "/\npeer=127.0.0.1\naddress=\n");

    // Multipart: fields, and an upload in a temporary file that is gone once the request is over.
    std::string content("01\r\n\0" "5--89", 10);
    writeFile(dir.file("upload.bin"), content);
    std::string reply = curl("-F page=probe -F note=hello -F 'upload=@" + dir.file("upload.bin") + "'", "");
    EXPECT_NE(reply.find("note=hello\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("upload\n"), std::string::npos) << reply;
    {
        std::lock_guard<std::mutex> guard(seenMutex);
        EXPECT_EQ(uploadContent, content);
        ASSERT_FALSE(uploadPath.empty());
        EXPECT_FALSE(std::filesystem::exists(uploadPath));
    }

    // A raw form: its last byte is not part of it.
    EXPECT_EQ(curl("-H 'Content-Type: binary/octet-stream' --data-binary 'page=probe&x=12!'", "").substr(0, 5), "x=12\n");
}

TEST_F(WebServerTest, PostBodyMustStayBelowOneMebibyte) {
    startServer();
    const std::string head = "POST /?page=probe HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const std::string fields = "page=probe&pad=";
    std::string body = fields + std::string(1048575 - fields.size(), 'p');
    std::string accepted = exchange(head + "Content-Length: 1048575\r\n\r\n" + body);
    EXPECT_NE(accepted.find("padLength=1048560\n"), std::string::npos) << accepted.substr(0, 200);

    // One byte more: the body is refused unread, the page sees the content type in the user slot.
    std::string refused = exchange(head + "Content-Length: 1048576\r\n\r\n");
    EXPECT_EQ(refused.find("padLength"), std::string::npos);
    EXPECT_NE(refused.find("user=application/x-www-form-urlencoded\n"), std::string::npos) << refused;
    // Without a query nothing names the page.
    EXPECT_EQ(exchange("POST / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 2000000\r\n\r\n"),
              errorPage("Not acceptable"));
}

TEST_F(WebServerTest, ScannerReadingIsLoggedUnderItsOwnPage) {
    startServer();
    std::string body = "vgdecoderesult=QR42&devicenumber=7";
    EXPECT_EQ(exchange("POST /scan HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body),
              errorPage("404 Not found"));
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",page=vguang&vgdecoderesult=QR42&devicenumber=7"), std::string::npos) << lines[0];
}

TEST_F(WebServerTest, MalformedRequestsGetTheErrorPages) {
    startServer();
    struct Case {
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"PUT / HTTP/1.1\r\n\r\n", "405 Method not allowed"},
        {"POST /?page=probe HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "405 Method not allowed"},
        {"GET / HTTP/1.1\r\nHost: shop\n\r\r\n", "400 Bad Request"},
        {std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), "400 Bad Request"},
        {"GET index.html HTTP/1.1\r\n\r\n", "400 Bad Request"},
        {"GET /?sid=5 HTTP/1.1\r\n\r\n", "Not acceptable"},
        {"GET /?page=unknown HTTP/1.1\r\n\r\n", "404 Not found"},
        {"GET /?page=silent HTTP/1.1\r\n\r\n", "404 Not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exchange(c.request), errorPage(c.status)) << c.request;
    }
    // Headers that never end within the request area: no reply at all.
    RawClient client(port);
    client.send("GET / HTTP/1.1\r\nX: " + std::string(HTTPapi::requestAreaSize - 1 - 19, 'h'));
    std::string reply;
    EXPECT_TRUE(client.readUntilClosed(reply));
    EXPECT_EQ(reply, "");
}

TEST_F(WebServerTest, RefusesPathsOutsideTheServedFiles) {
    std::filesystem::create_directory(dir.file("site"));
    writeFile(dir.file("secret.txt"), "secret");
    writeFile(dir.file("site/index.html"), "home");
    writeFile(dir.file("site/.hidden"), "hidden");
    writeFile(dir.file("site/x.LOG"), "log");
    writeFile(dir.file("site/backup.kbf"), "backup");
    writeFile(dir.file("site/version.cfg"), "170");
    writeFile(dir.file("site/tool.sh"), "#!/bin/sh");
    chmod(dir.file("site/tool.sh").c_str(), 0755);
    writeFile(dir.file("site/SudoraNet.kor"), "database");
    std::filesystem::create_symlink("../secret.txt", dir.file("site/link.htm"));
    std::filesystem::create_symlink("SudoraNet.kor", dir.file("site/alias.htm"));
    folder = dir.file("site");
    startServer();

    const char* targets[] = {"%2e%2e/secret.txt", "..%2fsecret.txt", "%2E%2E%2Fsecret.txt", "../secret.txt",
                             "//etc/passwd",      "SudoraNet.kor",   "sudoranet.KOR",       ".hidden",
                             "%2ehidden",         "x.LOG",           "backup.kbf",          "version.cfg",
                             "tool.sh",           "link.htm",        "alias.htm",           "a/../index.html",
                             "x.kor%00.htm",      "photo/.git/config"};
    for (const char* target : targets) {
        EXPECT_EQ(get(target), errorPage("404 File Not Found")) << target;
    }
    EXPECT_EQ(curl("-w ' %{http_code}'", "index.html"), "home 200");
}

// Clients that send nothing wait for their first bytes without a worker, and are closed without a reply
// once their time to begin has passed; a request of fewer than five bytes is read by a worker and
// answered with the error page at the read time-out.
TEST_F(WebServerTest, SilentClientsHoldNoWorkerAndTinyRequestsTimeOut) {
    const int second = socket_t::secondLength();
    startServer(false, 1);
    // The two that send are taken under the fixture's long second, read as each is taken, before the request
    // of a third is answered: no busy machine delays their bytes past their time to begin.
    RawClient tiny(port);
    RawClient served(port);
    EXPECT_EQ(get("?page=probe").substr(0, 17), "HTTP/1.1 200 OK\r\n");
    // Ten of them pass for secondsToBegin in five seconds; the request served, sent whole, has as long
    // from when a worker takes it.
    socket_t::setSecondLength(500);
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 12; i++) {
        silent.push_back(std::make_unique<RawClient>(port));
    }
    tiny.send("\n\r\n");
    served.send("GET /?page=probe&sid=11 HTTP/1.1\r\n\r\n");
    std::string reply;
    EXPECT_TRUE(served.readUntilClosed(reply));
    EXPECT_EQ(reply.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_NE(reply.find("sid=11\n"), std::string::npos);
    std::string answer;
    EXPECT_TRUE(tiny.readUntilClosed(answer));
    EXPECT_EQ(answer, errorPage("200 OK"));
    for (auto& client : silent) {
        answer.clear();
        EXPECT_TRUE(client->readUntilClosed(answer));
        EXPECT_EQ(answer, "");
    }
    socket_t::setSecondLength(second);
}

// Clients whose headers come in part and stop wait outside the workers until they are whole: beside twenty
// of them, more than the workers, a whole request is answered at once, and they stay open, unanswered.
// Their time to begin, a hundred seconds of ten here, would pass before a worker gave up on one.
TEST_F(WebServerTest, HeadersThatStopComingHoldNoWorker) {
    const int second = socket_t::secondLength();
    socket_t::setSecondLength(10000);
    startServer();
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int i = 0; i < 20; i++) {
        stalled.push_back(std::make_unique<RawClient>(port));
        stalled.back()->send("GET /?page=probe HTTP/1.1\r\nHost: sh");
    }
    const std::string reply = exchange("GET /?page=probe&sid=12 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_NE(reply.find("sid=12\n"), std::string::npos);
    for (auto& client : stalled) {
        EXPECT_TRUE(client->quietNow());
    }
    socket_t::setSecondLength(second);
}

TEST_F(WebServerTest, KeptConnectionServesRequestsInTurn) {
    writeFile(dir.file("a.htm"), "file");
    startServer(true);
    RawClient client(port);
    // Two requests in one send: the second waits in the request area.
    client.send("GET /?page=probe&sid=1 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"
                "GET /a.htm HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    std::string first = pageReply("sid=1\nbase=http://localhost/\npeer=127.0.0.1\naddress=\n", "Keep-Alive");
    EXPECT_EQ(client.readBytes(first.size()), first);
    std::string second = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Type: text/html\r\nConnection: Keep-Alive\r\n\r\nfile";
    EXPECT_EQ(client.readBytes(second.size()), second);
    std::string body = "page=probe&sid=3";
    client.send("POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    std::string last;
    EXPECT_TRUE(client.readUntilClosed(last));
    EXPECT_EQ(last, pageReply("sid=3\nuser=page=probe&sid=3\nbase=http://localhost/\npeer=127.0.0.1\naddress=\n"));
}

TEST_F(WebServerTest, FailedPageKeepsNoChangeButSendsWhatItWrote) {
    startServer();
    EXPECT_EQ(get("?page=fail"), pageReply("half"));
    EXPECT_EQ(get("?page=mark"), pageReply("marked"));
    dbCursor<WebMark> marks;
    ASSERT_EQ(marks.selectAll(), 1);
    EXPECT_EQ(marks->value, 1);
    webDatabase().commit();
}


// The log keeps no value of a masked variable, however its name is written, on one bounded line; the file
// is the owner's.
TEST(WebRequestLog, MasksTheValuesOfTheNamedVariablesOnOneBoundedLine) {
    const std::vector<std::string> names = {"password", "session"};
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"page=checkLogin&id=ADMIN&password=PAVOK", "page=checkLogin&id=ADMIN&password=***"},
        {"page=mainPage&session=123456&date=20260101", "page=mainPage&session=***&date=20260101"},
        {"PassWord=a&Session=&x=1", "PassWord=***&Session=***&x=1"},
        {"pass%77ord=secret&pass+word=kept", "pass%77ord=***&pass+word=kept"},
        {"password", "***"},
        {"{\"password\":\"PAVOK\"}&x=1", "***&x=1"},
        {"newPassword=a&sessionId=b", "newPassword=***&sessionId=***"},
        {"&&password=x=y&", "&&password=***&"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maskedRequestText(c.text, names), c.logged) << c.text;
    }
    // Bytes that would end the line or start another, and what goes beyond the length, are not written.
    EXPECT_EQ(loggedRequestText("page=x\r\n1 2:3:4,page=forged\x7F&password=a\nb", names),
              "page=x%0D%0A1 2:3:4,page=forged%7F&password=***");
    const std::string longText = "page=x&q=" + std::string(200000, 'q');
    EXPECT_EQ(loggedRequestText(longText, names), longText.substr(0, HTTPapi::loggedTextLength - 3) + "...");
    // A cut falls between whole escapes and whole Big5 characters; a text of the length fits whole.
    const std::string chinese = "page=x&q=" + std::string(1000, '\xA4');
    const std::string loggedChinese = loggedRequestText(chinese, names);
    EXPECT_EQ(loggedChinese, chinese.substr(0, 9 + (HTTPapi::loggedTextLength - 3 - 9) / 2 * 2) + "...");
    const std::string controls = "page=x&q=" + std::string(1000, '\n');
    std::string escapes = "page=x&q=";
    while (escapes.size() + 3 <= HTTPapi::loggedTextLength - 3) {
        escapes += "%0A";
    }
    EXPECT_EQ(loggedRequestText(controls, names), escapes + "...");
    const std::string exact(HTTPapi::loggedTextLength, 'q');
    EXPECT_EQ(loggedRequestText(exact, names), exact);

    testsupport::TempDir dir;
    appendMonthlyLogLine(dir.path(), "page=probe", wallClockNow());
    struct stat info;
    ASSERT_EQ(stat(std::filesystem::directory_iterator(dir.path())->path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
