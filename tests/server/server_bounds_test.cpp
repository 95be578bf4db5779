// The bounds the server keeps against clients that are faulty or hostile: the work of a list's condition,
// the lengths of the texts it stores, what the failure log keeps, the length of a request, and the slots
// of the port that strangers would hold.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "server/core/login_commands.h"
#include "server/core/text_limits.h"
#include "server/core/work_pauses.h"
#include "tables/customers.h"
#include "tables/declare.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/request_log.h"
#include "tests/server/record_test_support.h"

namespace {

const Bytes refusedCondition = le32(-2) + text("查詢條件錯誤.");
const Bytes refusedText = le32(-2) + text("資料太長.");

// A product with the figures and flags its constructor leaves to the one who stores it set to nothing.
Product plainProduct() {
    Product p;
    p.purchaseCost = p.commission = p.lowestCost = 0;
    p.averageCost = 0;
    p.quantity = p.miniOrder = 0;
    p.printBarcode = p.noStock = false;
    p.version = 0;
    p.oid = 0;
    return p;
}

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

    // Eight logins of ADMIN in a row, each answered and each ended. The tests that ask it make the
    // network's second ten minutes long before the strangers come (noTimeOuts), so that no stranger's
    // slot comes free by itself (ten seconds without a login) while the logins wait: each is answered
    // because a stranger made room for it, however slow the machine.
    void expectEightLoginsAnswered() {
        for (int i = 0; i < 8; i++) {
            ProtocolClient counter(port);
            EXPECT_EQ(loginAdmin(counter), admin) << "login " << i;
            counter.send(11);
            EXPECT_TRUE(counter.closedWithoutReply());
        }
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

    // The list of customers by every pair of a remark's characters: refused for its work.
    const Bytes pairs = text("Customer") + text("exists i:(exists j:(remark[i]=remark[j] and remark[i]=126))") + le32(0);

    dbDateTime adminMessageDate() {
        dbDateTime date;
        withDatabase([&] { date = dbCursor<Employee>().at(dbReference<Employee>(admin))->messageDate; });
        return date;
    }
};

TEST_F(ServerBoundsTest, AConditionThatWouldWorkTooLongIsRefusedAndChangesNothing) {
    // A budget of 4M steps in place of the server's 128M: the same refusals, sooner (a program built for
    // the thread checks takes ten times as long a step).
    core->setWorkBudget(int64_t(1) << 22);
    // Each refusal an hour after the one before: none makes the next request wait.
    auto hours = std::make_shared<std::atomic<int>>(0);
    const WorkPauses::Clock::time_point start = WorkPauses::Clock::now();
    core->workPauses().setClock([hours, start] { return start + std::chrono::hours((*hours)++); });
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

// The order list's searches over two days are served however other employees shaped their orders: after
// the counter's orders, three orders of 3,000 lines each of one product with a name and a barcode as long
// as a name may be, each of which a search of names would go through byte by byte (9 million steps, twice
// the budget of 4 million that the test sets for the server's 128 million). A test of a product's texts
// that takes many steps is made once a product and remembered for its other lines.
TEST_F(ServerBoundsTest, OtherEmployeesLongOrdersLeaveTheOrderListsSearchesServed) {
    core->setWorkBudget(int64_t(1) << 22);
    ProductCategory dry{};
    dry.name = "乾洗";
    const int32_t category = store(dry);
    Product shaped = plainProduct();
    const std::string longText(lineTextLimit, 'n');
    shaped.name = shaped.barcode = longText.c_str();
    shaped.category = dbReference<ProductCategory>(category);
    const int32_t longNamed = store(shaped);
    Product coat = plainProduct();
    coat.name = "洗貨品衣";
    coat.barcode = "4710001";
    coat.category = dbReference<ProductCategory>(category);
    const int32_t sought = store(coat);
    Customer customer;
    customer.id = "0912";
    customer.name = "客人";
    const int32_t customerOid = store(customer);
    auto order = [&](int32_t product, int lines, const char* remark) {
        withDatabase([&] {
            SO stored{};
            stored.transDate = dbDateTime(time(nullptr));
            stored.customer = dbReference<Customer>(customerOid);
            stored.remark = remark;
            for (int i = 0; i < lines; i++) {
                SItem line{};
                line.product = dbReference<Product>(oid_t(product));
                stored.items.append(insert(line));
            }
            insert(stored);
        });
    };
    // The orders of the counter first, of products with short names and barcodes, then the shaped ones.
    Product shirt = plainProduct();
    shirt.name = "恤衫";
    shirt.barcode = "123";
    shirt.category = dbReference<ProductCategory>(category);
    const int32_t ordinary = store(shirt);
    for (int i = 0; i < 200; i++) {
        order(ordinary, 3, "");
    }
    for (int i = 0; i < 3; i++) {
        order(longNamed, 3000, longText.c_str());
    }
    order(sought, 1, "袖口有污漬");

    const Bytes twoDays = le32(int32_t(time(nullptr)) - 86400) + le32(int32_t(time(nullptr)) + 86400);
    for (const char* condition : {" and exists i:(items[i].product.name like '%貨品%') and cancel=false",
                                  " and exists i:(items[i].product.barcode like '%4710%') and cancel=false",
                                  " and customer!=null and customer.name like '%客%' and remark like '%污漬%'"
                                  " and exists i:(items[i].product.name like '%貨品%')"
                                  " and exists i:(items[i].product.barcode like '%4710%')"
                                  " and length(items)>0 and items[0].product.category.name='乾洗' and cancel=false"}) {
        SCOPED_TRACE(condition);
        ReplyReader found(ask(listCommand, text("SO") + twoDays + text(condition) + le32(0)));
        EXPECT_EQ(found.int4(), 1);
    }
}

// A report works under the budget of every command and its reply under the longest message that the
// counter program receives: a branch's order details of one order of 65,000 lines of a product named as
// long as a name may be, 70 MB, are refused with "資料太長." under the server's budget, and with the
// budget's text under one of 4 million steps that the test sets; meanwhile the others are served.
TEST_F(ServerBoundsTest, AReportWorksUnderTheBudgetAndItsReplyHasABound) {
    // Each refusal an hour after the one before: none makes the next request wait.
    auto hours = std::make_shared<std::atomic<int>>(0);
    const WorkPauses::Clock::time_point start = WorkPauses::Clock::now();
    core->workPauses().setClock([hours, start] { return start + std::chrono::hours((*hours)++); });
    Branch shop{};
    shop.name = "A";
    const int32_t branch = store(shop);
    Product shaped = plainProduct();
    const std::string longName(lineTextLimit, 'n');
    shaped.name = longName.c_str();
    const int32_t product = store(shaped);
    withDatabase([&] {
        SO order{};
        order.branch = dbReference<Branch>(oid_t(branch));
        order.transDate = dbDateTime(time(nullptr));
        for (int i = 0; i < 65000; i++) {
            SItem line{};
            line.product = dbReference<Product>(oid_t(product));
            order.items.append(insert(line));
        }
        insert(order);
    });
    const Bytes details = text("B_SO_DETAIL") + le32(branch) + le32(0) + le32(INT32_MAX);
    storeCustomer("");

    client->send(10, details);
    EXPECT_EQ(client->reply(), refusedText);
    EXPECT_EQ(ReplyReader(listCustomers("id = '0912'")).int4(), 1);
    core->setWorkBudget(int64_t(1) << 22);
    client->send(10, details);
    EXPECT_EQ(client->reply(), refusedCondition);
    EXPECT_EQ(ReplyReader(listCustomers("id = '0912'")).int4(), 1);
}

// A server as started bounds the work of every command, with the budget made for the counter program's
// heaviest lists.
TEST_F(ServerBoundsTest, AServerAsStartedBoundsTheWorkOfEachCommand) {
    EXPECT_EQ(core->commandBudget(), ServingCore::commandWorkBudget);
}

TEST_F(ServerBoundsTest, TheWorkOfAClientThatHasGoneStops) {
    // Hours of work within a budget of hours: only the client's going can end it within the test's
    // deadlines, on any machine.
    core->setWorkBudget(int64_t(1) << 40);
    storeCustomer(std::string(1000000, 'x'));
    client->send(listCommand, text("Customer") + text("exists i:(exists j:(remark[i]=remark[j] and remark[i]=126))") +
                                  le32(0));
    // The work holds the lock that a login waits for.
    ASSERT_TRUE(testsupport::eventually([] { return serverDatabase().exclusiveOwner() != 0; }));
    ProtocolClient other(port);
    other.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    client->close();
    // Once it has gone, the work stops and gives the lock up; the login is answered.
    ASSERT_TRUE(testsupport::eventually([] { return serverDatabase().exclusiveOwner() == 0; }));
    EXPECT_FALSE(other.reply().empty());
}

// Work refused again and again is everyone's wait, since it holds the one lock: from the second refusal on,
// the employee's next request waits out a pause, without the lock, on a new session too, while the
// others are served.
TEST_F(ServerBoundsTest, AnEmployeeWhoseRequestsKeepBeingRefusedForTheirWorkWaitsWithoutTheLock) {
    core->setWorkBudget(int64_t(1) << 22);
    WorkClock clock(*core);
    storeCustomer(std::string(20000, 'x'));
    storeClerkWithoutCostRight("CLERK");
    core->sessionLimit = 2;
    auto hostile = std::make_unique<ProtocolClient>(port);
    ASSERT_GT(login(*hostile, "CLERK", "pw"), 0);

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
    clock.moveOn(std::chrono::hours(1));
    EXPECT_EQ(ReplyReader(hostile->reply()).int4(), 1);
    EXPECT_EQ(core->workPauses().waiting(), 0);
}

// A request that waits out its employee's pause is not served because its client went meanwhile, even
// when the client only stopped sending: it ends with the session, unanswered.
TEST_F(ServerBoundsTest, ARequestWaitingOutAPauseIsNotServedOnceItsClientHasGone) {
    core->setWorkBudget(int64_t(1) << 22);
    WorkClock clock(*core);
    storeCustomer(std::string(20000, 'x'));
    storeClerkWithoutCostRight("CLERK");
    core->sessionLimit = 2;
    ProtocolClient hostile(port);
    ASSERT_GT(login(hostile, "CLERK", "pw"), 0);
    for (int refusal = 0; refusal < WorkPauses::refusalsToPause; refusal++) {
        hostile.send(listCommand, pairs);
        ASSERT_EQ(hostile.reply(), refusedCondition) << "refusal " << refusal;
    }
    hostile.send(listCommand, text("Customer") + text("id = '0912'") + le32(0));
    ASSERT_TRUE(testsupport::eventually([&] { return core->workPauses().waiting() == 1; }));
    hostile.stopSending();
    EXPECT_TRUE(hostile.closedWithoutReply());
    EXPECT_EQ(core->workPauses().waiting(), 0);
    EXPECT_EQ(serverDatabase().exclusiveOwner(), 0u);
}

// Twelve sessions of one employee send work that is refused, all at once, while ADMIN asks for a list.
// Two refusals make the pause; the requests that came before it began give the lock up when they get it
// and wait their turn, so ADMIN is served meanwhile. Each refusal's work under the lock, a second of the
// clock here, not its wait for the lock behind the others, lengthens the pause by nine times as much: once
// the last has been refused, the employee is served again nine seconds later.
TEST_F(ServerBoundsTest, APauseFollowsTheWorkOfEachRefusalNotItsWaitForTheLock) {
    const int burst = 12;
    allowSessions(burst + 1);
    core->setWorkBudget(int64_t(1) << 22);
    WorkClock clock(*core);
    storeCustomer(std::string(20000, 'x'));
    const int32_t clerk = storeClerkWithoutCostRight("CLERK");
    std::vector<std::unique_ptr<ProtocolClient>> sessions;
    for (int i = 0; i < burst; i++) {
        sessions.push_back(std::make_unique<ProtocolClient>(port));
        ASSERT_GT(login(*sessions.back(), "CLERK", "pw"), 0);
    }
    auto answered = [&] {
        int n = 0;
        for (const auto& session : sessions) {
            n += session->silentFor(0) ? 0 : 1;
        }
        return n;
    };

    for (const auto& session : sessions) {
        session->send(listCommand, pairs);
    }
    EXPECT_EQ(ReplyReader(listCustomers("id = '0912'")).int4(), 1);
    ASSERT_TRUE(testsupport::eventually([&] {
        return core->workPauses().waiting() == burst - WorkPauses::refusalsToPause && answered() == WorkPauses::refusalsToPause;
    })) << core->workPauses().waiting() << " waiting, " << answered() << " answered";
    // Each move of the clock past the pause lets one more request work; the others wait again.
    for (int left = burst - WorkPauses::refusalsToPause; left > 0; left--) {
        clock.moveOn(std::chrono::minutes(1));
        ASSERT_TRUE(testsupport::eventually([&] {
            return core->workPauses().waiting() == left - 1 && answered() == burst - left + 1;
        })) << core->workPauses().waiting() << " waiting, " << answered() << " answered";
    }
    for (const auto& session : sessions) {
        EXPECT_EQ(session->reply(), refusedCondition);
    }
    EXPECT_EQ(core->workPauses().turnOf(clerk) - clock.now(), WorkPauses::pauseFactor * std::chrono::seconds(1));
}

// A condition whose parentheses do not pair up would reach out of the term the server makes of it: every
// list refuses it, as it refuses the other conditions it cannot read. Parentheses in string constants do
// not count.
TEST_F(ServerBoundsTest, AConditionWhoseParenthesesDoNotPairUpIsRefusedOnEveryList) {
    storeCustomer(")(");
    const Bytes period = le32(0) + le32(INT32_MAX);
    const struct {
        const char* list;
        Bytes before;
        Bytes after;
    } lists[] = {
        {"Customer", {}, le32(0)}, {"Supplier", {}, le32(0)}, {"Product", le32(0), le32(0)},
        {"Employee", {}, {}},      {"Discount", {}, {}},      {"SO", period, le32(0)},
        {"Cash", le32(0) + period, le32(0)},
    };
    for (const auto& list : lists) {
        for (const char* condition : {"id='x') or (1=1", "and id='x') or (1=1", "(id='x'", "id='x')"}) {
            SCOPED_TRACE(std::string(list.list) + ": " + condition);
            EXPECT_EQ(ask(listCommand, text(list.list) + list.before + text(condition) + list.after), refusedCondition);
        }
    }
    EXPECT_EQ(ReplyReader(listCustomers("remark=')('")).int4(), 1);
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

    // A login longer than a login can be, from a stranger: short enough to wait outside the slots until it has
    // come whole, it is closed unread once the stranger's time to begin has passed, a second of 100 ms each here.
    {
        const SecondLength shortSecond(100);
        ProtocolClient stranger(port);
        stranger.send(1);
        stranger.write(std::string(reinterpret_cast<const char*>(le32(loginRequestLimit + 1).data()), 4));
        EXPECT_TRUE(stranger.closedWithoutReply());
    }
    ProtocolClient counter(port);
    EXPECT_NE(loginAdmin(counter), 0);
}

TEST_F(ServerBoundsTest, StrangersHoldingEverySlotDoNotKeepALoginWaiting) {
    const SecondLength noTimeOuts(600000);
    client.reset();  // both slots of the one session allowed are free
    // Strangers that send nothing and connect again as soon as they are closed.
    RepeatedClients strangers(port, 6, [](int fd, const std::atomic<bool>& stopping) {
        char byte;
        pollfd p{fd, POLLIN, 0};
        while (!stopping && (poll(&p, 1, 20) == 0 || recv(fd, &byte, 1, MSG_DONTWAIT) > 0)) {
        }
    });
    ASSERT_TRUE(testsupport::eventually([&] { return strangers.connections() >= 6; }));
    expectEightLoginsAnswered();
}


// Wrong logins of strangers queued up outside the slots, as many as may wait there under the process's limit
// of open files (the strangers' ends take as many files again in this process), each from a connection that
// stays silent after its refusal: every refused connection makes room for the next at once, without waiting
// until the stranger has acknowledged its close (tens of milliseconds each), so that ADMIN's logins behind
// them all are answered.
TEST_F(ServerBoundsTest, StrangersWrongLoginsQueuedUpDoNotKeepALoginWaiting) {
    const SecondLength noTimeOuts(600000);
    client.reset();
    struct Strangers : std::vector<int> {
        ~Strangers() {
            for (int fd : *this) {
                close(fd);
            }
        }
    } strangers;
    for (int i = 0; i < clientsWaitingOutside() - 6; i++) {
        strangers.push_back(connectToLoopback(port));
        ASSERT_GE(strangers.back(), 0);
        const Bytes body = loginBody(170, 1, ("S" + std::to_string(i)).c_str(), "guess");
        const Bytes request = le32(1) + le32(int32_t(body.size())) + body;
        ASSERT_EQ(send(strangers.back(), request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    }
    expectEightLoginsAnswered();
}


// With one login allowed (two slots), strangers of every conduct: silent ones that stay, ones that begin a
// login and stall, and others that connect again and again, logging in with an unknown id and reading the
// refusal, or closing at once. Every login of an employee is answered, and no silent stranger had to be closed for
// it: strangers wait for their first bytes outside the slots.
TEST_F(ServerBoundsTest, StrangersAtTheLoginLimitDoNotKeepAnEmployeesLoginWaiting) {
    const SecondLength noTimeOuts(600000);
    client.reset();
    std::vector<int> silent;
    for (int i = 0; i < 30; i++) {
        silent.push_back(connectToLoopback(port));
        ASSERT_GE(silent.back(), 0);
    }
    auto untilClosed = [](int fd, const std::atomic<bool>& stopping) {
        char byte;
        pollfd p{fd, POLLIN, 0};
        while (!stopping && (poll(&p, 1, 20) == 0 || recv(fd, &byte, 1, MSG_DONTWAIT) > 0)) {
        }
    };
    auto sending = [untilClosed](Bytes bytes) {
        return [bytes, untilClosed](int fd, const std::atomic<bool>& stopping) {
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            untilClosed(fd, stopping);
        };
    };
    const Bytes unknown = loginBody(170, 1, "STRANGER", "guess");
    const Bytes guess = le32(1) + le32(int32_t(unknown.size())) + unknown;
    RepeatedClients begun(port, 10, sending(le32(1) + le32(40)));
    // A guess, its refusal read, then the next from a new connection: a stranger without a login holds
    // nothing while he waits after his refusal, and is closed only when his time to log in has passed.
    RepeatedClients guessing(port, 10, [guess](int fd, const std::atomic<bool>& stopping) {
        send(fd, guess.data(), guess.size(), MSG_NOSIGNAL);
        const size_t refusal = 4 + 4 + strlen("無法登入.") + 1;
        char bytes[64];
        size_t got = 0;
        pollfd p{fd, POLLIN, 0};
        while (!stopping && got < refusal) {
            if (poll(&p, 1, 20) == 1) {
                const ssize_t n = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
                if (n <= 0) {
                    break;
                }
                got += size_t(n);
            }
        }
    });
    RepeatedClients leaving(port, 10, [](int, const std::atomic<bool>&) {});
    // Those stalled in a login wait outside the slots until it is whole, holding nothing: they stay.
    ASSERT_TRUE(testsupport::eventually([&] {
        return begun.connections() >= 10 && guessing.connections() >= 20 && leaving.connections() >= 20;
    })) << begun.connections() << " " << guessing.connections() << " " << leaving.connections();
    expectEightLoginsAnswered();
    for (int fd : silent) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "a silent stranger was closed";
        close(fd);
    }
}

// A shop's counters, and strangers with them, may connect by the hundred at once: the listen queue holds such a
// burst, so that no connect waits for its SYN to be sent again (a second later) because the queue was full.
TEST_F(ServerBoundsTest, ABurstOfConnectsFitsTheListenQueue) {
    testsupport::beginTestDeadline();
    const int burst = 300;
    std::vector<int> connecting;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < burst; i++) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        connecting.push_back(fd);
    }
    int resent = 0;
    for (int fd : connecting) {
        pollfd p{fd, POLLOUT, 0};
        EXPECT_EQ(poll(&p, 1, testsupport::millisecondsLeft()), 1);
        tcp_info info{};
        socklen_t length = sizeof info;
        getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length);
        resent += info.tcpi_total_retrans > 0 ? 1 : 0;
        close(fd);
    }
    EXPECT_EQ(resent, 0);
}

}  // namespace
