// Points spent for a discount by the point-use rules, stored value bought from the top-up offers, and
// stored value used to pay the order.
#include "client/orders/so_form.h"

#include "client/codes/code_list_form.h"
#include "helpers/number_text.h"

namespace {

double amountOf(const TEdit& edit) { return textToFloat(edit.text()); }

}  // namespace

void TSOForm::markUseButtonClick()
{
    TMarkUseListForm list(this);
    list.connection = connection;
    list.actionPanel.setVisible(false);
    if (list.showModal() == mrOk) {
        int row = list.grid.selection().top;
        markUse.setText(list.grid.cell(1, row));
        markDiscount.setText(list.grid.cell(2, row));
    } else {
        markUse.setText("0");
        markDiscount.setText("0");
    }
    recompute();
}

void TSOForm::couponBuyButtonClick()
{
    TCouponBuyListForm list(this);
    list.connection = connection;
    list.actionPanel.setVisible(false);
    if (list.showModal() != mrOk)
        return;
    // A top-up bought earlier on this order is taken back first: one top-up an order.
    couponLeft.setText(floatText(float(amountOf(couponLeft) - amountOf(couponValue))));
    int row = list.grid.selection().top;
    couponBuy.setText(list.grid.cell(1, row));
    couponValue.setText(list.grid.cell(2, row));
    couponLeft.setText(floatText(float(amountOf(couponValue) + amountOf(couponLeft))));
    recompute();
}

void TSOForm::Label21Click()
{
    // The stored value bought on this order does not pay for itself; nothing is used when the points
    // discount leaves nothing else to pay.
    double use = shownTotals.payable - amountOf(couponBuy);
    couponUse.setText(formatAmount(use > 0 ? use : 0));
    if (amountOf(couponLeft) < amountOf(couponUse))
        couponUse.setText(couponLeft.text());
    computeTotal();
}
