// What the order commands share with the order rules.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/connection.h"
#include "engine/query/query.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/datetime.h"
#include "tables/orders.h"

// The month's sales of a branch line count the orders of the last 30 days before today.
constexpr int32_t monthSalesSeconds = 2592000;

// An order of that date is among the month's sales: cancelling it takes its lines off them.
bool inMonthSales(const dbDateTime& transDate);

// What the customer lacks for the stored value and the points the order uses: an order may take neither
// below 0 (stored value bought with the order counts; a balance already below 0 that the order does not
// lower is let be). An order without a customer (null) holds neither. The refusal's text, or null when
// the customer has enough.
const char* customerShortfall(const SO& order, const Customer* customer);

// A customer's figure after the movement, both to the cent.
float centsAfter(float figure, double movement);

// Adds (sign +1) or takes back (sign -1) what the order moves on its customer, each amount to the cent:
// the amount owed by `ar` less the old debt paid with it (`pay`), the points by those earned less those
// used, the stored value by that bought less that used. The customer's points must stay a finite figure
// (checkPointsHeld).
void moveCustomerFigures(Customer& customer, const SO& order, float sign);

// Refuses ("金額錯誤.") a request that leaves the customer's points no finite figure: points held as
// infinite, or as no number (by a rule of points stored before its figures were checked), pay for
// nothing and earn nothing more.
void checkPointsHeld(const Customer& customer);

// The payment date of an order saved by an employee without the right to type one is the order form's:
// stamp 0 while the order owes, the stored order's date when it is saved again, else the moment it is
// saved. Any other date sent becomes that moment.
void guardPayDate(SO& order, const dbDateTime& stored, const WWWconnection& con);

// Adds (sign +1) or takes back (sign -1) the payments of the order's methods marked `cash` to the cash
// of its branch, to the cent. Both payments count, also when they name the same method.
void bookOrderCash(const SO& order, double sign);

// Refuses (RefusedRequest) what the order form never sends of an order's payments: a second payment, or
// old debt paid, below 0, and a first payment below 0 but as the change given on an order that owes
// nothing ("金額不能少於0."); an amount owed without a customer ("必須選擇客戶才能輸入賒帳金額."); old debt
// paid without a customer or, unless it is the debt the order paid when it was stored (`debtKept`: it is
// saved again for the same customer), beyond what the customer owes ("金額錯誤.").
// `customer`: the order's customer as it stands without the order; null for an order without one.
void checkOrderPayments(const SO& order, const Customer* customer, bool debtKept);

// Refuses ("金額錯誤.") an order whose money does not add up as the order form adds it up
// (helpers/order_totals.h): what is due of the lines' fees, the urgent surcharge (none, or the sale at
// the urgent rate of the system options), the stored value bought and the old debt paid, less the
// points discount, the stored value used and the vouchers, is what the two payments kept and what the
// order leaves owing, to the cent and the 4-byte error of those totals, however many its lines. Stored
// value bought is paid with money and points: the stored value and the vouchers the order uses go to its
// lines, its surcharge and the old debt it pays, no further. An order that moves no money at all (no
// customer; nothing received, owed, paid, bought, used or discounted; no surcharge) is a sale recorded
// after the fact, as the sales import sends them: its lines are not paid within it.
void checkOrderAddsUp(const SO& order, const std::vector<double>& lineFees);

// Refuses ("使用積分不能多過可用積分." or "使用儲值不能多過可用儲值.") a request that leaves a customer's
// points or stored value below 0 and lower than before it.
void checkNotLoweredBelowZero(const Customer& before, const Customer& after);

// What the customer paid for the order with money, as far as a return may refund it: its two payments and,
// for a customer's order, the stored value spent on it, less the old debt and the stored value it paid
// for besides; and of what it left owing, the part that money has paid since. Debt is paid on the
// customer's balance, not on one order: the money of the old debt paid by his later orders goes to his
// oldest debts first, in the order of his statements. A debt that went away without money (an owing
// order cancelled, old debt paid with vouchers) pays nothing.
double moneyPaidFor(const SO& order);

// Selects into the query the customer's orders that are not cancelled in the order of his statements:
// by date, and orders of the same second in the order they were taken (their oid), whatever their
// numbers (a branch numbers its dry-cleaning orders apart). The query keeps the customer's address.
void selectStatementOrders(dbQuery& query, const int32_t& customer);

// The order's branch exists, and so does each payment method it names (a null one names none): another
// counter may have deleted them since the order form read them.
bool orderPlacesExist(const SO& order);

// Takes back everything the stored order did to stock, to its customer and to its branch's cash, as its
// delete rule does. False for a cancelled order, an order that goods were returned from, and an order
// whose customer is missing; with `cancelling`, also when the customer's points or stored value would
// drop below 0 by it: what the order earned or bought has been spent.
bool undoOrder(const SO& order, bool cancelling);
