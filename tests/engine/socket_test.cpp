// TCP sockets on the loopback interface.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/socket.h"
#include "tests/support/test_support.h"

namespace {

std::string errorOf(const socket_t& s) {
    char text[64];
    s.getErrorText(text, sizeof text);
    return text;
}

std::string address(const char* host, int port) {
    return std::string(host) + ":" + std::to_string(port);
}

long long nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

void sleepMs(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

bool noDelay(const socket_t& s) {
    int on = 0;
    socklen_t len = sizeof on;
    return getsockopt(s.getHandle(), IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

// A listener on a free port with one client connected and accepted.
class SocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::beginTestDeadline();
        socket_t::setSecondLength(secondMs);
    }
    void TearDown() override { socket_t::setSecondLength(1000); }

    // Listens on port 0 of the address form and takes the port the system chose.
    void connectPair(const std::string& listenAddress = "localhost:%d") {
        char text[300];
        std::snprintf(text, sizeof text, listenAddress.c_str(), 0);
        listener = socket_t::openListener(text, socketTcpKind, 5);
        ASSERT_TRUE(listener->isOk()) << text << ": " << errorOf(*listener);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(getsockname(listener->getHandle(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
        port = ntohs(bound.sin_port);
        client = socket_t::connectTo(address("127.0.0.1", port).c_str(), socketTcpKind, 1, 0);
        ASSERT_TRUE(client->isOk()) << errorOf(*client);
        server = listener->accept();
        ASSERT_NE(server, nullptr) << errorOf(*listener);
    }

    int secondMs = 50;
    int port = 0;
    std::unique_ptr<socket_t> listener, client, server;
};

TEST_F(SocketTest, EveryListenerAddressFormCarriesBytesBothWays) {
    // The reads' ten seconds last the test's deadline: bytes a busy machine delays still come within them.
    socket_t::setSecondLength(testsupport::deadlineMilliseconds / 10);
    for (const char* form : {"localhost:%d", ":%d", "LOCALHOST:%d"}) {
        SCOPED_TRACE(form);
        connectPair(form);
        EXPECT_TRUE(noDelay(*client));
        EXPECT_TRUE(noDelay(*server));
        EXPECT_EQ(server->getPeerName(), "127.0.0.1");

        ASSERT_TRUE(client->write("\x01\x00\x00\x00" "abc", 7));
        char buffer[16] = {};
        EXPECT_EQ(server->read(buffer, 4, 4, 10), 4);  // the header alone
        EXPECT_EQ(std::memcmp(buffer, "\x01\x00\x00\x00", 4), 0);
        EXPECT_EQ(server->read(buffer, 1, sizeof buffer, -1), 3);
        EXPECT_EQ(std::string(buffer, 3), "abc");

        ASSERT_TRUE(server->writeString("reply"));
        ASSERT_TRUE(server->writeString(""));
        EXPECT_TRUE(client->readString(buffer, sizeof buffer, 10));
        EXPECT_STREQ(buffer, "reply");
        EXPECT_TRUE(client->readString(buffer, sizeof buffer, 10));
        EXPECT_STREQ(buffer, "");
        EXPECT_TRUE(client->isOk());
        EXPECT_EQ(errorOf(*client), "ok");
    }
}

TEST_F(SocketTest, BadAddressesAreRefused) {
    const testsupport::ClosedPort held;
    const int p = held.number();
    std::string longHost(256, 'a');
    for (const std::string& bad : {std::to_string(p), longHost + ":" + std::to_string(p), std::string("localhost:65536"),
                                   std::string("localhost:80x"), std::string("localhost:")}) {
        SCOPED_TRACE(bad);
        auto l = socket_t::openListener(bad.c_str(), socketTcpKind, 5);
        EXPECT_EQ(errorOf(*l), "bad address");
        auto c = socket_t::connectTo(bad.c_str(), socketTcpKind, 1, 0);
        EXPECT_EQ(errorOf(*c), "bad address");
    }
    auto c = socket_t::connectTo(address("", p).c_str(), socketTcpKind, 5, 5);  // no host: fails at once
    EXPECT_EQ(errorOf(*c), "bad address");
}

TEST_F(SocketTest, TimedReadReturnsWhatCameWhenTimeRunsOut) {
    connectPair();
    char buffer[4];
    long long start = nowMs();
    EXPECT_EQ(server->read(buffer, 4, 4, 4), 0);
    EXPECT_GE(nowMs() - start, 4 * secondMs - 5);
    EXPECT_TRUE(server->isOk());

    // Two bytes of the four, once they have come: the read's time runs out with them.
    ASSERT_TRUE(client->write("ab", 2));
    ASSERT_TRUE(testsupport::eventually([&] {
        int waiting = 0;
        return ioctl(server->getHandle(), FIONREAD, &waiting) == 0 && waiting == 2;
    }));
    EXPECT_EQ(server->read(buffer, 4, 4, 2), 2);

    EXPECT_FALSE(client->readString(buffer, sizeof buffer, 1));
    EXPECT_FALSE(client->isOk());
}

TEST_F(SocketTest, TimedReadCountsItsTimeFromTheCall) {
    secondMs = 200;
    socket_t::setSecondLength(secondMs);
    connectPair();
    // One byte every two seconds: the bytes that come after the first do not use the read's time up, and
    // all four arrive within it (which lasts as long as a test waits for what must come).
    std::thread writer([&] {
        for (int i = 0; i < 4; i++) {
            sleepMs(2 * secondMs);
            client->write("x", 1);
        }
    });
    char buffer[4];
    EXPECT_EQ(server->read(buffer, 4, 4, testsupport::deadlineMilliseconds / secondMs), 4);
    writer.join();
}

TEST_F(SocketTest, ConnectToClosedPortGivesUpAfterItsAttempts) {
    const testsupport::ClosedPort held;
    std::string closed = address("127.0.0.1", held.number());
    long long start = nowMs();
    auto s = socket_t::connectTo(closed.c_str(), socketTcpKind, 3, 2);
    EXPECT_GE(nowMs() - start, 2 * 2 * secondMs - 5);  // three passes, two pauses
    EXPECT_FALSE(s->isOk());
    EXPECT_EQ(errorOf(*s), "exceed limit of attempts of connection to server");
    EXPECT_EQ(s->getHandle(), -1);

    for (int attempts : {0, -1}) {  // still one pass, and no more
        auto once = socket_t::connectTo(closed.c_str(), socketTcpKind, attempts, 1000);
        EXPECT_EQ(errorOf(*once), "exceed limit of attempts of connection to server");
    }
}

TEST_F(SocketTest, ClosedPeerBreaksTheConnection) {
    // The read's sixty seconds last the test's deadline: a close that a busy machine delays still comes within.
    socket_t::setSecondLength(testsupport::deadlineMilliseconds / 60);
    connectPair();
    server.reset();
    char buffer[8];
    EXPECT_EQ(client->read(buffer, 4, 4, 60), -1);
    EXPECT_EQ(errorOf(*client), "connection is broken");

    // Writing on into the broken connection fails and does not stop the process.
    static char block[65536];
    bool written = true;
    for (int i = 0; i < 100 && written; i++) {
        written = client->write(block, sizeof block);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(client->isOk());
}

TEST_F(SocketTest, WriteToAPeerThatDoesNotReadFailsAfterTheSendTimeOut) {
    socket_t::setSecondLength(20);  // the 60 seconds last 1.2 s
    connectPair();
    for (socket_t* writer : {server.get(), client.get()}) {
        // Small buffers on both sides, so that the writer waits at once.
        socket_t* reader = writer == server.get() ? client.get() : server.get();
        int small = 4096;
        setsockopt(writer->getHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(reader->getHandle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::vector<char> bytes(4 * 1024 * 1024, 'x');
        auto start = std::chrono::steady_clock::now();
        // A write that never times out is ended at the test's deadline, and fails the test.
        std::promise<void> written;
        std::thread watchdog([&, ended = written.get_future()] {
            if (ended.wait_for(std::chrono::milliseconds(testsupport::millisecondsLeft())) != std::future_status::ready) {
                ADD_FAILURE() << "the write waited past the test's deadline";
                ::shutdown(writer->getHandle(), SHUT_RDWR);
            }
        });
        EXPECT_FALSE(writer->write(bytes.data(), bytes.size()));
        written.set_value();
        watchdog.join();
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_EQ(errorOf(*writer), "Resource temporarily unavailable");
    }
}

TEST_F(SocketTest, ClosedOrShutSocketIsNotOpened) {
    // The reads' second lasts the test's deadline: a shutdown that a busy machine delays still comes within.
    socket_t::setSecondLength(testsupport::deadlineMilliseconds);
    connectPair();
    ASSERT_TRUE(client->shutdown());
    char buffer[8];
    EXPECT_EQ(client->read(buffer, 1, 1, 1), -1);
    EXPECT_EQ(errorOf(*client), "socket not opened");
    EXPECT_EQ(server->read(buffer, 1, 1, 1), -1);  // the peer sees the shutdown
    EXPECT_EQ(errorOf(*server), "connection is broken");

    ASSERT_TRUE(server->close());
    EXPECT_TRUE(server->close());
    EXPECT_EQ(server->getHandle(), -1);
    EXPECT_FALSE(server->write("x", 1));
    EXPECT_EQ(errorOf(*server), "socket not opened");
    EXPECT_EQ(server->getPeerName(), "");
    EXPECT_EQ(server->accept(), nullptr);
    EXPECT_EQ(errorOf(*server), "socket not opened");
}

TEST_F(SocketTest, CancelAcceptWakesABlockedAccept) {
    auto l = socket_t::openListener("localhost:0", socketTcpKind, 5);
    ASSERT_TRUE(l->isOk());
    std::unique_ptr<socket_t> accepted;
    bool returned = false;
    std::atomic<pid_t> waiting{0};
    std::thread acceptor([&] {
        waiting = gettid();
        accepted = l->accept();
        returned = true;
    });
    // Cancelled while it waits in the accept.
    EXPECT_TRUE(testsupport::eventually([&] { return waiting != 0 && testsupport::threadSleeps(waiting); }));
    EXPECT_TRUE(l->cancelAccept());
    acceptor.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(accepted, nullptr);
    EXPECT_EQ(l->getHandle(), -1);
}

TEST_F(SocketTest, LocalChannelIsAnInvalidAccessMode) {
    connectPair();
    std::string local = address("localhost", port);
    EXPECT_EQ(errorOf(*socket_t::connectTo(local.c_str(), socketLocalKind, 1, 0)), "invalid access mode");
    EXPECT_EQ(errorOf(*socket_t::connectTo(local.c_str(), socketAnyKind, 1, 0)), "invalid access mode");
    EXPECT_EQ(errorOf(*socket_t::openListener(local.c_str(), socketAnyKind, 5)), "invalid access mode");
    // Kind 0 with a host that is not this machine's name is TCP.
    EXPECT_TRUE(socket_t::connectTo(address("127.0.0.1", port).c_str(), socketAnyKind, 1, 0)->isOk());
}

TEST(SocketErrorText, EveryCodeHasItsText) {
    struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "ok"},
        {-1, "socket not opened"},
        {-2, "bad address"},
        {-3, "exceed limit of attempts of connection to server"},
        {-4, "connection is broken"},
        {-5, "invalid access mode"},
        {ECONNREFUSED, "Connection refused"},
        {-6, "unknown error code 4294967290"},
        {100000, "unknown error code 100000"},
    };
    for (auto& c : cases) {
        char text[64];
        win_socket::errorText(c.code, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.code;
    }
    char small[8];
    win_socket::errorText(-3, small, sizeof small);
    EXPECT_STREQ(small, "exceed ");
}

}  // namespace
