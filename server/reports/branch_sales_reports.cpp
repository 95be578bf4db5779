// The sales of one branch: per product, per order line, lowered prices, and the stock that has not sold
// or moved since a date.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "server/core/lowered_prices.h"
#include "server/core/order_figures.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"

namespace {

// The customer's code and name, two empty texts without a customer.
void appendCustomer(WWWconnection& con, quelmCursor<Customer>& customers, const SO& order) {
    Customer* customer = customers.at(order.customer);
    con.appendString(customer != nullptr ? customer->id : "");
    con.appendString(customer != nullptr ? customer->name : "");
}

// Moves each product's last date up to the date of every line of the selected documents.
template <class Document, class Line>
void noteLastDates(dbQuery& query, dbArray<dbReference<Line> > Document::*lines, const ProductIndex& products,
                   std::vector<int32_t>& lastDates) {
    LinesOf<Line> linesOf;
    forEachSelected<Document>(query, [&](Document& document, dbReference<Document>) {
        int32_t date = document.transDate.getStamp();
        for (const Line& line : linesOf.of(document.*lines)) {
            int32_t slot = products.slotOf(line.product);
            if (slot >= 0 && lastDates[slot] < date) {
                lastDates[slot] = date;
            }
        }
    });
}

// A product in stock at the branch, as its row shows it.
struct StockedProduct {
    int32_t slot;
    dbReference<ProductCategory> category;
    std::string name;
    int16_t quantity;  // at the branch
    double averageCost;
};

// The branch's movements in the window of dates, as last dates of the products: its sales, and with
// `anyMovement` its goods-in and its transfers out and in. Cancelled documents count too.
void noteLastDatesOfWindow(int32_t branch, const ReportPeriod& window, bool anyMovement, const ProductIndex& products,
                           std::vector<int32_t>& lastDates) {
    PeriodQuery sold("transDate", window);
    sold.whereOid(" and branch=", branch);
    noteLastDates(sold, &SO::items, products, lastDates);
    if (anyMovement) {
        PeriodQuery received("transDate", window);
        received.whereOid(" and branch=", branch);
        noteLastDates(received, &PO::pItems, products, lastDates);
        PeriodQuery moved("transDate", window);
        moved.whereOid(" and (to=", branch).whereOid(" or from=", branch).where(")");
        noteLastDates(moved, &Shift::items, products, lastDates);
    }
}

// Gives each stocked product its last movement at the branch. The movements are read from the newest back,
// a window of days at a time, and only until every stocked product has moved: the newest movement of a
// product is its last, and what lies further back cannot change it. A product that never moved there keeps
// the stamp 0, after the whole history was read.
void findLastMovements(int32_t branch, bool anyMovement, const ProductIndex& products,
                       const std::vector<StockedProduct>& stocked, std::vector<int32_t>& lastDates) {
    const int32_t windowLength = 32 * 86400;
    const int windowsBeforeTheRest = 6;
    int32_t windowStart = int32_t(dbDateTime::current().getStamp()) - windowLength;
    ReportPeriod window{dbDateTime(time_t(windowStart)), dbDateTime(time_t(INT32_MAX))};
    for (int windows = 1;; windows++) {
        noteLastDatesOfWindow(branch, window, anyMovement, products, lastDates);
        bool allMoved = std::all_of(stocked.begin(), stocked.end(),
                                    [&lastDates](const StockedProduct& p) { return lastDates[size_t(p.slot)] > 0; });
        // A date of stamp 0 or before moves no last date.
        if (allMoved || window.from.getStamp() <= 1) {
            return;
        }
        int32_t end = window.from.getStamp() - 1;
        int32_t start = windows < windowsBeforeTheRest && end > windowLength ? end - windowLength + 1 : 1;
        window = {dbDateTime(time_t(start)), dbDateTime(time_t(end))};
    }
}

// "B_NOSALE" and, with the goods-in and transfers too, "B_NOACTION": the products in stock at the
// branch whose last movement there came before the date.
void unmovedStockReport(WWWconnection& con, bool anyMovement) {
    int32_t branch = con.readInt4();
    dbDateTime before = readDateTime(con);
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    if (!products.selectOrEnd(con, "quantity>0 order by category,name")) {
        return;
    }
    std::vector<StockedProduct> stocked;
    quelmCursor<BranchInfo> infos;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        BranchInfo* info = branchInfoOf(infos, *product, branch);
        if (info != nullptr && info->quantity > 0) {
            stocked.push_back({products.slot(), product->category, product->name, info->quantity, product->averageCost});
        }
    }
    std::vector<int32_t> lastDates(products.size(), 0);
    findLastMovements(branch, anyMovement, products, stocked, lastDates);

    const bool costs = seesCosts(con);
    quelmCursor<ProductCategory> categories;
    for (const StockedProduct& product : stocked) {
        int32_t last = lastDates[size_t(product.slot)];
        if (last >= before.getStamp()) {
            continue;
        }
        con.appendString(nameOf(categories, product.category));
        appendText(con, product.name);
        con.appendInt4(last);
        con.appendInt2(product.quantity);
        con.appendReal4(float(costFigure(costs, product.quantity * product.averageCost)));
    }
    con.appendString("");
}

}  // namespace

void branchSalesReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    ProductIndex products;
    if (!products.selectOrEnd(con, "order by name")) {
        return;
    }
    SalesSums sums(products.size());
    PeriodQuery query("transDate", period);
    query.whereOid(" and cancel=false and branch=", branch);
    addSoldLines(query, sums, [&products](const dbReference<Product>& product) { return products.slotOf(product); });

    const bool costs = seesCosts(con);
    NamesOf<ProductCategory> categories;
    int32_t rows = 0;
    double totalQuantity = 0;
    double totalAmount = 0;
    for (bool more = products.toFirst(); more; more = products.toNext()) {
        int32_t slot = products.slot();
        double q = sums.quantity[slot];
        if (q == 0) {
            continue;
        }
        Product* product = products.record();
        double amount = sums.amount[slot];
        double cost = sums.cost[slot];
        appendDecimal(con, products.current().getOid());
        con.appendString(categories.of(product->category));
        con.appendString(product->name);
        con.appendString(product->barcode);
        appendText(con, shortAmountText(q));
        appendText(con, amountText(amount));
        appendText(con, shortAmountText(costFigure(costs, cost / q)));
        appendText(con, shortAmountText(amount / q));
        appendText(con, shortAmountText(costFigure(costs, (amount - cost) / q)));
        totalQuantity += q;
        totalAmount += amount;
        rows++;
    }
    con.appendString("ID");
    con.appendString("");
    appendText(con, "總數 (" + std::to_string(rows) + "):");
    con.appendString("");
    appendText(con, shortAmountText(totalQuantity));
    appendText(con, amountText(totalAmount));
    for (int i = 0; i < 3; i++) {
        con.appendString("");
    }
    con.appendString("");
}

void branchSalesLinesReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    PeriodQuery query("transDate", period);
    query.whereOid(" and branch=", branch).inDateOrder();
    const bool costs = seesCosts(con);
    LinesOf<SItem> lines;
    quelmCursor<Branch> branches;
    quelmCursor<PaymentMethod> methods;
    quelmCursor<Employee> employees;
    quelmCursor<Customer> customers;
    quelmCursor<Product> products;
    quelmCursor<ProductCategory> categories;
    forEachSelected<SO>(query, [&](SO& order, dbReference<SO> orderRef) {
        const std::vector<SItem>& orderLines = lines.of(order.items);
        const double orderTotal = orderSale(order, orderLines);
        std::string orderOid = std::to_string(orderRef.getOid());
        std::string number = orderNumberText(branches, order);
        std::string time = dateTimeText(order.transDate);
        for (const SItem& line : orderLines) {
            appendText(con, orderOid);
            appendText(con, number);
            appendText(con, time);
            con.appendString(nameOf(methods, order.payment));
            con.appendString(order.remark);
            con.appendString(nameOf(employees, order.employee));
            appendCustomer(con, customers, order);
            Product* product = products.at(line.product);
            con.appendString(product != nullptr ? nameOf(categories, product->category) : "");
            con.appendString(product != nullptr ? product->id : "");
            con.appendString(product != nullptr ? product->barcode : "");
            con.appendString(product != nullptr ? product->name : "");
            appendText(con, shortAmountText(line.quantity));
            appendText(con, amountText(unitPrice(line)));
            appendText(con, amountText(line.price));
            appendText(con, amountText(orderTotal));
            appendText(con, amountText(costFigure(costs, line.cost)));
            con.appendString(order.cancel ? "是" : "否");
            appendText(con, product != nullptr ? std::to_string(line.product.getOid()) : "");
        }
    });
    con.appendString("");
}

void loweredPricesReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    // The branch's orders of the period come from the indexes, and the changes of each from the server's
    // table of the log by order (lowered_prices.h): by the orders' numbers, then as they were logged.
    PeriodQuery query("transDate", period);
    query.whereOid(" and cancel=false and branch=", branch);
    struct change {
        int32_t orderId;
        uint32_t turn;
        oid_t record;
    };
    std::vector<change> changes;
    forEachSelected<SO>(query, [&changes](SO& order, dbReference<SO> ref) {
        for (const auto& [turn, logged] : loweredPricesOf(ref)) {
            changes.push_back({order.id, turn, logged.getOid()});
        }
    });
    std::sort(changes.begin(), changes.end(), [](const change& a, const change& b) {
        return a.orderId != b.orderId ? a.orderId < b.orderId : a.turn < b.turn;
    });

    quelmCursor<SOUpdate> records;
    quelmCursor<SO> orders;
    quelmCursor<SItem> lines;
    quelmCursor<Branch> branches;
    quelmCursor<Employee> employees;
    quelmCursor<Customer> customers;
    quelmCursor<Product> products;
    quelmCursor<ProductCategory> categories;
    for (const change& c : changes) {
        SOUpdate* update = records.at(dbReference<SOUpdate>(c.record));
        SO* order = orders.at(update->so);
        appendDecimal(con, update->so.getOid());
        appendText(con, orderNumberText(branches, *order));
        appendText(con, dateTimeText(order->transDate));
        Employee* employee = employees.at(update->employee);
        con.appendString(employee != nullptr ? employee->name : nameOf(employees, order->employee));
        appendCustomer(con, customers, *order);
        SItem* before = lines.at(update->fromItem);
        double priceBefore = before != nullptr ? before->price : 0;
        Product* product = before != nullptr ? products.at(before->product) : nullptr;
        con.appendString(product != nullptr ? nameOf(categories, product->category) : "");
        con.appendString(product != nullptr ? product->id : "");
        con.appendString(product != nullptr ? product->barcode : "");
        con.appendString(product != nullptr ? product->name : "");
        appendText(con, amountText(priceBefore));
        SItem* after = lines.at(update->toItem);
        appendText(con, amountText(after != nullptr ? after->price : 0));
    }
    con.appendString("");
}

void noSaleReport(WWWconnection& con) { unmovedStockReport(con, false); }

void noActionReport(WWWconnection& con) { unmovedStockReport(con, true); }
