// The request-failure log as the command server writes it: one record per failed request, nothing
// else of the request kept, and no login password stored; and what the serving loop commits.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/command_server.h"
#include "engine/net/connection.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "tables/request_log.h"
#include "tables/request_log_insert.h"
#include "tables/setup.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using tabletest::Bytes;
using tabletest::i32;
using tabletest::text;
using tabletest::operator+;

dbDatabase* serverDb;

// 1: reads a login request, then fails.
bool failingLogin(WWWconnection& con) {
    serverDb->lock();
    con.receiveMessage();
    con.readInt4();
    con.readInt4();
    con.readString();
    con.readString();
    throw std::runtime_error("login failed");
}

// 6: stores a record, reads a text and an int32, then fails.
bool failingInsert(WWWconnection& con) {
    serverDb->lock();
    ServerSetup setup{8001, true, 25, 1, 30, 0};
    insert(setup);
    con.receiveMessage();
    con.readString();
    con.readInt4();
    throw dbException(dbDatabase::InternalError);
}

// Marks in the table which handler ran: its command code in the port field.
void storeMark(int32_t command) {
    ServerSetup mark{command, false, 0, 0, 0, 0};
    insert(mark);
}

// 5: stores its mark and replies.
bool storingCommand(WWWconnection& con) {
    serverDb->lock();
    storeMark(5);
    con.appendInt4(-1);
    return true;
}

// 7: stores its mark, replies and ends the connection.
bool storingLogout(WWWconnection& con) {
    serverDb->lock();
    storeMark(7);
    con.appendInt4(-1);
    return false;
}

// 11: the session end stores its mark too.
bool storingSessionEnd(WWWconnection&) {
    serverDb->lock();
    storeMark(11);
    return true;
}

bool idleCommand(WWWconnection&) { return true; }

const QuelmCommandHandler handlers[12] = {
    idleCommand, failingLogin, idleCommand, idleCommand, idleCommand, storingCommand,
    failingInsert, storingLogout, idleCommand, idleCommand, idleCommand, storingSessionEnd};

struct StoredFailure {
    int32_t stamp;
    int32_t command;
    std::string errMsg;
    Bytes errBuf;
};

class RequestLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerServerTables();
        serverDb = &db;
        ASSERT_TRUE(db.open("RequestLogTest", dir.file("server.kor").c_str()));
        server = std::make_unique<QuelmServerApi>(&db, 12, handlers);
        server->setCommandWait(60);
        server->setFailureLog(insertRequestFailure);
        ASSERT_TRUE(server->open("localhost:0", socketTcpKind, 5));
        port = server->boundPort();
        manager = std::make_unique<QuelmQueueManager>(*server, db, 2, 2);
        listener = std::thread([this] { manager->start(); });
    }

    void TearDown() override {
        if (listener.joinable()) {  // not when the set-up failed before the server started
            manager->stop();
            listener.join();
        }
        manager.reset();
        server.reset();
        db.close();
        unregisterTables();
        socket_t::setSecondLength(1000);
    }

    std::unique_ptr<socket_t> connectClient() {
        std::string address = "127.0.0.1:" + std::to_string(port);
        std::unique_ptr<socket_t> sock = socket_t::connectTo(address.c_str(), socketTcpKind, 1, 0);
        EXPECT_TRUE(sock->isOk());
        return sock;
    }

    // Sends the request; the server drops the connection without a reply.
    void sendFailing(int32_t command, const Bytes& body) {
        std::string address = "127.0.0.1:" + std::to_string(port);
        std::unique_ptr<socket_t> sock = socket_t::connectTo(address.c_str(), socketTcpKind, 1, 0);
        ASSERT_TRUE(sock->isOk());
        WWWconnection con;
        con.setSocket(sock.get());
        con.appendBytes(body.data(), body.size());
        ASSERT_TRUE(con.sendCommand(command));
        EXPECT_FALSE(con.receiveMessage());
        EXPECT_EQ(con.readInt4(), -2);
        EXPECT_STREQ(con.readString(), "Server disconnected.");
    }

    std::vector<StoredFailure> storedFailures() {
        std::vector<StoredFailure> found;
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        dbCursor<QuelmException> failures;
        for (QuelmException* f = failures.selectAll() > 0 ? failures.get() : nullptr; f != nullptr;
             f = failures.next()) {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(f->errBuf.data());
            found.push_back({f->transDate.getStamp(), f->command, f->errMsg, Bytes(bytes, bytes + f->errBuf.length())});
        }
        db.commit();
        return found;
    }

    // The marks stored, in order.
    std::vector<int32_t> storedMarks() {
        std::vector<int32_t> marks;
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        dbCursor<ServerSetup> setups;
        for (ServerSetup* s = setups.selectAll() > 0 ? setups.get() : nullptr; s != nullptr; s = setups.next()) {
            marks.push_back(s->port);
        }
        db.commit();
        std::sort(marks.begin(), marks.end());
        return marks;
    }

    int storedSetups() {
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
        dbCursor<ServerSetup> setups;
        int count = setups.selectAll();
        db.commit();
        return count;
    }

    testsupport::TempDir dir;
    dbDatabase db;
    int port = 0;
    std::unique_ptr<QuelmServerApi> server;
    std::unique_ptr<QuelmQueueManager> manager;
    std::thread listener;
};

TEST_F(RequestLogTest, FailedRequestLeavesOneRecordAndNothingElse) {
    sendFailing(6, text("SO") + i32(7) + text("unread"));

    std::vector<StoredFailure> failures = storedFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].stamp, dbDateTime::current().getStamp());
    EXPECT_EQ(failures[0].command, 6);
    EXPECT_EQ(failures[0].errMsg, "SO");
    EXPECT_EQ(failures[0].errBuf, text("SO") + i32(7));
    EXPECT_EQ(storedSetups(), 0);

    // A body that starts with its NUL gives an empty text.
    sendFailing(6, text("") + i32(1));
    failures = storedFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1].errMsg, "");
    EXPECT_EQ(failures[1].errBuf, text("") + i32(1));

    // Of a long request only the start is kept.
    sendFailing(6, text(std::string(100000, 'N').c_str()) + i32(1));
    failures = storedFailures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[2].errMsg, std::string(64, 'N'));
    EXPECT_EQ(failures[2].errBuf, Bytes(256, 'N'));
}

TEST_F(RequestLogTest, LoginPasswordIsNotStored) {
    const struct {
        const char* what;
        Bytes body;
        std::string errMsg;
        Bytes errBuf;
    } cases[] = {
        {"a login", i32(170) + i32(123456) + text("ADMIN") + text("secret"), "\xAA",
         i32(170) + i32(123456) + text("ADMIN") + text("***")},
        {"an empty password", i32(170) + i32(5) + text("A") + text(""), "\xAA",
         i32(170) + i32(5) + text("A") + text("***")},
        {"no zero byte before the id", i32(0x41414141) + i32(0x42424242) + text("ID") + text("pw"),
         "AAAABBBBID", i32(0x41414141) + i32(0x42424242) + text("ID") + text("***")},
        {"a password without its NUL", i32(170) + i32(5) + text("A") + Bytes{'p', 'w'}, "\xAA",
         i32(170) + i32(5) + text("A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sendFailing(1, c.body);
    }
    std::vector<StoredFailure> failures = storedFailures();
    ASSERT_EQ(failures.size(), std::size(cases));
    for (size_t i = 0; i < failures.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(failures[i].command, 1);
        EXPECT_EQ(failures[i].errMsg, cases[i].errMsg);
        EXPECT_EQ(failures[i].errBuf, cases[i].errBuf);
    }
}

TEST_F(RequestLogTest, CommitsBeforeReplyingAndEndsSessionsByHowTheyEnd) {
    typedef std::vector<int32_t> Marks;
    {
        // What a command stored is committed once its reply is out.
        std::unique_ptr<socket_t> sock = connectClient();
        WWWconnection con;
        con.setSocket(sock.get());
        ASSERT_TRUE(con.sendCommand(5));
        ASSERT_TRUE(con.receiveMessage());
        EXPECT_EQ(con.readInt4(), -1);
        EXPECT_EQ(storedMarks(), Marks({5}));
        // A handler that ends the connection: its reply first, then the session end, rolled back.
        ASSERT_TRUE(con.sendCommand(7));
        ASSERT_TRUE(con.receiveMessage());
        EXPECT_EQ(con.readInt4(), -1);
        EXPECT_FALSE(con.receiveMessage());
        EXPECT_EQ(storedMarks(), Marks({5, 7}));
    }
    {
        // A code outside the table: the session end is rolled back.
        std::unique_ptr<socket_t> sock = connectClient();
        WWWconnection con;
        con.setSocket(sock.get());
        ASSERT_TRUE(con.sendCommand(12));
        EXPECT_FALSE(con.receiveMessage());
        EXPECT_EQ(storedMarks(), Marks({5, 7}));
    }
    {
        // No command within the wait, of 1.2 s here: the session end is committed before the connection
        // closes.
        socket_t::setSecondLength(20);
        std::unique_ptr<socket_t> sock = connectClient();
        pollfd closing = {sock->getHandle(), POLLIN, 0};
        ASSERT_EQ(poll(&closing, 1, testsupport::deadlineMilliseconds), 1);
        char byte;
        EXPECT_EQ(::recv(sock->getHandle(), &byte, 1, 0), 0);
        EXPECT_EQ(storedMarks(), Marks({5, 7, 11}));
    }
}

}  // namespace
