/*
 * Derives an order's figures step by step, each from those before it, and rounds to cents after
 * every sum so that binary residue cannot decide whether the order owes.
 */
#include "helpers/order_totals.h"

#include <cmath>

double toCents(double amount) { return std::round(amount * 100.0) / 100.0; }

// A sale of 30 at 15 percent gives 4.5, plus 0.5 and floored 5.
double urgentSurcharge(double sale, double urgentRate) { return std::floor(toCents(sale) * urgentRate * 0.01 + 0.5); }

OrderTotals orderTotals(const OrderAmounts& a) {
    OrderTotals t;
    double sale = 0;
    for (double fee : a.lineFees) {
        sale += asStored(fee);
    }
    t.sale = toCents(sale);
    t.urgentAmount = a.urgent ? urgentSurcharge(t.sale, a.urgentRate) : 0;
    t.total = toCents(asStored(a.couponBuy) + t.sale + asStored(a.pay) + t.urgentAmount);
    t.payable = toCents(t.total - asStored(a.markDiscount));
    t.other = toCents(asStored(a.couponUse) + asStored(a.couponDiscount));
    t.due = toCents(t.payable - t.other);
    t.received = toCents(asStored(a.receive1) + asStored(a.receive2));
    const double owed = toCents(t.due - t.received);
    const bool nothingPaid = t.received == 0 && t.other == 0;
    // A fully covered amount of 0 with nothing paid still counts as owing, with ar 0.
    t.owes = owed > 0 || nothingPaid;
    t.ar = t.owes ? owed : toCents(t.received - t.due);
    return t;
}

double unaccountedAmount(const OrderAmounts& stored, double ar) {
    const OrderTotals t = orderTotals(stored);
    return toCents(t.due - t.received - ar);
}
