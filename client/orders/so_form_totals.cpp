// The order's lines and its totals on the form: the figures typed and shown go through orderTotals
// (helpers/order_totals.h), the one sum the server checks too, and its results are shown.
#include "client/orders/so_form.h"

#include <cmath>

#include "client/orders/order_devices.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/order_totals.h"

namespace {

constexpr TColor owedColour = 0xFFD7FF;
constexpr TColor changeColour = 0xFFFF80;

double amountOf(const TEdit& edit) { return textToFloat(edit.text()); }

// The numbers of a line; false when one of them is not a number.
bool lineNumbers(const TStringGrid& grid, int row, double& quantity, double& fee, double& regular)
{
    try {
        quantity = textToFloat(grid.cell(3, row));
        fee = textToFloat(grid.cell(4, row));
        regular = textToFloat(grid.cell(6, row));
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

}  // namespace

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

bool TSOForm::computeTotal()
{
    double quantities = 0;
    double regular = 0;
    OrderAmounts amounts;
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (grid.cell(0, row).empty())
            continue;
        double quantity, fee, org;
        if (!lineNumbers(grid, row, quantity, fee, org)) {
            showMessageBox("第 " + std::to_string(row) + " 行的資料錯誤.", this);
            return false;
        }
        if (!(quantity >= 0)) {
            showMessageBox("第 " + std::to_string(row) + " 行的數量不能少於0.", this);
            return false;
        }
        quantities += quantity;
        amounts.lineFees.push_back(fee);
        regular += org;
    }
    amounts.urgent = urgent();
    amounts.urgentRate = systemOption.urgentRate;
    amounts.couponBuy = amountOf(couponBuy);
    amounts.pay = amountOf(pay);
    amounts.markDiscount = amountOf(markDiscount);
    amounts.couponUse = amountOf(couponUse);
    amounts.couponDiscount = amountOf(couponDiscount);
    amounts.receive1 = amountOf(receive);
    amounts.receive2 = amountOf(receive2);
    const OrderTotals totals = orderTotals(amounts);

    // A new order paid in full takes what is due as received; what is owed or the change stays as shown.
    const bool paidInFull = orderOid < 1 && totals.received + shownTotals.ar >= totals.due && receive.enabled();
    const OrderTotals before = shownTotals;
    shownTotals = totals;
    shownTotals.ar = before.ar;
    shownTotals.owes = before.owes;
    shownQuantity = quantities;
    shownRegular = regular;
    orgAmount.setCaption(formatAmount(regular));
    saleAmount.setCaption(formatAmount(totals.sale));
    urgentAmount.setCaption(wholeAmountText(totals.urgentAmount));
    totalQuantity.setCaption(formatAmount(quantities, true));
    totalAmount.setCaption(formatAmount(totals.total));
    other.setCaption(formatAmount(totals.other));
    payable.setCaption(formatAmount(totals.payable));

    if (paidInFull) {
        receive.setText(formatAmount(totals.due));
        receive2.setText("0");
    } else {
        showOutstanding(totals.ar);
        showOwes(totals.owes);
        if (!totals.owes && orderOid > 0 && receive.enabled())
            status.setItemIndex(status.itemCount() - 2);
    }
    orderDevices().showOnPoleDisplay(polePort, formatNumber(totals.total), 1);
    if (displayReady && customerDisplay)
        refreshCustomerDisplay();
    colourPanel();
    refreshOffers();
    return true;
}

bool TSOForm::recompute()
{
    receive.setEnabled(false);
    bool done = computeTotal();
    receive.setEnabled(true);
    return done;
}
