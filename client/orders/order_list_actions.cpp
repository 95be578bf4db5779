// What the order list does with its orders: opens one in the order form and saves the changes, cancels one,
// moves one to another status by its number, prints the delivery notes of all orders found and opens the
// sales import.
#include <utility>
#include <vector>

#include "client/orders/order_barcode.h"
#include "client/orders/order_list_form.h"
#include "client/orders/order_services.h"
#include "client/orders/so_form.h"
#include "client/orders/status_change.h"
#include "client/products/product_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"
#include "tables/orders.h"

namespace {

// The 注銷 column of orderColumns in order_list_form.cpp, counted from 0. Cancelling reads and
// writes its 是, so a column put in before it moves this number too.
constexpr int cancelColumn = 4;

// The rights to change stored orders and to cancel them are right 4 of the update and delete masks.
constexpr int orderRight = 4;

}  // namespace

// Gives the oid in column 0 of the selected row. 0 stands for no order: nothing selected, the
// title row, or a text that is not a number. The click handlers test for it before they open an
// order.
int32_t TSOListForm::selectedOrder() const
{
    int row = grid.selectedRow(0);
    if (row < 1)
        return 0;
    try {
        return textToInt(grid.cell(0, row));
    } catch (const EConvertError&) {
        return 0;
    }
}

// Sends the form's order as an update and waits for the reply, but leaves the reply's status
// unread for openOrder. The values go out as one sequence, so the name, oid, header, lines and
// customer remark must keep this order. outstanding receives the ar of the header just sent.
void TSOListForm::sendUpdate(TSOForm& form, int32_t orderOid, int32_t number, float& outstanding)
{
    SO order{};
    form.formToOrder(order);
    // The stored header is replaced by this one: it keeps its number.
    order.id = number;
    // The form's branch box has no entry for all branches, so its index is used on branchIds as it
    // is: item 2 is branchIds.at(2). With nothing chosen, or an index past the end, the oid is 0.
    int index = form.branch.itemIndex();
    order.branch = dbReference<Branch>(
        oid_t(index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(index) : 0));
    order.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    outstanding = order.ar;
    connection->appendString("SO");
    connection->appendInt4(orderOid);
    order.pack(*connection);
    form.appendLines(*connection);
    connection->appendString(form.customerRemark.text().c_str());
    connection->sendCommand(updateCommand);
    connection->receiveMessage();
}

// Loads the order into a modal form and repeats the form until the user cancels or the server
// accepts the change. The product list and the form use this list's connection, so what is needed
// of one reply has to be read before the next request goes out.
void TSOListForm::openOrder(int32_t orderOid)
{
    TSOForm form(this);
    // A list that is not on the screen leaves the order to the middle of the screen.
    if (!visible())
        form.setPosition(poScreenCenter);
    form.soIdLabel.setVisible(false);
    form.soId.setVisible(false);
    form.connection = connection;
    SO order{};
    if (requestRecord(*connection, "SO", orderOid) == statusRefused || !order.unpack(*connection)) {
        showMessageBox("無法檢視.", this);
    } else {
        form.orderOid = orderOid;
        // The reply starts with the server's clock; the order's own date is what it was taken on.
        form.savedTime = order.transDate;
        // The number follows the header in the same reply; it is read here, before the product
        // list and the order lines send requests of their own.
        form.id.setText(connection->readString());
        bool canSave = !order.cancel && hasRight(loginEmployee.updatePermission, orderRight);
        form.saveButton.setVisible(canSave);
        form.orderToForm(order);

        int32_t branchOid = 0;
        for (int i = 0; MainForm != nullptr && i < MainForm->branch.itemCount(); ++i) {
            form.branch.addItem(MainForm->branch.item(i));
            if (size_t(i) < branchIds.length() && oid_t(*branchIds.at(i)) == order.branch.getOid()) {
                form.branch.setItemIndex(i);
                branchOid = *branchIds.at(i);
            }
        }
        TProductListForm& products =
            sharedProductList(MainForm ? static_cast<TForm&>(*MainForm) : *this, *connection);
        products.actionPanel.setVisible(false);
        products.priceBranch = branchOid;
        products.loadList();

        form.loadOrderLines(orderOid);
        form.saveButton.setVisible(canSave);

        for (;;) {
            int result = form.showModal();
            if (result == mrCancel)
                break;
            float outstanding = 0;
            sendUpdate(form, orderOid, order.id, outstanding);
            int32_t reply = connection->readInt4();
            if (reply == statusDone) {
                const auto& print = orderServices().printOrder;
                // At most one of the two is printed: the slip is offered only after the receipt is
                // declined. Without a registered print service neither question is asked.
                if (result == mrYes) {
                    form.printButton.setVisible(true);
                    if (print && askYesNo("列印收據嗎?", this, false))
                        print(form, *this, false);
                    else if (print && askYesNo("列印字條嗎?", this, false))
                        print(form, *this, true);
                }
                lastOutstanding = outstanding;
                lastCustomer = form.customerRef;
                if (visible())
                    load();
                break;
            }
            // Refused: the order form again, with what the user changed.
            std::string text = reply == statusRefused ? connection->readString() : std::string();
            showMessageBox(text.empty() ? "不能更改." : text, this);
        }
    }
    // A picker opened for one order closes after it.
    if (!actionPanel.visible() && grid.rowCount() == 2)
        setModalResult(mrCancel);
}

// The action panel tells the two uses of this form apart: with it the list opens the order,
// without it the form is a picker and closes with mrOk, leaving the row selected.
void TSOListForm::gridDblClick(int col, int row)
{
    if (col < 0 || row < 1 || row >= grid.rowCount())
        return;
    int32_t oid = selectedOrder();
    if (oid == 0) {
        showMessageBox("請先選擇資料.", this);
        return;
    }
    if (actionPanel.visible())
        openOrder(oid);
    else
        setModalResult(mrOk);
}

void TSOListForm::gridClick()
{
    if (actionPanel.visible() || choosing)
        return;
    if (int32_t oid = selectedOrder(); oid != 0)
        openOrder(oid);
}

// The action has a key of its own, so it can be called while its panel is hidden; then it does
// nothing. An order already marked 是 is passed over without a question.
void TSOListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = grid.selectedRow(0);
    if (row < 1) {
        showMessageBox("請先選擇資料.", this);
        return;
    }
    if (grid.cell(cancelColumn, row) == "是")
        return;
    std::string number = grid.cell(2, row);
    if (!askYesNo("注消" + idLabel.caption() + "'" + number + "'?", this, false))
        return;
    connection->appendString("SO");
    connection->appendInt4(selectedOrder());
    connection->appendInt4(loginEmployee.oid);
    connection->sendCommand(deleteCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        grid.setCell(cancelColumn, row, "是");
    else
        showMessageBox("無法注消" + idLabel.caption() + "'" + number + "'", this);
}

void TSOListForm::statusChangeKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    if (status.itemIndex() <= 0) {
        showMessageBox("請先選擇銷售狀況.", this);
        status.setFocus();
        return;
    }
    std::string text(trimmedText(statusChange.text()));
    if (text.empty())
        return;
    TOrderBarcode barcode = parseOrderNumberOrBarcode(text);
    // The items after the first follow orderStatusNames, so the code sent is the index less one:
    // the third item, index 2, sends 1.
    int32_t reply = sendStatusChange(*connection, barcode, int8_t(status.itemIndex() - 1), text);
    if (statusChangeDone(reply)) {
        load();
        statusChange.setText("");
    } else {
        showMessageBox(statusChangeRefusal(reply, text), this);
    }
}

// Appends one row to tmp for each order in the grid, with up to two requests an order. The row is
// made before them, so an order whose record or customer cannot be read still has its row with
// number and customer name.
void TSOListForm::addDeliveryRows()
{
    for (int row = 1; row < grid.rowCount(); ++row) {
        int line = tmp.rowCount();
        tmp.setRowCount(line + 1);
        tmp.setCell(0, line, grid.cell(2, row));
        tmp.setCell(1, line, grid.cell(3, row));
        int32_t oid = textToInt(grid.cell(0, row));
        SO order{};
        if (requestRecord(*connection, "SO", oid) == statusRefused || !order.unpack(*connection) ||
            order.customer.getOid() == 0)
            continue;
        Customer customer;
        if (requestRecord(*connection, "Customer", int32_t(order.customer.getOid())) != statusDone ||
            !customer.unpack(*connection))
            continue;
        tmp.setCell(2, line,
                    std::string(customer.address1) + customer.address2 + customer.address3 + customer.address4);
        tmp.setCell(3, line, customer.telephone);
        tmp.setCell(4, line, formatAmount(customer.balance));
    }
}

void TSOListForm::printDeliveryButtonClick()
{
    tmp.setRowCount(1);
    addDeliveryRows();
    // Turning a page makes load refill the grid and set nextButton afresh, so the rows are
    // gathered after each turn and the loop ends at the last page.
    while (nextButton.enabled()) {
        nextButtonClick();
        addDeliveryRows();
    }
    // By address, each row exchanged with every later row whose address comes first.
    constexpr int addressColumn = 2;
    // Addresses C, A, B become A, C, B after the first pass and A, B, C after the second. Equal
    // addresses are not exchanged, and the comparison is by bytes.
    for (int i = 1; i < tmp.rowCount() - 1; ++i) {
        for (int j = i + 1; j < tmp.rowCount(); ++j) {
            if (tmp.cell(addressColumn, i) <= tmp.cell(addressColumn, j))
                continue;
            for (int col = 0; col < tmp.colCount(); ++col) {
                std::string cell = tmp.cell(col, i);
                tmp.setCell(col, i, tmp.cell(col, j));
                tmp.setCell(col, j, cell);
            }
        }
    }
    const auto& print = orderServices().printDeliveryNotes;
    if (tmp.rowCount() > 1 && print)
        print(*this, tmp);
}

void TSOListForm::ImportButtonClick()
{
    if (const auto& import = orderServices().saleImport)
        import(*this, *connection);
}
