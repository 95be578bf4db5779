// Buying's upkeep and returns on a grown chain: a SudoraServer core on loopback whose database holds a
// product with `open` lines of open purchase orders waiting for it, `received` lines of purchase orders of
// the chain's other products received in full, and `returned` lines of returns against orders of the
// chain. One counter program then times, a few rounds each: a purchase order of 1,000 lines of the product,
// a goods-in of 1,000 lines that receives against the 1,000 oldest lines waiting, that goods-in's cancel and
// the purchase order's cancel; then, against a new order of 1,000 lines, a return of one line and a return
// of all its lines. History is written straight into the database before the server serves, every record as
// the commands would have stored it, and the server's own tables that buying and returns read are filled from
// it as the first start of a database of an earlier build fills them: timed apart.
// Usage: buying_bench [rounds] [open:received:returned ...]
//        (defaults 5, then 100000:1000000:100000 and 1000000:10000000:1000000)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/free_port.h"
#include "bench/server_bench_client.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "server/core/open_purchases.h"
#include "server/core/returned_sales.h"
#include "server/core/server_database.h"
#include "server/shell/data_upgrades.h"
#include "server/shell/server_core.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

typedef std::chrono::steady_clock benchClock;

constexpr int32_t documentLines = 1000;

struct history {
    size_t open = 0;      // lines of open purchase orders waiting for the product
    size_t received = 0;  // lines of purchase orders received in full, of the other products
    size_t returned = 0;  // return lines of the chain
};

struct chain {
    oid_t branch = 0, supplier = 0, product = 0, service = 0;
};

template <class T>
dbReference<T> ref(oid_t oid) {
    return dbReference<T>(oid);
}

// A product of the category, stock at the branch when it keeps stock.
oid_t storeProduct(const std::string& code, bool keepsStock, oid_t branch, int16_t onOrder) {
    Product p;
    p.barcode = p.id = p.name = code.c_str();
    p.purchaseCost = p.commission = 0;
    p.averageCost = 0;
    p.quantity = 0;
    p.purchase = onOrder;
    p.miniOrder = 0;
    p.printBarcode = false;
    p.noStock = !keepsStock;
    p.version = 0;
    p.branchInfos.append(insert(BranchInfo{ref<Branch>(branch), 0, 0, 10, 0, 10}));
    const dbReference<Product> stored = insert(p);
    dbCursor<Product> products(dbCursorForUpdate);
    products.at(stored)->oid = int32_t(stored.getOid());
    products.update();
    return stored.getOid();
}

// Purchase orders of `lines` lines in all, a thousand a order, each line of one unit of the product that
// productOf(i) gives, received in full or not at all; numbered from `id` on.
int32_t storePurchases(const chain& c, size_t lines, bool received, int32_t id, oid_t (*productOf)(const std::vector<oid_t>&, size_t),
                       const std::vector<oid_t>& products) {
    for (size_t done = 0; done < lines; id++) {
        Purchase order{};
        order.id = id;
        order.transDate = dbDateTime::current();
        order.supplier = ref<Supplier>(c.supplier);
        order.ratio = 1;
        for (size_t i = 0; i < size_t(documentLines) && done < lines; i++, done++) {
            PurchaseItem line;
            line.price = 10;
            line.quantity = 1;
            line.received = received ? 1 : 0;
            line.product = ref<Product>(productOf(products, done));
            order.items.append(insert(line));
        }
        const dbReference<Purchase> stored = insert(order);
        dbCursor<Purchase> orders(dbCursorForUpdate);
        orders.at(stored)->oid = int32_t(stored.getOid());
        orders.update();
    }
    return id;
}

oid_t roundRobin(const std::vector<oid_t>& products, size_t i) { return products[i % products.size()]; }
oid_t first(const std::vector<oid_t>& products, size_t) { return products[0]; }

// Orders of ten lines of the service, each with a return of all ten; `lines` return lines in all.
void storeReturns(const chain& c, size_t lines) {
    for (size_t done = 0; done < lines;) {
        SO order{};
        order.transDate = dbDateTime::current();
        order.branch = ref<Branch>(c.branch);
        SR sale{};
        sale.transDate = order.transDate;
        sale.branch = order.branch;
        for (int i = 0; i < 10 && done < lines; i++, done++) {
            SItem line;
            line.product = ref<Product>(c.service);
            line.quantity = 1;
            line.price = line.oPrice = 10;
            line.cost = 0;
            const dbReference<SItem> sold = insert(line);
            order.items.append(sold);
            sale.items.append(insert(SRItem{1, sold}));
        }
        const dbReference<SO> stored = insert(order);
        dbCursor<SO> orders(dbCursorForUpdate);
        orders.at(stored)->oid = int32_t(stored.getOid());
        orders.update();
        sale.so = stored;
        const dbReference<SR> returned = insert(sale);
        dbCursor<SR> returns(dbCursorForUpdate);
        returns.at(returned)->oid = int32_t(returned.getOid());
        returns.update();
    }
}

chain storeHistory(const history& h) {
    chain c;
    serverDatabase().lock();
    Branch branch{};
    branch.name = branch.id = "總店";
    branch.so = "A";
    branch.soId = 1;
    branch.po = "P";
    branch.poId = 1;
    branch.sr = "R";
    branch.srId = 1;
    const dbReference<Branch> b = insert(branch);
    dbCursor<Branch> branches(dbCursorForUpdate);
    branches.at(b)->oid = int32_t(b.getOid());
    branches->srBranch = int32_t(b.getOid());
    branches.update();
    c.branch = b.getOid();
    Supplier supplier{};
    supplier.id = supplier.name = "S1";
    const dbReference<Supplier> s = insert(supplier);
    dbCursor<Supplier> suppliers(dbCursorForUpdate);
    suppliers.at(s)->oid = int32_t(s.getOid());
    suppliers.update();
    c.supplier = s.getOid();
    c.product = storeProduct("P0", true, c.branch, 20000);
    c.service = storeProduct("S0", false, c.branch, 0);
    std::vector<oid_t> others;
    for (int i = 1; i <= 1000; i++) {
        others.push_back(storeProduct("P" + std::to_string(i), true, c.branch, 0));
    }
    std::fprintf(stderr, "Storing %zu received purchase lines, %zu waiting, %zu return lines...\n", h.received, h.open,
                 h.returned);
    const int32_t next = storePurchases(c, h.received, true, 10000, roundRobin, others);
    storePurchases(c, h.open, false, next, first, {c.product});
    storeReturns(c, h.returned);
    emptyEveryKeptTable();
    serverDatabase().commit();
    return c;
}

// The request's status must be `ok` (above 0 for an insert, -1 for a cancel); its time.
double expect(std::pair<double, int32_t> reply, bool inserted, const char* what) {
    if (inserted ? reply.second <= 0 : reply.second != -1) {
        throw std::runtime_error(std::string(what) + " was refused: " + std::to_string(reply.second));
    }
    return reply.first;
}

// Sends a document of `documentLines` copies of the line.
template <class Header, class Line>
std::pair<double, int32_t> document(benchClient& counter, const char* name, Header& header, Line& line) {
    WWWconnection& con = counter.connection();
    con.appendString(name);
    header.pack(con);
    con.appendInt4(documentLines);
    for (int i = 0; i < documentLines; i++) {
        line.pack(con);
    }
    return counter.timed(6);
}

std::pair<double, int32_t> purchaseOrder(benchClient& counter, const chain& c) {
    Purchase order{};
    order.supplier = ref<Supplier>(c.supplier);
    order.ratio = 1;
    PurchaseItem line;
    line.product = ref<Product>(c.product);
    line.quantity = 1;
    line.price = 10;
    return document(counter, "Purchase", order, line);
}

std::pair<double, int32_t> goodsIn(benchClient& counter, const chain& c) {
    PO note{};
    note.supplier = ref<Supplier>(c.supplier);
    note.branch = ref<Branch>(c.branch);
    note.ratio = 1;
    PItem line;
    line.product = ref<Product>(c.product);
    line.quantity = 1;
    line.price = 10;
    return document(counter, "PO", note, line);
}

std::pair<double, int32_t> cancel(benchClient& counter, const char* table, int32_t oid) {
    counter.connection().appendString(table).appendInt4(oid).appendInt4(counter.employee());
    return counter.timed(8);
}

// A new walk-in order of 1,000 lines of two units of the service, the lines' oids.
std::vector<int32_t> newOrder(benchClient& counter, const chain& c) {
    SO order{};
    order.transDate = dbDateTime(0);
    order.branch = ref<Branch>(c.branch);
    SItem line;
    line.product = ref<Product>(c.service);
    line.quantity = 2;
    line.price = line.oPrice = 0;
    if (document(counter, "SO", order, line).second < 0) {
        throw std::runtime_error("the order was refused");
    }
    std::vector<int32_t> lines;
    serverDatabase().lock();
    dbCursor<SO> orders;
    orders.selectByCondition("order by oid desc");
    for (uint32_t i = 0; i < orders->items.length(); i++) {
        lines.push_back(int32_t(orders->items.at(i)->getOid()));
    }
    const int32_t oid = orders->oid;
    serverDatabase().commit();
    lines.insert(lines.begin(), oid);
    return lines;
}

std::pair<double, int32_t> salesReturn(benchClient& counter, const std::vector<int32_t>& order, size_t lines) {
    WWWconnection& con = counter.connection();
    SR sale{};
    sale.transDate = dbDateTime(0);
    sale.so = ref<SO>(oid_t(order[0]));
    con.appendString("SR");
    sale.pack(con);
    con.appendInt4(int32_t(lines));
    for (size_t i = 0; i < lines; i++) {
        SRItem{1, ref<SItem>(oid_t(order[i + 1]))}.pack(con);
    }
    con.appendString("");
    return counter.timed(6);
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct row {
    std::string what;
    std::vector<double> times;
};

// The milliseconds that fill() takes to fill its table, in a transaction of its own, as the first start of an
// earlier build's database fills it.
double filled(bool (*fill)()) {
    const auto started = std::chrono::steady_clock::now();
    serverDatabase().lock();
    fill();
    serverDatabase().commit();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

std::vector<row> measure(const history& h, int rounds, const std::string& folder) {
    ServerCore core(folder, freePort());
    if (!core.start()) {
        throw std::runtime_error("the server did not start: " + core.failureMessage());
    }
    const chain c = storeHistory(h);
    std::vector<row> rows = {{"the open purchase lines filled, as a start fills them", {}},
                             {"what the returns took filled, as a start fills it", {}},
                             {"purchase order of 1,000 lines", {}},
                             {"goods-in of 1,000 lines, receiving 1,000", {}},
                             {"cancel of that goods-in", {}},
                             {"cancel of the purchase order", {}},
                             {"return of 1 line", {}},
                             {"return of 1,000 lines", {}}};
    std::fprintf(stderr, "Timing...\n");
    rows[0].times.push_back(filled(keepPurchaseLinesFilled));
    rows[1].times.push_back(filled(keepReturnedSalesFilled));
    serverDatabase().lock();
    fillKeptTables();
    serverDatabase().commit();
    benchClient counter(core.listenPort);
    for (int round = 0; round < rounds; round++) {
        const auto ordered = purchaseOrder(counter, c);
        rows[2].times.push_back(expect(ordered, true, "the purchase order"));
        const auto received = goodsIn(counter, c);
        rows[3].times.push_back(expect(received, true, "the goods-in"));
        rows[4].times.push_back(expect(cancel(counter, "PO", received.second), false, "the goods-in's cancel"));
        rows[5].times.push_back(expect(cancel(counter, "Purchase", ordered.second), false, "the purchase order's cancel"));
        const std::vector<int32_t> order = newOrder(counter, c);
        rows[6].times.push_back(expect(salesReturn(counter, order, 1), true, "the return of a line"));
        rows[7].times.push_back(expect(salesReturn(counter, order, documentLines), true, "the return of 1,000 lines"));
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<history> sizes;
    for (int i = 2; i < argc; i++) {
        history h;
        if (std::sscanf(argv[i], "%zu:%zu:%zu", &h.open, &h.received, &h.returned) != 3) {
            std::fprintf(stderr, "usage: %s [rounds] [open:received:returned ...]\n", argv[0]);
            return 2;
        }
        sizes.push_back(h);
    }
    if (sizes.empty()) {
        sizes = {{100000, 1000000, 100000}, {1000000, 10000000, 1000000}};
    }
    if (rounds < 2) {
        std::fprintf(stderr, "usage: %s [rounds of 2 or more] [open:received:returned ...]\n", argv[0]);
        return 2;
    }
    std::printf("| waiting lines of the product | received lines of the chain | return lines | request | median | slowest |\n"
                "|---:|---:|---:|---|---:|---:|\n");
    try {
        for (const history& h : sizes) {
            std::string folder = std::filesystem::temp_directory_path().string() + "/buying-bench-XXXXXX";
            if (mkdtemp(folder.data()) == nullptr) {
                std::perror("mkdtemp");
                return 1;
            }
            std::vector<row> rows;
            try {
                rows = measure(h, rounds, folder);
            } catch (...) {
                std::filesystem::remove_all(folder);
                throw;
            }
            std::filesystem::remove_all(folder);
            for (const row& r : rows) {
                if (!r.times.empty()) {
                    std::printf("| %zu | %zu | %zu | %s | %.2f ms | %.2f ms |\n", h.open, h.received, h.returned,
                                r.what.c_str(), median(r.times), *std::max_element(r.times.begin(), r.times.end()));
                }
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
