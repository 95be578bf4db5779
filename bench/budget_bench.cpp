// The work budget of a command beside the heaviest lists of the counter program: a SudoraServer core on
// loopback holds the report benchmark's chain (every order with a remark, every product with a barcode),
// and one logged-in counter program asks the order list over the whole history as the order list window
// builds it, with every search field filled so that each term holds for as many orders as the data
// lets it. For each list: the steps of evaluation it takes (the smallest budget that serves it, found by
// halving) and its round trip under the server's budget; then the round trip of conditions that no window
// sends, refused when they have spent the budget: the time they hold the database's lock.
// Usage: budget_bench [orders] [budget]   (defaults 1000000 and the server's budget; another budget tries
// it before it becomes the server's)
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/free_port.h"
#include "bench/server_bench_client.h"
#include "bench/report_bench_data.h"
#include "bench/report_bench_load.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tables/products.h"

namespace {

typedef std::chrono::steady_clock benchClock;

const int32_t listCommand = 9;

// What a remark of an order says in the benchmark, and what the search looks for in it.
const char* const orderRemark = "袖口有污漬, 領口請小心處理, 不要烘乾";
const char* const remarkSearched = "污漬";

// Asks the list; the milliseconds of the round trip, and whether it was served (not refused).
std::pair<double, bool> ask(benchClient& program, const std::vector<unsigned char>& body) {
    program.connection().appendBytes(body.data(), body.size());
    auto [took, status] = program.timed(listCommand);
    return {took, status >= 0};
}

void appendInt(std::vector<unsigned char>& body, int32_t value) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    body.insert(body.end(), bytes, bytes + 4);
}

void appendText(std::vector<unsigned char>& body, const std::string& text) {
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
}

// The order list's request over the period, as the window sends it.
std::vector<unsigned char> orderList(int32_t from, int32_t to, const std::string& condition) {
    std::vector<unsigned char> body;
    appendText(body, "SO");
    appendInt(body, from);
    appendInt(body, to);
    appendText(body, condition);
    appendInt(body, 0);
    return body;
}

std::vector<unsigned char> customerList(const std::string& condition) {
    std::vector<unsigned char> body;
    appendText(body, "Customer");
    appendText(body, condition);
    appendInt(body, 0);
    return body;
}

struct listCase {
    const char* title;
    std::vector<unsigned char> request;
};

struct listResult {
    const char* title;
    int64_t steps = 0;  // the smallest budget found to serve it, within the budget's refill of 2^20 steps
    double median = 0;  // ms under the server's budget
    bool served = false;
};

double medianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The smallest budget (within 2^20 steps) that serves the request.
int64_t stepsOf(ServerCore& core, benchClient& program, const std::vector<unsigned char>& request) {
    int64_t low = 0;
    int64_t high = int64_t(1) << 20;
    for (;;) {
        core.setWorkBudget(high);
        if (ask(program, request).second) {
            break;
        }
        low = high;
        high *= 2;
        if (high > (int64_t(1) << 40)) {
            throw std::runtime_error("a window's list takes more than 2^40 steps");
        }
    }
    while (high - low > (int64_t(1) << 20)) {
        const int64_t middle = low + (high - low) / 2;
        core.setWorkBudget(middle);
        (ask(program, request).second ? high : low) = middle;
    }
    return high;
}

// Every order gets a remark and every product a barcode, so that the window's fields for them find
// something.
void fillSearchedFields() {
    serverDatabase().lock();
    dbCursor<SO> orders(dbCursorForUpdate);
    for (SO* order = orders.selectAll() != 0 ? orders.get() : nullptr; order != nullptr; order = orders.next()) {
        order->remark = orderRemark;
        orders.update();
    }
    dbCursor<Product> products(dbCursorForUpdate);
    int n = 0;
    for (Product* product = products.selectAll() != 0 ? products.get() : nullptr; product != nullptr;
         product = products.next()) {
        char barcode[16];
        std::snprintf(barcode, sizeof barcode, "4710%09d", n++);
        product->barcode = barcode;
        products.update();
    }
    serverDatabase().commit();
}

}  // namespace

int main(int argc, char** argv) {
    const size_t orders = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    if (orders == 0 || (argc > 2 && std::strtoll(argv[2], nullptr, 10) <= 0)) {
        std::fprintf(stderr, "usage: %s [orders] [budget]\n", argv[0]);
        return 2;
    }
    std::string folder = std::filesystem::temp_directory_path().string() + "/budget-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<listResult> lists;
    std::vector<listResult> refusals;
    const int64_t budget = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : ServerCore::commandWorkBudget;
    try {
        ServerCore core(folder, freePort());
        if (!core.start()) {
            throw std::runtime_error("the server did not start: " + core.failureMessage());
        }
        // The refusals come an hour apart on the clock of the pauses, so that none makes the next request
        // wait: a round trip is the time the request holds the lock.
        auto hours = std::make_shared<std::atomic<int>>(0);
        const WorkPauses::Clock::time_point start = WorkPauses::Clock::now();
        core.workPauses().setClock([hours, start] { return start + std::chrono::hours((*hours)++); });
        std::fprintf(stderr, "Generating and storing %zu orders...\n", orders);
        int32_t from;
        std::string customerId;
        oid_t cash;
        {
            reportBenchData data = makeReportBenchData(orders);
            cash = loadEngine(data).cash;
            from = data.firstDay - 86400;
            customerId = data.customers[data.customers.size() / 2].id;
        }
        fillSearchedFields();
        // Two customers with long remarks, for the conditions that no window sends.
        serverDatabase().lock();
        Customer longRemarks;
        longRemarks.id = "0912";
        const std::string twenty(20000, 'x');
        longRemarks.remark = twenty.c_str();
        insert(longRemarks);
        const std::string long200(200000, 'a');
        longRemarks.remark = long200.c_str();
        insert(longRemarks);
        serverDatabase().commit();
        const int32_t to = int32_t(time(nullptr)) + 86400;

        // The terms in the order the window writes them; each holds for every order it reaches where
        // the data lets it (the products of one category in four).
        const std::string customerName = " and customer!=null and customer.name like '%客戶%'";
        const std::string searched = std::string(" and remark like '%") + remarkSearched +
                                     "%' and exists i:(items[i].product.name like '%貨品%')"
                                     " and exists i:(items[i].product.barcode like '%4710%')"
                                     " and length(items)>0 and items[0].product.category.name='乾洗'"
                                     " and payment=" +
                                     std::to_string(cash) + " and status<=2";
        const std::string tail = " and cancel=false and (ar>0.01 or ar<-0.01)";
        const std::vector<listCase> cases = {
            {"orders of the whole history, no field filled", orderList(from, to, " and cancel=false")},
            {"orders, every field but the customer's number", orderList(from, to, customerName + searched + tail)},
            {"orders, every field", orderList(from, to,
                                              customerName + " and customer!=null and customer.id='" + customerId +
                                                  "'" + searched + tail)},
        };
        // Each kind of work that a step counts, the most of it that a condition can ask for.
        const std::string needle = std::string(1000, 'a') + "b";
        const std::string wildcards = [] {
            std::string pattern = "%";
            for (int i = 0; i < 200; i++) {
                pattern += "a%";
            }
            return pattern + "b";
        }();
        const std::vector<listCase> refused = {
            {"customers: every pair of a remark's characters (nodes)",
             customerList("exists i:(exists j:(remark[i]=remark[j] and remark[i]=126))")},
            {"customers: a pattern of 200 wildcards at every character (pattern steps)",
             customerList("exists i:(remark[i]=97 and remark like '" + wildcards + "')")},
            {"customers: a text of 1,001 characters searched at every character (search)",
             customerList("exists i:(remark[i]=97 and '" + needle + "' in remark)")},
            {"customers: the remark in capitals at every character (case change)",
             customerList("exists i:(remark[i]=97 and upper(remark)='x')")},
            {"customers: the remark twice over at every character (joining)",
             customerList("exists i:(remark[i]=97 and remark+remark='x')")},
            {"customers: the remark compared with itself at every character (comparison)",
             customerList("exists i:(remark[i]=97 and remark<remark)")},
            {"orders of the whole history: every pair of a remark's characters",
             orderList(from, to, " and exists i:(exists j:(remark[i]=remark[j] and remark[i]=126))")},
        };

        benchClient program(core.listenPort);
        for (const listCase& c : cases) {
            std::fprintf(stderr, "Measuring the steps of: %s...\n", c.title);
            listResult result{c.title};
            result.steps = stepsOf(core, program, c.request);
            core.setWorkBudget(budget);
            std::vector<double> times;
            result.served = true;
            for (int i = 0; i < 5; i++) {
                auto [took, served] = ask(program, c.request);
                times.push_back(took);
                result.served = result.served && served;
            }
            result.median = medianOf(times);
            lists.push_back(result);
        }
        core.setWorkBudget(budget);
        for (const listCase& c : refused) {
            std::fprintf(stderr, "Timing the refusal of: %s...\n", c.title);
            listResult result{c.title};
            std::vector<double> times;
            for (int i = 0; i < 3; i++) {
                auto [took, served] = ask(program, c.request);
                times.push_back(took);
                result.served = result.served || served;
            }
            result.median = medianOf(times);
            result.steps = budget;
            refusals.push_back(result);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);

    std::printf("The work budget of a command: %lld steps (2^%d), %zu orders\n\n", static_cast<long long>(budget),
                63 - __builtin_clzll(uint64_t(budget)), orders);
    std::printf("| list | steps | budget / steps | served | median round trip |\n|---|---:|---:|---|---:|\n");
    for (const listResult& r : lists) {
        std::printf("| %s | %.1f M | %.1f | %s | %.0f ms |\n", r.title, double(r.steps) / 1e6,
                    double(budget) / double(r.steps), r.served ? "yes" : "NO", r.median);
    }
    std::printf("\n| refused condition | refused | median round trip (the lock held) | ns a step |\n|---|---|---:|---:|\n");
    bool allRefused = true;
    for (const listResult& r : refusals) {
        std::printf("| %s | %s | %.0f ms | %.2f |\n", r.title, r.served ? "NO" : "yes", r.median,
                    r.median * 1e6 / double(budget));
        allRefused = allRefused && !r.served;
    }
    bool allServed = true;
    for (const listResult& r : lists) {
        allServed = allServed && r.served;
    }
    return allServed && allRefused ? 0 : 1;
}
