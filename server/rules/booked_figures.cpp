/*
 * Refuses records whose amounts or quantities lie outside their allowed range, by throwing
 * RefusedRequest with a text for the user. Each checkFigures overload hands its fields by name to
 * check, which looks up the range in one table and throws at the first figure that fails. Orders,
 * stock adjustments and coupon steps add rules that a plain range cannot express. The records are
 * not changed, and a normal return means the figures passed.
 */
#include "server/rules/booked_figures.h"

#include <cmath>
#include <cstring>

#include "server/core/employee_rights.h"
#include "server/rules/rule_checks.h"

namespace {

constexpr double M = largestAmount;
constexpr const char* amountRefusal = "金額錯誤.";
constexpr const char* quantityRefusal = "數量錯誤.";

}  // namespace

// Both bounds are allowed values. Rows are found by comparing the two names as text, so each pair
// passed to check needs a row spelled the same way, placed before the null row that ends the
// search. The 32767 and -32768 are the limits of a signed 16-bit number.
const FigureRange figureRanges[] = {
    {"SO", "receive1", -M, M, amountRefusal},
    {"SO", "receive2", -M, M, amountRefusal},
    {"SO", "ar", 0, M, amountRefusal},
    {"SO", "pay", -M, M, amountRefusal},
    {"SO", "couponBuy", 0, M, amountRefusal},
    {"SO", "couponValue", 0, M, amountRefusal},
    {"SO", "couponUse", 0, M, amountRefusal},
    {"SO", "couponDiscount", -M, M, amountRefusal},
    {"SO", "markUse", 0, M, amountRefusal},
    {"SO", "markDiscount", -M, M, amountRefusal},
    {"SO", "mark", 0, M, amountRefusal},
    {"SO", "urgentAmount", -M, M, amountRefusal},
    {"SItem", "price", 0, M, amountRefusal},
    {"SItem", "oPrice", -M, M, amountRefusal},
    {"SItem", "quantity", 0, 32767, quantityRefusal},
    {"Cash", "amount", -M, M, amountRefusal},
    {"Expense", "amount", 0, M, amountRefusal},
    {"AExpense", "amount", 0, M, amountRefusal},
    {"Branch", "cash", -M, M, amountRefusal},
    {"Product", "purchaseCost", 0, M, amountRefusal},
    {"Product", "averageCost", 0, M, amountRefusal},
    {"Product", "lowestCost", 0, M, amountRefusal},
    {"CouponBuy", "price", 0, M, amountRefusal},
    {"CouponBuy", "value", 0, M, amountRefusal},
    {"MarkUse", "mark", 0, M, amountRefusal},
    {"MarkUse", "discount", -M, M, amountRefusal},
    {"PO", "ratio", 0, M, amountRefusal},
    {"PItem", "price", 0, M, amountRefusal},
    {"PItem", "quantity", 1, 32767, quantityRefusal},
    {"PurchaseItem", "price", 0, M, amountRefusal},
    {"PurchaseItem", "quantity", 1, 32767, quantityRefusal},
    {"Stock", "quantity", -32768, 32767, quantityRefusal},
    {"SystemOption", "urgentRate", 0, 100, amountRefusal},
    {"ProductCoupon", "price", 0, M, amountRefusal},
    {"ProductCoupon", "coupon", 0, largestPointStep, amountRefusal},
    {nullptr, nullptr, 0, 0, nullptr},
};

namespace {

const FigureRange& rangeOf(const char* table, const char* field) {
    const FigureRange* row = figureRanges;
    // The null test has to come first: it stops at the last row before strcmp could be given its
    // null names.
    while (row->table != nullptr && (strcmp(row->table, table) != 0 || strcmp(row->field, field) != 0)) {
        row++;
    }
    return *row;
}

void refuse(const char* text) { throw RefusedRequest(text); }

// The figure is a number inside its row's range.
void check(const char* table, const char* field, double value) {
    const FigureRange& range = rangeOf(table, field);
    // Written as a negated "inside" test so that NaN is refused too: its comparisons are false,
    // and the negation turns that into a refusal. Testing for below or above the range would let
    // it through.
    if (!(value >= range.lowest && value <= range.highest)) {
        refuse(range.refusal);
    }
}

// The pair of figures is the one the order was stored with, or that of a record of the table.
template <class T>
bool tablePair(float first, float second, float keptFirst, float keptSecond, float T::*firstField,
               float T::*secondField) {
    // Tried before the table is read, so an order keeping its pair can be stored again even when
    // the table no longer has that offer.
    if (first == keptFirst && second == keptSecond) {
        return true;
    }
    dbCursor<T> rows;
    rows.selectAll();
    for (const T* row = rows.get(); row != nullptr; row = rows.next()) {
        // Both figures must match in the same record, and exactly. With offers of 100 for 110 and
        // 500 for 600, the pair 100 and 600 is refused.
        if (row->*firstField == first && row->*secondField == second) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The ranges are tested first, so the rules further down work with real numbers. The kept offers
// are the pairs the order was stored with, which stay valid for it.
void checkFigures(const SO& order, const KeptOffers& kept) {
    check("SO", "receive1", order.receive1);
    check("SO", "receive2", order.receive2);
    check("SO", "ar", order.ar);
    check("SO", "pay", order.pay);
    check("SO", "couponBuy", order.couponBuy);
    check("SO", "couponValue", order.couponValue);
    check("SO", "couponUse", order.couponUse);
    check("SO", "couponDiscount", order.couponDiscount);
    check("SO", "markUse", order.markUse);
    check("SO", "markDiscount", order.markDiscount);
    check("SO", "mark", order.mark);
    check("SO", "urgentAmount", order.urgentAmount);
    // A payment below 0 is the change given on the other one: in all, the order takes nothing out.
    if (double(order.receive1) + order.receive2 < -centTolerance) {
        // Payments of 500 and -120 make 380 and pass. The sum may fall below 0 by no more than
        // centTolerance, and it is made in double so that adding two floats loses nothing that
        // matters.
        refuse(amountRefusal);
    }
    // Stored value is bought at an offer of the stored-value table (none bought, none paid, without one);
    // what pays for it is the order's own (checkOrderAddsUp).
    if ((order.couponBuy != 0 || order.couponValue != 0) &&
        !tablePair(order.couponBuy, order.couponValue, kept.couponBuy, kept.couponValue, &CouponBuy::price,
                   &CouponBuy::value)) {
        // One figure other than 0 is enough to require an offer, so a value of 50 with a price of
        // 0 needs a pair with just those two figures.
        refuse(amountRefusal);
    }
    // A points discount is a point-use rule's for its points, as the order form takes both from the rule
    // picked.
    if (order.markDiscount != 0 && !tablePair(order.markUse, order.markDiscount, kept.markUse, kept.markDiscount,
                                              &MarkUse::mark, &MarkUse::discount)) {
        // A discount of 0 is not looked up; the points used then have to meet their range alone.
        refuse(amountRefusal);
    }
}

// An order line may have a quantity of 0, while goods-in and purchase lines start at 1.
void checkFigures(const SItem& line) {
    check("SItem", "price", line.price);
    check("SItem", "oPrice", line.oPrice);
    check("SItem", "quantity", line.quantity);
}

// A cash entry may be above or below 0; the two kinds of expense that follow may not be negative.
void checkFigures(const Cash& entry) { check("Cash", "amount", entry.amount); }

void checkFigures(const Expense& entry) { check("Expense", "amount", entry.amount); }

void checkFigures(const AExpense& entry) { check("AExpense", "amount", entry.amount); }

// The cash of a branch may be negative, within the same limit as above 0.
void checkFigures(const Branch& branch) { check("Branch", "cash", branch.cash); }

void checkFigures(const Product& product) {
    check("Product", "purchaseCost", product.purchaseCost);
    check("Product", "averageCost", product.averageCost);
    check("Product", "lowestCost", product.lowestCost);
}

void checkFigures(const CouponBuy& offer) {
    check("CouponBuy", "price", offer.price);
    check("CouponBuy", "value", offer.value);
}

void checkFigures(const MarkUse& rule) {
    check("MarkUse", "mark", rule.mark);
    check("MarkUse", "discount", rule.discount);
}

void checkFigures(const PO& note) { check("PO", "ratio", note.ratio); }

void checkFigures(const PItem& line) {
    check("PItem", "price", line.price);
    check("PItem", "quantity", line.quantity);
}

void checkFigures(const PurchaseItem& line) {
    check("PurchaseItem", "price", line.price);
    check("PurchaseItem", "quantity", line.quantity);
}

// The adjustment dialog takes no adjustment of 0.
void checkFigures(const Stock& adjustment) {
    check("Stock", "quantity", adjustment.quantity);
    // The range runs from below 0 to above it and cannot leave out the 0 in between, so that is
    // refused separately; -5 and 5 both pass.
    if (adjustment.quantity == 0) {
        refuse(quantityRefusal);
    }
}

// Both ends are allowed, so a rate of 0 and one of 100 pass.
void checkFigures(const SystemOption& option) { check("SystemOption", "urgentRate", option.urgentRate); }

void checkFigures(const ProductCoupon& step) {
    check("ProductCoupon", "price", step.price);
    check("ProductCoupon", "coupon", step.coupon);
    // The range has already refused prices below 0, so with 0 refused here a step's price must be
    // positive. Its coupon may still be 0.
    if (step.price == 0) {
        refuse(amountRefusal);
    }
}

// Holds points that come as a bare number to the same range as the order's own mark field, so the
// two cannot drift apart.
void checkEarnedPoints(float points) { check("SO", "mark", points); }
