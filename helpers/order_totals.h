// An order's money as the order form adds it up, in one place for the form and the server: the lines'
// sale, the urgent surcharge, the total, what is due after the points discount and the other payments,
// and what is still owed or given back as change. Plain numbers in, plain numbers out, to the cent. Each
// figure counts as the order's record stores it, a 4-byte figure, so that the form adds up what the
// server will add up (a fee typed as 0.005 is stored, and counts, as a little less).
#pragma once

#include <vector>

// The figures an order's money is made of.
struct OrderAmounts {
    std::vector<double> lineFees;  // what each line charges (its fee, not a unit price)
    bool urgent = false;           // the urgent mark
    double urgentRate = 0;         // the surcharge of urgent orders, in percent of the sale
    double couponBuy = 0;          // the price of the stored value bought with the order
    double pay = 0;                // old debt paid with the order
    double markDiscount = 0;       // the points discount; a positive one lowers what is due
    double couponUse = 0;          // stored value spent on the order
    double couponDiscount = 0;     // vouchers
    double receive1 = 0;           // received with the first payment method
    double receive2 = 0;           // received with the second payment method
};

// What the order form shows of them.
struct OrderTotals {
    double sale = 0;          // the lines' fees
    double urgentAmount = 0;  // whole: the sale times the rate, a half going up; 0 without the mark
    double total = 0;         // couponBuy + sale + pay + urgentAmount ("是次消費")
    double payable = 0;       // total less the points discount ("總需付")
    double other = 0;         // couponUse + couponDiscount ("其他付款")
    double due = 0;           // payable less other: what the two payments are to bring
    double received = 0;      // receive1 + receive2
    bool owes = true;         // "尚欠 Outstanding:", else "找贖 Change:"
    double ar = 0;            // what is still owed when it owes, else the change given (0 or more)
};

// The amount to the cent, a half cent going away from 0: what goes into branch cash and the customers'
// balances, as into the order's totals.
double toCents(double amount);

// The amount as a 4-byte figure of a record holds it.
inline double asStored(double amount) { return double(float(amount)); }

// The urgent surcharge of a sale: the sale times the rate in percent, to the nearest whole number, a
// half going up.
double urgentSurcharge(double sale, double urgentRate);

// The order's totals. It owes when what is due is more than what was received, and also when nothing
// at all was paid (neither received nor by stored value or vouchers); otherwise the difference is the
// change.
OrderTotals orderTotals(const OrderAmounts& amounts);

// What the order leaves unaccounted for as stored: what is due, less what its two payments kept and
// what it leaves owing (`ar`; 0 when change was given, the first payment then keeping what is due of
// it). 0 for an order whose money adds up.
double unaccountedAmount(const OrderAmounts& stored, double ar);
