// Insert of a laundry order: its lines take their stock, the order earns points by the coupon rules of
// its lines' categories, is numbered from its branch's counter (the dry-cleaning one when a line's
// category is dry cleaning), and its cash payments go into the branch's cash. It may take neither the
// customer's stored value nor the points below 0.
#include <cmath>
#include <string>
#include <vector>

#include "helpers/number_text.h"
#include "server/commands/compound_commands.h"
#include "server/commands/document_steps.h"
#include "server/commands/order_lines.h"
#include "server/core/open_orders.h"
#include "server/rules/booked_figures.h"
#include "server/rules/order_rules.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"

namespace {

// Points that the spending on each category earns by its coupon rules, the last rule first: every
// full step of a rule's price earns its points, and what is left goes on to the rule before it.
double earnedPoints(quelmCursor<ProductCategory>& categories, std::vector<double>& spent) {
    double points = 0;
    dbCursor<ProductCoupon> coupons;
    size_t row = 0;
    for (ProductCategory* category = categories.toRow(0); category != nullptr; category = categories.next(), row++) {
        double& left = spent[row];
        for (uint32_t i = category->coupons.length(); i-- > 0;) {
            const ProductCoupon* rule = coupons.at(*category->coupons.at(i));
            if (rule->price > 0 && std::isfinite(left) && rule->price <= left) {
                const double steps = std::floor(left / rule->price);
                points += steps * rule->coupon;
                left -= steps * rule->price;
            }
        }
    }
    return points;
}

// An order is credited to the employee logged in, or, when saving an order asks for the employee's id
// again (`needInputEmployee`), to the existing employee that the request names.
dbReference<Employee> creditedEmployee(const SO& order, const WWWconnection& con) {
    dbCursor<SystemOption> options;
    if (options.selectAll() != 0 && options->needInputEmployee && recordExists(order.employee)) {
        return order.employee;
    }
    return dbReference<Employee>(oid_t(loggedInEmployee(con)));
}

}  // namespace

void insertOrder(WWWconnection& con) {
    SO order{};
    unpackRequired(order, con);
    guardPayDate(order, dbDateTime(0), con);
    order.employee = creditedEmployee(order, con);
    if (order.customer.getOid() != 0) {
        dbCursor<Customer> customers;
        if (selectReferenced(customers, order.customer) != 0) {
            if (const char* lack = customerShortfall(order, *customers.get())) {
                refuse(con, -2, lack);
                return;
            }
        }
    }
    if (!order.beforeInsert()) {
        refuse(con, -4, "找不到分店或付款方式.");
        return;
    }
    const int32_t count = readLineCount(con);
    quelmCursor<ProductCategory> categories;
    std::vector<double> spent(size_t(categories.selectAll()), 0.0);
    bool dry = false;
    OrderLineBooker booker(order.branch, true, true);
    SItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        checkFigures(line);
        if (!booker.book(line)) {
            booker.refuseShortage(con, OrderLineBooker::Shortage::withOid);
            return;
        }
        if (ProductCategory* category = categories.find(booker.product().category)) {
            dry = dry || containsText(category->name, "乾洗");
            spent[size_t(categories.getRowNumber())] += line.price;
        }
        order.items.append(insert(line));
    }
    order.mark = float(earnedPoints(categories, spent));

    const dbReference<SO> ref = insert(order);
    dbCursor<SO> orders(dbCursorForUpdate);
    SO* stored = orders.at(ref);
    stored->oid = int32_t(ref.getOid());
    if (stored->transDate.getStamp() == 0) {
        stored->transDate = dbDateTime::current();
    }
    dbCursor<Branch> branches(dbCursorForUpdate);
    Branch* branch = branches.at(stored->branch);
    con.appendInt4(stored->transDate.getStamp());
    stored->isDry = dry;
    stored->id = takeCounter(dry ? branch->dryId : branch->soId);
    const std::string id = std::to_string(stored->id);
    con.appendString((std::string(dry ? branch->dry : branch->so) + id).c_str());
    con.appendString(id.c_str());
    con.appendString(formatAmount(stored->mark, true).c_str());
    con.appendInt1(dry ? 1 : 0);
    branches.update();
    bookOrderCash(*stored, +1);
    orders.update();
    followOpenOrder(ref);

    if (stored->customer.getOid() != 0) {
        const char* remark = readFieldText(con, "Customer", "remark");
        dbCursor<Customer> customers(dbCursorForUpdate);
        Customer* customer = customers.at(stored->customer);
        customer->remark = remark;
        customer->markLeft = centsAfter(customer->markLeft, stored->mark);
        customer->version = int8_t(customer->version + 1);
        customers.update();
    }
}
