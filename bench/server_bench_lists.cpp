/*
 * Builds the benchmark's test data and the paged lists that read and edit it. storeListShop makes
 * the branches and services and finds the employee and payment method; pagedLists then returns the
 * lists, each with functions to store rows, append a page request and make an edit. Master lists
 * edit over the wire through a session of the calling thread, while dated lists replace a document
 * directly in the database. The lists keep references into the shop, so it must outlive them, and
 * customers must be stored before the orders and collections that point at them.
 */
#include "bench/server_bench_lists.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "bench/report_bench_load.h"
#include "bench/server_bench_client.h"
#include "server/core/server_database.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// In seconds, the unit of the date stamps.
constexpr int32_t day = 86400;

// The same number for the same row on every run.
uint32_t mix(uint64_t x) {
    // Shifts and multiplications spread neighbouring rows over the whole 32-bit range. The
    // arithmetic is unsigned, so overflow simply wraps.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return uint32_t(x ^ (x >> 31));
}

const char* const surnames[] = {"陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊"};

// A name as counters type them: many customers share one.
std::string personName(uint32_t draw) {
    // A draw of 123 takes surname 3 and number 12, giving 張先生12. Ten surnames and a thousand
    // numbers make 10000 names at most.
    return std::string(surnames[draw % 10]) + "先生" + std::to_string(draw / 10 % 1000);
}

// Both ends are inclusive, in seconds.
struct period {
    int32_t from;
    int32_t to;
};

// The orders of today, as the order list opens; the other documents of the last 30 days.
period periodOf(bool today) {
    // The end is the last second of today in both cases. Going back 29 days, not 30, makes 30 days
    // with today counted.
    const int32_t start = dbDateTime::currentDate().getStamp();
    return {today ? start : start - 29 * day, start + day - 1};
}

// The period's documents are spread over it; the others lie before every list's period, one a minute.
dbDateTime dateOfRow(size_t row, const period& shown) {
    // Row 0 falls on the period's first second and the rows after it follow at even steps. The
    // product needs 64 bits: over 30 days it passes the int32 range from row 829 on.
    if (row < rowsInPeriod) {
        return dbDateTime(time_t(shown.from + int64_t(shown.to - shown.from) * int64_t(row) / int64_t(rowsInPeriod)));
    }
    // Counts back from the start of the 30 days even for the list of today, so the first row
    // outside lies 60 seconds before the longest period and is in neither.
    return dbDateTime(time_t(periodOf(false).from - 60 * int64_t(row - rowsInPeriod + 1)));
}

// Stores the rows in one transaction; their oids.
template <class T>
std::vector<oid_t> storeRows(size_t from, size_t to, const std::function<void(T&, size_t)>& fill) {
    // The oids come back in row order, so oids[i] belongs to row from + i. The lock is taken here,
    // so the caller must not hold it; fill runs inside the transaction and may insert records of
    // its own.
    std::vector<oid_t> oids;
    serverDatabase().lock();
    for (size_t row = from; row < to; row++) {
        T record{};
        fill(record, row);
        oids.push_back(storeWithOid(record));
    }
    serverDatabase().commit();
    return oids;
}

// A random offset of a page of 25 among `total` records.
int32_t pageOffset(size_t total, std::mt19937& random) {
    // Only whole pages are drawn: 110 records give the offsets 0, 25, 50 and 75. With fewer than
    // 25 records the max keeps the divisor at 1 and the offset is 0.
    return int32_t(random() % std::max<size_t>(total / 25, 1)) * 25;
}

// A list of every record of T in the counter program's order, edited by renaming one. After each store
// `stored` holds the oids of its records.
template <class T>
benchList masterList(const char* name, const std::function<void(T&, size_t)>& fill,
                     const std::function<void(WWWconnection&)>& appendHead,
                     void (*rename)(oid_t, std::mt19937&), std::vector<oid_t>& stored) {
    // The functions hold `stored` by reference, so pages and edits see the rows of each later
    // store. An edit takes an index modulo its size, so something must have been stored before the
    // first edit.
    benchList list;
    list.name = name;
    list.store = [fill, &stored](size_t from, size_t to) {
        std::vector<oid_t> oids = storeRows<T>(from, to, fill);
        stored.insert(stored.end(), oids.begin(), oids.end());
        // storeRows has committed by now, and readyForEdits neither locks nor commits, so it gets
        // a transaction of its own.
        serverDatabase().lock();
        readyForEdits();
        serverDatabase().commit();
    };
    list.appendPage = [name, appendHead, &stored](WWWconnection& con, std::mt19937& random) {
        con.appendString(name);
        appendHead(con);
        con.appendInt4(pageOffset(stored.size(), random));
    };
    list.edit = [rename, &stored](std::mt19937& random) { rename(stored[random() % stored.size()], random); };
    // No condition narrows the count: the list selects as many records as there are rows.
    list.selected = [](size_t rows) { return int32_t(rows); };
    return list;
}


// The document the calling thread's edits of T put in last.
template <class T>
oid_t& ownDocument() {
    // There is one variable for each T and each thread, so threads don't remove each other's
    // documents. 0 means that the thread has put none in yet.
    static thread_local oid_t oid = 0;
    return oid;
}

// A list of the documents of T in a period, edited by replacing the document the thread put in last with
// a new one of now.
template <class T>
benchList datedList(const char* name, bool today, const char* condition, const std::function<void(WWWconnection&)>& appendHead,
                    const std::function<void(T&, size_t)>& fill) {
    // Worked out once and copied into the functions, so the stored dates and the requested pages
    // agree even when a run goes past midnight.
    const period shown = periodOf(today);
    benchList list;
    list.name = name;
    list.store = [fill, shown](size_t from, size_t to) {
        storeRows<T>(from, to, [&](T& record, size_t row) {
            // fill comes first, so that the date set here is the one that stays.
            fill(record, row);
            record.transDate = dateOfRow(row, shown);
        });
    };
    list.appendPage = [name, condition, appendHead, shown](WWWconnection& con, std::mt19937& random) {
        con.appendString(name);
        appendHead(con);
        // Offsets are drawn among the rows of the period and not among all rows stored, since the
        // older ones are not in the list.
        con.appendInt4(shown.from).appendInt4(shown.to).appendString(condition).appendInt4(pageOffset(rowsInPeriod, random));
    };
    // A thread's first edit only adds a document; each later one removes the previous and adds
    // another, so the table grows by at most one document of T for each editing thread. Removal
    // and insertion share a transaction, and the new oid is remembered for the next edit.
    list.edit = [fill](std::mt19937& random) {
        inOwnTransaction([&] {
            oid_t& own = ownDocument<T>();
            if (own != 0) {
                dbCursor<T> cursor(dbCursorForUpdate);
                cursor.at(dbReference<T>(own));
                cursor.removeCurrent();
            }
            T record{};
            fill(record, random() % rowsInPeriod);
            record.transDate = dbDateTime::current();
            own = storeWithOid(record);
        });
    };
    // The rows beyond the period don't count, so this stays the same however many are stored.
    list.selected = [](size_t) { return int32_t(rowsInPeriod); };
    return list;
}

// A sellable service without stock, its barcode its code.
void fillService(Product& product, const char* id, const char* name) {
    product.id = product.barcode = id;
    product.name = name;
    product.purchaseCost = product.commission = 0;
    product.averageCost = 0;
    product.quantity = product.miniOrder = 0;
    product.noStock = true;
    product.printBarcode = false;
    product.version = 0;
}

template <class T>
dbReference<T> oneOf(const std::vector<oid_t>& oids, size_t row) {
    // Rows go round the oids: with 20 of them, row 45 takes index 5. The vector must not be empty,
    // as its size is the divisor.
    return dbReference<T>(oids[row % oids.size()]);
}

}  // namespace

void inOwnTransaction(const std::function<void()>& change) {
    // Attaching comes before the lock and detaching after the commit. The change must therefore
    // not lock or commit itself, and the caller must not hold the lock already.
    quelmDatabase& db = serverDatabase();
    db.attach();
    db.lock();
    change();
    db.commit();
    db.detach();
}

// Only 100000 numbers are drawn from, so names can repeat.
std::string newName(const char* stem, std::mt19937& random) { return stem + std::to_string(random() % 100000); }

// Must be set before the first edit over the wire. After a change, each thread's session logs in
// anew at its next edit.
int editPort = 0;

// The code table's record of the name, stored when there is none.
template <class T>
dbReference<T> codeNamed(const char* name) {
    dbCursor<T> cursor;
    // The name goes between the quotes as it is, so it must not contain one. As a record may be
    // stored below, the caller holds the lock.
    if (cursor.selectByCondition((std::string("name='") + name + "'").c_str()) > 0) {
        return cursor.currentReference();
    }
    T record{};
    record.name = record.id = name;
    return dbReference<T>(storeWithOid(record));
}

void readyForEdits() {
    // Runs inside the caller's transaction. Only records whose category oid is 0 are changed, so
    // calling it again after another store touches just the new ones.
    const dbReference<CustomerCategory> customerCategory = codeNamed<CustomerCategory>("一般");
    const dbReference<ProductCategory> productCategory = codeNamed<ProductCategory>("服務");
    {
        dbCursor<Customer> cursor(dbCursorForUpdate);
        // An empty selection gives null at once, so get is called only when there is a record to
        // stand on.
        for (Customer* c = cursor.selectAll() > 0 ? cursor.get() : nullptr; c != nullptr; c = cursor.next()) {
            if (c->category.getOid() == 0) {
                c->category = customerCategory;
                cursor.update();
            }
        }
    }
    {
        dbCursor<Product> cursor(dbCursorForUpdate);
        for (Product* p = cursor.selectAll() > 0 ? cursor.get() : nullptr; p != nullptr; p = cursor.next()) {
            if (p->category.getOid() == 0) {
                p->category = productCategory;
                cursor.update();
            }
        }
    }
    dbCursor<SystemOption> options(dbCursorForUpdate);
    if (options.selectAll() == 0) {
        insert(SystemOption{});
        // The first selection found nothing, so the cursor selects again to stand on the record
        // just inserted before it is changed below.
        options.selectAll();
    }
    options->sameBarcode = options->sameProductId = true;
    options.update();
}

namespace {

// The calling thread's edit session, logged in to the server at editPort.
WWWconnection& editSession() {
    // The session stays open between edits, so a thread logs in once for each port and not for
    // each edit. It closes when the thread ends.
    thread_local std::unique_ptr<benchClient> session;
    thread_local int sessionPort = 0;
    if (session == nullptr || sessionPort != editPort) {
        // The old connection is closed before the new login. Should that login throw, session
        // stays null and the next call tries again.
        session.reset();
        session = std::make_unique<benchClient>(editPort);
        sessionPort = editPort;
    }
    return session->connection();
}

// Reads the record with a get (command 5), changes it and sends it back with an update (command 7). `tail`
// reads what the get replied after the record and appends what the update carries after it. A record
// that another session changed in between (-3) is read again.
template <class T>
void editOverTheWire(const char* table, oid_t oid, const std::function<void(T&)>& change,
                     const std::function<void(WWWconnection&)>& tail = {}) {
    // One connection carries both steps, so the calls must keep this order: get, unpack, change,
    // pack, tail, update.
    WWWconnection& con = editSession();
    for (int tries = 0;; tries++) {
        con.appendString(table).appendInt4(int32_t(oid));
        if (!con.sendCommand(5) || !con.receiveMessage() || con.readInt4() != -1) {
            throw std::runtime_error(std::string("the get of the edit failed: ") + table);
        }
        // A fresh record on each try, so nothing of the outdated one is sent. `change` runs again
        // too and must give the same result when repeated.
        T record{};
        record.unpack(con);
        change(record);
        // The update is being appended while the rest of the get's reply is still unread; tail
        // relies on this to copy from one to the other.
        con.appendString(table).appendInt4(int32_t(oid));
        record.pack(con);
        if (tail) {
            tail(con);
        }
        if (!con.sendCommand(7) || !con.receiveMessage()) {
            throw std::runtime_error(std::string("the update of the edit had no reply: ") + table);
        }
        int32_t status = con.readInt4();
        if (status == -1) {
            return;
        }
        // Only -3 leads to another try, and the 101st in a row gives up. Any other status throws
        // at once.
        if (status != -3 || tries == 100) {
            throw std::runtime_error(std::string("the update of the edit was refused: ") + table);
        }
    }
}

}  // namespace

void renameCustomer(oid_t oid, std::mt19937& random) {
    // Drawn outside the change, so a repeated try writes the same name.
    std::string name = personName(uint32_t(random()));
    editOverTheWire<Customer>("Customer", oid, [&](Customer& customer) { customer.name = name.c_str(); });
}

void renameSupplier(oid_t oid, std::mt19937& random) {
    std::string name = "供應商" + std::to_string(random());
    editOverTheWire<Supplier>("Supplier", oid, [&](Supplier& supplier) { supplier.name = name.c_str(); });
}

void renameBranch(oid_t oid, std::mt19937& random) {
    // The whole 32-bit draw goes into the name, which makes a repeat unlikely.
    std::string name = "分店" + std::to_string(random());  // branch names are unique
    editOverTheWire<Branch>("Branch", oid, [&](Branch& branch) { branch.name = name.c_str(); });
}

// The product's branch lines and price breaks go back as they came (each line after its branch's name in
// the get), the photo unchanged.
void renameProduct(oid_t oid, std::mt19937& random) {
    // Two products can draw the same id out of the ten million; readyForEdits turns sameProductId
    // on.
    std::string id = "P" + std::to_string(random() % 10000000);
    std::string name = newName("貨品", random);
    editOverTheWire<Product>(
        "Product", oid,
        [&](Product& product) {
            product.id = id.c_str();
            product.name = name.c_str();
        },
        [](WWWconnection& con) {
            // The branch's name is read only to get past it. The lines go back without their
            // count, unlike the price breaks, whose count is sent first. Checking readFailed ends
            // the loops early when the reply is shorter than its count says.
            int32_t lines = con.readInt4();
            for (int32_t i = 0; i < lines && !con.readFailed(); i++) {
                con.readString();
                BranchInfo line{};
                line.unpack(con);
                line.pack(con);
            }
            int32_t prices = con.readInt4();
            con.appendInt4(prices);
            for (int32_t i = 0; i < prices && !con.readFailed(); i++) {
                ProductPrice price{};
                price.unpack(con);
                price.pack(con);
            }
            con.appendInt1(0);
        });
}

benchShop storeListShop() {
    // Fills branches, services, employee and cash, which the fills of pagedLists draw on;
    // customers, suppliers and products come later, from the stores of their lists. The lock is
    // held from here to the commit.
    benchShop shop;
    serverDatabase().lock();
    for (int b = 0; b < 20; b++) {
        char name[16];
        std::snprintf(name, sizeof name, "分店%02d", b + 1);
        Branch branch{};
        branch.name = name;
        branch.id = branch.so = branch.po = branch.shift = branch.sr = "B";
        branch.soId = branch.poId = branch.shiftId = branch.srId = 1;
        shop.branches.push_back(storeWithOid(branch));
    }
    findAdministratorAndCash(shop);
    for (int i = 0; i < 50; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "恤衫%02d", i);
        Product product;
        fillService(product, "", name);
        shop.services.push_back(storeWithOid(product));
    }
    serverDatabase().commit();
    return shop;
}

void findAdministratorAndCash(benchShop& shop) {
    // Both records must already be in the database: the current reference is taken without looking
    // at how many were found.
    dbCursor<Employee> employees;
    employees.selectByCondition("id='ADMIN'");
    shop.employee = employees.currentReference().getOid();
    dbCursor<PaymentMethod> methods;
    methods.selectByCondition("id='101'");
    shop.cash = methods.currentReference().getOid();
}

std::vector<benchList> pagedLists(benchShop& shop) {
    auto none = [](WWWconnection&) {};
    std::vector<benchList> lists;

    lists.push_back(masterList<Customer>(
        "Customer",
        [](Customer& customer, size_t row) {
            // Static, so that the characters outlive the fill: the record is stored only after it
            // has returned. Thread-local, so that threads storing at once don't share them.
            static thread_local std::string id, name, address;
            // Row 5 gets 912000005, so each row has its own number, while the names below repeat.
            id = std::to_string(912000000 + row);
            name = personName(mix(row));
            address = "台北市中山區南京東路" + std::to_string(1 + mix(row + 7) % 300) + "號";
            customer.id = customer.telephone = id.c_str();
            customer.name = name.c_str();
            customer.address1 = address.c_str();
            customer.version = 0;
        },
        [](WWWconnection& con) { con.appendString(""); }, renameCustomer,
        shop.customers));
    lists.push_back(masterList<Supplier>(
        "Supplier",
        [](Supplier& supplier, size_t row) {
            static thread_local std::string id, name;
            // Starting at 100000 keeps the codes equally long for the first 900000 rows, so their
            // text order is the row order.
            id = "S" + std::to_string(100000 + row);
            name = "供應商" + std::to_string(mix(row) % 50000);
            supplier.id = id.c_str();
            supplier.name = name.c_str();
        },
        [](WWWconnection& con) { con.appendString(""); }, renameSupplier,
        shop.suppliers));
    // Sellable products by code, each with its price at one branch, as the product list opens.
    lists.push_back(masterList<Product>(
        "Product",
        [&shop](Product& product, size_t row) {
            static thread_local std::string id, name;
            // The mixed number scatters the codes, so the order by id is unlike the order of
            // storing. Two rows may get the same code.
            id = "P" + std::to_string(mix(row) % 10000000);
            name = "貨品" + std::to_string(mix(row + 1) % 100000);
            product = Product();
            fillService(product, id.c_str(), name.c_str());
            // The branch line is a record of its own, inserted first so that the product can refer
            // to it. Prices run from 10 to 199 and start over at row 190.
            BranchInfo line{};
            line.branch = oneOf<Branch>(shop.branches, row);
            line.price = line.vip = float(10 + row % 190);
            product.branchInfos.append(insert(line));
        },
        [](WWWconnection& con) { con.appendInt4(0).appendString("canSale=true order by id"); }, renameProduct,
        shop.products));

    // Copied now for the message list's requests, so shop.employee must be set before this call.
    // The fills read it from the shop each time.
    const int32_t employee = int32_t(shop.employee);
    lists.push_back(datedList<SO>("SO", true, " and cancel=false", none, [&shop](SO& order, size_t row) {
        for (int l = 0; l < 2; l++) {
            // Neighbouring services, so the two lines differ: with 50 services, row 49 takes
            // indexes 49 and 0.
            SItem line;
            line.product = oneOf<Product>(shop.services, row + size_t(l));
            line.quantity = 1;
            line.price = line.oPrice = 35;
            line.cost = 0;
            order.items.append(insert(line));
        }
        order.customer = oneOf<Customer>(shop.customers, row);
        order.employee = dbReference<Employee>(shop.employee);
        order.branch = oneOf<Branch>(shop.branches, row);
        order.payment = order.payment2 = dbReference<PaymentMethod>(shop.cash);
        order.id = int32_t(row);
        // The two lines of 35 add up to 70.
        order.receive1 = order.pay = 70;
        // The same formula as the list's own date for a stored row. In an edit only transDate
        // becomes the present time.
        order.payDate = order.takeDate = order.pickDate = dateOfRow(row, periodOf(true));
    }));
    lists.push_back(datedList<SR>("SR", false, "", none, [&shop](SR& salesReturn, size_t row) {
        salesReturn.branch = oneOf<Branch>(shop.branches, row);
        salesReturn.employee = dbReference<Employee>(shop.employee);
        salesReturn.id = int32_t(row);
        salesReturn.refund = 35;
    }));
    lists.push_back(datedList<PO>("PO", false, " and payDate.stamp=0", none, [&shop](PO& note, size_t row) {
        note.branch = oneOf<Branch>(shop.branches, row);
        note.employee = dbReference<Employee>(shop.employee);
        note.id = int32_t(row);
        // The list's condition asks for a stamp of 0, so each note must have it to be selected.
        note.payDate = dbDateTime(time_t(0));
        note.ratio = 1;
    }));
    lists.push_back(datedList<Purchase>("Purchase", false, "", none, [&shop](Purchase& purchase, size_t row) {
        purchase.employee = dbReference<Employee>(shop.employee);
        purchase.id = int32_t(10000 + row);
        purchase.ratio = 1;
    }));
    lists.push_back(datedList<Shift>("Shift", false, "", none, [&shop](Shift& transfer, size_t row) {
        transfer.from = oneOf<Branch>(shop.branches, row);
        // The next branch along, so the two ends differ; the last branch sends to the first.
        transfer.to = oneOf<Branch>(shop.branches, row + 1);
        transfer.employee = dbReference<Employee>(shop.employee);
        transfer.id = int32_t(row);
    }));
    lists.push_back(datedList<Stock>("Stock", false, " and cancel=false", none, [&shop](Stock& adjustment, size_t row) {
        adjustment.branch = oneOf<Branch>(shop.branches, row);
        adjustment.product = oneOf<Product>(shop.services, row);
        adjustment.employee = dbReference<Employee>(shop.employee);
        adjustment.quantity = 1;
    }));
    lists.push_back(datedList<AExpense>("AExpense", false, "", none, [&shop](AExpense& expense, size_t row) {
        expense.branch = oneOf<Branch>(shop.branches, row);
        expense.employee = dbReference<Employee>(shop.employee);
        expense.description = "雜費";
        expense.amount = 100;
    }));
    lists.push_back(datedList<Expense>("Expense", false, "", none, [&shop](Expense& expense, size_t row) {
        expense.branch = oneOf<Branch>(shop.branches, row);
        expense.employee = dbReference<Employee>(shop.employee);
        expense.description = "電費";
        expense.amount = 100;
    }));
    lists.push_back(datedList<RO>("RO", false, "", none, [&shop](RO& collection, size_t row) {
        collection.branch = oneOf<Branch>(shop.branches, row);
        collection.employee = dbReference<Employee>(shop.employee);
        collection.customer = oneOf<Customer>(shop.customers, row);
    }));
    // This list's request carries an extra int32 between the name and the period.
    lists.push_back(datedList<Cash>("Cash", false, "", [](WWWconnection& con) { con.appendInt4(0); },
                                    [&shop](Cash& entry, size_t row) {
                                        entry.branch = oneOf<Branch>(shop.branches, row);
                                        entry.employee = dbReference<Employee>(shop.employee);
                                        entry.description = "找續";
                                        entry.amount = 500;
                                    }));
    // The employee's oid goes ahead of the period here. The fill ignores the row, so the messages
    // differ only in their date.
    lists.push_back(datedList<EmpMsg>("EmpMsg", false, "", [employee](WWWconnection& con) { con.appendInt4(employee); },
                                      [&shop](EmpMsg& message, size_t) {
                                          message.from = dbReference<Employee>(shop.employee);
                                          message.message = "明天盤點";
                                      }));
    return lists;
}
