// The bounds the server keeps against clients that are faulty or hostile: the work of a list's condition,
// the lengths of the texts it stores, what the failure log keeps, the length of a request, and the slots
// of the port that strangers would hold.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "server/core/login_commands.h"
#include "server/core/text_limits.h"
#include "server/core/work_pauses.h"
#include "tables/customers.h"
#include "tables/declare.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/request_log.h"
#include "tests/server/record_test_support.h"

namespace {

const Bytes refusedCondition = le32(-2) + text("查詢條件錯誤.");
const Bytes refusedText = le32(-2) + text("資料太長.");

class ServerBoundsTest : public RecordCommandTest {
  protected:
    // A request of any length: above one transfer piece, the server acknowledges each piece with a byte.
    Bytes askLong(int32_t command, const Bytes& body) {
        client->send(command, body);
        if (body.size() > size_t(WWWconnection::pieceSize)) {
            client->read((body.size() + WWWconnection::pieceSize - 1) / WWWconnection::pieceSize);
        }
        return client->reply();
    }

    Bytes listCustomers(const std::string& condition) {
        return ask(listCommand, text("Customer") + text(condition.c_str()) + le32(0));
    }

    int32_t storeCustomer(const std::string& remark) {
        Customer customer;
        customer.id = "0912";
        customer.remark = remark.c_str();
        return store(customer);
    }

    std::string storedRemarkOf(int32_t oid) {
        std::string remark;
        withDatabase([&] { remark = dbCursor<Customer>().at(dbReference<Customer>(oid))->remark; });
        return remark;
    }

    dbDateTime adminMessageDate() {
        dbDateTime date;
        withDatabase([&] { date = dbCursor<Employee>().at(dbReference<Employee>(admin))->messageDate; });
        return date;
    }
};

TEST_F(ServerBoundsTest, AConditionThatWouldWorkTooLongIsRefusedAndChangesNothing) {
    // A budget of 16M steps in place of the server's 1G: the same refusals, sooner.
    core->setWorkBudget(int64_t(1) << 24);
    storeCustomer(std::string(20000, 'x'));
    const Bytes onePage = listCustomers("id = '0912'");
    ASSERT_EQ(ReplyReader(onePage).int4(), 1);

    // Every pair of the remark's characters: 60 characters of condition, billions of steps.
    EXPECT_EQ(listCustomers("exists i:(exists j:(remark[i]=remark[j] and remark[i]=126))"), refusedCondition);
    // A pattern that tries every place of a long remark a thousand characters at a time.
    storeCustomer(std::string(200000, 'a'));
    EXPECT_EQ(listCustomers("remark like '%" + std::string(1000, 'a') + "b'"), refusedCondition);
    EXPECT_EQ(ReplyReader(listCustomers("id = '0912'")).int4(), 2);

    // The list of messages stamps its reader; a refused one does not.
    EmpMsg message{};
    message.from = dbReference<Employee>(admin);
    const std::string words(2000, 'w');
    message.message = words.c_str();
    message.transDate = dbDateTime::current();
    store(message);
    const dbDateTime before = adminMessageDate();
    const Bytes request = text("EmpMsg") + le32(1) + le32(0) + le32(INT32_MAX);
    EXPECT_EQ(ask(listCommand, request + text(" and exists i:(exists j:(exists k:(message[i]+message[j]+message[k]=0)))") +
                                   le32(0)),
              refusedCondition);
    EXPECT_EQ(adminMessageDate().getStamp(), before.getStamp());
}

// A server as started bounds the work of every command, with the budget made for the counter program's
// heaviest lists.
TEST_F(ServerBoundsTest, AServerAsStartedBoundsTheWorkOfEachCommand) {
    EXPECT_EQ(core->commandBudget(), ServingCore::commandWorkBudget);
}

TEST_F(ServerBoundsTest, TheWorkOfAClientThatHasGoneStops) {
    // A budget of minutes of work: only the client's going can end it within the test's deadlines.
    core->setWorkBudget(int64_t(1) << 35);
    storeCustomer(std::string(100000, 'x'));
    client->send(listCommand, text("Customer") + text("exists i:(exists j:(remark[i]=remark[j] and remark[i]=126))") +
                                  le32(0));
    // The work holds the lock that a login waits for.
    ASSERT_TRUE(testsupport::eventually([] { return serverDatabase().exclusiveOwner() != 0; }));
    ProtocolClient other(port);
    other.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    client->close();
    // Once it has gone, the work stops and gives the lock up; the login is answered.
    EXPECT_TRUE(testsupport::eventually([] { return serverDatabase().exclusiveOwner() == 0; }));
    EXPECT_FALSE(other.reply().empty());
}

// Work refused again and again is everyone's wait, since it holds the one lock: from the second refusal on,
// the employee's next request waits out a pause, without the lock, on a new session too, while the
// others are served.
TEST_F(ServerBoundsTest, AnEmployeeWhoseRequestsKeepBeingRefusedForTheirWorkWaitsWithoutTheLock) {
    core->setWorkBudget(int64_t(1) << 24);
    std::atomic<int> minutesOn{0};
    const WorkPauses::Clock::time_point start = WorkPauses::Clock::now();
    core->workPauses().setClock([&] { return start + std::chrono::minutes(minutesOn.load()); });
    storeCustomer(std::string(20000, 'x'));
    Employee clerk;
    clerk.id = clerk.name = "CLERK";
    clerk.password = "pw";
    clerk.permission = clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 0x7fffffff;
    clerk.hdsn = 0;
    clerk.productCost = false;
    clerk.version = 0;
    store(clerk);
    core->sessionLimit = 2;
    auto hostile = std::make_unique<ProtocolClient>(port);
    ASSERT_GT(login(*hostile, "CLERK", "pw"), 0);

    const Bytes pairs = text("Customer") + text("exists i:(exists j:(remark[i]=remark[j] and remark[i]=126))") + le32(0);
    for (int refusal = 0; refusal < WorkPauses::refusalsToPause; refusal++) {
        hostile->send(listCommand, pairs);
        ASSERT_EQ(hostile->reply(), refusedCondition) << "refusal " << refusal;
    }
    // Logging in again does not end the pause: it is the employee's.
    hostile = std::make_unique<ProtocolClient>(port);
    ASSERT_GT(login(*hostile, "CLERK", "pw"), 0);
    hostile->send(listCommand, text("Customer") + text("id = '0912'") + le32(0));
    ASSERT_TRUE(testsupport::eventually([&] { return core->workPauses().waiting() == 1; }));
    EXPECT_EQ(serverDatabase().exclusiveOwner(), 0u);
    EXPECT_EQ(ReplyReader(listCustomers("id = '0912'")).int4(), 1);
    EXPECT_EQ(core->workPauses().waiting(), 1);

    // Once its time has passed, the request is served.
    minutesOn = 60;
    EXPECT_EQ(ReplyReader(hostile->reply()).int4(), 1);
    EXPECT_EQ(core->workPauses().waiting(), 0);
}

TEST_F(ServerBoundsTest, EveryTextFieldHasItsLimit) {
    for (dbTableDescriptor* table = dbTableDescriptor::registry; table != nullptr; table = table->nextRegistered) {
        dbTableDeclaration* declaration = dbTableDeclaration::find(table->name);
        if (declaration == nullptr || (declaration->getPrograms() & dbServerProgram) == 0) {
            continue;
        }
        for (dbFieldDescriptor* field = table->columnList; field != nullptr; field = field->nextInTable) {
            if (field->memberType != dbTypeString) {
                continue;
            }
            bool listed = false;
            for (const TextFieldLimit* row = textFieldLimitsBegin(); row != textFieldLimitsEnd(); row++) {
                listed = listed || (strcmp(row->table, table->name) == 0 && strcmp(row->field, field->name) == 0);
            }
            EXPECT_TRUE(listed) << table->name << "." << field->name;
        }
    }
}

TEST_F(ServerBoundsTest, TextsLongerThanTheirWindowsTakeAreRefused) {
    CustomerCategory category{};
    category.name = "一般";
    Customer customer;
    customer.category = dbReference<CustomerCategory>(store(category));
    customer.id = "0912";
    std::string remark(memoTextLimit, 'r');
    customer.remark = remark.c_str();
    ReplyReader stored(askLong(insertCommand, text("Customer") + packed(customer)));
    const int32_t oid = stored.int4();
    ASSERT_GT(oid, 0);

    remark += 'r';
    customer.remark = remark.c_str();
    EXPECT_EQ(askLong(insertCommand, text("Customer") + packed(customer)), refusedText);
    EXPECT_EQ(storedCount<Customer>(), 1);
    // A change that makes one text too long keeps none of it.
    customer.remark = "short";
    std::string name(lineTextLimit + 1, 'n');
    customer.name = name.c_str();
    customer.version = 0;
    EXPECT_EQ(askLong(updateCommand, text("Customer") + le32(oid) + packed(customer)), refusedText);
    EXPECT_EQ(storedRemarkOf(oid), std::string(memoTextLimit, 'r'));
    // Texts that a request carries beside its records.
    const std::string number(codeTextLimit + 1, '9');
    EXPECT_EQ(ask(insertCommand, text("SmsMsg") + text(number.c_str()) + text("取衣")), refusedText);
    EXPECT_EQ(storedCount<SmsMsg>(), 0);
}

TEST_F(ServerBoundsTest, TheFailureLogKeepsTheStartOfARequest) {
    // A record cut short after a long first text: the command fails and the connection closes.
    client->send(insertCommand, text("Customer") + text(std::string(300000, 'c').c_str()));
    client->read(5);
    EXPECT_TRUE(client->closedWithoutReply());
    forEachStored<QuelmException>([](const QuelmException& failure) {
        EXPECT_STREQ(failure.errMsg, "Customer");
        EXPECT_LE(failure.errBuf.length(), 256u);
    });
    EXPECT_EQ(storedCount<QuelmException>(), 1);
}

TEST_F(ServerBoundsTest, ARequestLongerThanItsCommandTakesEndsTheConnectionUnread) {
    // A list of 80,006 bytes: the length word is enough.
    client->send(listCommand);
    client->write(std::string(reinterpret_cast<const char*>(le32(80006).data()), 4));
    EXPECT_TRUE(client->closedWithoutReply());

    // A login longer than a login can be, from a stranger.
    ProtocolClient stranger(port);
    stranger.send(1);
    stranger.write(std::string(reinterpret_cast<const char*>(le32(loginRequestLimit + 1).data()), 4));
    EXPECT_TRUE(stranger.closedWithoutReply());
    ProtocolClient counter(port);
    EXPECT_NE(loginAdmin(counter), 0);
}

TEST_F(ServerBoundsTest, StrangersHoldingEverySlotDoNotKeepALoginWaiting) {
    client.reset();  // both slots of the one session allowed are free
    // Strangers that send nothing and connect again as soon as they are closed.
    RepeatedClients strangers(port, 6, [](int fd, const std::atomic<bool>& stopping) {
        char byte;
        pollfd p{fd, POLLIN, 0};
        while (!stopping && (poll(&p, 1, 20) == 0 || recv(fd, &byte, 1, MSG_DONTWAIT) > 0)) {
        }
    });
    ASSERT_TRUE(testsupport::eventually([&] { return strangers.connections() >= 12; }));
    // Each login is answered within the client's read deadline, well before a stranger's slot would come
    // free by itself (ten seconds without a login).
    static_assert(ProtocolClient::readDeadlineMilliseconds < 10000);
    for (int i = 0; i < 8; i++) {
        ProtocolClient counter(port);
        EXPECT_EQ(loginAdmin(counter), admin) << "login " << i;
        counter.send(11);
        EXPECT_TRUE(counter.closedWithoutReply());
    }
}


}  // namespace
