// The sales of one branch: per product, per order line, lowered prices, and the stock that has not sold
// or moved since a date.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "server/core/branch_movements.h"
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

// A product in stock at the branch, as its row shows it.
struct StockedProduct {
    dbReference<Product> product;
    dbReference<ProductCategory> category;
    std::string name;
    // This is the branch's own count, taken from its BranchInfo, and not the quantity on the
    // product record that the query tests.
    int16_t quantity;  // at the branch
    double averageCost;
};

// "B_NOSALE" and, with the goods-in and transfers too, "B_NOACTION": the products in stock at the
// branch whose last movement there came before the date.
void unmovedStockReport(WWWconnection& con, bool anyMovement) {
    // The branch is read before the date, in the order the request carries them, and one
    // readFailed test after both covers either read failing.
    int32_t branch = con.readInt4();
    dbDateTime before = readDateTime(con);
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    // The condition tests the quantity on the product record, and the branch's own count is tested
    // in the loop below. The order by category and name is also the order of the rows, since
    // nothing sorts them later.
    if (!products.selectOrEnd(con, "quantity>0 order by category,name")) {
        return;
    }
    std::vector<StockedProduct> stocked;
    quelmCursor<BranchInfo> infos;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        // A product without a BranchInfo for this branch is passed over, just like one whose count
        // there is 0 or less.
        BranchInfo* info = branchInfoOf(infos, *product, branch);
        if (info != nullptr && info->quantity > 0) {
            stocked.push_back({products.current(), product->category, product->name, info->quantity, product->averageCost});
        }
    }
    const bool costs = seesCosts(con);
    quelmCursor<ProductCategory> categories;
    for (const StockedProduct& product : stocked) {
        // The product's last movement at the branch comes from the server's table of them.
        const int32_t last = lastMovementAt(branch, int32_t(product.product.getOid()), anyMovement);
        // A movement exactly at the date counts as recent. With a stamp of 1000 for the date, a
        // product last moved at 1000 is left out and one last moved at 999 is listed.
        if (last >= before.getStamp()) {
            continue;
        }
        con.appendString(nameOf(categories, product.category));
        appendText(con, product.name);
        con.appendInt4(last);
        con.appendInt2(product.quantity);
        // The value of the stock held at the branch: 3 pieces at an average cost of 12.5 make
        // 37.5, before costFigure applies what the user may see.
        con.appendReal4(float(costFigure(costs, product.quantity * product.averageCost)));
    }
    con.appendString("");
}

}  // namespace

// Adds up the orders' lines into one slot per product, then walks the products in name order and
// writes those with a quantity, so the sums themselves never need sorting. A totals row follows
// the products.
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
    // The sums have one slot for each selected product and are filled and read by the slot numbers
    // of this same index, so the products must not be selected anew between the two passes.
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
        // Besides leaving out what was not sold, this keeps the divisions by q below from dividing
        // by zero. A product passed over here adds nothing to the totals either.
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
        // The last three figures are per unit: cost, price and margin. For 4 sold at an amount of
        // 100 and a cost of 60 they are 15, 25 and 10.
        appendText(con, shortAmountText(costFigure(costs, cost / q)));
        appendText(con, shortAmountText(amount / q));
        appendText(con, shortAmountText(costFigure(costs, (amount - cost) / q)));
        totalQuantity += q;
        totalAmount += amount;
        rows++;
    }
    // The totals row has the same nine texts as a product's row, with "ID" in place of the oid and
    // empty texts where a total has no meaning. It is written even when no product was sold, with
    // a count of 0.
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

// Writes one row per order line, repeating the order's own fields on each, so an order without
// lines does not appear.
void branchSalesLinesReport(WWWconnection& con) {
    int32_t branch;
    ReportPeriod period;
    if (!readOidAndPeriod(con, branch, period)) {
        return;
    }
    PeriodQuery query("transDate", period);
    // Cancelled orders are not filtered out here, unlike in the report per product; each row tells
    // by 是 or 否 whether its order was cancelled.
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
        // This is the sale of the whole order, repeated on each of its rows. An order of 90 with
        // three lines shows 90 three times, so adding up that column would count it threefold.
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
            // When the product is not found, its texts are sent empty rather than left out, so
            // that each row keeps the same number of texts.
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
        // This is the order's id, by which the rows are sorted, and not its oid; the oid sent to
        // the client is taken from the logged record.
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
    // Changes logged as order 12 turn 5, order 9 turn 7 and order 12 turn 2 come out as 9/7, 12/2,
    // 12/5.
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
        // The employee named is the one on the logged change; the order's own employee stands in
        // when that one is not found.
        con.appendString(employee != nullptr ? employee->name : nameOf(employees, order->employee));
        appendCustomer(con, customers, *order);
        // The product's texts come from the line as it was before the change, and the later line
        // gives only its price. Without the earlier line those texts are empty and the price
        // before is 0.
        SItem* before = lines.at(update->fromItem);
        double priceBefore = before != nullptr ? before->price : 0;
        Product* product = before != nullptr ? products.at(before->product) : nullptr;
        con.appendString(product != nullptr ? nameOf(categories, product->category) : "");
        con.appendString(product != nullptr ? product->id : "");
        con.appendString(product != nullptr ? product->barcode : "");
        con.appendString(product != nullptr ? product->name : "");
        appendText(con, amountText(priceBefore));
        // The prices compared are the lines' whole amounts, not unit prices, and a missing later
        // line counts as 0.
        SItem* after = lines.at(update->toItem);
        appendText(con, amountText(after != nullptr ? after->price : 0));
    }
    con.appendString("");
}

// A product last sold in January and received in March is listed here for a date in February,
// because only sales count.
void noSaleReport(WWWconnection& con) { unmovedStockReport(con, false); }

// Goods-in and transfers count as well, so that same product, received in March, is not listed for
// February.
void noActionReport(WWWconnection& con) { unmovedStockReport(con, true); }
