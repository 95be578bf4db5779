// "SO_CUSTOMER": the sales of the period per customer over all branches, the sales without a customer
// first, with each customer's stored value, unpaid balance and points.
#include <vector>

#include "helpers/number_text.h"
#include "server/core/order_figures.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "tables/customers.h"
#include "tables/orders.h"

namespace {

// Serves as one customer's figures, as those of the sales without a customer and as the total. The
// order pass adds to lines, byWeight and other once per order line, but to sales once per order.
struct CustomerSales {
    int32_t lines = 0;
    double byWeight = 0;
    double other = 0;
    double sales = 0;  // what the orders took (orderSale)

    // Decides whether the figures get a row. Two lines of 50 and -50 cancel out in the amounts,
    // but lines is then 2 and the row still appears.
    bool any() const { return lines != 0 || byWeight != 0 || other != 0 || sales != 0; }
};

}  // namespace

void customerSummaryReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    quelmCursor<Customer> customers;
    customers.selectByCondition("order by name");
    // The slots index the vector sized below, so they are built after the selection and before the
    // order pass looks any customer up.
    customers.buildOidSlots();
    std::vector<CustomerSales> sales(customers.recordCount());
    CustomerSales walkIn;

    // One pass over the orders of the period. The orders of a customer who is no longer stored count
    // nowhere.
    PeriodQuery query("transDate", period);
    query.where(" and cancel=false");
    LinesOf<SItem> lines;
    ByWeightTest kinds;
    forEachSelected<SO>(query, [&](SO& order, dbReference<SO>) {
        CustomerSales* figures = &walkIn;
        if (order.customer.getOid() != 0) {
            int32_t slot = customers.getOidSlot(order.customer.getOid());
            if (slot < 0) {
                return;
            }
            figures = &sales[slot];
        }
        const std::vector<SItem>& items = lines.of(order.items);
        // Added outside the line loop: inside it, an order with three lines would count its sale
        // three times.
        figures->sales += orderSale(order, items);
        for (const SItem& line : items) {
            figures->lines++;
            (kinds.isByWeight(line) ? figures->byWeight : figures->other) += line.price;
        }
    });

    int32_t rows = 0;
    CustomerSales total;
    double couponLeft = 0;
    double balance = 0;
    double markLeft = 0;
    // Writes the four sales columns and adds the same figures to the total, so the totals row
    // covers just the rows written. The caller writes the two texts before them and the three
    // after them.
    auto appendSales = [&](const CustomerSales& figures) {
        appendText(con, amountText(figures.lines));
        appendText(con, amountText(figures.byWeight));
        appendText(con, amountText(figures.other));
        appendText(con, amountText(figures.sales));
        rows++;
        total.lines += figures.lines;
        total.byWeight += figures.byWeight;
        total.other += figures.other;
        total.sales += figures.sales;
    };
    if (walkIn.any()) {
        con.appendString("0");
        con.appendString("非客戶");
        appendSales(walkIn);
        // Zeros fill the stored value, balance and points columns, which keeps this row at nine
        // texts like the others.
        for (int i = 0; i < 3; i++) {
            con.appendString("0");
        }
    }
    for (Customer* customer = customers.toRow(0); customer != nullptr; customer = customers.next()) {
        const CustomerSales& figures = sales[customers.getOidSlot(customers.currentReference().getOid())];
        // Points alone bring no row: a customer with 120 points, no sales, no stored value and no
        // balance is left out, and the points total lacks those 120.
        if (!figures.any() && sameAmount(customer->couponLeft, 0) && sameAmount(customer->balance, 0)) {
            continue;
        }
        appendDecimal(con, customers.currentReference().getOid());
        appendText(con, std::string(customer->id) + " " + customer->name);
        appendSales(figures);
        appendText(con, amountText(customer->couponLeft));
        appendText(con, amountText(customer->balance));
        appendText(con, amountText(customer->markLeft));
        couponLeft += customer->couponLeft;
        balance += customer->balance;
        markLeft += customer->markLeft;
    }

    con.appendString("NA");
    appendText(con, "總數 (" + std::to_string(rows) + "):");
    appendText(con, amountText(total.lines));
    appendText(con, amountText(total.byWeight));
    appendText(con, amountText(total.other));
    appendText(con, amountText(total.sales));
    appendText(con, amountText(couponLeft));
    appendText(con, amountText(balance));
    appendText(con, amountText(markLeft));
    // The empty text ends the list, standing where the next row's oid would begin.
    con.appendString("");
}
