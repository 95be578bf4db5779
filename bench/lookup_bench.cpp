// The requests a counter program sends for one order or one garment, on a grown chain: a SudoraServer core on
// loopback holding the report benchmark's chain of N orders, the first line of every tenth order carrying a
// garment tag of its own, and one counter program asking each request over and over for orders, tags,
// customers and products taken at random: status changes by a ticket's number, a tag's code and a tag
// (carried, and carried by none), the order list's and the order form's look-ups of an order's number, an
// order's get and lines, gets of oids that no order has, a return naming no order, the line dialog's sales
// of a product (of one sold before every other order too, to all and to its customer), a customer's open
// orders, the delete of a product in use and of one in no use, a payment method's cash flag changed while
// orders name it, the newest goods-in rate, a branch's lowered prices of a day, a branch's stock not sold and
// not moved in 30 days, the chain's turnover of a day and a purchase order. The goods-in notes older than 60 days were paid 30 days after they came, and a
// purchase order was placed for every 100 orders. The chain is stored as a database of an earlier build holds
// it, and before the first request the server's own tables are filled as the start of such a database fills
// them (timed apart, and the file's growth by each table of this build measured). Prints each request's
// median and 99th percentile round trip at each size, and the growth from the first size to the last.
//
// With "first", a server started on an empty folder and never restarted stores the chain with its own tables
// kept as the commands keep them, and the first and the second call of each request that reads one of those
// tables are timed (firstCallCases), with the start on the empty folder.
// Usage: lookup_bench [rounds] [chain sizes...]   (defaults 200, then 100000 1000000)
//        lookup_bench first [chain sizes...]      (default 100000 1000000)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "server/core/branch_movements.h"
#include "server/core/goods_in_payments.h"
#include "server/core/kept_table.h"
#include "server/core/lowered_prices.h"
#include "server/core/open_purchases.h"
#include "server/core/order_lookups.h"
#include "server/core/purchase_numbers.h"
#include "server/core/referrals.h"
#include "server/core/server_database.h"
#include "server/core/sold_products.h"
#include "server/shell/data_upgrades.h"
#include "server/shell/server_core.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

typedef std::chrono::steady_clock benchClock;

const int32_t getCommand = 5, insertCommand = 6, updateCommand = 7, deleteCommand = 8, listCommand = 9,
              reportCommand = 10;
const int8_t washed = 3, atFactoryBack = 2;

// An order of the chain as the requests name it.
struct chainOrder {
    int32_t oid;
    int32_t number;
    int32_t branch;
    int32_t customer;  // 0: a walk-in order
};

// What the requests pick from: the orders, the tags carried, the products with sales, the products in no
// use (one for each delete), the product sold once, before every other order, and its customer, the cash
// payment method as stored with its cash flag turned over, the branches, a supplier and a product to order.
struct chainPicks {
    std::vector<chainOrder> orders;
    std::vector<std::string> tags;
    std::vector<int32_t> sold;
    std::vector<int32_t> unused;
    int32_t soldOnce = 0;
    int32_t onceBuyer = 0;
    int32_t cashMethod = 0;
    std::string cashTurnedOver;  // the method's codec bytes
    std::vector<int32_t> branches;
    int32_t supplier = 0;
    int32_t ordered = 0;
};

std::string padded(int64_t value, size_t width) {
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

// Tags the first line of every tenth order and stores the products to be deleted, in one transaction, the
// server's own tables kept as the commands keep them.
chainPicks prepare(const engineOids& oids, int rounds) {
    chainPicks picks;
    serverDatabase().lock();
    dbCursor<SO> orders;
    dbCursor<SItem> lines(dbCursorForUpdate);
    std::vector<char> sold(oids.products.size() + 1, 0);
    size_t n = 0;
    int32_t first = INT32_MAX;  // the date of the chain's first order
    for (SO* order = orders.selectAll() != 0 ? orders.get() : nullptr; order != nullptr; order = orders.next(), n++) {
        first = std::min(first, int32_t(order->transDate.getStamp()));
        picks.orders.push_back({order->oid, order->id, int32_t(order->branch.getOid()),
                                int32_t(order->customer.getOid())});
        if (n % 10 == 0 && order->items.length() > 0) {
            const std::string tag = "T" + padded(int64_t(n), 7);
            lines.at(*order->items.at(0))->barcode = tag.c_str();
            lines.update();
            followLineTag(orders.currentReference(), *order->items.at(0));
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
    // The product sold once, to the first customer, a day before the chain's first order.
    Product once;
    once.barcode = once.id = once.description1 = once.description2 = "";
    once.name = "少用";
    picks.soldOnce = int32_t(storeWithOid(once));
    picks.onceBuyer = int32_t(oids.customers.front());
    SO bought{};
    bought.transDate = dbDateTime(time_t(first - 86400));
    bought.branch = dbReference<Branch>(oids.branches.front());
    bought.customer = dbReference<Customer>(oid_t(picks.onceBuyer));
    bought.payment = bought.payment2 = dbReference<PaymentMethod>(oids.cash);
    SItem line{};
    line.product = dbReference<Product>(oid_t(picks.soldOnce));
    line.quantity = 1;
    line.price = 10;
    bought.items.append(insert(line));
    followStoredOrder(dbReference<SO>(storeWithOid(bought)));
    // The notes older than 60 days were paid 30 days after they came.
    const int32_t now = int32_t(dbDateTime::current().getStamp());
    dbCursor<PO> notes(dbCursorForUpdate);
    for (PO* note = notes.selectAll() != 0 ? notes.get() : nullptr; note != nullptr; note = notes.next()) {
        if (now - note->transDate.getStamp() > 60 * 86400) {
            note->payDate = dbDateTime(time_t(note->transDate.getStamp() + 30 * 86400));
            notes.update();
            followGoodsInPayment(notes.currentReference());
        }
    }
    for (size_t i = 0; i < picks.orders.size() / 100; i++) {
        Purchase placed{};
        placed.id = int32_t(10000 + i);
        placed.supplier = dbReference<Supplier>(oids.suppliers.front());
        followNewPurchase(dbReference<Purchase>(storeWithOid(placed)));
        followPurchaseNumber(placed.id);
    }
    dbCursor<PaymentMethod> methods;
    PaymentMethod cash = *methods.at(dbReference<PaymentMethod>(oids.cash));
    cash.cash = !cash.cash;
    WWWconnection packed;
    cash.pack(packed);
    picks.cashTurnedOver.assign(packed.getReplyBuffer(), packed.getReplyLength());
    picks.cashMethod = int32_t(oids.cash);
    for (oid_t branch : oids.branches) {
        picks.branches.push_back(int32_t(branch));
    }
    picks.supplier = int32_t(oids.suppliers.front());
    for (Product* p = products.selectAll() != 0 ? products.get() : nullptr; p != nullptr && picks.ordered == 0;
         p = products.next()) {
        picks.ordered = p->noStock ? 0 : p->oid;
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
        {"the line dialog: the sales of a product sold once, before every other order", listCommand,
         [&picks](WWWconnection& con, std::mt19937&, int) {
             con.appendString("ProductSale").appendInt4(picks.soldOnce).appendInt4(0);
         }},
        {"the line dialog: that product's sales to the customer who bought it", listCommand,
         [&picks](WWWconnection& con, std::mt19937&, int) {
             con.appendString("ProductSale").appendInt4(picks.soldOnce).appendInt4(picks.onceBuyer);
         }},
        {"a payment method's cash flag changed while orders name it (refused)", updateCommand,
         [&picks](WWWconnection& con, std::mt19937&, int) {
             con.appendString("PaymentMethod").appendInt4(picks.cashMethod);
             con.append(picks.cashTurnedOver.data(), picks.cashTurnedOver.size());
         }},
        {"the newest goods-in rate", listCommand, [](WWWconnection& con, std::mt19937&, int) { con.appendString("PORatio"); }},
        {"a branch's lowered prices of the last day", reportCommand,
         [&picks](WWWconnection& con, std::mt19937& random, int) {
             const int32_t now = int32_t(dbDateTime::current().getStamp());
             con.appendString("B_SO_UPDATE").appendInt4(picks.branches[random() % picks.branches.size()]);
             con.appendInt4(now - 86400).appendInt4(now);
         }},
        {"a branch's stock not sold in the last 30 days", reportCommand,
         [&picks](WWWconnection& con, std::mt19937& random, int) {
             const int32_t now = int32_t(dbDateTime::current().getStamp());
             con.appendString("B_NOSALE").appendInt4(picks.branches[random() % picks.branches.size()]).appendInt4(now - 30 * 86400);
         }},
        {"a branch's stock not moved in the last 30 days", reportCommand,
         [&picks](WWWconnection& con, std::mt19937& random, int) {
             const int32_t now = int32_t(dbDateTime::current().getStamp());
             con.appendString("B_NOACTION").appendInt4(picks.branches[random() % picks.branches.size()]).appendInt4(now - 30 * 86400);
         }},
        {"the chain's turnover of the last day", reportCommand, [](WWWconnection& con, std::mt19937&, int) {
             const int32_t now = int32_t(dbDateTime::current().getStamp());
             con.appendString("TURNOVER").appendInt4(now - 86400).appendInt4(now);
         }},
        {"a purchase order of one line", insertCommand, [&picks](WWWconnection& con, std::mt19937&, int) {
             Purchase order{};
             order.supplier = dbReference<Supplier>(oid_t(picks.supplier));
             PurchaseItem line{};
             line.product = dbReference<Product>(oid_t(picks.ordered));
             line.quantity = 1;
             line.price = 1;
             con.appendString("Purchase");
             order.pack(con);
             con.appendInt4(1);
             line.pack(con);
         }},
    };
}

struct timing {
    double median = 0;
    double p99 = 0;
};

// A table of the server's own that this build adds, filled on the chain.
struct tableFilling {
    const char* name;
    double milliseconds = 0;
    int64_t records = 0;
    int64_t space = 0;  // bytes: its records, the nodes of its indexes and their entries in the object index
};

struct sizeResult {
    size_t orders = 0;
    double fill = 0;  // milliseconds
    std::vector<tableFilling> newTables;
    int64_t fileSize = 0;  // bytes, once every table is filled
    std::vector<timing> requests;
};

// Fills the table in a transaction of its own: the time, its records and the space they take: each record
// at its stored size (texts included) in allocation quanta, each other object the filling made as a node of an
// index, and every object's entry in the object index. (The file grows in large steps once its free space
// is used, which tells nothing of one table.)
template <class Entry>
tableFilling fillTable(const char* name, bool (*keepFilled)()) {
    tableFilling filled{name};
    const size_t objectsBefore = serverDatabase().getIndexSize();
    serverDatabase().lock();
    const auto started = benchClock::now();
    keepFilled();
    serverDatabase().commit();
    filled.milliseconds = std::chrono::duration<double, std::milli>(benchClock::now() - started).count();
    const int64_t objects = int64_t(serverDatabase().getIndexSize() - objectsBefore);
    serverDatabase().lock();
    int64_t records = 0;
    int64_t recordSpace = 0;
    dbStoredCursor<Entry> entries;
    if (entries.selectAll(dbCursorViewOnly) > 0) {
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            records++;
            recordSpace += int64_t(dbAlign(dbStoredRecordSize(entry), dbAllocationQuantum));
        }
    }
    serverDatabase().commit();
    filled.records = records;
    filled.space = recordSpace + (objects - records) * int64_t(sizeof(dbTtreeNode)) + objects * int64_t(sizeof(offs_t));
    return filled;
}

sizeResult measure(size_t chainOrders, int rounds, const std::string& folder) {
    std::fprintf(stderr, "Generating and storing %zu orders...\n", chainOrders);
    ServerCore core(folder, freePort());
    if (!core.start()) {
        throw std::runtime_error("the server did not start: " + core.failureMessage());
    }
    chainPicks picks;
    {
        reportBenchData data = makeReportBenchData(chainOrders);
        picks = prepare(loadEngine(data, keptTables::asAnEarlierBuildLeftThem), rounds);
    }
    sizeResult result;
    result.orders = chainOrders;
    serverDatabase().lock();
    const auto fillStarted = benchClock::now();
    keepOrderLookupsFilled();
    keepReferralsFilled();
    result.fill = std::chrono::duration<double, std::milli>(benchClock::now() - fillStarted).count();
    serverDatabase().commit();
    result.newTables = {fillTable<SoldProduct>("SoldProduct", keepSoldProductsFilled),
                        fillTable<LoweredPrice>("LoweredPrice", keepLoweredPricesFilled),
                        fillTable<GoodsInPayment>("GoodsInPayment", keepGoodsInPaymentsFilled),
                        fillTable<PurchaseNumbering>("PurchaseNumbering", keepPurchaseNumberingFilled),
                        fillTable<BranchMovement>("BranchMovement", keepBranchMovementsFilled)};
    // The other tables of the server's own, as the same start fills them.
    serverDatabase().lock();
    fillKeptTables();
    serverDatabase().commit();
    result.fileSize = int64_t(std::filesystem::file_size(core.databaseFile()));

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

// The requests that read a table of the server's own, each the first of the chain's requests to read its
// table, and in their order: a status change by a ticket's number (the orders by number and the lines by tag),
// the line dialog's sales of a product (the products' sales), a product's delete (what the documents refer
// to), a branch's stock not sold (the goods moved at each branch), the chain's turnover (the goods-in notes
// not paid), a branch's orders not complete, its lowered prices (the log by order), a product's movements at
// a branch (the orders by branch and date), a purchase order (the highest number), a goods-in (the open
// purchase lines), a return naming no order (what the returns took) and a get of an oid that no record has
// (the records numbered apart from their oid).
std::vector<requestCase> firstCallCases(const chainPicks& picks) {
    const std::vector<requestCase> all = requestCases(picks);
    auto named = [&all](const char* title) {
        return *std::find_if(all.begin(), all.end(), [title](const requestCase& c) { return std::string(c.title) == title; });
    };
    auto lastMonth = [](WWWconnection& con) {
        const int32_t now = int32_t(dbDateTime::current().getStamp());
        con.appendInt4(now - 30 * 86400).appendInt4(now);
    };
    return {
        named("status change by a ticket's number (the whole order)"),
        named("the line dialog: a product's sales"),
        named("delete of a product in no use"),
        named("a branch's stock not sold in the last 30 days"),
        named("the chain's turnover of the last day"),
        {"a branch's orders not complete (\"B_SO_NO_COMPLETE\")", reportCommand,
         [&picks, lastMonth](WWWconnection& con, std::mt19937& random, int) {
             con.appendString("B_SO_NO_COMPLETE").appendInt4(picks.branches[random() % picks.branches.size()]);
             lastMonth(con);
         }},
        named("a branch's lowered prices of the last day"),
        {"a product's movements at a branch in the last 30 days (\"B_PRODUCT\")", reportCommand,
         [&picks, lastMonth](WWWconnection& con, std::mt19937& random, int) {
             con.appendString("B_PRODUCT").appendInt4(picks.sold[random() % picks.sold.size()]);
             con.appendInt4(picks.branches[random() % picks.branches.size()]);
             lastMonth(con);
         }},
        named("a purchase order of one line"),
        {"a goods-in of one line", insertCommand,
         [&picks](WWWconnection& con, std::mt19937& random, int) {
             PO note{};
             note.supplier = dbReference<Supplier>(oid_t(picks.supplier));
             note.branch = dbReference<Branch>(oid_t(picks.branches[random() % picks.branches.size()]));
             note.ratio = 1;
             PItem line;
             line.product = dbReference<Product>(oid_t(picks.ordered));
             line.quantity = 1;
             line.price = 1;
             con.appendString("PO");
             note.pack(con);
             con.appendInt4(1);
             line.pack(con);
         }},
        named("a return naming no order"),
        named("get of an oid that no record has (2147483647)"),
    };
}

// The system's load average over the last minute.
double loadAverage() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(file);
    }
    return load;
}

struct firstCallResult {
    size_t orders = 0;
    double start = 0;  // milliseconds: the server's start on the empty folder
    std::vector<std::pair<double, double> > calls;  // milliseconds: each request's first call and second
    double loadBefore = 0, loadAfter = 0;
};

// A server started on an empty folder and never restarted, whose chain of the size was stored with the
// server's own tables kept as the commands keep them: each request's first call and its second.
firstCallResult firstCalls(size_t chainOrders, const std::string& folder) {
    firstCallResult result;
    result.orders = chainOrders;
    const auto starting = benchClock::now();
    ServerCore core(folder, freePort());
    if (!core.start()) {
        throw std::runtime_error("the server did not start: " + core.failureMessage());
    }
    result.start = std::chrono::duration<double, std::milli>(benchClock::now() - starting).count();
    std::fprintf(stderr, "Generating and storing %zu orders...\n", chainOrders);
    chainPicks picks;
    {
        reportBenchData data = makeReportBenchData(chainOrders);
        picks = prepare(loadEngine(data), 2);
    }
    benchClient program(core.listenPort);
    std::mt19937 random(20261215);
    result.loadBefore = loadAverage();
    for (const requestCase& c : firstCallCases(picks)) {
        std::fprintf(stderr, "Asking twice: %s...\n", c.title);
        double took[2];
        for (int call = 0; call < 2; call++) {
            c.append(program.connection(), random, call);
            took[call] = program.timed(c.command).first;
        }
        result.calls.emplace_back(took[0], took[1]);
    }
    result.loadAfter = loadAverage();
    return result;
}

int firstCallsMain(const std::vector<size_t>& sizes) {
    std::vector<firstCallResult> results;
    try {
        for (size_t orders : sizes) {
            results.push_back(inTempFolder("lookup-bench", [&](const std::string& folder) { return firstCalls(orders, folder); }));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("The first and the second call of each request that reads a table of the server's own, on a server\n"
                "started on an empty folder and never restarted\n\n| request |");
    for (const firstCallResult& r : results) {
        std::printf(" first call at %zu | second call |", r.orders);
    }
    std::printf("\n|---|");
    for (size_t i = 0; i < results.size(); i++) {
        std::printf("---:|---:|");
    }
    std::printf("\n");
    const chainPicks none;
    const std::vector<requestCase> cases = firstCallCases(none);
    for (size_t c = 0; c < cases.size(); c++) {
        std::printf("| %s |", cases[c].title);
        for (const firstCallResult& r : results) {
            std::printf(" %.2f ms | %.2f ms |", r.calls[c].first, r.calls[c].second);
        }
        std::printf("\n");
    }
    std::printf("\n| orders | the start on the empty folder | load average before the requests | after |\n|---:|---:|---:|---:|\n");
    for (const firstCallResult& r : results) {
        std::printf("| %zu | %.0f ms | %.2f | %.2f |\n", r.orders, r.start, r.loadBefore, r.loadAfter);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "first") {
        std::vector<size_t> sizes;
        for (int i = 2; i < argc; i++) {
            sizes.push_back(std::strtoul(argv[i], nullptr, 10));
        }
        if (sizes.empty()) {
            sizes = {100000, 1000000};
        }
        if (std::find(sizes.begin(), sizes.end(), size_t(0)) != sizes.end()) {
            std::fprintf(stderr, "usage: %s first [chain sizes...]\n", argv[0]);
            return 2;
        }
        return firstCallsMain(sizes);
    }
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
    std::printf("\n| orders in the database | table | records | filled in | space | the database file |\n"
                "|---:|---|---:|---:|---:|---:|\n");
    for (const sizeResult& r : results) {
        for (const tableFilling& t : r.newTables) {
            std::printf("| %zu | %s | %lld | %.0f ms | %.1f MB | %.0f MB |\n", r.orders, t.name,
                        static_cast<long long>(t.records), t.milliseconds, double(t.space) / (1024 * 1024),
                        double(r.fileSize) / (1024 * 1024));
        }
    }
    return 0;
}
