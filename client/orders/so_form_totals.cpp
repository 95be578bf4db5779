// The order's lines and its totals on the form: the figures typed and shown go through orderTotals
// (helpers/order_totals.h), the one sum the server checks too, and its results are shown.
#include "client/orders/so_form.h"

#include <cmath>

#include "client/orders/order_devices.h"
#include "client/shell/session.h"
#include "helpers/number_text.h"
#include "helpers/order_totals.h"

namespace {

constexpr TColor owedColour = 0xFFD7FF;
constexpr TColor changeColour = 0xFFFF80;

double amountOf(const TEdit& edit) { return textToFloat(edit.text()); }

}  // namespace

// The sign is added after rounding, so -0.3 shows as 0 without a minus, while -1234.4 becomes the
// grouped digits of 1234 with a minus before them.
std::string wholeAmountText(double x)
{
    std::string digits = formatNumber(std::fabs(x), 0);
    return digits == "0" ? digits : (x < 0 ? "-" : "") + groupThousands(digits);
}

const char* outstandingCaption(bool owes) { return owes ? "尚欠 Outstanding:" : "找贖 Change:"; }

void TSOForm::showOutstanding(double amount)
{
    // A -0 from rounding is kept as 0, as it shows.
    shownTotals.ar = amount == 0 ? 0.0 : amount;
    ar.setCaption(formatAmount(amount));
}

void TSOForm::showOwes(bool owes)
{
    shownTotals.owes = owes;
    arLabel.setCaption(outstandingCaption(owes));
}

void TSOForm::setUrgent(bool urgent)
{
    urgentOrder = urgent;
    urgentLabel.setFontColor(urgent ? clRed : clGray);
}

int TSOForm::appendLine()
{
    int row = lines.appendRow();
    showRow(row);
    return row;
}

int TSOForm::freeLine()
{
    int row = lines.firstFreeRow();
    return row >= 0 ? row : appendLine();
}

// Scrolls so that the row is the last one visible: row 12 with 8 visible rows gives 12 - 8 + 1 = 5
// as the top. The top never goes above row 1, below the header.
void TSOForm::showRow(int row)
{
    grid.setFixedRows(1);
    int top = row - std::max(grid.visibleRowCount(), 1) + 1;
    grid.setTopRow(top > 1 ? top : 1);
}

void TSOForm::colourPanel()
{
    Panel1.setColor(clBtnFace);
    if (shownTotals.ar != 0)
        Panel1.setColor(shownTotals.owes ? owedColour : changeColour);
}

// Reads the fields and lines without changing the totals. A faulty line is reported at its cell
// and gives no figures, so the caller leaves the shown totals as they were.
std::optional<TSOForm::OrderFigures> TSOForm::addUpOrder()
{
    LineFault fault;
    std::optional<LineSums> sums = addUpLines(lines.rows(), fault);
    if (!sums) {
        refuse(fault);
        return std::nullopt;
    }
    OrderAmounts amounts;
    amounts.lineFees = sums->charges;
    amounts.urgent = urgent();
    amounts.urgentRate = systemOption.urgentRate;
    amounts.couponBuy = amountOf(couponBuy);
    amounts.pay = amountOf(pay);
    amounts.markDiscount = amountOf(markDiscount);
    amounts.couponUse = amountOf(couponUse);
    amounts.couponDiscount = amountOf(couponDiscount);
    amounts.receive1 = amountOf(receive);
    amounts.receive2 = amountOf(receive2);
    return OrderFigures{*sums, orderTotals(amounts)};
}

void TSOForm::showTotals(const OrderFigures& figures)
{
    const OrderTotals& totals = figures.totals;
    const OrderTotals before = shownTotals;
    shownTotals = totals;
    // The old balance is kept for now, because settleReceived compares it with the new sum;
    // showBalance replaces it afterwards.
    shownTotals.ar = before.ar;
    shownTotals.owes = before.owes;
    shownQuantity = figures.lines.quantity;
    shownRegular = figures.lines.regular;
    orgAmount.setCaption(formatAmount(figures.lines.regular));
    saleAmount.setCaption(formatAmount(totals.sale));
    urgentAmount.setCaption(wholeAmountText(totals.urgentAmount));
    totalQuantity.setCaption(formatAmount(figures.lines.quantity, true));
    totalAmount.setCaption(formatAmount(totals.total));
    other.setCaption(formatAmount(totals.other));
    payable.setCaption(formatAmount(totals.payable));
}

void TSOForm::showBalance(const OrderTotals& totals)
{
    showOutstanding(totals.ar);
    showOwes(totals.owes);
}

// For a new order with 80 due, 30 received and 50 shown as owed, 30 + 50 reaches 80, so the first
// payment becomes 80 and the second 0. The balance shown is left as it was. A stored order skips
// this and shows its new balance.
void TSOForm::settleReceived(const OrderTotals& totals)
{
    // What is shown as owed or as change counts as received: the order is taken as paid in full.
    if (orderOid < 1 && totals.received + shownTotals.ar >= totals.due) {
        receive.setText(formatAmount(totals.due));
        receive2.setText("0");
        return;
    }
    showBalance(totals);
    // A stored order that no longer owes moves to the last status but one.
    if (!totals.owes && orderOid > 0)
        status.setItemIndex(status.itemCount() - 2);
}

// Totals come first, then the balance, then the panel colour, which reads that balance. Offers are
// refreshed last, so a caller such as checkOrder must look for a pending offer afterwards. False
// means a faulty line, with nothing updated.
bool TSOForm::totalUp(bool settle)
{
    const std::optional<OrderFigures> figures = addUpOrder();
    if (!figures)
        return false;
    showTotals(*figures);
    if (settle)
        settleReceived(figures->totals);
    else
        showBalance(figures->totals);
    orderDevices().showOnPoleDisplay(polePort, formatNumber(figures->totals.total), 1);
    if (displayReady && customerDisplay)
        refreshCustomerDisplay();
    colourPanel();
    refreshOffers();
    return true;
}

// Settling may overwrite both payment fields.
bool TSOForm::computeTotal() { return totalUp(true); }

// The payments stay as typed, as checking and loading an order require.
bool TSOForm::recompute() { return totalUp(false); }
