/*
 * Builds an order from random picks out of the shop, then appends it to the connection field by
 * field, leaving the sending to the caller.
 */
#include "bench/new_order.h"

#include "tables/orders.h"

void appendNewOrder(WWWconnection& con, const orderShop& shop, std::mt19937& random) {
    SO order{};
    dbDateTime now = dbDateTime::current();
    order.transDate = order.payDate = order.pickDate = now;
    order.takeDate = dbDateTime(time_t(now.getStamp() + 3 * 86400));
    // The customers, branches and services must not be empty, as each size is a divisor here.
    order.customer = dbReference<Customer>(shop.customers[random() % shop.customers.size()]);
    order.employee = dbReference<Employee>(shop.employee);
    order.branch = dbReference<Branch>(shop.branches[random() % shop.branches.size()]);
    order.payment = order.payment2 = dbReference<PaymentMethod>(shop.cash);
    SItem lines[3];
    float total = 0;
    for (SItem& line : lines) {
        line.product = dbReference<Product>(shop.services[random() % shop.services.size()]);
        line.quantity = float(1 + random() % 3);
        // The price covers the whole line: quantity 2 gives 70, so the total just sums prices.
        line.price = line.oPrice = line.quantity * 35;
        line.productColor = "白";
        total += line.price;
    }
    order.receive1 = total;
    con.appendString("SO");
    order.pack(con);
    // Must equal the number of lines packed next.
    con.appendInt4(3);
    for (const SItem& line : lines) {
        line.pack(con);
    }
    con.appendString("");
}
