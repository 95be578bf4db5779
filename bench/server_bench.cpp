// The server's round trip: a SudoraServer core on loopback with 1, 4 and 16 counter programs logged in,
// each getting customers by oid, then listing pages of customers, then saving new orders, then (when it
// started with fewer) listing pages of 100,000 customers, in a loop for a fixed time; beside the same
// gets answered by a bare echo over the same sockets and framing, which is the floor.
// Usage: server_bench [seconds per run] [customers]   (defaults 5 and 10000)
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/free_port.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/setup.h"

namespace {

typedef std::chrono::steady_clock benchClock;

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The customers the clients ask for, the first-th to the count-th, with their oids, and the server's settings
// for 16 sessions.
std::vector<int32_t> loadCustomers(size_t count, size_t first = 0) {
    std::vector<int32_t> oids;
    serverDatabase().lock();
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    setups.selectAll();
    setups->maxClient = 16;
    setups.update();
    std::mt19937 random(uint32_t(20070305 + first));
    const char* const surnames[] = {"陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊"};
    for (size_t i = first; i < count; i++) {
        std::string id = std::to_string(912000000 + i * 7919 % 1000000);
        std::string name = std::string(surnames[random() % 10]) + "先生" + std::to_string(random() % 1000);
        std::string address = "台北市中山區南京東路" + std::to_string(1 + random() % 300) + "號";
        Customer customer;
        customer.id = id.c_str();
        customer.name = name.c_str();
        customer.address1 = address.c_str();
        customer.telephone = id.c_str();
        customer.version = 0;
        customer.oid = 0;
        dbReference<Customer> ref = insert(customer);
        dbCursor<Customer> cursor(dbCursorForUpdate);
        cursor.at(ref)->oid = int32_t(ref.getOid());
        cursor.update();
        oids.push_back(int32_t(ref.getOid()));
    }
    serverDatabase().commit();
    return oids;
}

template <class T>
oid_t storeWithOid(T& record) {
    dbReference<T> ref = insert(record);
    dbCursor<T> cursor(dbCursorForUpdate);
    cursor.at(ref)->oid = int32_t(ref.getOid());
    cursor.update();
    return ref.getOid();
}

// What a counter program's new order names: the branch, the employee, the cash method and the laundry
// services (products whose stock is not kept) it sells.
struct orderShop {
    int32_t branch = 0;
    int32_t employee = 0;
    int32_t cash = 0;
    std::vector<int32_t> services;
};

orderShop loadShop() {
    orderShop shop;
    serverDatabase().lock();
    Branch branch{};
    branch.name = "總店";
    branch.id = "A";
    branch.so = "A";
    branch.dry = "D";
    branch.soId = 1;
    branch.dryId = 1;
    branch.day = 3;
    branch.weightDay = 2;
    shop.branch = int32_t(storeWithOid(branch));
    dbCursor<Employee> employees;
    employees.selectByCondition("id='ADMIN'");
    shop.employee = int32_t(employees.currentReference().getOid());
    dbCursor<PaymentMethod> methods;
    methods.selectByCondition("id='101'");
    shop.cash = int32_t(methods.currentReference().getOid());
    ProductCategory category{};
    category.name = "洗衣";
    category.id = "W";
    dbReference<ProductCategory> categoryRef(storeWithOid(category));
    for (int i = 0; i < 50; i++) {
        char id[16];
        char name[32];
        std::snprintf(id, sizeof id, "S%d", 100 + i);
        std::snprintf(name, sizeof name, "恤衫%02d", i);
        Product product;
        product.id = id;
        product.name = name;
        product.category = categoryRef;
        product.purchaseCost = 0;
        product.commission = 0;
        product.averageCost = 0;
        product.quantity = 0;
        product.noStock = true;
        product.printBarcode = false;
        product.version = 0;
        product.miniOrder = 0;
        shop.services.push_back(int32_t(storeWithOid(product)));
    }
    serverDatabase().commit();
    return shop;
}

// A new order as the order form sends it: the header, its three lines and the customer's remark. The
// customer pays the whole in cash when the laundry is taken in.
void appendNewOrder(WWWconnection& con, const orderShop& shop, const std::vector<int32_t>& customers,
                    std::mt19937& random) {
    SO order{};
    dbDateTime now = dbDateTime::current();
    order.transDate = now;
    order.payDate = now;
    order.pickDate = now;
    order.takeDate = dbDateTime(time_t(now.getStamp() + 3 * 86400));
    order.customer = dbReference<Customer>(oid_t(customers[random() % customers.size()]));
    order.employee = dbReference<Employee>(oid_t(shop.employee));
    order.branch = dbReference<Branch>(oid_t(shop.branch));
    order.payment = order.payment2 = dbReference<PaymentMethod>(oid_t(shop.cash));
    SItem lines[3];
    float total = 0;
    for (SItem& line : lines) {
        line.product = dbReference<Product>(oid_t(shop.services[random() % shop.services.size()]));
        line.quantity = float(1 + random() % 3);
        line.price = line.oPrice = line.quantity * 35;
        line.productColor = "白";
        total += line.price;
    }
    order.receive1 = total;
    con.appendString("SO");
    order.pack(con);
    con.appendInt4(3);
    for (const SItem& line : lines) {
        line.pack(con);
    }
    con.appendString("");
}

// One request kind: what the client appends, its command code, and whether the reply is what it
// should be.
struct requestKind {
    const char* title;
    int32_t command;
    std::function<void(WWWconnection&, std::mt19937&)> append;
    std::function<bool(WWWconnection&)> replyIsGood;
};

// A counter program's connection, logged in (the echo takes the login like any other request).
class benchClient {
  public:
    explicit benchClient(int port) {
        std::string address = "127.0.0.1:" + std::to_string(port);
        sock = socket_t::connectTo(address.c_str(), 2, 50, 1);
        con.setSocket(sock.get());
        con.appendInt4(170).appendInt4(1).appendString("ADMIN").appendString("PAVOK");
        if (!sock->isOk() || !con.sendCommand(1) || !con.receiveMessage()) {
            throw std::runtime_error("the login had no reply");
        }
    }

    // One request and its reply; false when the reply is missing or wrong.
    bool ask(const requestKind& kind, std::mt19937& random) {
        kind.append(con, random);
        return con.sendCommand(kind.command) && con.receiveMessage() && kind.replyIsGood(con);
    }

  private:
    std::unique_ptr<socket_t> sock;
    WWWconnection con;
};

struct runResult {
    double requestsPerSecond = 0;
    double median = 0;  // round trips in milliseconds
    double p99 = 0;
    size_t failures = 0;
};

// `clients` connections each repeat the request for the given time.
runResult measure(int port, int clients, const requestKind& kind, double seconds) {
    std::vector<std::unique_ptr<benchClient> > connections;
    for (int i = 0; i < clients; i++) {
        connections.push_back(std::make_unique<benchClient>(port));
    }
    std::vector<std::vector<double> > times{size_t(clients)};
    std::vector<size_t> failures(size_t(clients), 0);
    std::atomic<bool> go{false};
    auto started = benchClock::now();
    auto deadline = started + std::chrono::duration_cast<benchClock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; i++) {
        threads.emplace_back([&, i] {
            std::mt19937 random(uint32_t(i + 1));
            while (!go) {
                std::this_thread::yield();
            }
            for (;;) {
                auto sent = benchClock::now();
                if (sent >= deadline) {
                    break;
                }
                bool good = connections[size_t(i)]->ask(kind, random);
                std::chrono::duration<double, std::milli> took = benchClock::now() - sent;
                times[size_t(i)].push_back(took.count());
                if (!good) {
                    failures[size_t(i)] += 1;
                }
            }
        });
    }
    started = benchClock::now();
    go = true;
    for (std::thread& t : threads) {
        t.join();
    }
    std::chrono::duration<double> elapsed = benchClock::now() - started;
    std::vector<double> all;
    runResult result;
    for (int i = 0; i < clients; i++) {
        all.insert(all.end(), times[size_t(i)].begin(), times[size_t(i)].end());
        result.failures += failures[size_t(i)];
    }
    if (all.empty()) {
        return result;
    }
    std::sort(all.begin(), all.end());
    result.requestsPerSecond = double(all.size()) / elapsed.count();
    result.median = all[all.size() / 2];
    result.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return result;
}

// The floor: each connection reads a request with the server's framing and answers it at once with a
// reply of the given length, nothing else done.
class echoServer {
  public:
    echoServer(int port, size_t replyLength) : replyLength(replyLength) {
        std::string address = "localhost:" + std::to_string(port);
        listener = socket_t::openListener(address.c_str(), 2, 16);
        if (!listener->isOk()) {
            throw std::runtime_error("the echo could not listen on " + address);
        }
        acceptor = std::thread([this] {
            for (;;) {
                std::unique_ptr<socket_t> s = listener->accept();
                if (s == nullptr) {
                    return;
                }
                served.emplace_back([this, sock = std::shared_ptr<socket_t>(std::move(s))] { serve(sock.get()); });
            }
        });
    }
    ~echoServer() {
        listener->cancelAccept();
        acceptor.join();
        for (std::thread& t : served) {
            t.join();
        }
    }

  private:
    void serve(socket_t* sock) {
        WWWconnection con;
        con.setSocket(sock);
        std::vector<char> reply(replyLength, 0);
        int32_t minusOne = -1;
        memcpy(reply.data(), &minusOne, std::min(reply.size(), sizeof minusOne));
        for (;;) {
            int32_t code;
            if (sock->read(&code, sizeof code, sizeof code, 60) != std::ptrdiff_t(sizeof code) || !con.receiveMessage()) {
                break;
            }
            con.appendBytes(reply.data(), reply.size());
            if (!con.flushMessage()) {
                break;
            }
        }
        con.setSocket(nullptr);
        sock->close();
    }

    size_t replyLength;
    std::unique_ptr<socket_t> listener;
    std::thread acceptor;
    std::vector<std::thread> served;
};

int run(double seconds, size_t customerCount, const std::string& folder) {
    std::string loadBefore = loadAverage();
    int port = freePort();
    std::vector<int32_t> customers;
    orderShop shop;
    {
        ServerCore first(folder, port);
        if (!first.start()) {
            std::fprintf(stderr, "the server did not start: %s\n", first.failureMessage().c_str());
            return 1;
        }
        std::fprintf(stderr, "Storing %zu customers...\n", customerCount);
        customers = loadCustomers(customerCount);
        shop = loadShop();
    }
    ServerCore core(folder, port);  // reads the settings for 16 sessions
    if (!core.start()) {
        std::fprintf(stderr, "the server did not start: %s\n", core.failureMessage().c_str());
        return 1;
    }

    requestKind get{"get \"Customer\" by oid", 5,
                    [&customers](WWWconnection& con, std::mt19937& random) {
                        con.appendString("Customer").appendInt4(customers[random() % customers.size()]);
                    },
                    [](WWWconnection& con) { return con.readInt4() == -1; }};
    // A page of every customer by name, at a page the counter program could show.
    int32_t pages = int32_t(customers.size() / 25);
    requestKind list{"list \"Customer\", a page of 25", 9,
                     [pages](WWWconnection& con, std::mt19937& random) {
                         con.appendString("Customer").appendString("").appendInt4(int32_t(random() % pages) * 25);
                     },
                     [&customers](WWWconnection& con) { return con.readInt4() == int32_t(customers.size()); }};

    // A new order, durable before its reply: the reply starts with the order's date.
    requestKind newOrder{"insert \"SO\", three lines paid in cash", 6,
                         [&shop, &customers](WWWconnection& con, std::mt19937& random) {
                             appendNewOrder(con, shop, customers, random);
                         },
                         [](WWWconnection& con) { return con.readInt4() > 0; }};

    // The echo answers with as many bytes as the server's reply to a get. The list is measured once the
    // server serves it.
    size_t replyLength = 0;
    bool listServed = false;
    {
        WWWconnection con;
        std::unique_ptr<socket_t> sock = socket_t::connectTo(("127.0.0.1:" + std::to_string(port)).c_str(), 2, 5, 1);
        con.setSocket(sock.get());
        con.appendInt4(170).appendInt4(1).appendString("ADMIN").appendString("PAVOK");
        std::mt19937 random(1);
        if (!con.sendCommand(1) || !con.receiveMessage()) {
            throw std::runtime_error("the login had no reply");
        }
        get.append(con, random);
        if (!con.sendCommand(5) || !con.receiveMessage() || !get.replyIsGood(con)) {
            throw std::runtime_error("get \"Customer\" failed");
        }
        replyLength = con.getRequestLength();
        list.append(con, random);
        if (!con.sendCommand(9) || !con.receiveMessage()) {
            throw std::runtime_error("list \"Customer\" had no reply");
        }
        listServed = list.replyIsGood(con);
    }
    int echoPort = freePort();
    echoServer echo(echoPort, replyLength);

    struct row {
        std::string title;
        int targetPort;
        const requestKind* kind;
        std::function<void()> before = {};  // makes the row's data before it is measured
    };
    std::string echoTitle = "echo of a get (" + std::to_string(replyLength) + "-byte reply)";
    std::vector<row> rows = {{echoTitle, echoPort, &get}, {get.title, port, &get}};
    if (listServed) {
        rows.push_back({list.title, port, &list});
    }
    rows.push_back({newOrder.title, port, &newOrder});
    // The list again over 100,000 customers: a page costs a page.
    const size_t manyCustomers = std::max<size_t>(100000, customers.size());
    std::string manyTitle = "list of " + std::to_string(manyCustomers) + " \"Customer\", page of 25";
    requestKind manyList{manyTitle.c_str(), 9,
                         [manyCustomers](WWWconnection& con, std::mt19937& random) {
                             con.appendString("Customer").appendString("").appendInt4(
                                 int32_t(random() % (manyCustomers / 25)) * 25);
                         },
                         [manyCustomers](WWWconnection& con) { return con.readInt4() == int32_t(manyCustomers); }};
    if (listServed && manyCustomers > customers.size()) {
        rows.push_back({manyTitle, port, &manyList, [&] {
                            std::fprintf(stderr, "Storing %zu customers more...\n", manyCustomers - customers.size());
                            loadCustomers(manyCustomers, customers.size());
                        }});
    }
    std::vector<std::string> lines;
    bool failed = false;
    for (const row& r : rows) {
        if (r.before) {
            r.before();
        }
        for (int clients : {1, 4, 16}) {
            std::fprintf(stderr, "  %s, %d clients\n", r.title.c_str(), clients);
            runResult result = measure(r.targetPort, clients, *r.kind, seconds);
            char line[160];
            std::snprintf(line, sizeof line, "| %-40s | %7d | %10.0f | %7.3f ms | %7.3f ms |", r.title.c_str(),
                          clients, result.requestsPerSecond, result.median, result.p99);
            lines.push_back(line);
            if (result.failures != 0) {
                std::fprintf(stderr, "%s, %d clients: %zu replies were missing or wrong\n", r.title.c_str(), clients,
                             result.failures);
                failed = true;
            }
        }
    }

    std::printf("SudoraServer core on loopback, %zu customers, %g s per run, %u processors; load average %s "
                "before, %s after\n",
                customers.size(), seconds, std::thread::hardware_concurrency(), loadBefore.c_str(),
                loadAverage().c_str());
    if (!listServed) {
        std::printf("list \"Customer\" is not served by this build: it answered without the customers' count.\n");
    }
    std::printf("\n| %-40s | %7s | %10s | %10s | %10s |\n", "requests", "clients", "requests/s", "median", "99%");
    std::printf("|%s|%s:|%s:|%s:|%s:|\n", std::string(42, '-').c_str(), std::string(8, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str());
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    size_t customers = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
    if (argc > 3 || seconds <= 0 || customers < 25) {
        std::fprintf(stderr, "usage: %s [seconds per run] [customers, at least 25]\n", argv[0]);
        return 2;
    }
    std::string pattern = std::filesystem::temp_directory_path().string() + "/server-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int status = 1;
    try {
        status = run(seconds, customers, pattern);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::filesystem::remove_all(pattern);
    return status;
}
