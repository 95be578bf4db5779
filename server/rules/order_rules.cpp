// Orders and sales returns. An order's insert rule checks its references and books what it does to the
// customer; the insert command books the rest. Its delete rule undoes the whole order, for a cancel and
// before the order is saved again. A return's rules number it and undo it.
#include <vector>

#include "server/rules/order_rules.h"
#include "server/core/employee_rights.h"
#include "server/rules/booked_figures.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/returns.h"

namespace {

// Books the order on its customer (moveCustomerFigures). False when the customer does not exist.
bool bookOnCustomer(const SO& order, float sign) {
    dbCursor<Customer> customers(dbCursorForUpdate);
    if (selectReferenced(customers, order.customer) == 0) {
        return false;
    }
    moveCustomerFigures(*customers.get(), order, sign);
    customers.update();
    return true;
}

}  // namespace

void guardPayDate(SO& order, const dbDateTime& stored, const WWWconnection& con) {
    const int32_t sent = order.payDate.getStamp();
    if (sent != 0 && sent != stored.getStamp() && !typesPayDates(con)) {
        order.payDate = dbDateTime::current();
    }
}

float centsAfter(float figure, double movement) { return float(toCent(double(figure) + toCent(movement))); }

void moveCustomerFigures(Customer& customer, const SO& order, float sign) {
    customer.balance = centsAfter(customer.balance, sign * (double(order.ar) - order.pay));
    customer.markLeft = centsAfter(customer.markLeft, sign * (double(order.mark) - order.markUse));
    customer.couponLeft = centsAfter(customer.couponLeft, sign * (double(order.couponValue) - order.couponUse));
}

void bookOrderCash(const SO& order, double sign) {
    dbCursor<PaymentMethod> methods;
    double received = 0;
    if (methods.at(order.payment)->cash) {
        received += toCent(order.receive1);
    }
    if (methods.at(order.payment2)->cash) {
        received += toCent(order.receive2);
    }
    addToBranchCash(order.branch, sign * received);
}

const char* customerShortfall(const SO& order, const Customer& customer) {
    // Amounts of real4 fields summed on both sides: half a cent of difference is none.
    constexpr double tolerance = 0.005;
    if (order.couponUse > order.couponValue &&
        double(customer.couponLeft) + order.couponValue - order.couponUse < -tolerance) {
        return "使用儲值不能多過可用儲值.";
    }
    if (order.markUse > 0 && double(customer.markLeft) - order.markUse < -tolerance) {
        return "使用積分不能多過可用積分.";
    }
    return nullptr;
}

bool inMonthSales(const dbDateTime& transDate) {
    const dbDateTime cut(dbDateTime::currentDate().getStamp() - monthSalesSeconds);
    return cut < transDate;
}

// Without payment methods the order takes the first one for both payments. The points it earns are
// the insert command's: the rule books only those it uses.
bool SO::beforeInsert() {
    cancel = false;
    checkFigures(*this);
    mark = 0;
    dbCursor<PaymentMethod> methods;
    if (payment.getOid() != 0) {
        if (selectReferenced(methods, payment) == 0 || selectReferenced(methods, payment2) == 0) {
            return false;
        }
    } else {
        if (methods.selectAll() == 0) {
            return false;
        }
        payment = payment2 = methods.currentReference();
    }
    dbCursor<Branch> branches;
    if (selectReferenced(branches, branch) == 0) {
        return false;
    }
    return customer.getOid() == 0 || bookOnCustomer(*this, +1);
}

// Refused for a cancelled order and for an order that goods were returned from.
bool SO::beforeDelete() {
    if (cancel) {
        return false;
    }
    if (isReferredBy<SR>("so=", oid)) {
        return false;
    }
    const bool counted = inMonthSales(transDate);
    dbCursor<SItem> lines;
    dbCursor<Product> products(dbCursorForUpdate);
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    for (const dbReference<SItem>& ref : std::vector<dbReference<SItem> >(items.data(), items.data() + items.length())) {
        SItem* line = lines.at(ref);
        Product* product = products.at(line->product);
        if (product->noStock) {
            continue;
        }
        const int32_t units = unitsTaken(line->quantity);
        BranchInfo* stock = stockLineOf(*product, branch, branchLines);
        stock->quantity = countAfter(stock->quantity, units);
        if (counted) {
            stock->monthSale = plus16(stock->monthSale, -unitsSold(line->quantity));
        }
        branchLines.update();
        product->averageCost =
            averageCostAfter(product->averageCost, product->quantity, units, line->cost, CostChange::cancelling);
        product->quantity = countAfter(product->quantity, units);
        products.update();
    }
    if (customer.getOid() != 0 && !bookOnCustomer(*this, -1)) {
        return false;
    }
    bookOrderCash(*this, -1);
    return true;
}

// Numbered from the counter of the order's branch; the goods go back to that branch's return branch.
bool SR::beforeInsert() {
    dbCursor<SO> orders;
    if (selectReferenced(orders, so) == 0) {
        return false;
    }
    dbCursor<Branch> branches(dbCursorForUpdate);
    if (selectReferenced(branches, orders->branch) == 0) {
        return false;
    }
    const dbReference<Branch> returnBranch(oid_t(uint32_t(branches->srBranch)));
    if (returnBranch.getOid() == 0 || !recordExists(returnBranch)) {
        return false;
    }
    id = takeCounter(branches->srId);
    branch = returnBranch;
    branches.update();
    return true;
}

// Takes the returned goods out of the return branch again, which must still hold them, pays the refund
// back into the cash of the order's branch and removes the return's lines.
bool SR::beforeDelete() {
    dbCursor<SO> orders;
    if (selectReferenced(orders, so) == 0) {
        return false;
    }
    dbCursor<SRItem> lines;
    dbCursor<SItem> orderLines;
    dbCursor<Product> products(dbCursorForUpdate);
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    for (const dbReference<SRItem>& ref : std::vector<dbReference<SRItem> >(items.data(), items.data() + items.length())) {
        SRItem* line = lines.at(ref);
        SItem* sold = orderLines.at(line->item);
        Product* product = products.at(sold->product);
        if (product->noStock) {
            continue;
        }
        BranchInfo* stock = stockLineOf(*product, branch, branchLines);
        if (stock->quantity < line->quantity) {
            return false;
        }
        stock->quantity = countAfter(stock->quantity, -int32_t(line->quantity));
        branchLines.update();
        product->averageCost = averageCostAfter(product->averageCost, product->quantity, -int32_t(line->quantity),
                                                sold->cost, CostChange::cancelling);
        product->quantity = countAfter(product->quantity, -int32_t(line->quantity));
        products.update();
    }
    removeListedRecords(items);
    addToBranchCash(orders->branch, refund);
    return true;
}
