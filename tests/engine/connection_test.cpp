// The connection object: request variables, text output of pages, the user slot, and the framing's
// limits on what a peer may claim.
#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/connection.h"
#include "engine/net/socket.h"
#include "tests/support/test_support.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes le32(int32_t value) {
    Bytes bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string replyOf(const WWWconnection& con) { return std::string(con.getReplyBuffer(), con.getReplyLength()); }

// A connection on one end of a socket pair; the test speaks raw bytes on the other end. A second of the
// network layer lasts as long meanwhile as the connection's reads, which wait up to 180 of them, take to last
// the test's deadline: they do not run out of time in a test that passes, so that one that fails has failed
// for what it read, and none waits longer than the deadline.
class Link {
  public:
    Link() : keptSecond(socket_t::secondLength()) {
        socket_t::setSecondLength(testsupport::deadlineMilliseconds / WWWconnection::readTimeout);
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        sock = std::make_unique<win_socket>(fds[0]);
        peer = fds[1];
        con.setSocket(sock.get());
    }
    ~Link() {
        ::close(peer);
        socket_t::setSecondLength(keptSecond);  // the next test of the process waits real seconds again
    }

    void write(const Bytes& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            done += size_t(n);
        }
    }
    Bytes read(size_t n) {
        Bytes bytes(n);
        size_t done = 0;
        while (done < n) {
            pollfd p = {peer, POLLIN, 0};
            if (poll(&p, 1, testsupport::deadlineMilliseconds) != 1) {
                break;
            }
            ssize_t got = ::recv(peer, bytes.data() + done, n - done, 0);
            if (got <= 0) {
                break;
            }
            done += size_t(got);
        }
        bytes.resize(done);
        return bytes;
    }
    bool quiet() {
        pollfd p = {peer, POLLIN, 0};
        return poll(&p, 1, 50) == 0;
    }

    WWWconnection con;
    std::unique_ptr<win_socket> sock;
    int peer;
    int keptSecond;
};

TEST(ConnectionVariables, ParsedFromQueryText) {
    const struct {
        const char* text;
        const char* name;
        int n;
        const char* value;  // null: no such variable
    } cases[] = {
        {"a+b=c%26d&e", "a b", 0, "c&d"},
        {"a+b=c%26d&e", "e", 0, ""},
        {"x=1&x=2", "x", 0, "2"},
        {"x=1&x=2", "x", 1, "1"},
        {"x=1&x=2", "x", 2, nullptr},
        {"id=A%20B&pw=%e7%4A", "pw", 0, "\xE7J"},
        {"q=100%", "q", 0, "100%"},     // a cut escape stays as it is
        {"q=%zz1", "q", 0, "%zz1"},     // so does one without hexadecimal digits
        {"q=%4", "q", 0, "%4"},
        {"page=main", "missing", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " -> " + c.name);
        WWWconnection con;
        std::string text = c.text;
        con.parseVariables(text.data(), text.size());
        const char* value = con.get(c.name, c.n);
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, c.value);
        }
    }
}

TEST(ConnectionVariables, PageAndStubAndReset) {
    WWWconnection con;
    char text[] = "stub=http%3A%2F%2Fhost%2F&page=mainPage&sid=5####";
    size_t length = strlen(text) - 4;  // the tail is not part of the request
    const char* page = con.parseVariables(text, length);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page, "mainPage");
    EXPECT_STREQ(con.getPageBase(), "http://host/");
    EXPECT_STREQ(con.get("sid"), "5");
    EXPECT_STREQ(text + length + 1, "###");

    // Without "page" there is no page name; a reset forgets every variable and nodes are reused.
    con.reset();
    EXPECT_EQ(con.get("sid"), nullptr);
    char other[] = "sid=6";
    EXPECT_EQ(con.parseVariables(other, strlen(other)), nullptr);
    EXPECT_EQ(con.getPageBase(), nullptr);
    EXPECT_STREQ(con.get("sid"), "6");
    EXPECT_EQ(con.get("sid", 1), nullptr);
}

TEST(ConnectionVariables, ElfHashTakesBytesAsSigned) {
    EXPECT_EQ(elfHash(""), 0u);
    EXPECT_EQ(elfHash("a"), 97u);
    EXPECT_EQ(elfHash("abc"), 26499u);
    EXPECT_EQ(elfHash("\xB2"), 0x0FFFFF42u);
    // High bits fold back in and the top four are always clear.
    EXPECT_EQ(elfHash("abcdefgh") >> 28, 0u);
    EXPECT_EQ(elfHash("abcdefgh"), 0x089ABAA8u);
}

TEST(ConnectionOutput, ModesAlternate) {
    WWWconnection con;
    con.appendText("<td title=\"").appendText("a\"b&c<d>e").appendText("\">");
    con.appendText(" ").appendText("").appendText("  ");
    EXPECT_EQ(replyOf(con), "<td title=\"a&quot;b&amp;c&lt;d&gt;e\">&nbsp;  ");
    EXPECT_EQ(con.getOutputMode(), WWWconnection::literalOutput);

    con.reset();
    con.appendText("<a href=\"x?q=");
    con.setOutputMode(WWWconnection::urlOutput);
    con.appendText("a b/c\xB2\x7B-9").appendText("\">");
    EXPECT_EQ(replyOf(con), "<a href=\"x?q=a+b%2Fc%B2%7B%2D9\">");

    // After a reset the first piece is literal again, converted to UTF-8 while that is on.
    con.reset();
    con.setOutputMode(WWWconnection::htmlOutput);
    con.reset();
    con.setUtf8(true);
    con.appendText("現金<").appendText("現<");
    EXPECT_EQ(replyOf(con), "\xE7\x8F\xBE\xE9\x87\x91<\xB2\x7B&lt;");
}

int destroyedWith = 0;
void destroyUserData(WWWconnection& con) { destroyedWith = *static_cast<int*>(con.getUserData()); }

TEST(ConnectionUserSlot, DestructorCalledOnlyWithData) {
    int data = 42;
    destroyedWith = 0;
    {
        WWWconnection con;
        con.setUserDestructor(destroyUserData);
    }
    EXPECT_EQ(destroyedWith, 0);
    {
        WWWconnection con;
        con.setUserDestructor(destroyUserData);
        con.setUserData(&data);
    }
    EXPECT_EQ(destroyedWith, 42);
}

TEST(ConnectionFraming, ReceivedBodiesUpToOnePieceAreNotAcknowledged) {
    for (size_t size : {size_t(65536), size_t(65537)}) {
        SCOPED_TRACE(size);
        Link link;
        Bytes body(size, 'r');
        body.back() = 'z';
        std::thread peer([&] {
            link.write(le32(int32_t(size)) + Bytes(body.begin(), body.begin() + 65536));
            if (size > 65536) {
                EXPECT_EQ(link.read(1), Bytes{1});
                link.write({'z'});
                EXPECT_EQ(link.read(1), Bytes{1});
            }
        });
        EXPECT_TRUE(link.con.receiveMessage());
        peer.join();
        EXPECT_TRUE(link.quiet());
        EXPECT_EQ(link.con.getRequestLength(), size);
        EXPECT_EQ(link.con.getRequestBuffer()[size - 1], 'z');
    }
}

TEST(ConnectionFraming, ClaimAboveTheCapBreaksTheConnectionAtOnce) {
    Link link;
    // The peer stays open: the refusal does not wait for the body.
    link.write(le32(WWWconnection::maxMessageLength + 1) + Bytes(100, 7));
    EXPECT_FALSE(link.con.receiveMessage());
    EXPECT_EQ(link.con.readInt4(), -2);
    EXPECT_STREQ(link.con.readString(), "Server disconnected.");
    EXPECT_EQ(link.con.getRequestCapacity(), WWWconnection::initialBufferSize);
    EXPECT_TRUE(link.con.isBroken());

    // Nothing more travels on a broken connection; a new socket mends it.
    link.con.appendInt4(1);
    EXPECT_FALSE(link.con.sendCommand(5));
    EXPECT_TRUE(link.quiet());
    EXPECT_EQ(link.con.getReplyLength(), 4u);
    link.con.setSocket(link.sock.get());
    EXPECT_FALSE(link.con.isBroken());
    EXPECT_TRUE(link.con.sendCommand(5));
    EXPECT_EQ(link.read(12), le32(5) + le32(4) + le32(1));
}

// A request that fits one piece, its code, length and body, leaves in one write: a server that finds its
// code alone would take it for one begun, which it may shut down to make room for a newcomer.
TEST(ConnectionFraming, ARequestOfOnePieceLeavesInOneWrite) {
    for (size_t size : {size_t(1), size_t(4000), size_t(WWWconnection::pieceSize)}) {
        SCOPED_TRACE(size);
        int fds[2];
        // Each write is a record of its own on a packet socket, read whole by one receive.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        win_socket sock(fds[0]);
        WWWconnection con;
        con.setSocket(&sock);
        const Bytes body(size, 'b');
        con.append(reinterpret_cast<const char*>(body.data()), body.size());
        ASSERT_TRUE(con.sendCommand(6));
        Bytes record(size + 100);
        const ssize_t got = ::recv(fds[1], record.data(), record.size(), MSG_DONTWAIT);
        ASSERT_GT(got, 0);
        record.resize(size_t(got));
        EXPECT_EQ(record, le32(6) + le32(int32_t(size)) + body);
        EXPECT_EQ(con.getReplyLength(), 0u);
        ::close(fds[1]);
    }
}

TEST(ConnectionFraming, ResetEmptiesTheReceivedMessage) {
    Link link;
    link.write(le32(3) + Bytes{'a', 'b', 0});
    ASSERT_TRUE(link.con.receiveMessage());
    link.con.reset();
    EXPECT_EQ(link.con.getRequestLength(), 0u);
    EXPECT_STREQ(link.con.readString(), "");
    EXPECT_TRUE(link.con.readFailed());
}

}  // namespace

// A large buffer that a connection gives back is kept by its thread for the next large message of any of
// its connections, up to the thread's bound; what a message holds survives the move into a kept buffer and
// out of it.
TEST(ConnectionBuffers, LargeBuffersGivenBackServeTheThreadsNextMessages) {
    std::thread([] {
        auto filled = [](size_t n, char seed) {
            std::string bytes(n, '\0');
            for (size_t i = 0; i < n; i++) {
                bytes[i] = char(seed + i * 7);
            }
            return bytes;
        };
        const std::string large = filled(300000, 'a');
        {
            WWWconnection first;
            first.appendBytes(large.data(), large.size());
            const size_t grown = first.getReplyCapacity();
            first.releaseLargeBuffers();
            EXPECT_EQ(first.getReplyCapacity(), WWWconnection::initialBufferSize);
            EXPECT_EQ(first.getReplyLength(), 0u);

            // Another connection of the thread grows past the kept size into the block given back, at once,
            // with what it had appended before.
            WWWconnection second;
            const std::string head = filled(1000, 'h');
            const std::string body = filled(70000, 'b');
            second.appendBytes(head.data(), head.size());
            second.appendBytes(body.data(), body.size());
            EXPECT_EQ(second.getReplyCapacity(), grown);
            EXPECT_EQ(replyOf(second), head + body);
            // Beyond it the message grows as ever and keeps its bytes.
            const std::string more = filled(grown, 'm');
            second.appendBytes(more.data(), more.size());
            EXPECT_EQ(replyOf(second), head + body + more);
            second.releaseLargeBuffers();

            // Both blocks are kept: a message takes the smallest that holds it.
            WWWconnection third;
            third.appendBytes(more.data(), more.size());
            third.appendBytes(body.data(), body.size());
            EXPECT_GT(third.getReplyCapacity(), grown);
            EXPECT_EQ(replyOf(third), more + body);
            third.releaseLargeBuffers();

            // A block above the thread's bound is not kept in place of the smaller ones.
            {
                WWWconnection huge;
                const std::string bytes(WWWconnection::threadSpareBytes + 1, 'z');
                huge.appendBytes(bytes.data(), bytes.size());
                huge.releaseLargeBuffers();
            }
            WWWconnection after;
            after.appendBytes(body.data(), body.size());
            EXPECT_EQ(after.getReplyCapacity(), grown);
            EXPECT_EQ(replyOf(after), body);
        }
    }).join();
}

// With the allocator set for the buffers, a connection's own buffer of the kept size is a block of the heap,
// and a larger message's buffer a mapped block that the thread keeps: once the thread holds one, a reply past
// the kept size maps and unmaps nothing.
TEST(ConnectionBuffers, OnlyBlocksBeyondTheKeptSizeAreMappedAndTheThreadKeepsThem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator takes the place of the one whose mapped blocks are counted";
#endif
    WWWconnection::setAllocatorForBuffers();
    std::thread([] {
        auto mappedBlocks = [] { return mallinfo2().hblks; };
        const std::string kept(WWWconnection::keptBufferSize, 'k');
        const std::string large(3 * WWWconnection::keptBufferSize, 'l');
        const size_t before = mappedBlocks();
        {
            WWWconnection first;
            first.appendBytes(kept.data(), kept.size());
            EXPECT_EQ(first.getReplyCapacity(), WWWconnection::keptBufferSize);
            EXPECT_EQ(mappedBlocks(), before);
            first.appendBytes(large.data(), large.size());
            EXPECT_EQ(mappedBlocks(), before + 1);
            first.releaseLargeBuffers();
        }
        WWWconnection next;
        next.appendBytes(kept.data(), kept.size());
        next.appendBytes(large.data(), large.size());
        EXPECT_EQ(replyOf(next), kept + large);
        next.releaseLargeBuffers();
        EXPECT_EQ(mappedBlocks(), before + 1);
    }).join();
}
