// Insert of a laundry order: its lines take their stock, the order earns points by the coupon rules of
// its lines' categories, is numbered from its branch's counter (the dry-cleaning one when a line's
// category is dry cleaning), and its cash payments go into the branch's cash. It may take neither the
// customer's stored value nor the points below 0, and its money adds up as the order form adds it up.
#include <optional>
#include <string>
#include <vector>

#include "helpers/number_text.h"
#include "server/commands/compound_commands.h"
#include "server/commands/document_steps.h"
#include "server/commands/order_lines.h"
#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/employee_rights.h"
#include "server/core/open_orders.h"
#include "server/core/order_lookups.h"
#include "server/core/referrals.h"
#include "server/core/sold_products.h"
#include "server/rules/booked_figures.h"
#include "server/rules/order_rules.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"

namespace {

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
    guardRecordDate(order.transDate, dbDateTime(0), con);
    guardPayDate(order, dbDateTime(0), con);
    order.employee = creditedEmployee(order, con);
    const int32_t count = readFormLineCount(con);
    // What the customer holds without the order; the rule refuses a customer that does not exist.
    std::optional<Customer> customer;
    if (order.customer.getOid() != 0) {
        dbCursor<Customer> customers;
        if (selectReferenced(customers, order.customer) != 0) {
            customer = *customers.get();
        }
    }
    if (!order.beforeInsert()) {
        refuse(con, -4, "找不到分店或付款方式.");
        return;
    }
    if (const char* lack = customerShortfall(order, customer ? &*customer : nullptr)) {
        refuse(con, -2, lack);
        return;
    }
    checkOrderPayments(order, customer ? &*customer : nullptr, false);
    OrderPoints earned;
    std::vector<double> fees;
    OrderLineBooker booker(order.branch, true, true);
    SItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        checkFigures(line);
        if (!booker.book(line)) {
            booker.refuseShortage(con, OrderLineBooker::Shortage::withOid);
            return;
        }
        earned.add(booker.product(), line);
        fees.push_back(line.price);
        order.items.append(insert(line));
    }
    checkOrderAddsUp(order, fees);
    order.mark = earned.points();
    const bool dry = earned.dry();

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
    followDatedOrder(ref);
    followOrderLookups(ref);
    followSoldProducts(ref);
    followBranchMovements(ref);
    countNewReferrals(*stored);

    if (stored->customer.getOid() != 0) {
        const char* remark = readFieldText(con, "Customer", "remark");
        dbCursor<Customer> customers(dbCursorForUpdate);
        Customer* customer = customers.at(stored->customer);
        customer->remark = remark;
        customer->markLeft = centsAfter(customer->markLeft, stored->mark);
        checkPointsHeld(*customer);
        customer->version = int8_t(customer->version + 1);
        customers.update();
    }
}
