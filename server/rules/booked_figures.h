// The figures that requests carry into the books (money, points, quantities) and the ranges in which the
// server takes them: the ranges of the counter program's windows, one table for every rule that books
// them. A figure that is no number or lies outside its range refuses the whole request.
#pragma once

#include <cstdint>

#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"

// Money of real4 fields summed or compared: half a cent of difference is none.
constexpr double centTolerance = 0.005;

// One row of the table: the record, the field, the lowest and the highest value taken, and the text the
// counter program shows when a request is refused for it.
struct FigureRange {
    const char* table;
    const char* field;
    double lowest;
    double highest;
    const char* refusal;
};

// The table, in the order of the list in docs/security.md; ended by a row without a table.
extern const FigureRange figureRanges[];

// The largest amount of money either way: the windows show amounts to the cent up to it.
constexpr double largestAmount = 999999999.99;

// The most points a point step of a product category gives for its price. A shop gives a few points for
// a spending step (5 for 100, 20 for 300); ten thousand is far beyond any, and keeps what a customer earns
// a figure that points can be spent from.
constexpr double largestPointStep = 10000;

// What an order saved again may keep as it was stored although the tables changed since: the stored
// value it bought at an offer's price, and the points it used at a point-use rule's discount.
struct KeptOffers {
    float couponBuy = 0, couponValue = 0;
    float markUse = 0, markDiscount = 0;
};

// Refuse the request (RefusedRequest with the row's text) unless every figure of the record lies in
// its range. An order also needs its stored value bought to be one of the stored-value offers and a
// points discount to be that of a point-use rule for the points it uses, and takes in nothing below 0
// in all; a stock adjustment moves some stock. (The points and stored value used are held against the
// customer's, and the money against the lines, by the order commands.)
void checkFigures(const SO& order, const KeptOffers& kept = {});
void checkFigures(const SItem& line);
void checkFigures(const Cash& entry);
void checkFigures(const Expense& entry);
void checkFigures(const AExpense& entry);
void checkFigures(const Branch& branch);
void checkFigures(const Product& product);
void checkFigures(const CouponBuy& offer);
void checkFigures(const MarkUse& rule);
void checkFigures(const PO& note);
void checkFigures(const PItem& line);
void checkFigures(const PurchaseItem& line);
void checkFigures(const Stock& adjustment);
void checkFigures(const SystemOption& option);
// A point step of a product category earns its points for every full step of its price: a price above 0.
void checkFigures(const ProductCoupon& step);

// Refuses ("金額錯誤.") the points an order earns unless they lie in the range of its `mark`.
void checkEarnedPoints(float points);
