// The order's customer: loaded by oid, found from the telephone typed, picked from the customer list or
// added on the spot.
#include "client/orders/so_form.h"

#include <memory>

#include "client/customers/customer_form.h"
#include "client/customers/customer_list_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"

// Puts a customer on the order and keeps the fields that depend on the customer in step. Typing,
// the member card and the search action all lead to searchCustomer, which settles on one row and
// hands its oid to loadCustomer; adding a customer by button goes to loadCustomer directly.
// loadCustomer fills the fields, recomputes the order, then asks the server for waiting orders,
// the points minimum and the category. These exchanges share one connection, so each reply is read
// before the next request is sent. The statement labels work from the customer loaded here.
void TSOForm::loadCustomer(dbReference<Customer> ref)
{
    customerRef = ref;
    if (requestRecord(*connection, "Customer", int32_t(ref.getOid())) != statusDone)
        return;
    Customer record;
    if (!record.unpack(*connection))
        return;
    customerId.setText(record.id);
    customer.setText(record.name);
    address.setText(std::string(record.address1) + record.address2 + record.address3 + record.address4);
    // Row 1 exists only when the grid has at least two rows, hence the count test beside the one
    // for a non-blank address.
    if (!trimmedText(address.text()).empty() && socatGrid.rowCount() > 1)
        socatGrid.setRow(1);
    customerTel = record.telephone;
    customerRemark.setText(record.remark);
    balance.setText(formatNumber(record.balance));
    markLeft.setText(formatNumber(record.markLeft));
    couponLeft.setText(formatNumber(record.couponLeft));
    // Both coupon entries go back to zero before recompute, so that amounts entered for an earlier
    // customer do not count for this one.
    couponBuy.setText("0");
    couponValue.setText("0");
    float points = record.markLeft;
    int32_t categoryOid = int32_t(record.category.getOid());

    recompute();
    showCustomerTake();
    // The minimum is requested only until a positive one has been read; later customers on this
    // form reuse it.
    if (!(markUseMinimum > 0)) {
        connection->appendString("MarkUse");
        if (connection->sendCommand(listCommand) && connection->receiveMessage() && connection->readInt4() > 0) {
            // This integer stands between the count and the text in the reply and must be read to
            // reach the text, though its value is not used.
            connection->readInt4();
            std::string fewest = connection->readString();
            if (!connection->readFailed())
                markUseMinimum = float(textToFloat(fewest));
        }
    }
    // The comparison is strict: with a minimum of 100, 100 points leave the button disabled and
    // 101 enable it.
    markUseButton.setEnabled(points > markUseMinimum);
    if (requestRecord(*connection, "CustomerCategory", categoryOid) == statusDone) {
        CustomerCategory category;
        if (category.unpack(*connection)) {
            vipFlag = category.vip;
            customerCategoryName = category.name;
        }
    }
}

void TSOForm::showCustomerTake()
{
    connection->appendString("CustomerTake");
    connection->appendInt4(int32_t(customerRef.getOid()));
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    int32_t ready = connection->readInt4();
    int32_t unfinished = connection->readInt4();
    // A failed read is tested after both counts, so a broken reply hides the panel just as 0 and 0
    // do; 0 ready and 3 unfinished show it.
    if (!connection->readFailed() && ready + unfinished > 0) {
        takeCount.setText(std::to_string(ready));
        noCount.setText(std::to_string(unfinished));
        takePanel.setVisible(true);
    } else {
        takePanel.setVisible(false);
    }
}

void TSOForm::searchCustomer()
{
    // The customer can be changed only while the save button is visible.
    if (!saveButton.visible())
        return;
    for (;;) {
        auto list = std::make_unique<TCustomerListForm>(this);
        list->connection = connection;
        list->actionPanel.setVisible(false);
        list->id.setText(customerId.text());
        list->name.setText(customer.text());
        list->loadList();
        // Row 0 holds headings, so two rows mean exactly one match, which is taken without showing
        // the list.
        bool take = list->grid.rowCount() == 2;
        if (!take) {
            // With a number typed or read from a card, any result but a single match opens the
            // entry of a new customer under that number; with the number blank, the list is shown
            // to pick from.
            if (!trimmedText(customerId.text()).empty()) {
                list->presetId = customerId.text();
                list->FormShow();
                list->actionPanel.setVisible(true);
                list->insertActionExecute();
                customerId.setFocus();
                // An emptied presetId starts the search again with a fresh list; otherwise the
                // search ends here and the order's customer is unchanged.
                if (list->presetId.empty())
                    continue;
                return;
            }
            take = list->showModal() == mrOk;
        }
        if (take) {
            resetForm();
            // A list taken without being shown may have no row selected, so row 1, its single
            // match, stands in.
            int row = list->grid.row() > 0 ? list->grid.row() : 1;
            loadCustomer(dbReference<Customer>(oid_t(textToInt(list->grid.cell(0, row)))));
            if (orderOid == 0) {
                // cardButtonClick compares this caption with "讀入"; with the new caption a click
                // shows the customer's orders instead of reading a card.
                cardButton.setCaption("銷售記錄");
                cardButton.setVisible(true);
            }
        }
        return;
    }
}

void TSOForm::customerKeyPress(char& key)
{
    if (key != '\r')
        return;
    // Zeroing the key marks Enter as handled.
    key = 0;
    searchCustomer();
}

void TSOForm::searchActionExecute()
{
    // A blank number keeps searchCustomer out of its branch for new customers, so the whole list
    // is offered.
    customerId.setText("");
    customer.setText("");
    customerTel.clear();
    searchCustomer();
}

void TSOForm::insertCustomerButtonClick()
{
    TCustomerListForm list(this);
    list.connection = connection;
    list.FormShow();
    // The card of a new customer is written in the card device this form holds open.
    list.cardWriter = cardForm;
    list.insertActionExecute();
    // An oid of zero means nobody was added, and the order keeps its customer. Unlike
    // searchCustomer, this does not reset the form first.
    if (list.newCustomerOid != 0)
        loadCustomer(dbReference<Customer>(oid_t(list.newCustomerOid)));
}

namespace {

// A statement runs on a customer dialog that is never shown: its oid, its name and the amount shown here.
void runStatement(TSOForm& form, TEdit TCustomerForm::*amount, const TEdit& shown,
                  void (TCustomerForm::*statement)())
{
    // Statements need a customer and run only while the order is not a stored one.
    if (form.customerRef.getOid() == 0 || form.orderOid != 0)
        return;
    TCustomerForm dialog(&form);
    dialog.connection = form.connection;
    dialog.customerOid = int32_t(form.customerRef.getOid());
    dialog.name.setText(form.customer.text());
    (dialog.*amount).setText(shown.text());
    (dialog.*statement)();
}

}  // namespace

// The three label handlers differ only in the field and the button handler they pass; both must
// belong to the same balance.
void TSOForm::Label14Click()
{
    runStatement(*this, &TCustomerForm::markLeft, markLeft, &TCustomerForm::markLeftButtonClick);
}

void TSOForm::Label22Click()
{
    runStatement(*this, &TCustomerForm::couponLeft, couponLeft, &TCustomerForm::couponLeftButtonClick);
}

void TSOForm::Label24Click()
{
    runStatement(*this, &TCustomerForm::balance, balance, &TCustomerForm::balanceButtonClick);
}
