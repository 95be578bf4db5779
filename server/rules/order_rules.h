// What the order commands share with the order rules.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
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
// lower is let be). The refusal's text, or null when the customer has enough.
const char* customerShortfall(const SO& order, const Customer& customer);

// A customer's figure after the movement, both to the cent.
float centsAfter(float figure, double movement);

// Adds (sign +1) or takes back (sign -1) what the order moves on its customer, each amount to the cent:
// the amount owed by `ar` less the old debt paid with it (`pay`), the points by those earned less those
// used, the stored value by that bought less that used.
void moveCustomerFigures(Customer& customer, const SO& order, float sign);

// The payment date of an order saved by an employee without the right to type one is the order form's:
// stamp 0 while the order owes, the stored order's date when it is saved again, else the moment it is
// saved. Any other date sent becomes that moment.
void guardPayDate(SO& order, const dbDateTime& stored, const WWWconnection& con);

// Adds (sign +1) or takes back (sign -1) the payments of the order's methods marked `cash` to the cash
// of its branch, to the cent. Both payments count, also when they name the same method.
void bookOrderCash(const SO& order, double sign);
