#include "client/orders/new_order.h"

#include <memory>
#include <vector>

#include "client/codes/branch_list_form.h"
#include "client/orders/order_list_windows.h"
#include "client/orders/product_insert_form.h"
#include "client/orders/ro_list_form.h"
#include "client/orders/so_form.h"
#include "client/printing/screen_fr_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/local_database.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/local_layout.h"
#include "tables/orders.h"
#include "tables/products.h"

namespace {

constexpr TColor newMessagesColor = 0xF0CAA6;

// Sends the order and its lines as an insert; the reply is left to be read.
void sendOrder(TSOForm& form, WWWconnection& connection)
{
    SO order{};
    form.formToOrder(order);
    order.employee = dbReference<Employee>(oid_t(form.employeeOid));
    int index = form.branch.itemIndex();
    order.branch = dbReference<Branch>(
        oid_t(index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(index) : 0));
    // An order dated 0 is dated by the server.
    order.transDate = dbDateTime(time_t(0));
    connection.appendString("SO");
    order.pack(connection);
    form.appendLines(connection);
    connection.appendString(form.customerRemark.text().c_str());
    connection.sendCommand(insertCommand);
    connection.receiveMessage();
}

// The branch to take the product from: the branch's own warehouse, or one the user picks among the
// branches holding more than one piece; 0 when none.
int32_t transferSource(TMainForm& main, WWWconnection& connection, int32_t productOid)
{
    if (transferBranch != 0)
        return transferBranch;
    TBranchListForm picker(&main);
    picker.setCaption("請選擇調出分店");
    picker.actionPanel.setVisible(false);
    picker.connection = &connection;
    picker.grid.setColCount(3);
    picker.grid.setRowCount(1);
    picker.grid.setCell(1, 0, "分店");
    picker.grid.setColWidth(1, 200);
    picker.grid.setCell(2, 0, "庫存");
    picker.grid.setColWidth(2, 100);
    Product product;
    if (requestRecord(connection, "Product", productOid) == statusDone && product.unpack(connection)) {
        int32_t lines = connection.readInt4();
        for (int32_t line = 0; line < lines; ++line) {
            std::string branchName = connection.readString();
            BranchInfo info;
            if (!info.unpack(connection) || connection.readFailed())
                break;
            if (info.quantity > 1) {
                int row = picker.grid.rowCount();
                picker.grid.setRowCount(row + 1);
                picker.grid.setCell(0, row, std::to_string(info.branch.getOid()));
                picker.grid.setCell(1, row, branchName);
                picker.grid.setCell(2, row, std::to_string(info.quantity));
            }
        }
    }
    if (picker.grid.rowCount() < 2) {
        showMessageBox("沒有分店有庫存可調貨.", &main);
        return 0;
    }
    picker.grid.setFixedRows(1);
    picker.grid.setRow(1);
    if (picker.showModal() != mrOk)
        return 0;
    return textToInt(picker.grid.cell(0, picker.grid.selection().top));
}

void offerTransfer(TMainForm& main, WWWconnection& connection, TSOForm& form, const std::string& productText)
{
    std::string barcode = connection.readString();
    int32_t productOid = connection.readInt4();
    if (connection.readFailed()) {
        showMessageBox(productText, &form);
        return;
    }
    if (!askYesNo(productText + ", 現在由另一分店調入?", &form, false))
        return;
    int32_t source = transferSource(main, connection, productOid);
    if (source == 0)
        return;
    int index = form.branch.itemIndex();
    int32_t destination = index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(index) : 0;
    if (shellWindows().shiftWithBarcode)
        shellWindows().shiftWithBarcode(main, connection, source, destination, barcode);
}

// The receipt of an order saved with "儲存列印", and its tags when this counter's tag layout prints them at
// once; "儲存不列印" prints nothing. Ready-made tags are paired after either save.
void printSavedOrder(TSOForm& form, int result)
{
    if (result == mrYes) {
        form.printButton.setVisible(true);
        form.printActionExecute();
    }
    bool autoPrint = false;
    {
        dbCursor<TagReceiptSetup> layout;
        autoPrint = layout.selectAll() != 0 && layout->autoPrint;
    }
    localDatabase.commit();
    if (autoPrint && (result == mrYes || form.pairsTags()))
        form.printTagButtonClick();
}

// The branches of the main window; the employee's own is chosen and then fixed.
void chooseOwnBranch(TMainForm& main, TSOForm& form)
{
    int32_t ownBranch = int32_t(loginEmployee.branch.getOid());
    int selected = 0;
    bool own = false;
    for (int i = 0; i < main.branch.itemCount(); ++i) {
        form.branch.addItem(main.branch.item(i));
        if (size_t(i) < branchIds.length() && *branchIds.at(i) == ownBranch) {
            selected = i;
            own = true;
        }
    }
    form.branch.setItemIndex(selected);
    form.branch.setEnabled(!own);
}

// A new order form taken by the employee logged in, for the customer when customerOid is above 0.
std::unique_ptr<TSOForm> makeOrderForm(TMainForm& main, WWWconnection& connection, int32_t customerOid,
                                       const std::string& remark)
{
    auto form = std::make_unique<TSOForm>(&main);
    form->customerDisplay = dynamic_cast<TScreenFRForm*>(main.customerDisplay);
    form->remark.setText(remark);
    if (!remark.empty())
        form->status.setItemIndex(3);
    form->employee.setText(loginEmployeeName);
    form->connection = &connection;
    if (customerOid > 0)
        form->loadCustomer(dbReference<Customer>(oid_t(customerOid)));
    else
        form->initDevices();
    chooseOwnBranch(main, *form);
    form->printButton.setVisible(false);
    return form;
}

// The product list priced at the branch with that index, with "快速加入" where products may be added by
// barcode.
void readyProductList(TProductListForm& products, int branchIndex)
{
    products.actionPanel.setVisible(false);
    products.priceBranch = size_t(branchIndex) < branchIds.length() ? *branchIds.at(branchIndex) : 0;
    products.loadList();
    if (systemOption.barcodeInsert) {
        products.actionButton.setCaption("快速加入");
        products.actionButton.setVisible(true);
    }
}

// The reply of a saved order: its date, numbers and kind; then its receipt, tags and card.
void takeSavedOrder(TSOForm& form, WWWconnection& connection, int32_t stamp, int result)
{
    form.savedTime = dbDateTime(time_t(stamp));
    form.transDate.setDateTime(toTDateTime(form.savedTime));
    form.id.setText(connection.readString());
    form.soId.setText(connection.readString());
    form.mark.setText(connection.readString());
    form.isDry = connection.readInt1() != 0;
    printSavedOrder(form, result);
    form.printMemberCard();
}

// The server's refusal; a product out of stock may be brought in from another branch by who may insert.
void sayRefusal(TMainForm& main, WWWconnection& connection, TSOForm& form, int32_t status)
{
    std::string text = connection.readString();
    if (status == statusRefused && hasRight(loginEmployee.insertPermission, 1))
        offerTransfer(main, connection, form, text);
    else
        showMessageBox(text, &form);
}

}  // namespace

void newOrder(TForm& owner, WWWconnection& connection, int32_t customerOid, const std::string& remark)
{
    TMainForm& main = static_cast<TMainForm&>(owner);
    if (main.branch.itemCount() == 0) {
        showMessageBox("請先進入 [進階管理] 設定分店.", &main);
        return;
    }
    TProductListForm& products = sharedProductList(main, connection);
    auto form = makeOrderForm(main, connection, customerOid, remark);
    readyProductList(products, form->branch.itemIndex());

    for (;;) {
        form->employeeOid = loginEmployee.oid;
        form->setColor(main.messagesSeen ? clBtnFace : newMessagesColor);
        int result = form->showModal();
        if (result != mrOk && result != mrYes)
            break;
        sendOrder(*form, connection);
        int32_t status = connection.readInt4();
        if (status <= statusRefused) {
            sayRefusal(main, connection, *form, status);
            continue;
        }
        takeSavedOrder(*form, connection, status, result);
        if (customerOid != 0)
            break;
        form->takeTime.setText(formatTimeHHMM(form->savedTime));
        form->resetForm();
        form->soId.setText("");
    }
    // A card left in the reader comes out.
    form->customerRef = dbReference<Customer>();
    form->printMemberCard();
    products.actionButton.setCaption("多項選擇");
    products.actionButton.setVisible(false);
}

void installOrderWindows()
{
    shellWindows().newOrder = newOrder;
    installOrderListWindows();
    installCollectionWindows();
    quickProductEntry() = [](TForm& owner, const std::string& barcode,
                             const std::function<void(const Product&, const std::string&)>& store) {
        TProductInsertForm entry(&owner);
        entry.barcode.setText(barcode);
        if (entry.showModal() != mrOk)
            return;
        Product record;
        entry.formToProduct(record);
        store(record, entry.price.text());
    };
}
