/*
 * Builds a whole synthetic shop chain in memory, from products and customers to a timed history of
 * orders, stock documents and money entries. Products and customers come first; the order and
 * stock generators then pick from them by index. One seeded generator is passed through each step,
 * so adding, removing or reordering a single draw changes all the data after it. Stamps are laid
 * out backwards from the current time, so runs with the same order count differ only by a shift in
 * time.
 */
#include "bench/report_bench_data.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

const char* const benchCategoryNames[4] = {"磅洗衣物", "乾洗", "貨品", "皮具"};

namespace {

constexpr int32_t branchCount = 20;
constexpr int32_t supplierCount = 10;
constexpr size_t productCount = 2000;
constexpr size_t customerCount = 50000;
constexpr int32_t day = 86400;
// Orders a day of the whole chain: a million in two years.
constexpr double ordersPerDay = 1000000.0 / 730;

// Draws from a fixed sequence the same way on every machine.
class draw {
  public:
    explicit draw(uint32_t seed) : generator(seed) {}
    // 0 to n - 1.
    int32_t below(int32_t n) { return int32_t(generator() % uint32_t(n)); }
    bool percent(int32_t p) { return below(100) < p; }

  private:
    std::mt19937 generator;
};

// The i-th of n moments spread evenly from first to now, a minute of noise added.
int32_t spread(draw& random, int32_t first, int32_t now, size_t i, size_t n) {
    // The 64-bit product matters: a two-year span of 63,072,000 seconds times an index near a
    // million is far beyond 32 bits. Noise can pass now when the span is under a minute, so
    // callers clamp the result.
    return first + int32_t(uint64_t(now - first) * i / n) + random.below(60);
}

void makeSales(reportBenchData& data, draw& random, size_t orders, int32_t now) {
    data.sales.reserve(orders);
    for (size_t i = 0; i < orders; i++) {
        benchSale sale;
        sale.branch = random.below(branchCount);
        // About 30% are walk-ins, and these use up one draw fewer.
        sale.customer = random.percent(30) ? -1 : random.below(int32_t(customerCount));
        sale.taken = std::min(now, spread(random, data.firstDay, now, i, orders));
        sale.cancel = random.percent(2);
        int32_t lineCount = 1 + random.below(3);
        double total = 0;
        for (int32_t l = 0; l < lineCount; l++) {
            int32_t product = random.below(int32_t(productCount));
            const benchProduct& p = data.products[size_t(product)];
            // Category 0 gets a weight of 1.0 to 8.9 in tenths, the others 1 to 3 whole pieces.
            float quantity = p.category == 0 ? 1.0f + float(random.below(80)) / 10 : float(1 + random.below(3));
            // Derived from the index, so a product costs the same on every order: product 200
            // gives 10 + 10 = 20.
            float unit = float(10 + product % 190);
            // The stored price is for the whole line, while the cost stays per unit.
            sale.lines.push_back({product, quantity, quantity * unit, p.averageCost});
            total += double(quantity) * unit;
        }
        sale.cashFirst = random.percent(70);
        sale.cashSecond = random.percent(50);
        int32_t kind = random.below(100);
        // Kinds 70 to 89 pay 1 to 9 days later, but only if taken over ten days ago, so no payment
        // lies in the future. Newer ones fall through to owed, which leaves recent orders with
        // more debt.
        if (kind < 70) {
            // Paid when taken, now and then split over both methods.
            sale.paid = sale.taken;
            sale.ar = 0;
            // A split halves the total, so 57 becomes 28.5 and 28.5; otherwise the second method
            // gets 0.
            float part = random.percent(10) ? float(total / 2) : float(total);
            sale.receive1 = part;
            sale.receive2 = float(total) - part;
        } else if (kind < 90 && sale.taken + 10 * day < now) {
            // Paid some days later.
            sale.paid = sale.taken + day * (1 + random.below(9));
            sale.ar = 0;
            sale.receive1 = float(total);
            sale.receive2 = 0;
        } else {
            sale.paid = 0;
            sale.ar = float(total);
            sale.receive1 = sale.receive2 = 0;
        }
        data.sales.push_back(std::move(sale));
        // The order is read back from the list because sale has been moved from.
        if (random.percent(1)) {
            // Every hundredth order has its first line's price lowered.
            const benchSale& lowered = data.sales.back();
            // Only this entry holds the new price; the order keeps its old line price and amounts.
            // Each pass adds one order, so i is its index.
            data.lowered.push_back({int32_t(i), 0, lowered.lines[0].price * 0.9f});
        }
    }
}

// Goods only: every fourth product from the third.
int32_t anyGoods(draw& random) { return 2 + 4 * random.below(int32_t(productCount / 4)); }

void makeStockDocuments(reportBenchData& data, draw& random, size_t orders, int32_t now) {
    // At least one document is made, even for a handful of orders.
    size_t documents = std::max<size_t>(orders / 50, 1);
    for (size_t i = 0; i < documents; i++) {
        benchGoodsIn document;
        document.branch = random.below(branchCount);
        document.supplier = random.below(supplierCount);
        document.date = std::min(now, spread(random, data.firstDay, now, i, documents));
        document.cancel = random.percent(1);
        int32_t lineCount = 1 + random.below(3);
        for (int32_t l = 0; l < lineCount; l++) {
            int32_t product = anyGoods(random);
            document.lines.push_back(
                {product, int16_t(1 + random.below(50)), float(data.products[size_t(product)].averageCost)});
        }
        data.goodsIn.push_back(std::move(document));
    }
    size_t transfers = std::max<size_t>(orders / 200, 1);
    for (size_t i = 0; i < transfers; i++) {
        benchTransfer transfer;
        transfer.from = random.below(branchCount);
        // Adding 1 to 19 modulo 20 can never lead back to the sender: from 18 with a draw of 4
        // gives 23 % 20 = 3.
        transfer.to = (transfer.from + 1 + random.below(branchCount - 1)) % branchCount;
        transfer.date = std::min(now, spread(random, data.firstDay, now, i, transfers));
        int32_t lineCount = 1 + random.below(2);
        for (int32_t l = 0; l < lineCount; l++) {
            transfer.lines.push_back({anyGoods(random), int16_t(1 + random.below(5))});
        }
        data.transfers.push_back(std::move(transfer));
    }
}

void makeEntries(std::vector<benchEntry>& entries, draw& random, size_t count, int32_t first, int32_t now) {
    for (size_t i = 0; i < count; i++) {
        entries.push_back({random.below(branchCount), std::min(now, spread(random, first, now, i, count)),
                           float(10 + random.below(500)), random.percent(60)});
    }
}

}  // namespace

reportBenchData makeReportBenchData(size_t orders) {
    reportBenchData data;
    draw random(20261212);
    data.branches = branchCount;
    data.suppliers = supplierCount;

    for (size_t i = 0; i < productCount; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "貨品%04zu", i);
        // anyGoods relies on this cycle of four to hit category 2.
        int32_t category = int32_t(i % 4);
        data.products.push_back({name, category, random.below(supplierCount),
                                 category == 2 ? 5.0 + random.below(200) : 0.0});
    }
    for (size_t i = 0; i < customerCount; i++) {
        char id[16];
        char name[32];
        std::snprintf(id, sizeof id, "9%07zu", i);
        std::snprintf(name, sizeof name, "客戶%05zu", i);
        data.customers.push_back({id, name, float(random.percent(10) ? random.below(500) : 0),
                                  float(random.percent(5) ? random.below(300) : 0), float(random.below(100))});
    }

    // The history that the orders fill at the chain's rate; the newest are taken today.
    int32_t now = int32_t(time(nullptr));
    // A million orders reach back 730 days. This must be set before the calls below, which spread
    // their stamps from it.
    data.firstDay = now - int32_t(double(orders) / ordersPerDay * day);
    makeSales(data, random, orders, now);
    makeStockDocuments(data, random, orders, now);
    makeEntries(data.expenses, random, std::max<size_t>(orders / 100, 1), data.firstDay, now);
    makeEntries(data.cashEntries, random, std::max<size_t>(orders / 200, 1), data.firstDay, now);
    return data;
}
