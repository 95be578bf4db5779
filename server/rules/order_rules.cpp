// Orders and sales returns. An order's insert rule checks its references and books what it does to the
// customer; the insert command books the rest. Its delete rule undoes the whole order, for a cancel and
// before the order is saved again. A return's rules number it and undo it.
#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "helpers/order_totals.h"
#include "server/rules/order_rules.h"
#include "server/core/employee_rights.h"
#include "server/core/order_figures.h"
#include "server/core/returned_sales.h"
#include "server/rules/booked_figures.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/returns.h"

namespace {

// The figure went below 0 and lower than it was.
bool loweredBelowZero(double before, double after) {
    return after < -centTolerance && after < before - centTolerance;
}

// Books the order on its customer (moveCustomerFigures). False when the customer does not exist, and,
// with `keepFigures`, when the customer's points or stored value would drop below 0 by it.
bool bookOnCustomer(const SO& order, float sign, bool keepFigures) {
    dbCursor<Customer> customers(dbCursorForUpdate);
    if (selectReferenced(customers, order.customer) == 0) {
        return false;
    }
    const Customer before = *customers.get();
    moveCustomerFigures(*customers.get(), order, sign);
    if (keepFigures && (loweredBelowZero(before.markLeft, customers->markLeft) ||
                        loweredBelowZero(before.couponLeft, customers->couponLeft))) {
        return false;
    }
    customers.update();
    return true;
}

// What a sum of the order's money may differ by from what its figures add up to: half a cent, and the
// error of 4-byte figures of the size of the totals (each holds its value to within a part in 2^24).
double allowanceOf(std::initializer_list<double> totals) {
    double size = 0;
    for (double t : totals) {
        size += std::fabs(t);
    }
    return centTolerance + size / double(1 << 23);
}

}  // namespace

void guardPayDate(SO& order, const dbDateTime& stored, const WWWconnection& con) {
    const int32_t sent = order.payDate.getStamp();
    if (sent != 0 && sent != stored.getStamp() && !typesPayDates(con)) {
        order.payDate = dbDateTime::current();
    }
}

float centsAfter(float figure, double movement) { return float(toCents(double(figure) + toCents(movement))); }

void moveCustomerFigures(Customer& customer, const SO& order, float sign) {
    customer.balance = centsAfter(customer.balance, sign * (double(order.ar) - order.pay));
    customer.markLeft = centsAfter(customer.markLeft, sign * (double(order.mark) - order.markUse));
    customer.couponLeft = centsAfter(customer.couponLeft, sign * (double(order.couponValue) - order.couponUse));
    checkPointsHeld(customer);
}

void checkPointsHeld(const Customer& customer) {
    if (!std::isfinite(customer.markLeft)) {
        throw RefusedRequest("金額錯誤.");
    }
}

// What the order took in cash, as the cash figures of the reports count it.
void bookOrderCash(const SO& order, double sign) {
    quelmCursor<PaymentMethod> methods;
    addToBranchCash(order.branch, sign * toCents(cashTakenBy(methods, order)));
}

const char* customerShortfall(const SO& order, const Customer* customer) {
    if (order.couponUse > 0 && (customer == nullptr || (order.couponUse > order.couponValue &&
                                                        double(customer->couponLeft) + order.couponValue -
                                                                order.couponUse < -centTolerance))) {
        return "使用儲值不能多過可用儲值.";
    }
    if (order.markUse > 0 && (customer == nullptr || double(customer->markLeft) - order.markUse < -centTolerance)) {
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
    return customer.getOid() == 0 || bookOnCustomer(*this, +1, false);
}

bool orderPlacesExist(const SO& order) {
    auto named = [](const dbReference<PaymentMethod>& method) { return method.getOid() == 0 || recordExists(method); };
    return recordExists(order.branch) && named(order.payment) && named(order.payment2);
}

// Refused for a cancelled order, for an order that goods were returned from, and when what the order
// earned or bought for its customer has been spent.
bool SO::beforeDelete() { return undoOrder(*this, true); }

bool undoOrder(const SO& order, bool cancelling) {
    if (order.cancel) {
        return false;
    }
    if (returnsOf(dbReference<SO>(oid_t(order.oid))).returns != 0) {
        return false;
    }
    const bool counted = inMonthSales(order.transDate);
    dbCursor<SItem> lines;
    dbCursor<Product> products(dbCursorForUpdate);
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    for (const dbReference<SItem>& ref :
         std::vector<dbReference<SItem> >(order.items.data(), order.items.data() + order.items.length())) {
        SItem* line = lines.at(ref);
        Product* product = products.at(line->product);
        if (product->noStock) {
            continue;
        }
        const int32_t units = unitsTaken(line->quantity);
        BranchInfo* stock = stockLineOf(*product, order.branch, branchLines);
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
    if (order.customer.getOid() != 0 && !bookOnCustomer(order, -1, cancelling)) {
        return false;
    }
    bookOrderCash(order, -1);
    return true;
}

void checkOrderPayments(const SO& order, const Customer* customer, bool debtKept) {
    const bool owes = order.ar >= centTolerance;
    if ((order.receive1 < 0 && owes) || order.receive2 < 0 || order.pay < 0) {
        throw RefusedRequest("金額不能少於0.");
    }
    if (customer == nullptr && owes) {
        throw RefusedRequest("必須選擇客戶才能輸入賒帳金額.");
    }
    if (order.pay >= centTolerance &&
        (customer == nullptr || (!debtKept && order.pay > customer->balance + centTolerance))) {
        throw RefusedRequest("金額錯誤.");
    }
}

void checkOrderAddsUp(const SO& order, const std::vector<double>& lineFees) {
    const bool movesMoney = order.customer.getOid() != 0 || order.receive1 != 0 || order.receive2 != 0 ||
                            order.ar != 0 || order.pay != 0 || order.couponBuy != 0 || order.couponValue != 0 ||
                            order.couponUse != 0 || order.couponDiscount != 0 || order.markUse != 0 ||
                            order.markDiscount != 0 || order.urgentAmount != 0;
    if (!movesMoney) {
        return;
    }
    OrderAmounts amounts;
    amounts.lineFees = lineFees;
    amounts.urgent = order.urgentAmount != 0;
    amounts.urgentRate = systemOptions().urgentRate;
    amounts.couponBuy = order.couponBuy;
    amounts.pay = order.pay;
    amounts.markDiscount = order.markDiscount;
    amounts.couponUse = order.couponUse;
    amounts.couponDiscount = order.couponDiscount;
    amounts.receive1 = order.receive1;
    amounts.receive2 = order.receive2;
    const OrderTotals totals = orderTotals(amounts);
    const double allowance = allowanceOf({totals.due, order.receive1, order.receive2, order.ar});
    // What the order's work and the old debt paid come to, which stored value and vouchers may pay.
    const double spentOn = totals.sale + totals.urgentAmount + asStored(order.pay);
    if (std::fabs(totals.urgentAmount - order.urgentAmount) > allowanceOf({totals.urgentAmount}) ||
        std::fabs(unaccountedAmount(amounts, order.ar)) > allowance ||
        (order.couponBuy > 0 && double(order.couponUse) + order.couponDiscount > spentOn + allowance)) {
        throw RefusedRequest("金額錯誤.");
    }
}

void selectStatementOrders(dbQuery& query, const int32_t& customer) {
    dbQueryExpression oldestFirst = dbDateTime::ascendingExpr("transDate");
    query.assign("customer=").addInt4(&customer).append(dbQueryElement::textElement, " and cancel=false order by");
    query.appendExpression(oldestFirst).append(dbQueryElement::textElement, ", oid");
}

namespace {

// The old debt that the order paid with money: with its payments and the stored value it spent, as far
// as they are left after the stored value it bought.
double debtPaidWithMoney(const SO& order) {
    const double money = double(order.receive1) + order.receive2 + order.couponUse - order.couponBuy;
    return std::clamp(money, 0.0, std::max(0.0, double(order.pay)));
}

// Of what the customer's order left owing, what the money of his later orders has paid: each pays his
// oldest debts first, a debt of his before his orders (his balance beyond what they explain) the first.
double owedAndPaidSince(const SO& order) {
    dbCursor<Customer> customers;
    if (selectReferenced(customers, order.customer) == 0) {
        return 0;
    }
    const int32_t customer = int32_t(order.customer.getOid());
    struct Moved {
        int32_t oid;
        double owed, paid;
    };
    std::vector<Moved> orders;
    double explained = 0;
    dbQuery query;
    selectStatementOrders(query, customer);
    dbCursor<SO> cursor;
    cursor.select(query);
    for (const SO* o = cursor.get(); o != nullptr; o = cursor.next()) {
        orders.push_back({o->oid, std::max(0.0, double(o->ar)), debtPaidWithMoney(*o)});
        explained += double(o->ar) - o->pay;
    }
    struct Debt {
        int32_t oid;
        double left;
    };
    std::deque<Debt> debts;
    const double before = customers->balance - explained;
    if (before >= centTolerance) {
        debts.push_back({0, before});
    }
    for (const Moved& m : orders) {
        for (double paid = m.paid; paid > 0 && !debts.empty();) {
            const double part = std::min(paid, debts.front().left);
            paid -= part;
            debts.front().left -= part;
            if (debts.front().left < centTolerance) {
                debts.pop_front();
            }
        }
        if (m.owed >= centTolerance) {
            debts.push_back({m.oid, m.owed});
        }
    }
    double left = 0;
    for (const Debt& d : debts) {
        left += d.oid == order.oid ? d.left : 0;
    }
    return std::max(0.0, double(order.ar) - left);
}

}  // namespace

double moneyPaidFor(const SO& order) {
    const bool ofCustomer = order.customer.getOid() != 0;
    double paid = double(order.receive1) + order.receive2 - order.pay - order.couponBuy;
    if (ofCustomer) {
        paid += order.couponUse;
    }
    if (ofCustomer && order.ar >= centTolerance) {
        paid += owedAndPaidSince(order);
    }
    return paid;
}

void checkNotLoweredBelowZero(const Customer& before, const Customer& after) {
    if (loweredBelowZero(before.markLeft, after.markLeft)) {
        throw RefusedRequest("使用積分不能多過可用積分.");
    }
    if (loweredBelowZero(before.couponLeft, after.couponLeft)) {
        throw RefusedRequest("使用儲值不能多過可用儲值.");
    }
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
// back into the cash of the order's branch and removes the return's lines. Refused when what the return
// took back is not known: its order is gone (the business data were cleared), or a line of it names no
// line of that order or a record that is not there.
bool SR::beforeDelete() {
    dbCursor<SO> orders;
    if (selectReferenced(orders, so) == 0) {
        return false;
    }
    const std::unordered_set<oid_t> ofOrder = linesOfOrder(*orders.get());
    quelmCursor<SRItem> lines;
    quelmCursor<SItem> orderLines;
    quelmCursor<Product> products(dbCursorForUpdate);
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    for (const dbReference<SRItem>& ref : std::vector<dbReference<SRItem> >(items.data(), items.data() + items.length())) {
        const SRItem* line = lines.at(ref);
        const SItem* sold =
            line != nullptr && ofOrder.count(line->item.getOid()) != 0 ? orderLines.at(line->item) : nullptr;
        Product* product = sold != nullptr ? products.at(sold->product) : nullptr;
        if (product == nullptr) {
            return false;
        }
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
    followReturn(*this, -1);
    removeListedRecords(items);
    addToBranchCash(orders->branch, refund);
    return true;
}
