// One customer: what the customer bought over a period per product, and the statements of what the
// customer's orders left owing, of stored value and of points over the customer's whole history.
#include "helpers/number_text.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "server/rules/order_rules.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tables/returns.h"

namespace {

// "SO_CUSTOMER_AR", "SO_CUSTOMER_COUPON" and "SO_CUSTOMER_MARK": each order of the customer, oldest
// first, of which one of the two amounts is not zero: its oid, date and number, then both amounts (what
// the order added to the customer's figure, then what it took off it). Orders of the same second come in
// the order they were taken (selectStatementOrders), so that the balances the counter program works back
// from the customer's figure are those the customer had. The customer's orders come from their index,
// whatever the length of the chain's history.
void statementReport(WWWconnection& con, float SO::*first, float SO::*second) {
    int32_t customer = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    dbQuery query;
    selectStatementOrders(query, customer);
    forEachSelected<SO>(query, [&](SO& order, dbReference<SO> ref) {
        if (sameAmount(order.*first, 0) && sameAmount(order.*second, 0)) {
            return;
        }
        appendDecimal(con, ref.getOid());
        appendText(con, formatDate(order.transDate));
        appendDecimal(con, order.id);
        appendText(con, amountText(order.*first));
        appendText(con, amountText(order.*second));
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
    auto slotOf = [&products](const dbReference<Product>& product) { return products.slotOf(product); };
    SalesSums sums(products.size());
    PeriodQuery bought("transDate", period);
    bought.whereOid(" and cancel=false and customer=", customer);
    addSoldLines(bought, sums, slotOf);
    // What was returned in the period of the customer's orders, of any date, is taken back.
    PeriodQuery returned("transDate", period);
    takeBackReturns(
        returned, sums, [customer](const SO* order) { return order != nullptr && int32_t(order->customer.getOid()) == customer; },
        slotOf);

    const bool costs = seesCosts(con);
    quelmCursor<ProductCategory> categories;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        int32_t slot = products.slot();
        double quantity = sums.quantity[slot];
        if (quantity == 0) {
            continue;
        }
        double amount = sums.amount[slot];
        double cost = sums.cost[slot];
        appendDecimal(con, products.current().getOid());
        con.appendString(nameOf(categories, product->category));
        con.appendString(product->name);
        appendText(con, shortAmountText(amount / quantity));
        appendText(con, shortAmountText(quantity));
        appendText(con, amountText(amount));
        appendText(con, shortAmountText(costFigure(costs, cost)));
        appendText(con, shortAmountText(costFigure(costs, amount - cost)));
    }
    con.appendString("");
}

// What is owed moves by the amount left owing less the old debt paid with the order.
void customerOwedReport(WWWconnection& con) { statementReport(con, &SO::ar, &SO::pay); }

void customerStoredValueReport(WWWconnection& con) { statementReport(con, &SO::couponValue, &SO::couponUse); }

void customerPointsReport(WWWconnection& con) { statementReport(con, &SO::mark, &SO::markUse); }
