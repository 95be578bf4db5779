// Stores the report benchmark's chain in the server's database, as the programs would have stored it.
#include "bench/report_bench_load.h"

#include <algorithm>
#include <cstdio>

#include "engine/query/typed_cursor.h"
#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/goods_in_payments.h"
#include "server/core/lowered_prices.h"
#include "server/core/open_orders.h"
#include "server/core/order_lookups.h"
#include "server/core/referrals.h"
#include "server/core/server_database.h"
#include "server/core/sold_products.h"
#include "server/shell/data_upgrades.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"

namespace {

// The index is not checked: a negative one becomes a huge size_t, so a caller whose index can be
// negative must test it first, as loadSales does for a sale with no customer.
template <class T>
dbReference<T> refTo(const std::vector<oid_t>& oids, int32_t index) {
    return dbReference<T>(oids[size_t(index)]);
}

// Oids are pushed in the order of the data, so a position in an oids vector equals the index that
// the data uses; a record stored out of turn would shift the later references. Branches and
// suppliers precede the products, which refer to both.
void loadMasters(const reportBenchData& data, engineOids& oids) {
    for (int32_t b = 0; b < data.branches; b++) {
        char name[32];
        std::snprintf(name, sizeof name, "分店%02d", b + 1);
        Branch branch{};
        branch.name = name;
        branch.id = branch.so = branch.po = branch.shift = "B";
        oids.branches.push_back(storeWithOid(branch));
        // There is one employee for each branch, so the other loaders find the employee by the
        // branch's index.
        Employee employee;
        std::snprintf(name, sizeof name, "員工%02d", b + 1);
        employee.id = employee.name = name;
        employee.branch = refTo<Branch>(oids.branches, b);
        oids.employees.push_back(storeWithOid(employee));
    }
    for (int32_t s = 0; s < data.suppliers; s++) {
        char name[32];
        std::snprintf(name, sizeof name, "供應商%02d", s + 1);
        Supplier supplier{};
        supplier.id = supplier.name = name;
        oids.suppliers.push_back(storeWithOid(supplier));
    }
    std::vector<dbReference<ProductCategory> > categories;
    for (const char* name : benchCategoryNames) {
        ProductCategory category{};
        category.name = name;
        categories.push_back(dbReference<ProductCategory>(storeWithOid(category)));
    }
    for (const benchProduct& p : data.products) {
        Product product;
        product.barcode = product.id = product.description1 = product.description2 = "";
        product.name = p.name.c_str();
        product.category = categories[size_t(p.category)];
        product.supplier = refTo<Supplier>(oids.suppliers, p.supplier);
        product.purchaseCost = float(p.averageCost);
        product.commission = 0;
        product.averageCost = p.averageCost;
        // Only category 2 has stock. The total must equal the sum of the BranchInfo quantities
        // below: 20 branches with 10 each give 200. An int16_t holds this total for up to 3276
        // branches.
        product.quantity = int16_t(p.category == 2 ? 10 * data.branches : 0);
        product.miniOrder = 0;
        product.printBarcode = false;
        product.noStock = p.category != 2;
        product.version = 0;
        for (oid_t branch : oids.branches) {
            BranchInfo info{};
            info.branch = dbReference<Branch>(branch);
            info.quantity = int16_t(p.category == 2 ? 10 : 0);
            info.bound = 5;
            product.branchInfos.append(insert(info));
        }
        oids.products.push_back(storeWithOid(product));
    }
    for (const benchCustomer& c : data.customers) {
        Customer customer;
        customer.id = c.id.c_str();
        customer.name = c.name.c_str();
        customer.couponLeft = c.couponLeft;
        customer.balance = c.balance;
        customer.markLeft = c.markLeft;
        oids.customers.push_back(storeWithOid(customer));
    }
}

// Builds the line in memory; the caller inserts it and sets a status where it needs one. Both
// prices start equal, and a lowering in loadSales later changes only price, so oPrice keeps the
// first one.
SItem lineOf(const benchLine& l, const engineOids& oids) {
    SItem line;
    line.product = refTo<Product>(oids.products, l.product);
    line.quantity = l.quantity;
    line.price = line.oPrice = l.price;
    line.cost = l.cost;
    return line;
}

void loadSales(const reportBenchData& data, engineOids& oids) {
    // The method with id 101 must already be in the database, as only the card method is stored
    // here.
    dbCursor<PaymentMethod> methods;
    methods.selectByCondition("id='101'");
    dbReference<PaymentMethod> cash = methods.currentReference();
    oids.cash = cash.getOid();
    PaymentMethod cardMethod{};
    cardMethod.name = "信用卡";
    cardMethod.id = "102";
    dbReference<PaymentMethod> card(storeWithOid(cardMethod));

    // The work of an order moves on: an order of the last week has each line still at the shop or already
    // washed, one line in three washed; an older one was picked up and paid, all its lines.
    int32_t newest = 0;
    for (const benchSale& s : data.sales) {
        newest = std::max(newest, s.taken);
    }
    const int8_t washed = 3, pickedUp = 7;
    std::vector<oid_t> orderOids;
    orderOids.reserve(data.sales.size());
    for (const benchSale& s : data.sales) {
        SO order{};
        // Age is counted back from the newest sale, not from the clock. A sale exactly 604800
        // seconds older than the newest already counts as old.
        const bool recent = newest - s.taken < 7 * 86400;
        order.status = pickedUp;
        for (size_t l = 0; l < s.lines.size(); l++) {
            SItem line = lineOf(s.lines[l], oids);
            // orderOids.size() is still this order's own index, because its oid is pushed after
            // the loop. For a recent order with index 4 and three lines, the sums are 4, 5 and 6;
            // only 6 divides by 3, so the statuses are 0, 0 and 3.
            line.status = !recent ? pickedUp : (orderOids.size() + l) % 3 == 0 ? washed : int8_t(0);
            // The order stands where its least advanced line stands: statuses 3 and 0 give 0, a
            // single washed line gives 3, and an order with no lines stays at 7.
            order.status = std::min(order.status, line.status);
            order.items.append(insert(line));
        }
        order.branch = refTo<Branch>(oids.branches, s.branch);
        order.employee = refTo<Employee>(oids.employees, s.branch);
        order.customer = s.customer >= 0 ? refTo<Customer>(oids.customers, s.customer) : dbReference<Customer>();
        order.transDate = dbDateTime(time_t(s.taken));
        order.payDate = dbDateTime(time_t(s.paid));
        order.cancel = s.cancel;
        order.ar = s.ar;
        order.receive1 = s.receive1;
        order.receive2 = s.receive2;
        order.payment = s.cashFirst ? cash : card;
        order.payment2 = s.cashSecond ? cash : card;
        order.id = int32_t(orderOids.size() + 1);
        orderOids.push_back(storeWithOid(order));
        // This has to wait until the order is stored, as it works from the reference. It runs
        // before the lowering below, so the lines still have their first prices.
        followStoredOrder(dbReference<SO>(orderOids.back()));
    }
    // A lowered price: the line as it was is kept apart, the order's line takes the new price.
    dbCursor<SO> orders;
    dbCursor<SItem> lines(dbCursorForUpdate);
    for (const benchLowered& l : data.lowered) {
        SOUpdate update{};
        update.so = dbReference<SO>(orderOids[size_t(l.sale)]);
        // The old line is built again from the data, which still has the price before the change.
        // The same l.line fits the stored order because its items were appended in the order of
        // the sale's lines.
        update.fromItem = insert(lineOf(data.sales[size_t(l.sale)].lines[size_t(l.line)], oids));
        update.toItem = *orders.at(update.so)->items.at(uint32_t(l.line));
        update.employee = refTo<Employee>(oids.employees, data.sales[size_t(l.sale)].branch);
        // The new price is written before followLoweredPrice is called, so the stored line already
        // agrees with the SOUpdate by then.
        lines.at(update.toItem)->price = l.price;
        lines.update();
        followLoweredPrice(insert(update));
    }
}

// For each document the lines are inserted first, since it holds references to them, then the
// document itself, and then the follow calls, which need its reference.
void loadStockDocuments(const reportBenchData& data, const engineOids& oids) {
    for (const benchGoodsIn& g : data.goodsIn) {
        PO document{};
        for (const benchGoodsLine& l : g.lines) {
            PItem line;
            line.product = refTo<Product>(oids.products, l.product);
            line.quantity = l.quantity;
            line.price = l.price;
            document.pItems.append(insert(line));
            countNewReferrals(line);
        }
        document.branch = refTo<Branch>(oids.branches, g.branch);
        document.supplier = refTo<Supplier>(oids.suppliers, g.supplier);
        document.transDate = dbDateTime(time_t(g.date));
        // The zero pay date and the ratio of 1 are the same constants that sqliteChain writes into
        // goodsIn; change them in both places, or the two databases will differ.
        document.payDate = dbDateTime(time_t(0));
        document.cancel = g.cancel;
        document.ratio = 1;
        const dbReference<PO> stored(storeWithOid(document));
        followGoodsInPayment(stored);
        followBranchMovements(stored);
        countNewReferrals(document);
    }
    for (const benchTransfer& t : data.transfers) {
        Shift transfer{};
        for (const benchTransferLine& l : t.lines) {
            ShItem line{};
            line.product = refTo<Product>(oids.products, l.product);
            line.quantity = l.quantity;
            transfer.items.append(insert(line));
            countNewReferrals(line);
        }
        transfer.from = refTo<Branch>(oids.branches, t.from);
        transfer.to = refTo<Branch>(oids.branches, t.to);
        transfer.employee = refTo<Employee>(oids.employees, t.from);
        transfer.transDate = dbDateTime(time_t(t.date));
        followBranchMovements(dbReference<Shift>(storeWithOid(transfer)));
        countNewReferrals(transfer);
    }
}

void loadEntries(const reportBenchData& data, const engineOids& oids) {
    dbReference<ExpenseCategory> categories[2];
    // The bool doubles as the array index: false fills slot 0 and true slot 1, which is how
    // categories[e.cash] finds its category below.
    for (bool cash : {false, true}) {
        ExpenseCategory category{};
        category.name = category.id = cash ? "現金支出" : "其他支出";
        category.cash = cash;
        categories[cash] = dbReference<ExpenseCategory>(storeWithOid(category));
    }
    for (const benchEntry& e : data.expenses) {
        Expense expense{};
        expense.branch = refTo<Branch>(oids.branches, e.branch);
        expense.category = categories[e.cash];
        expense.employee = refTo<Employee>(oids.employees, e.branch);
        expense.transDate = dbDateTime(time_t(e.date));
        expense.amount = e.amount;
        storeWithOid(expense);
        countNewReferrals(expense);
    }
    for (const benchEntry& e : data.cashEntries) {
        Cash entry{};
        entry.branch = refTo<Branch>(oids.branches, e.branch);
        entry.employee = refTo<Employee>(oids.employees, e.branch);
        entry.transDate = dbDateTime(time_t(e.date));
        entry.amount = e.amount;
        storeWithOid(entry);
        countNewReferrals(entry);
    }
}

}  // namespace

// The order must already be stored with its lines, since the first five calls get only its
// reference and the last reads the record back through a cursor. It neither locks nor commits;
// that is left to the caller.
void followStoredOrder(dbReference<SO> order) {
    followOpenOrder(order);
    followDatedOrder(order);
    followOrderLookups(order);
    followSoldProducts(order);
    followBranchMovements(order);
    dbCursor<SO> orders;
    countNewReferrals(*orders.at(order));
}

// Locks and commits by itself, so a caller with further edits locks again afterwards, as
// storeChain does. The masters go first because the other three loaders look up their oids. If a
// loader throws, the commit is not reached.
engineOids loadEngine(const reportBenchData& data, keptTables tables) {
    engineOids oids;
    serverDatabase().lock();
    if (tables == keptTables::asAnEarlierBuildLeftThem) {
        emptyEveryKeptTable();
    }
    loadMasters(data, oids);
    loadSales(data, oids);
    loadStockDocuments(data, oids);
    loadEntries(data, oids);
    serverDatabase().commit();
    return oids;
}
