// What the customer pays: two payment methods with an amount each, old debt, the discount rate over all
// lines and the urgent switch.
#include "client/orders/so_form.h"

#include <charconv>
#include <cmath>

#include "client/orders/order_devices.h"
#include "client/shell/keypads.h"
#include "helpers/number_text.h"
#include "helpers/order_totals.h"

namespace {

double amountOf(const TEdit& edit) { return textToFloat(edit.text()); }

// A whole number, or false.
bool wholeNumber(const std::string& text, int& value)
{
    // from_chars takes neither leading spaces nor a plus sign, and the end test turns down
    // trailing characters, so "90" passes while "90%", "9.5" and an empty text give false.
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

void TSOForm::receiveKeyPress(bool fromReceive, char& key)
{
    if (key != '\r')
        return;
    key = 0;
    applyReceiveRule(fromReceive);
}

// Splits the amount due, payable less other, over the two receive fields. With 100 due, 150 in the
// first field shows 50 as change. If the second field is edited to 30 while the first holds 100,
// the first drops to 70 and nothing is outstanding. With 60 received in all, 40 is shown as owed;
// an exact payment takes that same branch with 0.
void TSOForm::applyReceiveRule(bool fromReceive, bool openDrawer)
{
    double need = shownTotals.payable - shownTotals.other;
    double r1 = amountOf(receive);
    double r2 = amountOf(receive2);
    // Change is given exactly when more was received than is due.
    if (r1 + r2 > need && !sameAmount(r1 + r2, need)) {
        if (fromReceive) {
            receive.setText(formatAmount(r1));
            receive2.setText(formatAmount(r2));
            showOwes(false);
            showOutstanding(toCents(r1 + r2 - need));
            // While receiveExit runs, focus is already on its way to another control, so it must
            // not be pulled to the save button.
            if (widget()->isVisible() && !leavingReceive) {
                saveButton.setFocus();
                orderDevices().showOnPoleDisplay(polePort, formatAmount(shownTotals.ar), 4);
            }
        } else {
            receive2.setText(formatAmount(r2));
            receive.setText(formatAmount(need - r2));
            showOutstanding(0);
        }
        // Only an order that already has an oid moves to the next-to-last status here.
        if (orderOid > 0)
            status.setItemIndex(status.itemCount() - 2);
        pickDate.setDateTime(nowDateTime());
    } else {
        showOutstanding(toCents(need - r1 - r2));
        showOwes(true);
    }
    if (openDrawer)
        orderDevices().openCashDrawer(drawerPort);
    colourPanel();
}

void TSOForm::receiveExit(bool fromReceive)
{
    // A form that is hidden or already has a modal result is closing, and its amounts stay as they
    // are.
    if (!widget()->isVisible() || modalResult() != mrNone)
        return;
    leavingReceive = true;
    // Passing false keeps the drawer shut, since merely leaving the field takes no money.
    applyReceiveRule(fromReceive, false);
    leavingReceive = false;
}

void TSOForm::receiveWithKeypad(TEdit& field, bool fromReceive)
{
    TNumPadForm pad(this);
    if (pad.showModal() != mrOk)
        return;
    field.setText(pad.num.text());
    applyReceiveRule(fromReceive);
}

void TSOForm::receiveLabelClick() { receiveWithKeypad(receive, true); }

void TSOForm::Label19Click() { receiveWithKeypad(receive2, false); }

void TSOForm::payLabelClick()
{
    pay.setText(balance.text());
    recompute();
}

void TSOForm::arKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    recompute();
}

void TSOForm::arLabelClick()
{
    // What is due goes on credit: the totals must not first take it as received.
    recompute();
    showOutstanding(toCents(shownTotals.payable - shownTotals.other));
    receive2.setText("0");
    showOwes(true);
}

void TSOForm::discountRateKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    applyDiscountRate();
}

// Sets each line's charge to a percentage of its regular price. Starting from the regular price,
// not the current charge, keeps repeated use from compounding: 90 on 200 gives 180, and a
// following 80 gives 160.
void TSOForm::applyDiscountRate()
{
    std::string rateText = discountRate.text();
    // Both texts mean the full regular price, so "0" removes the discount and does not make the
    // lines free.
    bool full = rateText == "0" || rateText == "100";
    for (int row = 1; row < grid.rowCount(); ++row) {
        OrderLine line = lines.line(row);
        if (!line.isLine())
            continue;
        double fee;
        int rate = 0;
        try {
            fee = textToFloat(line.regular);
        } catch (const EConvertError&) {
            refuse(LineFault{"單價錯誤.", row, orderColumn::regular});
            return;
        }
        if (!full) {
            if (!wholeNumber(rateText, rate)) {
                refuse("單價錯誤.", &discountRate);
                discountRate.selectAll();
                return;
            }
            fee = fee * rate * 0.01;
        }
        line.charge = addThousandsSeparators(formatNumber(fee, 0));
        // The line is a local copy, so the new charge counts only once it is written back, before
        // recompute.
        lines.setLine(row, line);
    }
    recompute();
    discountRate.selectAll();
}

void TSOForm::Label8Click()
{
    TDiscountPadForm pad(this);
    if (pad.showModal() != mrOk)
        return;
    discountRate.setText(pad.num.text());
    applyDiscountRate();
}

void TSOForm::Button14Click()
{
    // Setting the text alone changes no line; the rate must also be applied, as Enter in the field
    // does.
    discountRate.setText("90");
    applyDiscountRate();
}

void TSOForm::urgentLabelClick()
{
    setUrgent(!urgent());
    recompute();
}

void TSOForm::Label36Click()
{
    pickDate.setDateTime(nowDateTime());
    status.setItemIndex(status.itemCount() - 2);
}
