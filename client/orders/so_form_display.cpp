// The order being taken, shown to the customer on the customer display.
#include "client/orders/so_form.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "client/printing/screen_fr_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/number_text.h"
#include "tables/customers.h"
#include "tables/products.h"

namespace {

// Least time between two redraws of the customer display. A redraw asks the server for the product
// of each line shown and for the customer, so changes that follow closely are gathered into one.
constexpr auto refreshInterval = std::chrono::seconds(2);

// Brings typed text into the same amount format as the computed totals.
std::string formatted(const std::string& text) { return formatAmount(textToFloat(text)); }

}  // namespace

// Gives the time of day in 24-hour form with leading zeros: five past nine and three seconds
// becomes "09:05:03".
std::string systemTimeText(TDateTime value)
{
    int year, month, day, hour, minute, second;
    decodeDateTime(value, year, month, day, hour, minute, second);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    return text;
}

void TSOForm::refreshCustomerDisplay()
{
    if (!customerDisplay)
        return;
    // A burst of changes refreshes the display once, when 2 seconds have passed since the last refresh.
    const auto now = std::chrono::steady_clock::now();
    // The steady clock keeps the interval right when the system time is changed.
    if (now - displayRefreshed < refreshInterval) {
        // A timer already running is left alone; restarting it at each change would put the redraw
        // off for as long as changes kept coming.
        if (!displayTimer.enabled()) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(refreshInterval - (now - displayRefreshed));
            // With 1300 ms gone, 700 remain and the timer is set to 701. The cast drops fractions
            // of a millisecond, and the added one keeps the timer from firing before the interval
            // is over.
            displayTimer.setInterval(int(wait.count()) + 1);
            displayTimer.setEnabled(true);
        }
        return;
    }
    // This redraw covers the waiting change too, so a pending timer is no longer needed.
    displayTimer.setEnabled(false);
    displayRefreshed = now;
    TScreenFRForm& display = *customerDisplay;
    display.invoice_no = id.text();
    display.totalQuantity = formatAmount(shownQuantity, true);

    // The lines up to the first free row.
    std::vector<OrderLine> shown = lines.rows();
    // Rows after the first free one are dropped even if filled: line, line, free, line shows two.
    // Only the copy is cut, not the order's own lines.
    shown.erase(std::find_if(shown.begin(), shown.end(), [](const OrderLine& line) { return !line.isLine(); }),
                shown.end());
    // One row more than the lines, for the headings in row 0; three lines make four rows.
    display.grid.setRowCount(int(shown.size()) + 1);
    for (int row = 1; row <= int(shown.size()); ++row) {
        const OrderLine& line = shown[size_t(row) - 1];
        // The display grid uses the same column numbers as the order's lines.
        for (int col = orderColumn::code; col < orderColumn::count; ++col)
            display.grid.setCell(col, row, line.text(col));
        // Without its product record a line still shows its own columns; only the two descriptions
        // are not set.
        if (requestRecord(*connection, "Product", line.productOid()) != statusDone)
            continue;
        Product product;
        if (product.unpack(*connection)) {
            display.grid.setCell(12, row, product.description1);
            display.grid.setCell(13, row, product.description2);
        }
    }
    // With no customer chosen, the fields are cleared so that the previous customer's name does
    // not stay in view.
    if (customerRef.getOid() == 0) {
        display.customer_name.clear();
        display.customer_id.clear();
        display.customer_fax.clear();
    } else if (requestRecord(*connection, "Customer", int32_t(customerRef.getOid())) == statusDone) {
        Customer record;
        if (record.unpack(*connection)) {
            display.customer_name = record.name;
            display.customer_id = record.id;
            display.customer_fax = record.fax;
        }
    }

    // The order's one date and time value is split into two display fields.
    display.date = formatDate(makeDbDateTime(transDate.dateTime()));
    display.time = systemTimeText(transDate.dateTime());
    display.takeDate = formatDate(makeDbDateTime(takeDate.dateTime()));
    display.employee = employee.text();
    display.totalAmount = formatAmount(shownTotals.sale);
    display.payment1 = payment.text();
    display.payment1_amount = receive.text();
    display.payment2 = payment2.text();
    display.payment2_amount = receive2.text();
    display.urgentAmount = wholeAmountText(shownTotals.urgentAmount);
    display.balance = balance.text();
    display.totalPayment = formatAmount(shownTotals.total);
    display.remark = remark.text();
    display.other = formatAmount(shownTotals.other);
    display.pay = formatted(pay.text());
    display.couponBuy = formatted(couponBuy.text());
    // The third payment pair carries the outstanding amount, with a caption chosen by whether the
    // customer owes.
    display.payment3 = outstandingCaption(shownTotals.owes);
    display.payment3_amount = formatted(formatAmount(shownTotals.ar));
    display.couponUse = formatted(couponUse.text());
    display.couponDiscount = formatted(couponDiscount.text());
    display.markDiscount = formatted(markDiscount.text());
    // Comes last, after the fields and the grid have been filled.
    display.printButtonClick();
}
