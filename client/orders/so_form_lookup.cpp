// The order form's ways to stored orders: an order found by its number and opened from the order list, with
// the offer to collect what its customer still owes, and the status change by barcode.
#include "client/orders/change_status_form.h"
#include "client/orders/order_list_form.h"
#include "client/orders/so_form.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/modal_hide.h"

void TSOForm::soIdKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    TSOListForm list(this);
    list.actionPanel.setVisible(false);
    list.connection = connection;
    for (int i = 0; i < branch.itemCount(); ++i)
        list.branch.addItem(branch.item(i));
    list.branch.setItemIndex(branch.itemIndex() + 1);
    list.branch.setEnabled(false);
    list.id.setText(soId.text());
    list.load();
    if (list.grid.rowCount() != 2) {
        showMessageBox("找不到洗衣單: " + soId.text(), this);
        soId.selectAll();
        return;
    }
    soId.setText("");
    // This order steps aside while the found one is open in its own window.
    hideDuringModalRun(*this);
    Timer1.setEnabled(false);
    list.openOrder(textToInt(list.grid.cell(0, 1)));
    Timer1.setEnabled(true);
    if (list.lastCustomer.getOid() != 0 && list.lastOutstanding > 0 &&
        askYesNo("客戶有" + formatAmount(list.lastOutstanding) + "未付, 現在收款嗎?", this, false)) {
        loadCustomer(list.lastCustomer);
        pay.setText(balance.text());
        recompute();
        status.setItemIndex(status.itemCount() - 1);
    }
    show();
}

void TSOForm::updateButtonClick()
{
    TChangeStatusForm change(this);
    change.connection = connection;
    change.showModal();
}
