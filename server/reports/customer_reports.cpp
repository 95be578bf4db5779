// One customer: what the customer bought over a period per product, and the statements of what the
// customer's orders left owing, of stored value and of points over the customer's whole history.
#include <vector>

#include "customers.h"
#include "number_text.h"
#include "orders.h"
#include "report_support.h"
#include "reports.h"
#include "returns.h"

namespace {

// "SO_CUSTOMER_AR", "SO_CUSTOMER_COUPON" and "SO_CUSTOMER_MARK": each order of the customer, oldest
// first, of which one of the two amounts is not zero: its oid, date and number, then the amounts shown.
void statementReport(WWWconnection& con, float SO::*first, float SO::*second, bool showSecond) {
    int32_t customer = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    dbQueryExpression oldestFirst = dbDateTime::ascendingExpr("transDate");
    dbQuery query;
    query.assign("cancel=false and customer=").addInt4(&customer).append(dbQueryElement::textElement, "order by");
    query.appendExpression(oldestFirst);
    forEachSelected<SO>(query, [&](SO& order, dbReference<SO> ref) {
        if (sameAmount(order.*first, 0) && sameAmount(order.*second, 0)) {
            return;
        }
        appendDecimal(con, ref.getOid());
        appendText(con, formatDate(order.transDate));
        appendDecimal(con, order.id);
        appendText(con, amountText(order.*first));
        if (showSecond) {
            appendText(con, amountText(order.*second));
        }
    });
    con.appendString("");
}

}  // namespace

void customerProductsReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    int32_t customer = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    if (!products.selectOrEnd(con, "order by name")) {
        return;
    }
    std::vector<double> quantity(products.size()), amount(products.size()), cost(products.size());
    PeriodQuery bought("transDate", period);
    bought.whereOid(" and cancel=false and customer=", customer);
    LinesOf<SItem> lines;
    forEachSelected<SO>(bought, [&](SO& order, dbReference<SO>) {
        for (const SItem& line : lines.of(order.items)) {
            int32_t slot = products.slotOf(line.product);
            if (slot >= 0) {
                quantity[slot] += line.quantity;
                amount[slot] += line.price;
                cost[slot] += soldCost(line);
            }
        }
    });
    // What was returned in the period of the customer's orders, of any date, is taken back: the returned
    // quantity, its share of the line's amount and its cost.
    PeriodQuery returnedQuery("transDate", period);
    quelmCursor<SO> orders;
    LinesOf<SRItem> returnLines;
    quelmCursor<SItem> soldLines;
    forEachSelected<SR>(returnedQuery, [&](SR& sr, dbReference<SR>) {
        SO* order = orders.at(sr.so);
        if (order == nullptr || int32_t(order->customer.getOid()) != customer) {
            return;
        }
        for (const SRItem& returned : returnLines.of(sr.items)) {
            SItem* line = soldLines.at(returned.item);
            int32_t slot = line != nullptr ? products.slotOf(line->product) : -1;
            if (slot < 0) {
                continue;
            }
            quantity[slot] -= returned.quantity;
            if (line->quantity != 0) {
                amount[slot] -= line->price * double(returned.quantity) / line->quantity;
            }
            cost[slot] -= returned.quantity * line->cost;
        }
    });

    quelmCursor<ProductCategory> categories;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        int32_t slot = products.slot();
        double q = quantity[slot];
        if (q == 0) {
            continue;
        }
        appendDecimal(con, products.current().getOid());
        con.appendString(nameOf(categories, product->category));
        con.appendString(product->name);
        appendText(con, shortAmountText(amount[slot] / q));
        appendText(con, shortAmountText(q));
        appendText(con, amountText(amount[slot]));
        appendText(con, shortAmountText(cost[slot]));
        appendText(con, shortAmountText(amount[slot] - cost[slot]));
    }
    con.appendString("");
}

void customerOwedReport(WWWconnection& con) { statementReport(con, &SO::ar, &SO::pay, false); }

void customerStoredValueReport(WWWconnection& con) { statementReport(con, &SO::couponValue, &SO::couponUse, true); }

void customerPointsReport(WWWconnection& con) { statementReport(con, &SO::mark, &SO::markUse, true); }
