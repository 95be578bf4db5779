// What the record command tests share: request bodies built from the tables' codecs, a reader of reply
// bodies, and a server with ADMIN logged in whose fixture records are written through the engine.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/work_pauses.h"
#include "tables/office.h"
#include "tables/setup.h"
#include "tests/support/reply_reader.h"
#include "tests/support/server_fixture.h"

// The bytes a record codec writes for the record.
template <class T>
Bytes packed(const T& record) {
    WWWconnection con;
    record.pack(con);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
    return Bytes(p, p + con.getReplyLength());
}

inline Bytes byte(int value) { return Bytes{static_cast<unsigned char>(value)}; }

using testsupport::ReplyReader;

// The reader took the whole reply and no more.
inline void expectReadToTheEnd(const ReplyReader& reader) {
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.hasFailed());
}

// The clock of the pauses, from when the object is made. It stands still but for the work of requests
// and for the test, which moves it on: each look that the holder of the database's lock takes at it
// after its first since it took the lock moves it a second on, so that a refused request works a
// second and one that only looks whether it may work takes no time.
class WorkClock {
  public:
    explicit WorkClock(ServingCore& core) {
        auto seconds = counted;
        const WorkPauses::Clock::time_point from = start;
        core.workPauses().setClock([seconds, from] {
            thread_local bool lookedUnderLock = false;
            const bool underLock = serverDatabase().exclusiveOwner() == uint32_t(gettid());
            if (underLock && lookedUnderLock) {
                ++*seconds;
            }
            lookedUnderLock = underLock;
            return from + std::chrono::seconds(seconds->load());
        });
    }
    void moveOn(std::chrono::seconds by) { *counted += by.count(); }
    WorkPauses::Clock::time_point now() const { return start + std::chrono::seconds(counted->load()); }

  private:
    std::shared_ptr<std::atomic<int64_t>> counted = std::make_shared<std::atomic<int64_t>>(0);
    const WorkPauses::Clock::time_point start = WorkPauses::Clock::now();
};

// Command codes of the record commands.
enum RecordCommand : int32_t { getCommand = 5, insertCommand = 6, updateCommand = 7, deleteCommand = 8, listCommand = 9 };

class RecordCommandTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        client = std::make_unique<ProtocolClient>(port);
        admin = loginAdmin(*client);
        ASSERT_NE(admin, 0);
    }
    // The client leaves first: stopping the server waits for its connections.
    void TearDown() override {
        client.reset();
        ServerTest::TearDown();
    }
    // The server started again with room for the sessions, ADMIN's among them.
    void allowSessions(int32_t sessions) {
        withDatabase([sessions] {
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->maxClient = sessions;
            setups.update();
        });
        client.reset();
        restart();
        client = std::make_unique<ProtocolClient>(port);
        ASSERT_EQ(loginAdmin(*client), admin);
    }


    // Ends the client's session and logs in as the employee on a new connection; its oid.
    int32_t relogin(const char* id, const char* password) {
        client->send(11);
        client->closedWithoutReply();
        client = std::make_unique<ProtocolClient>(port);
        return login(*client, id, password);
    }

    // Sends the request and returns the reply body (empty when none came).
    Bytes ask(int32_t command, const Bytes& body) {
        client->send(command, body);
        return client->reply();
    }
    // A reply of any size: above one transfer piece, each piece is acknowledged with one byte.
    Bytes askLarge(int32_t command, const Bytes& body) {
        client->send(command, body);
        Bytes length = client->read(4);
        if (length.size() < 4) {
            return Bytes();
        }
        int32_t n;
        memcpy(&n, length.data(), 4);
        Bytes reply;
        while (reply.size() < size_t(n)) {
            Bytes piece = client->read(std::min(size_t(WWWconnection::pieceSize), size_t(n) - reply.size()));
            if (piece.empty()) {
                break;
            }
            reply = reply + piece;
            if (n > WWWconnection::pieceSize) {
                client->write(std::string(1, '\1'));
            }
        }
        return reply;
    }
    // The reply's first int32.
    int32_t status(int32_t command, const Bytes& body) { return ReplyReader(ask(command, body)).int4(); }

    // Stores the record through the engine, with its oid in its `oid` field where it has one; the oid.
    template <class T>
    int32_t store(T record) {
        int32_t oid = 0;
        withDatabase([&] {
            dbReference<T> ref = insert(record);
            oid = int32_t(ref.getOid());
            if constexpr (requires { record.oid; }) {
                dbCursor<T> cursor(dbCursorForUpdate);
                cursor.at(ref)->oid = oid;
                cursor.update();
            }
        });
        return oid;
    }
    // Stores an employee with every right but the cost right, named as its id, password "pw"; its oid.
    int32_t storeClerkWithoutCostRight(const char* id) {
        Employee clerk;
        clerk.id = clerk.name = id;
        clerk.password = "pw";
        clerk.permission = clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 0x7fffffff;
        clerk.hdsn = 0;
        clerk.productCost = false;
        clerk.version = 0;
        return store(clerk);
    }
    // Calls visit(record) for every stored record of T, in stored order.
    template <class T, class Visit>
    void forEachStored(Visit visit) {
        withDatabase([&] {
            dbCursor<T> cursor;
            cursor.selectAll();
            for (T* record = cursor.get(); record != nullptr; record = cursor.next()) {
                visit(*record);
            }
        });
    }
    template <class T>
    int storedCount() {
        int n = 0;
        forEachStored<T>([&n](const T&) { n++; });
        return n;
    }
    // The steps of work that the function takes, counted as a command's budget counts them, and with them
    // those of the work that no budget counts (a table of the server's own filled), in a transaction of the
    // test that is committed.
    int64_t stepsOf(const std::function<void()>& work) {
        int64_t steps = 0;
        withDatabase([&] {
            const int64_t unbounded = dbUnboundedWork::steps();
            dbWorkBudget budget(int64_t(1) << 50);
            work();
            steps = budget.used() + dbUnboundedWork::steps() - unbounded;
        });
        return steps;
    }
    // The work of each request (a table of `what` and `work`), counted after grow(10) and again after
    // grow(190), is the same within a tenth and a few steps: it grows with what the request names, not with
    // the history that grow adds behind it.
    template <class Requests>
    void expectWorkWhateverTheHistory(const Requests& requests, const std::function<void(int)>& grow) {
        grow(10);
        std::vector<int64_t> before;
        for (const auto& r : requests) {
            SCOPED_TRACE(r.what);
            before.push_back(stepsOf(r.work));
        }
        grow(190);
        for (size_t i = 0; i < std::size(requests); i++) {
            SCOPED_TRACE(requests[i].what);
            EXPECT_LE(stepsOf(requests[i].work), before[i] + before[i] / 10 + 64);
        }
    }
    // What entries() gives of one of the server's own tables as the commands kept it is what it gives once
    // forget() has emptied the table and fill() has filled it anew from the documents.
    template <class Entries>
    void expectKeptAsFilledAnew(Entries entries, void (*forget)(), bool (*fill)()) {
        withDatabase([&] {
            const auto kept = entries();
            forget();
            fill();
            EXPECT_EQ(entries(), kept);
        });
    }
    // What f gives of every stored record of T, sorted; under the caller's transaction.
    template <class T, class F>
    static auto sortedOfStored(F f) {
        std::vector<std::invoke_result_t<F, const T&> > values;
        dbCursor<T> cursor;
        for (T* record = cursor.selectAll() > 0 ? cursor.get() : nullptr; record != nullptr; record = cursor.next()) {
            values.push_back(f(*record));
        }
        std::sort(values.begin(), values.end());
        return values;
    }
    // Removes every record of T.
    template <class T>
    void clearTable() {
        withDatabase([] {
            dbCursor<T> cursor(dbCursorForUpdate);
            if (cursor.selectAll() != 0) {
                cursor.removeSelected();
            }
        });
    }

    std::unique_ptr<ProtocolClient> client;
    int32_t admin = 0;
};
