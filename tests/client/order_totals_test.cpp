/*
 * Checks how an order's amounts become the figures of the order form, and how an amount is rounded
 * to the cent. The tests walk tables of cases: a row gives the input and, as literals, the figures
 * expected of orderTotals or toCents. A field that a row leaves out keeps its default and is
 * compared all the same where the loop looks at it. The last test runs its rows twice, with the
 * amounts as typed and as narrowed to float, and wants one result from both.
 */
#include "helpers/order_totals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The totals the order form shows, from the order's figures alone.
TEST(OrderTotals, TheFormsFiguresFollowFromTheOrdersAmounts)
{
    // The rows fix how the figures build on one another: with stored value bought and old debt,
    // total is 100 + 50 + 20 = 170, payable 170 - 15 = 155.
    const struct {
        const char* what;
        OrderAmounts amounts;
        OrderTotals want;
    } cases[] = {
        {"nothing paid owes what is due",
         {.lineFees = {30, 12.5}},
         {.sale = 42.5, .total = 42.5, .payable = 42.5, .due = 42.5, .owes = true, .ar = 42.5}},
        {"an empty order owes, with nothing due",
         {},
         {.owes = true}},
        {"the lines add up to the cent",
         {.lineFees = {0.1, 0.2}, .receive1 = 0.3},
         {.sale = 0.3, .total = 0.3, .payable = 0.3, .due = 0.3, .received = 0.3, .owes = false}},
        {"urgent: the sale times the rate, whole, a half going up",
         {.lineFees = {125}, .urgent = true, .urgentRate = 10, .receive1 = 200},
         {.sale = 125, .urgentAmount = 13, .total = 138, .payable = 138, .due = 138, .received = 200,
          .owes = false, .ar = 62}},
        {"urgent below a half goes down",
         {.lineFees = {123.45}, .urgent = true, .urgentRate = 10},
         {.sale = 123.45, .urgentAmount = 12, .total = 135.45, .payable = 135.45, .due = 135.45, .owes = true,
          .ar = 135.45}},
        {"a rate without the mark adds nothing",
         {.lineFees = {125}, .urgentRate = 10},
         {.sale = 125, .total = 125, .payable = 125, .due = 125, .owes = true, .ar = 125}},
        {"bought stored value and old debt join the total; points lower what is payable",
         {.lineFees = {100}, .couponBuy = 50, .pay = 20, .markDiscount = 15, .receive1 = 100, .receive2 = 55},
         {.sale = 100, .total = 170, .payable = 155, .due = 155, .received = 155, .owes = false, .ar = 0}},
        {"stored value and vouchers pay part: the rest is owed",
         {.lineFees = {80}, .couponUse = 30, .couponDiscount = 10, .receive1 = 20},
         {.sale = 80, .total = 80, .payable = 80, .other = 40, .due = 40, .received = 20, .owes = true,
          .ar = 20}},
        {"stored value paying all is a payment: no change, nothing owed",
         {.lineFees = {80}, .couponUse = 80},
         {.sale = 80, .total = 80, .payable = 80, .other = 80, .due = 0, .owes = false, .ar = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OrderTotals got = orderTotals(c.amounts);
        EXPECT_DOUBLE_EQ(got.sale, c.want.sale);
        EXPECT_DOUBLE_EQ(got.urgentAmount, c.want.urgentAmount);
        EXPECT_DOUBLE_EQ(got.total, c.want.total);
        EXPECT_DOUBLE_EQ(got.payable, c.want.payable);
        EXPECT_DOUBLE_EQ(got.other, c.want.other);
        EXPECT_DOUBLE_EQ(got.due, c.want.due);
        EXPECT_DOUBLE_EQ(got.received, c.want.received);
        // Comparing due with received does not settle owes: the empty order has 0 and 0 and owes,
        // while the one whose 80 is covered by stored value has 0 and 0 too and does not.
        EXPECT_EQ(got.owes, c.want.owes);
        // ar carries no sign, owes gives its direction: 138 due and 200 received make 62 of
        // change, 40 due and 20 received make 20 still owed.
        EXPECT_DOUBLE_EQ(got.ar, c.want.ar);
    }
}

// An amount goes to the cent with a half cent going away from 0, below 0 as above: what an order gives
// back rounds as what it takes in.
TEST(OrderTotals, AHalfCentGoesAwayFromZero)
{
    // Eighths are exact in binary, so 0.125 is a true tie: 0.13 rules out rounding ties to the
    // even cent, and -0.13 for -0.125 rules out rounding them upwards.
    const struct {
        double amount, cents;
    } cases[] = {
        {0.125, 0.13}, {-0.125, -0.13}, {2.375, 2.38}, {-2.375, -2.38}, {0.124, 0.12}, {-0.124, -0.12}, {-0.5, -0.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(toCents(c.amount), c.cents) << c.amount;
    }
}

// The form adds up each figure as the order's record stores it, a 4-byte figure, so that it comes to
// what the server adds up of the stored order: a figure typed with three decimals counts as stored.
TEST(OrderTotals, EachFigureCountsAsTheRecordStoresIt)
{
    // Fees are summed before rounding: three floats just under 0.015 give 0.04, where rounding
    // each one first would give 0.03.
    const struct {
        const char* what;
        OrderAmounts typed;
        double due, received;
    } cases[] = {
        {"a fee of 0.005 is stored a little below: no cent", {.lineFees = {0.005}}, 0, 0},
        {"three fees of 0.015 are stored below 0.045", {.lineFees = {0.015, 0.015, 0.015}}, 0.04, 0},
        {"200,000.01 is stored as 200,000.015625", {.lineFees = {200000.01}}, 200000.02, 0},
        {"stored value bought", {.lineFees = {}, .couponBuy = 0.005}, 0, 0},
        {"old debt paid", {.lineFees = {}, .pay = 0.005}, 0, 0},
        {"stored value used", {.lineFees = {10}, .couponUse = 0.005}, 10, 0},
        {"vouchers", {.lineFees = {10}, .couponDiscount = 0.015}, 9.99, 0},
        {"received", {.lineFees = {}, .receive1 = 0.005}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OrderAmounts stored = c.typed;
        for (double& fee : stored.lineFees)
            fee = float(fee);
        // An amount added to OrderAmounts has to be listed here as well, or the second pass would
        // run with it as typed.
        for (double* figure : {&stored.couponBuy, &stored.pay, &stored.markDiscount, &stored.couponUse,
                               &stored.couponDiscount, &stored.receive1, &stored.receive2})
            *figure = float(*figure);
        // Narrowing a float again changes nothing, so the stored copy must give the same totals as
        // the typed figures.
        for (const OrderAmounts& amounts : {c.typed, stored}) {
            const OrderTotals got = orderTotals(amounts);
            EXPECT_DOUBLE_EQ(got.due, c.due);
            EXPECT_DOUBLE_EQ(got.received, c.received);
        }
    }
}

}  // namespace
