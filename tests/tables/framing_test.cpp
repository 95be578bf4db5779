// Request and reply framing: the bytes of every value, message layouts, acknowledged pieces, and
// received bodies that are short or lie about their counts.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/connection.h"
#include "engine/net/socket.h"
#include "tables/datetime.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using tabletest::Bytes;
using tabletest::i32;
using tabletest::operator+;

// Copies n bytes into a Bytes value, so that buffers of different kinds can be compared and
// printed by value. With n of 0 the result is empty and the pointer is not read through.
Bytes bytesOf(const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    return Bytes(p, p + n);
}

// A connection on one end of a socket pair; the test speaks raw bytes on the other end.
class RawPeer {
  public:
    // One end of the pair goes into the win_socket that the connection uses, the other stays a
    // plain descriptor in peer. The socket object belongs to sock; the connection is handed its
    // raw pointer.
    RawPeer() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        sock = std::make_unique<win_socket>(fds[0]);
        peer = fds[1];
        con.setSocket(sock.get());
        // Reads of the framing wait 180 seconds of the network layer: here together the tests' deadline, so
        // that none runs out of time in a test and a read that fails has failed for what it read.
        socket_t::setSecondLength(testsupport::deadlineMilliseconds / WWWconnection::readTimeout);
    }
    // Restoring the second matters as much as closing: the length is static in socket_t, so a
    // changed value would outlive this object and reach tests that use no RawPeer.
    ~RawPeer() {
        closePeer();
        socket_t::setSecondLength(keptSecond);  // the next test of the process waits real seconds again
    }

    // May be called twice: a test closes early to act as a vanished peer, and the destructor calls
    // it again. Setting peer to -1 keeps that second call from closing a descriptor number the
    // process may have reused by then.
    void closePeer() {
        if (peer >= 0) {
            ::close(peer);
            peer = -1;
        }
    }
    // Sends every byte, looping because send may take part of the buffer. On an error the
    // assertion leaves this method alone; the caller goes on and meets the failure in its own
    // checks.
    void write(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return. Without it SIGPIPE
            // would end the whole test process.
            ssize_t n = ::send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            done += size_t(n);
        }
    }
    // Returns the n bytes, or fewer if the deadline passes, the other end closes or an error
    // occurs. A caller sees the shortfall by comparing the content or the size. The deadline
    // starts again for each chunk, not once for the whole read.
    Bytes read(size_t n) {
        Bytes bytes(n);
        size_t done = 0;
        while (done < n) {
            pollfd p = {peer, POLLIN, 0};
            if (poll(&p, 1, testsupport::deadlineMilliseconds) != 1) {
                bytes.resize(done);
                break;
            }
            ssize_t got = ::recv(peer, bytes.data() + done, n - done, 0);
            // Zero means the other end closed, a negative value an error; both end the read with
            // what came before.
            if (got <= 0) {
                bytes.resize(done);
                break;
            }
            done += size_t(got);
        }
        return bytes;
    }
    // Nothing more arrived within a short time.
    bool quiet() {
        // poll returns 0 just on a timeout. Waiting bytes give 1, and so does a hang-up, which is
        // reported without being asked for; so a closed connection does not count as quiet.
        pollfd p = {peer, POLLIN, 0};
        return poll(&p, 1, 50) == 0;
    }
    // Sends one framed body and lets the connection receive it.
    bool deliver(const Bytes& body) {
        // The body is written in full before anything receives it, on the same thread, so it has
        // to fit the socket buffer. The length word is the body's true size; the tests of short
        // bodies rely on this, as their framing is right and just the content is short.
        write(i32(int32_t(body.size())) + body);
        return con.receiveMessage();
    }

    WWWconnection con;
    std::unique_ptr<win_socket> sock;
    // -1 once closed.
    int peer = -1;
    // The initializer runs before the constructor's body, so it catches the length of a second
    // before the constructor changes it.
    int keptSecond = socket_t::secondLength();
};

// A target type for dbReference and nothing more; the tests use the object id, not a record behind
// it.
struct Unset {};

TEST(Framing, BytesOfEveryValue) {
    // The lambdas below capture these two arrays by reference, so they are declared here, where
    // they last as long as the table of cases.
    dbArray<signed char> bytes;
    const signed char three[] = {1, 2, -3};
    bytes.assign(three, 3);
    dbArray<signed char> none;
    // Numbers go low byte first: -2 is 0xFFFFFFFE and becomes FE FF FF FF, 1.5f is 0x3FC00000 and
    // becomes 00 00 C0 3F, and reference 8194 is 0x2002 and becomes 02 20 00 00. Text is sent as
    // Big5 with a closing NUL, and a null pointer gives the same single NUL as an empty text. An
    // unset date is -1, so four FF bytes, while a null reference is 0. A byte array carries a
    // four-byte count first; raw bytes carry none.
    const struct {
        const char* what;
        std::function<void(WWWconnection&)> append;
        Bytes expected;
    } cases[] = {
        {"int32", [](WWWconnection& c) { c.appendInt4(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int16", [](WWWconnection& c) { c.appendInt2(-3); }, {0xFD, 0xFF}},
        {"int1", [](WWWconnection& c) { c.appendInt1(-1); }, {0xFF}},
        {"bool", [](WWWconnection& c) { c.appendBool(true).appendBool(false); }, {0x01, 0x00}},
        {"real4", [](WWWconnection& c) { c.appendReal4(1.5f); }, {0x00, 0x00, 0xC0, 0x3F}},
        {"real8", [](WWWconnection& c) { c.appendReal8(-0.25); }, {0, 0, 0, 0, 0, 0, 0xD0, 0xBF}},
        {"text", [](WWWconnection& c) { c.appendString("ab"); }, {'a', 'b', 0}},
        {"Big5 text", [](WWWconnection& c) { c.appendString("現金"); }, {0xB2, 0x7B, 0xAA, 0xF7, 0}},
        {"empty text", [](WWWconnection& c) { c.appendString(""); }, {0}},
        {"null text", [](WWWconnection& c) { c.appendString(nullptr); }, {0}},
        {"date", [](WWWconnection& c) { appendDateTime(c, dbDateTime(time_t(1173053350))); }, i32(1173053350)},
        {"unset date", [](WWWconnection& c) { appendDateTime(c, dbDateTime()); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"reference", [](WWWconnection& c) { c.appendReference(dbReference<Unset>(8194)); }, {0x02, 0x20, 0, 0}},
        {"null reference", [](WWWconnection& c) { c.appendReference(dbReference<Unset>()); }, {0, 0, 0, 0}},
        {"byte array", [&](WWWconnection& c) { c.appendByteArray(bytes); }, {3, 0, 0, 0, 1, 2, 0xFD}},
        {"empty byte array", [&](WWWconnection& c) { c.appendByteArray(none); }, {0, 0, 0, 0}},
        {"raw bytes", [](WWWconnection& c) { c.appendBytes("xyz", 2); }, {'x', 'y'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection per case, so the reply buffer holds that one value from offset 0. No
        // socket is needed, since appending just fills the buffer.
        WWWconnection con;
        c.append(con);
        EXPECT_EQ(bytesOf(con.getReplyBuffer(), con.getReplyLength()), c.expected);
    }
}

TEST(Framing, ValuesReadBackEqual) {
    RawPeer link;
    // Serves as an encoder without a socket. Its reply buffer is taken as the body and delivered
    // through the link, which adds the length word.
    WWWconnection sender;
    dbArray<signed char> picture;
    const signed char jpeg[] = {-1, -40, -1, -32, 0, 16};
    picture.assign(jpeg, sizeof jpeg);
    // The body carries no type marks, so the reads further down have to follow exactly this order.
    // A value added here needs its read at the same place there.
    sender.appendString("SO").appendInt4(-123456).appendInt2(-7).appendInt1(-100).appendBool(true);
    sender.appendReal4(12.75f).appendReal8(-1234.5678).appendString("").appendString("現金");
    appendDateTime(sender, dbDateTime(time_t(1293940800)));
    appendDateTime(sender, dbDateTime());
    sender.appendReference(dbReference<Unset>(8200)).appendByteArray(picture);
    Bytes body = bytesOf(sender.getReplyBuffer(), sender.getReplyLength());
    ASSERT_TRUE(link.deliver(body));

    WWWconnection& con = link.con;
    EXPECT_STREQ(con.readString(), "SO");
    EXPECT_EQ(con.readInt4(), -123456);
    EXPECT_EQ(con.readInt2(), -7);
    EXPECT_EQ(con.readInt1(), -100);
    EXPECT_TRUE(con.readBool());
    // Exact comparison is right for both floating-point values: their bits travel unchanged, with
    // no rounding on the way.
    EXPECT_EQ(con.readReal4(), 12.75f);
    EXPECT_EQ(con.readReal8(), -1234.5678);
    EXPECT_STREQ(con.readString(), "");
    EXPECT_STREQ(con.readString(), "現金");
    EXPECT_EQ(readDateTime(con).getStamp(), 1293940800);
    // An unset date comes back as -1, distinct from the valid stamp 0.
    EXPECT_EQ(readDateTime(con).getStamp(), -1);
    dbReference<Unset> ref;
    con.readReference(ref);
    EXPECT_EQ(ref.getOid(), 8200u);
    dbArray<signed char> back;
    ASSERT_TRUE(con.readByteArray(back));
    EXPECT_EQ(bytesOf(back.data(), back.length()), bytesOf(jpeg, sizeof jpeg));
    EXPECT_FALSE(con.readFailed());
    // The values take 3+4+2+1+1, 4+8+1+5, 4+4 and 4+4+6 bytes, 51 together. The position equal to
    // the size shows that the reads left nothing over.
    EXPECT_EQ(con.getRequestPosition(), body.size());
    EXPECT_EQ(con.getRequestLength(), body.size());
}

TEST(Framing, RequestAndReplyLayouts) {
    RawPeer link;
    // An empty body: the command word alone.
    ASSERT_TRUE(link.con.sendCommand(5));
    EXPECT_EQ(link.read(4), i32(5));
    // Silence here means that no length word of 0 follows the command.
    EXPECT_TRUE(link.quiet());
    // The body of one empty text: 4 + 4 + 1 bytes.
    link.con.appendString("");
    ASSERT_TRUE(link.con.sendCommand(9));
    EXPECT_EQ(link.read(9), i32(9) + i32(1) + Bytes{0});
    // A successful send empties the reply buffer; otherwise the flush below would send the empty
    // text once more.
    EXPECT_EQ(link.con.getReplyLength(), 0u);
    // A reply: the length word and the body; an empty reply sends nothing.
    ASSERT_TRUE(link.con.flushMessage());
    EXPECT_TRUE(link.quiet());
    link.con.appendInt4(-1);
    ASSERT_TRUE(link.con.flushMessage());
    // A reply has no command word in front: 4 bytes of length and 4 of body.
    EXPECT_EQ(link.read(8), i32(4) + i32(-1));
    EXPECT_TRUE(link.quiet());
}

TEST(Framing, BuffersGrowByDoubling) {
    // The buffer grows as soon as the total reaches the capacity: 4000 + 95 = 4095 stays within
    // 4096, but 4000 + 96 = 4096 already doubles it to 8192. Where doubling is not enough the
    // buffer takes the needed size, so 10000 bytes give 10000.
    const struct {
        size_t used;
        size_t added;
        size_t capacity;
    } cases[] = {
        {0, 4095, 4096}, {4000, 95, 4096}, {4000, 96, 8192}, {0, 5000, 8192}, {0, 10000, 10000}, {0, 20000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.used << " + " << c.added);
        WWWconnection con;
        std::string filler(c.used + c.added, 'x');
        // With used at 0 this appends nothing, and the next call alone decides the growth.
        con.appendBytes(filler.data(), c.used);
        con.appendBytes(filler.data(), c.added);
        EXPECT_EQ(con.getReplyCapacity(), c.capacity);
        EXPECT_EQ(con.getReplyLength(), c.used + c.added);
    }
    // A reset empties the message but keeps the buffer.
    WWWconnection con;
    // 9000 is beyond the doubled 8192, so the capacity is exactly 9000, a size that a fresh buffer
    // could not be mistaken for.
    std::string big(9000, 'y');
    con.appendBytes(big.data(), big.size());
    con.reset();
    EXPECT_EQ(con.getReplyLength(), 0u);
    EXPECT_EQ(con.getReplyCapacity(), 9000u);
}

TEST(Framing, LargeBodiesTravelInAcknowledgedPieces) {
    // Up to 65,536 bytes: one write, no acknowledgement.
    {
        RawPeer link;
        std::string body(65536, 'a');
        link.con.appendBytes(body.data(), body.size());
        // The other end needs its own thread: a flush of this size may block until somebody drains
        // the socket.
        std::thread peer([&] {
            EXPECT_EQ(link.read(4), i32(65536));
            EXPECT_EQ(link.read(65536).size(), 65536u);
        });
        EXPECT_TRUE(link.con.flushMessage());
        peer.join();
        EXPECT_TRUE(link.quiet());
    }
    // 65,537 bytes: a piece, an acknowledgement, one byte, an acknowledgement.
    {
        RawPeer link;
        std::string body(65537, 'b');
        // A last byte of its own shows that the second piece is the tail of the body and not a
        // repeat from its start.
        body.back() = 'z';
        link.con.appendBytes(body.data(), body.size());
        std::thread peer([&] {
            EXPECT_EQ(link.read(4), i32(65537));
            EXPECT_EQ(link.read(65536).size(), 65536u);
            EXPECT_TRUE(link.quiet());  // the sender waits for the acknowledgement
            // The sender accepts 0x55 as well, although the receiver of this framing acknowledges
            // with a 1: the byte counts by its arrival, not by its value.
            link.write({0x55});
            EXPECT_EQ(link.read(1), Bytes{'z'});
            link.write({0x55});
        });
        EXPECT_TRUE(link.con.flushMessage());
        peer.join();
        EXPECT_EQ(link.con.getReplyLength(), 0u);
    }
    // Receiving 100,000 bytes: 65,536 and 34,464, each acknowledged with a 1.
    {
        RawPeer link;
        Bytes body(100000);
        for (size_t i = 0; i < body.size(); i++) {
            // Steps of 7 modulo 256, for example 37 * 7 = 259 giving 3. Neighbouring bytes differ,
            // so a lost or shifted byte shows in the comparison.
            body[i] = (unsigned char)(i * 7);
        }
        std::thread peer([&] {
            // Stops after the first piece and holds back the rest until the acknowledgement is in,
            // so a receiver that waited for the whole body first would get no further.
            link.write(i32(100000) + Bytes(body.begin(), body.begin() + 65536));
            EXPECT_EQ(link.read(1), Bytes{1});
            link.write(Bytes(body.begin() + 65536, body.end()));
            EXPECT_EQ(link.read(1), Bytes{1});
        });
        EXPECT_TRUE(link.con.receiveMessage());
        peer.join();
        EXPECT_EQ(bytesOf(link.con.getRequestBuffer(), link.con.getRequestLength()), body);
    }
    // A sender whose piece is not acknowledged fails and keeps its message.
    {
        RawPeer link;
        std::string body(70000, 'c');
        link.con.appendBytes(body.data(), body.size());
        std::thread peer([&] {
            // Takes the length word and the first piece, then closes where the sender expects its
            // acknowledgement. The 4464 bytes left of the 70000 are not reached.
            link.read(4 + 65536);
            link.closePeer();
        });
        EXPECT_FALSE(link.con.flushMessage());
        peer.join();
        // The length still counts the piece that was already sent: a failure leaves the message
        // whole.
        EXPECT_EQ(link.con.getReplyLength(), 70000u);
    }
}

TEST(Framing, FailedReceiveReadsAsDisconnected) {
    const struct {
        const char* what;
        Bytes sent;
    } cases[] = {
        {"closed", {}},
        {"half a length word", {4, 0}},
        {"short body", i32(10) + Bytes{1, 2, 3}},
        {"negative length", i32(-5) + Bytes{1, 2, 3, 4, 5}},
        {"huge length", i32(0x7FFFFFFF) + Bytes(1000, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer link;
        // Bytes written before the close stay readable, so the connection gets these first and
        // then the end of the stream. It therefore fails at once instead of waiting for its
        // timeout.
        link.write(c.sent);
        link.closePeer();
        EXPECT_FALSE(link.con.receiveMessage());
        // A failed receive leaves a made-up request behind: the number -2 and a text. Code that
        // reads a status and a message can then handle a lost connection like an ordinary refusal,
        // which is why readFailed stays false.
        EXPECT_EQ(link.con.readInt4(), -2);
        EXPECT_STREQ(link.con.readString(), "Server disconnected.");
        EXPECT_FALSE(link.con.readFailed());
        // Only what arrived was ever made room for.
        EXPECT_LT(link.con.getRequestCapacity(), 1u << 20);
    }
    // A connection without a socket fails the same way.
    WWWconnection alone;
    EXPECT_FALSE(alone.sendCommand(1));
    EXPECT_FALSE(alone.receiveMessage());
    EXPECT_EQ(alone.readInt4(), -2);
}

TEST(Framing, ShortOrLyingBodyIsRefused) {
    const struct {
        const char* what;
        Bytes body;
        std::function<void(WWWconnection&)> read;
    } cases[] = {
        {"int32 from two bytes", {1, 2}, [](WWWconnection& c) { EXPECT_EQ(c.readInt4(), 0); }},
        {"real8 from four bytes", {1, 2, 3, 4}, [](WWWconnection& c) { EXPECT_EQ(c.readReal8(), 0.0); }},
        {"text without its NUL", {'a', 'b'}, [](WWWconnection& c) { EXPECT_STREQ(c.readString(), ""); }},
        {"text past the end", {'a', 0},
         [](WWWconnection& c) {
             EXPECT_STREQ(c.readString(), "a");
             // The two bytes are used up by the first text, so this read fails and gives an empty
             // text, not a null pointer.
             EXPECT_STREQ(c.readString(), "");
         }},
        {"byte count beyond the body", i32(5) + Bytes{'x'},
         [](WWWconnection& c) {
             // The array starts with one element, so that a refusal can be seen to leave it alone:
             // the count says 5 while one byte follows.
             dbArray<signed char> kept;
             signed char nine = 9;
             kept.assign(&nine, 1);
             EXPECT_FALSE(c.readByteArray(kept));
             ASSERT_EQ(kept.length(), 1u);
             EXPECT_EQ(*kept.at(0), 9);
         }},
        {"negative byte count", i32(-1) + Bytes{1, 2, 3},
         [](WWWconnection& c) {
             dbArray<signed char> bytes;
             // A count of -1 is refused as it stands; taken as unsigned it would ask for about
             // four billion bytes.
             EXPECT_FALSE(c.readByteArray(bytes));
             EXPECT_EQ(bytes.length(), 0u);
         }},
        {"raw bytes beyond the body", {1, 2, 3},
         [](WWWconnection& c) {
             // Filled with 7 beforehand, so the zeros must come from readBytes. Three of the four
             // wanted bytes exist, yet none is copied: the call returns 0 and clears the whole
             // output.
             unsigned char out[4] = {7, 7, 7, 7};
             EXPECT_EQ(c.readBytes(out, 4), 0u);
             EXPECT_EQ(bytesOf(out, 4), (Bytes{0, 0, 0, 0}));
         }},
        {"a failed read fails every later one", i32(1) + Bytes{'a', 0},
         [](WWWconnection& c) {
             // The body has 6 bytes. The number takes 4, the real8 then needs 8 where 2 remain,
             // and from there on each read yields zero or an empty text.
             EXPECT_EQ(c.readInt4(), 1);
             EXPECT_EQ(c.readReal8(), 0.0);
             EXPECT_STREQ(c.readString(), "");  // would fit, but the body already failed
             EXPECT_EQ(c.readInt1(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer link;
        ASSERT_TRUE(link.deliver(c.body));
        c.read(link.con);
        EXPECT_TRUE(link.con.readFailed());
        // A refused read must not move the position past the end of the body.
        EXPECT_LE(link.con.getRequestPosition(), c.body.size());
    }

    // Reading exactly to the end is no failure; any byte but 0 is true; the next message reads afresh.
    RawPeer link;
    ASSERT_TRUE(link.deliver({2, 'x', 0}));
    EXPECT_TRUE(link.con.readBool());
    EXPECT_STREQ(link.con.readString(), "x");
    EXPECT_FALSE(link.con.readFailed());
    // All three bytes are used, so this one further read is what sets the failure.
    EXPECT_EQ(link.con.readInt1(), 0);
    EXPECT_TRUE(link.con.readFailed());
    ASSERT_TRUE(link.deliver(i32(77)));
    // Receiving a new message clears the failure of the previous one, so a connection stays usable
    // after a bad body.
    EXPECT_FALSE(link.con.readFailed());
    EXPECT_EQ(link.con.readInt4(), 77);
}

}  // namespace
