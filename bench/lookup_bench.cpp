// The requests a counter program sends for one order or one garment, on a grown chain: a SudoraServer core on
// loopback holding the report benchmark's chain of N orders, the first line of every tenth order carrying a
// garment tag of its own, and one counter program asking each request over and over for orders, tags,
// customers and products taken at random: status changes by a ticket's number, a tag's code and a tag
// (carried, and carried by none), the order list's and the order form's look-ups of an order's number, an
// order's get and lines, gets of oids that no order has, a return naming no order, the line dialog's sales
// of a product, a customer's open orders, and the delete of a product in use and of one in no use. Before
// the first request, the server's own tables of the orders by number, the lines by tag and what the
// documents refer to are filled as the start of a database of an earlier build fills them (timed apart).
// Prints each request's median and 99th percentile round trip at each size, and the growth from the first
// size to the last.
// Usage: lookup_bench [rounds] [chain sizes...]   (defaults 200, then 100000 1000000)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/free_port.h"
#include "bench/report_bench_data.h"
#include "bench/report_bench_load.h"
#include "bench/server_bench_client.h"
#include "bench/temp_folder.h"
#include "engine/query/typed_cursor.h"
#include "server/core/order_lookups.h"
#include "server/core/referrals.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/returns.h"

namespace {

typedef std::chrono::steady_clock benchClock;

const int32_t getCommand = 5, insertCommand = 6, updateCommand = 7, deleteCommand = 8, listCommand = 9;
const int8_t washed = 3, atFactoryBack = 2;

// An order of the chain as the requests name it.
struct chainOrder {
    int32_t oid;
    int32_t number;
    int32_t branch;
    int32_t customer;  // 0: a walk-in order
};

// What the requests pick from: the orders, the tags carried, the products with sales, the products in no
// use (one for each delete).
struct chainPicks {
    std::vector<chainOrder> orders;
    std::vector<std::string> tags;
    std::vector<int32_t> sold;
    std::vector<int32_t> unused;
};

std::string padded(int64_t value, size_t width) {
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

// Tags the first line of every tenth order and stores the products to be deleted, in one transaction.
chainPicks prepare(const engineOids& oids, int rounds) {
    chainPicks picks;
    serverDatabase().lock();
    dbCursor<SO> orders;
    dbCursor<SItem> lines(dbCursorForUpdate);
    std::vector<char> sold(oids.products.size() + 1, 0);
    size_t n = 0;
    for (SO* order = orders.selectAll() != 0 ? orders.get() : nullptr; order != nullptr; order = orders.next(), n++) {
        picks.orders.push_back({order->oid, order->id, int32_t(order->branch.getOid()),
                                int32_t(order->customer.getOid())});
        if (n % 10 == 0 && order->items.length() > 0) {
            const std::string tag = "T" + padded(int64_t(n), 7);
            lines.at(*order->items.at(0))->barcode = tag.c_str();
            lines.update();
            picks.tags.push_back(tag);
        }
    }
    dbCursor<Product> products;
    for (Product* p = products.selectAll() != 0 ? products.get() : nullptr; p != nullptr; p = products.next()) {
        dbQuery ofProduct;
        const int32_t oid = p->oid;
        ofProduct.assign("product=").addInt4(&oid);
        dbCursor<SItem> ofIt;
        ofIt.limit = 1;
        if (ofIt.select(ofProduct) != 0) {
            picks.sold.push_back(oid);
        }
    }
    for (int i = 0; i < rounds + 5; i++) {
        Product unused;
        unused.barcode = unused.id = unused.description1 = unused.description2 = "";
        unused.name = "未用";
        picks.unused.push_back(int32_t(storeWithOid(unused)));
    }
    serverDatabase().commit();
    return picks;
}

struct requestCase {
    const char* title;
    int32_t command;
    // Appends the request for the round, with what it picks.
    std::function<void(WWWconnection&, std::mt19937&, int round)> append;
};

std::vector<requestCase> requestCases(const chainPicks& picks) {
    auto order = [&picks](std::mt19937& random) -> const chainOrder& { return picks.orders[random() % picks.orders.size()]; };
    auto status = [](WWWconnection& con, int32_t number, int32_t line, int8_t to, const std::string& scanned) {
        con.appendString("SO_Status").appendInt4(number).appendInt4(line).appendInt1(to).appendString(scanned.c_str());
    };
    auto list = [](WWWconnection& con, const std::string& condition) {
        con.appendString("SO").appendInt4(0).appendInt4(0).appendString(condition.c_str()).appendInt4(0);
    };
    return {
        {"status change by a ticket's number (the whole order)", updateCommand,
         [=](WWWconnection& con, std::mt19937& random, int) {
             const chainOrder& o = order(random);
             status(con, o.number, 0, washed, padded(o.number, 8));
         }},
        {"status change by a tag's code (the order's number and the line)", updateCommand,
         [=](WWWconnection& con, std::mt19937& random, int) {
             const chainOrder& o = order(random);
             status(con, o.number, 1, washed, padded(o.number, 8) + "01");
         }},
        {"status change by a tag a line carries", updateCommand,
         [&picks, status](WWWconnection& con, std::mt19937& random, int) {
             status(con, 0, 0, atFactoryBack, picks.tags[random() % picks.tags.size()]);
         }},
        {"status change by a tag no line carries", updateCommand,
         [status](WWWconnection& con, std::mt19937& random, int) {
             status(con, 0, 0, atFactoryBack, "X" + padded(random() % 10000000, 7));
         }},
        {"order list: an order's number at its branch", listCommand,
         [=](WWWconnection& con, std::mt19937& random, int) {
             const chainOrder& o = order(random);
             list(con, "id=" + std::to_string(o.number) + " and branch=" + std::to_string(o.branch));
         }},
        {"order form: a saved order's number (\"id=\" alone)", listCommand,
         [=](WWWconnection& con, std::mt19937& random, int) { list(con, "id=" + std::to_string(order(random).number)); }},
        {"get of an order", getCommand,
         [=](WWWconnection& con, std::mt19937& random, int) { con.appendString("SO").appendInt4(order(random).oid); }},
        {"the lines of an order", listCommand,
         [=](WWWconnection& con, std::mt19937& random, int) { con.appendString("SItem").appendInt4(order(random).oid); }},
        {"get of an oid that no record has (2147483647)", getCommand,
         [](WWWconnection& con, std::mt19937&, int) { con.appendString("SO").appendInt4(2147483647); }},
        {"get of a negative oid (-5)", getCommand,
         [](WWWconnection& con, std::mt19937&, int) { con.appendString("SO").appendInt4(-5); }},
        {"a return naming no order", insertCommand,
         [](WWWconnection& con, std::mt19937&, int) {
             SR sale{};
             sale.so = dbReference<SO>(oid_t(2147483647));
             con.appendString("SR");
             sale.pack(con);
             con.appendInt4(0).appendString("");
         }},
        {"the line dialog: a product's sales", listCommand,
         [&picks](WWWconnection& con, std::mt19937& random, int) {
             con.appendString("ProductSale").appendInt4(picks.sold[random() % picks.sold.size()]).appendInt4(0);
         }},
        {"the line dialog: a product's sales to the order's customer", listCommand,
         [=, &picks](WWWconnection& con, std::mt19937& random, int) {
             con.appendString("ProductSale").appendInt4(picks.sold[random() % picks.sold.size()]).appendInt4(order(random).customer);
         }},
        {"the order form: a customer's open orders", getCommand,
         [=](WWWconnection& con, std::mt19937& random, int) { con.appendString("CustomerTake").appendInt4(order(random).customer); }},
        {"delete of a product in use (refused)", deleteCommand,
         [&picks](WWWconnection& con, std::mt19937& random, int) {
             con.appendString("Product").appendInt4(picks.sold[random() % picks.sold.size()]);
         }},
        {"delete of a product in no use", deleteCommand,
         [&picks](WWWconnection& con, std::mt19937&, int round) {
             con.appendString("Product").appendInt4(picks.unused[size_t(round)]);
         }},
    };
}

struct timing {
    double median = 0;
    double p99 = 0;
};

struct sizeResult {
    size_t orders = 0;
    double fill = 0;  // milliseconds
    std::vector<timing> requests;
};

sizeResult measure(size_t chainOrders, int rounds, const std::string& folder) {
    std::fprintf(stderr, "Generating and storing %zu orders...\n", chainOrders);
    ServerCore core(folder, freePort());
    if (!core.start()) {
        throw std::runtime_error("the server did not start: " + core.failureMessage());
    }
    chainPicks picks;
    {
        reportBenchData data = makeReportBenchData(chainOrders);
        picks = prepare(loadEngine(data), rounds);
    }
    sizeResult result;
    result.orders = chainOrders;
    serverDatabase().lock();
    const auto fillStarted = benchClock::now();
    keepOrderLookupsFilled();
    keepReferralsFilled();
    result.fill = std::chrono::duration<double, std::milli>(benchClock::now() - fillStarted).count();
    serverDatabase().commit();

    benchClient program(core.listenPort);
    std::mt19937 random(20261214);
    const int warmUp = 5;
    for (const requestCase& c : requestCases(picks)) {
        std::fprintf(stderr, "Asking %d times: %s...\n", rounds, c.title);
        std::vector<double> times;
        for (int i = 0; i < warmUp + rounds; i++) {
            c.append(program.connection(), random, i);
            const double took = program.timed(c.command).first;
            if (i >= warmUp) {
                times.push_back(took);
            }
        }
        std::sort(times.begin(), times.end());
        result.requests.push_back({times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]});
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    std::vector<size_t> sizes;
    for (int i = 2; i < argc; i++) {
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (sizes.empty()) {
        sizes = {100000, 1000000};
    }
    if (rounds <= 0 || std::find(sizes.begin(), sizes.end(), size_t(0)) != sizes.end()) {
        std::fprintf(stderr, "usage: %s [rounds] [chain sizes...]\n", argv[0]);
        return 2;
    }
    std::vector<sizeResult> results;
    try {
        for (size_t orders : sizes) {
            results.push_back(inTempFolder("lookup-bench", [&](const std::string& folder) { return measure(orders, rounds, folder); }));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("Requests of one order or one garment from one counter program, %d a request and size\n\n", rounds);
    std::printf("| request |");
    for (const sizeResult& r : results) {
        std::printf(" median at %zu | p99 |", r.orders);
    }
    std::printf(" last / first |\n|---|");
    for (size_t i = 0; i < results.size(); i++) {
        std::printf("---:|---:|");
    }
    std::printf("---:|\n");
    const chainPicks none;
    const std::vector<requestCase> cases = requestCases(none);
    for (size_t c = 0; c < cases.size(); c++) {
        std::printf("| %s |", cases[c].title);
        for (const sizeResult& r : results) {
            std::printf(" %.2f ms | %.2f ms |", r.requests[c].median, r.requests[c].p99);
        }
        std::printf(" %.2f |\n", results.back().requests[c].median / results.front().requests[c].median);
    }
    std::printf("\n| orders in the database | the tables of orders by number, lines by tag and references filled |\n|---:|---:|\n");
    for (const sizeResult& r : results) {
        std::printf("| %zu | %.0f ms |\n", r.orders, r.fill);
    }
    return 0;
}
