/*
 * Lists goods-in notes through the shared list form, adding a branch filter, a switch between
 * unpaid and paid notes, and the pay action. condition() turns the filters into query text.
 * Entering and showing a note each make a TPOForm on the stack, hand it this list's connection and
 * fill it before it opens. Replies are read in the order in which they were sent, and one must be
 * read to its end before the next request goes out on the same connection.
 */
#include "client/products/po_list_form.h"

#include "client/products/po_form.h"
#include "client/products/product_list_form.h"
#include "client/products/purchase_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"

namespace {

constexpr int numberColumn = 2;

}  // namespace

TPOListForm::TPOListForm(TForm* owner)
    : TSupplierDocumentListForm(owner, "入貨列表", "PO",
                                {{"ID", 1},
                                 {"日期", 80},
                                 {"入貨編號", 70},
                                 {"供應商", 300},
                                 {"注銷", 50},
                                 {"數量", 50},
                                 {"總金額", 100},
                                 {"期數", 50}},
                                "入貨編號", "貨單號碼"),
      noPay(searchPanel), payAction(ActionList1)
{
    // These numbers count the titles above from 0: 5 is the quantity and 6 the total amount. They
    // and numberColumn must follow when a title is put in before them.
    firstAmountColumn = 6;
    moneyColumns = {6};
    rightAlignedFrom = 5;
    helpPage = "po.htm";
    placeFields(searchFields, {
        {branchLabel, "分店:", branch, 640, 76, 150, 0, 44},
    });
    placeControls({{noPay, 850, 76, 100, 26, "未付款"}});
    // Ticked before its handler is set, so that this cannot start a search while the form is still
    // being built.
    noPay.setChecked(true);
    setHandlers(*this, {{noPay.OnClick, &TPOListForm::searchButtonClick}});
    payAction.setCaption("付款 F6");
    payAction.setShortCut(shortCut(vkF6));
    payAction.OnExecute = [this] { payActionExecute(); };
    // The button that the base has for updating carries the pay action here; updateActionExecute
    // shows a note instead.
    updateButton.setAction(&payAction);
    placeButtonGrid(actionButtons,
                    {{insertButton}, {viewButton}, {deleteButton}, {updateButton}, {printButton}, {closeButton}});
}

std::string TPOListForm::condition() const
{
    std::string c;
    // Index 0 stands for every branch, so it adds no condition, and neither does an empty choice.
    if (branch.itemIndex() > 0)
        c = "and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    c += searchCondition("pItems");
    // A payDate stamp of 0 marks an unpaid note; setPayDate replaces it with a real stamp.
    c += noPay.checked() ? " and payDate.stamp=0" : " and payDate.stamp!=0";
    return c;
}

void TPOListForm::insertActionExecute()
{
    if (actionPanel.visible())
        newGoodsIn(0);
}

void TPOListForm::updateActionExecute()
{
    // Viewing needs no right, although the button here carries the pay action, which does.
    if (!actionPanel.visible())
        return;
    // Row 0 holds the titles, so 0 serves as the answer for no row chosen.
    if (int row = chosenRow(); row != 0)
        showRecord(rowOid(row));
}

void TPOListForm::newGoodsIn(int32_t purchaseOid)
{
    TPOForm form(this);
    form.ratio.setText(latestRatio());
    form.employee.setText(loginEmployeeName);
    form.connection = connection;
    fillDialogBranches(form.branch);
    form.branch.setEnabled(false);
    // branchOidAt counts from the search box, whose index 0 means all branches, while the dialog's
    // box starts with a real branch. The dialog's index 0 is therefore branchOidAt(1), the same
    // branch as branchIds.at(0) further down.
    form.branchOid = branchOidAt(form.branch.itemIndex() + 1);
    // The products are picked with the receiving branch's prices.
    TProductListForm& products = productListFor(*this, *connection);
    products.priceBranch = -form.branchOid;
    products.loadList();

    if (purchaseOid != 0) {
        // The purchase form is not shown; it serves to load the order's lines into a grid. When
        // the order cannot be read, the goods-in form opens without lines.
        TPurchaseForm order(this);
        order.connection = connection;
        Purchase record{};
        if (requestRecord(*connection, "Purchase", purchaseOid) == statusDone && record.unpack(*connection)) {
            form.remark.setText(record.remark);
            int32_t supplierOid = int32_t(record.supplier.getOid());
            form.setSupplier(supplierOid);
            order.loadItems(purchaseOid);
            form.grid.setRowCount(order.grid.rowCount());
            for (int row = 1; row < order.grid.rowCount(); ++row)
                for (int col = 0; col < form.grid.colCount(); ++col)
                    form.grid.setCell(col, row, order.grid.cell(col, row));
            if (form.grid.rowCount() > 1) {
                form.grid.setFixedRows(1);
                // The cells were set directly, so the totals are worked out here once all lines
                // are in.
                form.computeTotal();
            }
        }
    }

    // The function completes the record with what formToRecord leaves out. The employee is the one
    // logged in by oid, not looked up from the text in the form.
    insertDocument<PO, PItem>(
        form,
        [&form](PO& record) {
            record.cancel = false;
            record.payDate = dbDateTime();
            record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
            int index = form.branch.itemIndex();
            record.branch = dbReference<Branch>(
                oid_t(index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(size_t(index)) : 0));
        });
}

void TPOListForm::showRecord(int32_t oid)
{
    TPOForm form(this);
    form.saveButton.setVisible(false);
    form.connection = connection;
    PO record{};
    if (requestRecord(*connection, "PO", oid) != statusDone || !record.unpack(*connection)) {
        showMessageBox("無法更改.", this);
        return;
    }
    // The note's number follows the record in the same reply, so it is read before loadItems sends
    // its own request.
    form.id.setText(connection->readString());
    form.recordToForm(record);
    // The box gets the note's own branch as its single item, so index 0 shows it without loading
    // the other branches.
    form.branch.clearItems();
    form.branch.addItem(branchName(int32_t(record.branch.getOid())));
    form.branch.setItemIndex(0);
    form.loadItems(oid);
    form.showModal();
}

void TPOListForm::payActionExecute()
{
    // The shortcut can arrive while the buttons are hidden. With the tick off, the notes listed
    // are already paid.
    if (!actionPanel.visible() || !noPay.checked())
        return;
    int row = firstSelectedRow();
    if (row == 0)
        return;
    if (!askYesNo("把入貨編號 '" + grid.cell(numberColumn, row) + "' 改為今天已付款?", this, false))
        return;
    setPayDate(dbDateTime::current());
}

void TPOListForm::setPayDate(const dbDateTime& date)
{
    // Looks up the row itself, so it can be called without payActionExecute and its question.
    int row = firstSelectedRow();
    if (row == 0)
        return;
    connection->appendString("PO");
    connection->appendInt4(rowOid(row));
    // The server gets the table name, the note's oid and the new stamp, in this order.
    connection->appendInt4(date.getStamp());
    connection->sendCommand(updateCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        loadList();
    else
        showMessageBox("不能更改.", this);
}
