// The compressed reply of the stock report over a real command server: the server compresses the reply it
// built in place, the counter program inflates what it received and reads the rows; a damaged body.
#include "engine/core/database.h"
#include "engine/net/command_server.h"
#include "engine/net/connection.h"
#include "engine/net/socket.h"
#include "helpers/zlib_stream.h"
#include "server/core/listener_thread.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int stockRows = 12000;

// The rows of a stock report: oid, product, category, quantity, amount texts; then one empty text.
void appendStockRows(WWWconnection& con) {
    for (int i = 0; i < stockRows; i++) {
        con.appendString(std::to_string(10000 + i).c_str());
        con.appendString(("洗衣液" + std::to_string(i % 37)).c_str());
        con.appendString("清潔用品");
        con.appendString(std::to_string(i % 250 - 20).c_str());
        con.appendString((std::to_string(i * 7919 % 100003) + "." + std::to_string(i * 31 % 97)).c_str());
    }
    con.appendString("");
}

dbDatabase* serverDb;
size_t plainLength;
size_t packedLength;

// 10: the stock report, compressed in place.
bool stockCommand(WWWconnection& con) {
    serverDb->lock();
    con.receiveMessage();
    appendStockRows(con);
    plainLength = con.getReplyLength();
    compressReply(con);
    packedLength = con.getReplyLength();
    return true;
}

bool idleCommand(WWWconnection&) { return true; }

const QuelmCommandHandler handlers[12] = {idleCommand, idleCommand, idleCommand, idleCommand,
                                          idleCommand, idleCommand, idleCommand, idleCommand,
                                          idleCommand, idleCommand, stockCommand, idleCommand};

// Reads the rows as the counter program does and compares them with what the server built.
void expectStockRows(WWWconnection& con, int rows) {
    WWWconnection expected;
    appendStockRows(expected);
    expected.replaceReceived(expected.getReplyBuffer(), expected.getReplyLength());
    for (int i = 0; i < rows; i++) {
        for (int field = 0; field < 5; field++) {
            std::string want = expected.readString();
            ASSERT_EQ(std::string(con.readString()), want) << "row " << i << " field " << field;
        }
    }
}

TEST(CompressedReply, StockRowsTravelCompressedInPieces) {
    testsupport::TempDir dir;
    dbDatabase db;
    ASSERT_TRUE(db.open("CompressedReply", dir.file("server.kor").c_str()));
    serverDb = &db;
    QuelmServerApi server(&db, 12, handlers);
    // The server's listener: its stop ends the queue's workers, before the database closes.
    ListenerThread<QuelmServerApi, QuelmQueueManager> listener;
    listener.start(server, db, "localhost:0", 2, 2);
    const int port = listener.listeningPort();
    ASSERT_NE(port, 0);

    {
        std::unique_ptr<socket_t> sock(
            socket_t::connectTo(("127.0.0.1:" + std::to_string(port)).c_str(), socketTcpKind, 1, 0));
        ASSERT_TRUE(sock->isOk());
        WWWconnection con;
        con.setSocket(sock.get());
        con.appendString("STOCK");
        ASSERT_TRUE(con.sendCommand(10));
        ASSERT_TRUE(con.receiveMessage());
        // The body on the wire is the zlib stream, long enough to come in pieces.
        EXPECT_EQ(con.getRequestLength(), packedLength);
        EXPECT_GT(packedLength, size_t(WWWconnection::pieceSize));
        EXPECT_LT(packedLength, plainLength);
        EXPECT_EQ(uint8_t(con.getRequestBuffer()[0]), 0x78);

        EXPECT_EQ(decompressReply(con), 0);
        EXPECT_EQ(con.getRequestLength(), plainLength);
        EXPECT_EQ(con.getRequestPosition(), 0u);
        expectStockRows(con, stockRows);
        EXPECT_STREQ(con.readString(), "");
        EXPECT_FALSE(con.readFailed());
    }
    listener.stop();
    db.close();
}

TEST(CompressedReply, DamagedOrEmptyBody) {
    WWWconnection server;
    appendStockRows(server);
    compressReply(server);
    std::string packed(server.getReplyBuffer(), server.getReplyLength());
    // Past the first deflate blocks the stream no longer decodes.
    for (size_t at = packed.size() / 2; at < packed.size() / 2 + 64; at++) {
        packed[at] = char(packed[at] ^ 0x5A);
    }

    WWWconnection client;
    client.replaceReceived(packed.data(), packed.size());
    EXPECT_EQ(decompressReply(client), -3);
    size_t inflated = client.getRequestLength();
    EXPECT_GT(inflated, 0u);
    // The rows inflated before the damage read as sent; reading stops at the inflated bytes.
    expectStockRows(client, 100);
    while (!client.readFailed()) {
        client.readString();
    }
    EXPECT_LE(client.getRequestPosition(), inflated);

    WWWconnection empty;
    empty.replaceReceived("", 0);
    EXPECT_EQ(decompressReply(empty), -5);
    EXPECT_EQ(empty.getRequestLength(), 0u);

    // A body shorter than its compressed form grows the reply buffer.
    WWWconnection small;
    small.appendInt1(7);
    EXPECT_EQ(compressReply(small), 0);
    EXPECT_GT(small.getReplyLength(), 1u);
    small.replaceReceived(small.getReplyBuffer(), small.getReplyLength());
    EXPECT_EQ(decompressReply(small), 0);
    EXPECT_EQ(small.readInt1(), 7);
}

// The reply's deflate state is kept from reply to reply and reset: each reply is the stream a fresh
// compression at the level gives, whatever came before it and at whichever level.
TEST(CompressedReply, SameBytesAsAFreshStream) {
    for (int level : {6, 1, 6}) {
        for (int rows : {stockRows, 3, 0}) {
            WWWconnection reply;
            for (int i = 0; i < rows; i++) {
                reply.appendString(("洗衣液" + std::to_string(i % 37)).c_str());
            }
            TMemoryStream body(reply.getReplyBuffer(), reply.getReplyLength());
            TMemoryStream fresh;
            ASSERT_EQ(TZlib().compress(body, fresh, level), 0);
            ASSERT_EQ(compressReply(reply, level), 0);
            EXPECT_EQ(std::string(reply.getReplyBuffer(), reply.getReplyLength()),
                      std::string(fresh.data(), fresh.size()))
                << "level " << level << ", rows " << rows;
        }
    }
}

}  // namespace
