// The server's round trip: a SudoraServer core on loopback with 1, 4 and 16 counter programs logged in,
// each repeating one request for a fixed time. First the floor (a bare echo of the framing) beside a get;
// then a page of every paged list with 10,000 and 100,000 rows, with nothing changed and right after an
// edit; then gets, new orders and list pages on the report benchmark's chain of 100,000 and of 1,000,000
// orders, with customer and product edits mixed into the list pages.
// Usage: server_bench [seconds per run] [orders of the larger chain]   (defaults 5 and 1000000)
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/free_port.h"
#include "bench/new_order.h"
#include "bench/report_bench_data.h"
#include "bench/report_bench_load.h"
#include "bench/server_bench_client.h"
#include "bench/server_bench_lists.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/setup.h"

namespace {

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A server in its own folder under `root`, with the settings for 32 sessions (16 counter programs and the
// sessions of their edits): `fill` stores its data in a first start, then the server starts again as the
// counter programs meet it. The renames of the lists go to it.
class benchServer {
  public:
    benchServer(const std::string& root, const std::string& name, const std::function<void()>& fill)
        : folder(root + "/" + name), port(freePort()) {
        std::filesystem::create_directories(folder);
        {
            ServerCore first(folder, port);
            if (!first.start()) {
                throw std::runtime_error("the server did not start: " + first.failureMessage());
            }
            serverDatabase().lock();
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->maxClient = 32;
            setups.update();
            serverDatabase().commit();
            fill();
            serverDatabase().lock();
            readyForEdits();
            serverDatabase().commit();
        }
        core = std::make_unique<ServerCore>(folder, port);
        if (!core->start()) {
            throw std::runtime_error("the server did not start: " + core->failureMessage());
        }
        editPort = port;
    }

    std::string folder;
    int port;
    std::unique_ptr<ServerCore> core;
};

// The rows of a table of requests with 1, 4 and 16 clients.
class requestTable {
  public:
    void run(int port, const requestKind& kind, double seconds) {
        for (int clients : {1, 4, 16}) {
            std::fprintf(stderr, "  %s, %d clients\n", kind.title.c_str(), clients);
            runResult result = measure(port, clients, kind, seconds);
            char line[240];
            std::snprintf(line, sizeof line, "| %-50s | %7d | %10.0f | %9.3f ms | %9.3f ms |", kind.title.c_str(), clients,
                          result.requestsPerSecond, result.median, result.p99);
            lines.push_back(line);
            failed |= result.failures != 0;
            if (result.failures != 0) {
                std::fprintf(stderr, "%s, %d clients: %zu replies were missing or wrong\n", kind.title.c_str(), clients,
                             result.failures);
            }
        }
    }
    void print() const {
        std::printf("\n| %-50s | %7s | %10s | %12s | %12s |\n", "requests", "clients", "requests/s", "median", "99%");
        std::printf("|%s|--------:|-----------:|-------------:|-------------:|\n", std::string(52, '-').c_str());
        for (const std::string& line : lines) {
            std::printf("%s\n", line.c_str());
        }
    }

    bool failed = false;

  private:
    std::vector<std::string> lines;
};

bool statusIs(WWWconnection& con, int32_t status) { return con.readInt4() == status; }

std::string withSeparators(size_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

requestKind getCustomer(const std::vector<oid_t>& customers) {
    return {"get \"Customer\" by oid", 5,
            [&customers](WWWconnection& con, std::mt19937& random) {
                con.appendString("Customer").appendInt4(int32_t(customers[random() % customers.size()]));
            },
            [](WWWconnection& con) { return statusIs(con, -1); }};
}

// ---- the paged lists ----

// A page of a list; after an edit of the same counter program when `edited`.
requestKind pageOf(const benchList& list, size_t rows, bool edited) {
    requestKind kind{"list \"" + list.name + "\"", 9, list.appendPage,
                     [selected = list.selected(rows)](WWWconnection& con) { return con.readInt4() >= selected; }};
    if (edited) {
        kind.editBefore = list.edit;
    }
    return kind;
}

// The pages of the list with `clients` counter programs.
runResult pages(int port, const benchList& list, size_t rows, bool edited, int clients, double seconds, bool& failed) {
    std::fprintf(stderr, "  list \"%s\" of %zu rows%s, %d clients\n", list.name.c_str(), rows,
                 edited ? " after an edit" : "", clients);
    runResult result = measure(port, clients, pageOf(list, rows, edited), seconds);
    if (result.failures != 0) {
        std::fprintf(stderr, "list \"%s\": %zu replies were missing or wrong\n", list.name.c_str(), result.failures);
        failed = true;
    }
    return result;
}

double medianPage(int port, const benchList& list, size_t rows, bool edited, int clients, double seconds, bool& failed) {
    return pages(port, list, rows, edited, clients, seconds, failed).median;
}

// Every paged list at 10,000 and at 100,000 rows: the median page with nothing changed, right after an
// edit, and with 16 counter programs; the ratios of the goals beside them. The server's get of a customer
// and its echo, the floor of every round trip, run first on the same server.
bool runLists(const std::string& root, double seconds, double listSeconds) {
    const size_t fewRows = 10000;
    const size_t manyRows = 100000;
    benchShop shop;
    std::vector<benchList> lists;
    benchServer server(root, "lists", [&] {
        std::fprintf(stderr, "Storing %zu rows of every list...\n", fewRows);
        shop = storeListShop();
        lists = pagedLists(shop);
        for (benchList& list : lists) {
            list.store(0, fewRows);
        }
    });

    requestTable roundTrip;
    requestKind get = getCustomer(shop.customers);
    size_t replyLength = 0;
    {
        benchClient client(server.port);
        std::mt19937 random(1);
        if (!client.ask(get, random)) {
            throw std::runtime_error("get \"Customer\" failed");
        }
        replyLength = client.replyLength();
    }
    {
        const int echoPort = freePort();
        echoServer echo(echoPort, replyLength);
        requestKind echoed = get;
        echoed.title = "echo of a get (" + std::to_string(replyLength) + "-byte reply)";
        roundTrip.run(echoPort, echoed, seconds);
    }
    roundTrip.run(server.port, get, seconds);

    struct figures {
        double few, many, edited;
        runResult crowd;
        double crowdEdited;
    };
    std::vector<figures> rows(lists.size());
    bool failed = roundTrip.failed;
    for (size_t i = 0; i < lists.size(); i++) {
        rows[i].few = medianPage(server.port, lists[i], fewRows, false, 1, listSeconds, failed);
    }
    std::fprintf(stderr, "Storing %zu rows of every list...\n", manyRows);
    for (benchList& list : lists) {
        list.store(fewRows, manyRows);
    }
    // The floor of a page after an edit: the first list after an edit of a record that no list reads.
    benchList afterBranchEdit = lists.front();
    afterBranchEdit.edit = [&shop](std::mt19937& random) {
        renameBranch(shop.branches[random() % shop.branches.size()], random);
    };
    const double floor = medianPage(server.port, afterBranchEdit, manyRows, true, 1, listSeconds, failed);
    for (size_t i = 0; i < lists.size(); i++) {
        rows[i].many = medianPage(server.port, lists[i], manyRows, false, 1, listSeconds, failed);
        rows[i].edited = medianPage(server.port, lists[i], manyRows, true, 1, listSeconds, failed);
        rows[i].crowd = pages(server.port, lists[i], manyRows, false, 16, listSeconds, failed);
        rows[i].crowdEdited = medianPage(server.port, lists[i], manyRows, true, 16, listSeconds, failed);
    }

    std::printf("\nRound trip (10,000 customers):\n");
    roundTrip.print();
    std::printf("\nA page of 25 of every paged list, median ms (1 counter program unless 16 are named; an edit of the "
                "same program before each page where named; the documents' lists hold %zu of their period):\n",
                rowsInPeriod);
    std::printf("\n| %-10s | %9s | %9s | %5s | %10s | %5s | %9s | %5s | %9s | %9s |\n", "list", "10,000", "100,000",
                "x", "after edit", "x", "16 progs", "x", "pages/s", "16, edits");
    std::printf("|------------|----------:|----------:|------:|-----------:|------:|----------:|------:|----------:|"
                "----------:|\n");
    for (size_t i = 0; i < lists.size(); i++) {
        const figures& f = rows[i];
        std::printf("| %-10s | %9.3f | %9.3f | %5.2f | %10.3f | %5.2f | %9.3f | %5.2f | %9.0f | %9.3f |\n",
                    ("\"" + lists[i].name + "\"").c_str(), f.few, f.many, f.many / f.few, f.edited, f.edited / f.many,
                    f.crowd.median, f.crowd.median / f.many, f.crowd.requestsPerSecond, f.crowdEdited);
    }
    std::printf("\nA page of \"%s\" of %zu rows right after a branch was renamed (an edit that it does not read): "
                "%.3f ms.\n",
                lists.front().name.c_str(), manyRows, floor);
    return !failed;
}

// ---- the chain ----

// The chain of the report benchmark with `orders` orders; the sample of orders gets its `oid` fields,
// which the insert command writes and a get looks for.
benchShop storeChain(size_t orders) {
    reportBenchData data = makeReportBenchData(orders);
    engineOids oids = loadEngine(data);
    benchShop shop;
    shop.branches = oids.branches;
    shop.customers = oids.customers;
    shop.products = oids.products;
    for (size_t i = 0; i < data.products.size(); i++) {
        if (data.products[i].category != 2) {
            shop.services.push_back(oids.products[i]);
        }
    }
    serverDatabase().lock();
    findAdministratorAndCash(shop);
    dbCursor<SO> all(dbCursorForUpdate);
    all.selectAll();
    size_t position = 0;
    for (SO* order = all.get(); order != nullptr; order = all.next(), position++) {
        if (position % 100 == 0) {
            order->oid = int32_t(all.currentReference().getOid());
            all.update();
            shop.orders.push_back(all.currentReference().getOid());
        }
    }
    serverDatabase().commit();
    return shop;
}

// Gets, new orders and pages of the lists of orders, customers and products, each page after a customer
// or product renamed by the same counter program, on the chain of `orders` orders.
bool runChain(const std::string& root, size_t orders, double seconds, requestTable& table) {
    benchShop shop;
    benchServer server(root, "chain" + std::to_string(orders), [&] {
        std::fprintf(stderr, "Storing the chain of %zu orders...\n", orders);
        shop = storeChain(orders);
    });
    std::string of = " (";
    of += withSeparators(orders);
    of += " orders)";
    const int32_t today = dbDateTime::currentDate().getStamp();

    requestKind get = getCustomer(shop.customers);
    get.title += of;
    requestKind getOrder{"get \"SO\" by oid" + of, 5,
                         [&shop](WWWconnection& con, std::mt19937& random) {
                             con.appendString("SO").appendInt4(int32_t(shop.orders[random() % shop.orders.size()]));
                         },
                         [](WWWconnection& con) { return con.readInt4() > 0; }};
    // Durable before its reply: the reply starts with the order's date.
    requestKind newOrder{"insert \"SO\", three lines in cash" + of, 6,
                         [&shop](WWWconnection& con, std::mt19937& random) {
                             const orderShop at{shop.branches, shop.employee, shop.cash, shop.services, shop.customers};
                             appendNewOrder(con, at, random);
                         },
                         [](WWWconnection& con) { return con.readInt4() > 0; }};
    auto anyTotal = [](WWWconnection& con) { return con.readInt4() >= 0; };
    requestKind orderPage{"list \"SO\" of today, edits" + of, 9,
                          [today](WWWconnection& con, std::mt19937& random) {
                              con.appendString("SO").appendInt4(today).appendInt4(today + 86399);
                              con.appendString(" and cancel=false").appendInt4(int32_t(random() % 4) * 25);
                          },
                          anyTotal, [&shop](std::mt19937& random) {
                              if (random() % 2 == 0) {
                                  renameCustomer(shop.customers[random() % shop.customers.size()], random);
                              } else {
                                  renameProduct(shop.products[random() % shop.products.size()], random);
                              }
                          }};
    requestKind customerPage{"list \"Customer\", renames" + of, 9,
                             [&shop](WWWconnection& con, std::mt19937& random) {
                                 con.appendString("Customer").appendString("").appendInt4(
                                     int32_t(random() % (shop.customers.size() / 25)) * 25);
                             },
                             anyTotal, [&shop](std::mt19937& random) {
                                 renameCustomer(shop.customers[random() % shop.customers.size()], random);
                             }};
    requestKind productPage{"list \"Product\", renames" + of, 9,
                            [&shop](WWWconnection& con, std::mt19937& random) {
                                con.appendString("Product").appendInt4(0).appendString("canSale=true order by id");
                                con.appendInt4(int32_t(random() % (shop.products.size() / 25)) * 25);
                            },
                            anyTotal, [&shop](std::mt19937& random) {
                                renameProduct(shop.products[random() % shop.products.size()], random);
                            }};
    for (const requestKind* kind : {&get, &getOrder, &newOrder, &orderPage, &customerPage, &productPage}) {
        table.run(server.port, *kind, seconds);
    }
    return !table.failed;
}

int run(double seconds, size_t orders, const std::string& root) {
    std::string loadBefore = loadAverage();
    const double listSeconds = std::max(seconds * 0.4, 0.5);
    bool good = runLists(root, seconds, listSeconds);
    requestTable chain;
    const size_t fewerOrders = std::max<size_t>(orders / 10, 1000);
    good &= runChain(root, fewerOrders, seconds, chain);
    good &= runChain(root, orders, seconds, chain);
    std::printf("\nThe report benchmark's chain (20 branches, 2,000 products, 50,000 customers, orders over 24 "
                "months; the pages of orders are today's):\n");
    chain.print();
    std::printf("\nSudoraServer core on loopback, %g s a run (%g s a list page), %u processors; load average %s "
                "before, %s after\n",
                seconds, listSeconds, std::thread::hardware_concurrency(), loadBefore.c_str(), loadAverage().c_str());
    std::fflush(stdout);
    return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    size_t orders = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
    if (argc > 3 || seconds <= 0 || orders < 10000) {
        std::fprintf(stderr, "usage: %s [seconds per run] [orders of the larger chain, at least 10000]\n", argv[0]);
        return 2;
    }
    std::string pattern = std::filesystem::temp_directory_path().string() + "/server-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int status = 1;
    try {
        status = run(seconds, orders, pattern);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::filesystem::remove_all(pattern);
    return status;
}
