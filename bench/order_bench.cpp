// New orders on a grown chain: a SudoraServer core on loopback holding the report benchmark's chain of N
// orders, and one counter program saving new three-line cash orders one after the other (each durable
// before its reply). Prints the median and the 99th percentile of an order's round trip for each size, and
// the processor time an order took, and the growth from the first size to each other.
// Usage: order_bench [orders per new-order run] [chain sizes...]   (defaults 300, then 100000 1000000)
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/free_port.h"
#include "bench/new_order.h"
#include "bench/report_bench_data.h"
#include "bench/report_bench_load.h"
#include "bench/temp_folder.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

typedef std::chrono::steady_clock benchClock;

orderShop shopOf(const engineOids& oids) {
    orderShop shop;
    shop.branches = {oids.branches[0]};
    shop.cash = oids.cash;
    shop.customers = oids.customers;
    serverDatabase().lock();
    dbCursor<Employee> employees;
    employees.selectByCondition("id='ADMIN'");
    shop.employee = employees.currentReference().getOid();
    dbCursor<Product> products;
    for (Product* p = products.selectAll() != 0 ? products.get() : nullptr; p != nullptr; p = products.next()) {
        if (p->noStock) {
            shop.services.push_back(products.currentReference().getOid());
        }
    }
    serverDatabase().commit();
    return shop;
}

struct sizeResult {
    size_t orders = 0;
    double median = 0;  // milliseconds
    double p99 = 0;
    double processor = 0;  // milliseconds of processor time an order, the process's threads together
};

// Processor time the process has used, in milliseconds.
double processorMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Saves `count` new orders after a few that warm the mapping, each timed from request to reply.
sizeResult measure(size_t chainOrders, size_t count, const std::string& folder) {
    std::fprintf(stderr, "Generating and storing %zu orders...\n", chainOrders);
    ServerCore core(folder, freePort());
    if (!core.start()) {
        throw std::runtime_error("the server did not start: " + core.failureMessage());
    }
    orderShop shop;
    {
        reportBenchData data = makeReportBenchData(chainOrders);
        shop = shopOf(loadEngine(data));
    }
    std::unique_ptr<socket_t> sock =
        socket_t::connectTo(("127.0.0.1:" + std::to_string(core.listenPort)).c_str(), 2, 50, 1);
    WWWconnection con;
    con.setSocket(sock.get());
    con.appendInt4(170).appendInt4(1).appendString("ADMIN").appendString("PAVOK");
    if (!sock->isOk() || !con.sendCommand(1) || !con.receiveMessage() || con.readInt4() <= 0) {
        throw std::runtime_error("the login failed");
    }
    std::mt19937 random(20261212);
    const size_t warmUp = 5;
    std::vector<double> times;
    std::fprintf(stderr, "Saving %zu new orders...\n", count);
    double processorBefore = 0;
    for (size_t i = 0; i < warmUp + count; i++) {
        if (i == warmUp) {
            processorBefore = processorMilliseconds();
        }
        auto sent = benchClock::now();
        appendNewOrder(con, shop, random);
        if (!con.sendCommand(6) || !con.receiveMessage() || con.readInt4() <= 0) {
            throw std::runtime_error("a new order was refused");
        }
        std::chrono::duration<double, std::milli> took = benchClock::now() - sent;
        if (i >= warmUp) {
            times.push_back(took.count());
        }
    }
    double processor = (processorMilliseconds() - processorBefore) / double(count);
    std::sort(times.begin(), times.end());
    return {chainOrders, times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)],
            processor};
}

}  // namespace

int main(int argc, char** argv) {
    size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
    std::vector<size_t> sizes;
    for (int i = 2; i < argc; i++) {
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (sizes.empty()) {
        sizes = {100000, 1000000};
    }
    if (count == 0 || std::find(sizes.begin(), sizes.end(), size_t(0)) != sizes.end()) {
        std::fprintf(stderr, "usage: %s [orders per run] [chain sizes...]\n", argv[0]);
        return 2;
    }
    std::vector<sizeResult> results;
    try {
        for (size_t orders : sizes) {
            results.push_back(inTempFolder("order-bench", [&](const std::string& folder) { return measure(orders, count, folder); }));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("New three-line cash orders from one counter program, %zu a run\n\n", count);
    std::printf("| orders in the database | new order, median | p99 | median / first size's | processor time an order "
                "| / first size's |\n|---:|---:|---:|---:|---:|---:|\n");
    for (const sizeResult& r : results) {
        std::printf("| %zu | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f |\n", r.orders, r.median, r.p99,
                    r.median / results[0].median, r.processor, r.processor / results[0].processor);
    }
    return 0;
}
