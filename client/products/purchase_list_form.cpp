/*
 * Lists purchase orders and opens the two forms an order leads to: the order form, to write or
 * show one, and the goods-in list, to make a note from one. The actions first check that the
 * action panel is visible and, where they need an order, that a row is chosen; row 0 means none.
 * The product list is shared with other windows, so it is prepared before a form that picks from
 * it is used.
 */
#include "client/products/purchase_list_form.h"

#include "client/products/po_list_form.h"
#include "client/products/product_list_form.h"
#include "client/products/purchase_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"

namespace {

constexpr int numberColumn = 2;
constexpr int cancelColumn = 4;

}  // namespace

TPurchaseListForm::TPurchaseListForm(TForm* owner)
    : TSupplierDocumentListForm(owner, "採購列表", "Purchase",
                                {{"ID", 1},
                                 {"日期", 80},
                                 {"採購編號", 70},
                                 {"供應商", 250},
                                 {"注銷", 50},
                                 {"負責員工", 100},
                                 {"數量", 50},
                                 {"總金額", 100}},
                                "採購編號", "採購號碼"),
      poAction(ActionList1)
{
    // Columns count from 0: 數量 is 6 and 總金額 is 7, so the numbers here change with the titles
    // above.
    firstAmountColumn = 6;
    moneyColumns = {7};
    rightAlignedFrom = 6;
    lastPrintedTextColumn = 5;
    helpPage = "purchase.htm";
    branchLabel.setVisible(false);
    branch.setVisible(false);
    poAction.setCaption("轉為入貨 F6");
    poAction.setShortCut(shortCut(vkF6));
    poAction.OnExecute = [this] { poActionExecute(); };
    // The goods-in note is entered with the right to add goods-in notes.
    poAction.setEnabled(hasRight(loginEmployee.insertPermission, 0));
    updateButton.setAction(&poAction);
    placeButtonGrid(actionButtons,
                    {{insertButton}, {viewButton}, {deleteButton}, {updateButton}, {printButton}, {closeButton}});
}

std::string TPurchaseListForm::condition() const { return searchCondition("items"); }

void TPurchaseListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    TPurchaseForm form(this);
    form.ratio.setText(latestRatio());
    form.employee.setText(loginEmployeeName);
    form.connection = connection;
    // The order's products are picked with the figures of every branch.
    TProductListForm& products = productListFor(*this, *connection);
    // Set before loadList, so that the list is not loaded with the branch an earlier window left.
    products.priceBranch = 0;
    products.loadList();
    insertDocument<Purchase, PurchaseItem>(
        form,
        [](Purchase& record) {
            record.cancel = false;
            record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
        });
}

void TPurchaseListForm::updateActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = chosenRow();
    if (row == 0)
        return;
    int32_t oid = rowOid(row);
    TPurchaseForm form(this);
    // A stored order is only shown, so it cannot be saved from here.
    form.saveButton.setVisible(false);
    form.connection = connection;
    Purchase record{};
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法更改.", this);
        return;
    }
    form.recordToForm(record);
    // recordToForm does not set the number, so it is taken from the chosen row.
    form.id.setText(grid.cell(numberColumn, row));
    form.loadItems(oid);
    form.showModal();
}

void TPurchaseListForm::poActionExecute()
{
    if (!actionPanel.visible() || !poAction.enabled())
        return;
    int row = chosenRow();
    if (row == 0)
        return;
    // A cancelled order does not become a goods-in note; it is passed over without a message.
    if (grid.cell(cancelColumn, row) == "是")
        return;
    if (branchIds.length() == 0) {
        showMessageBox("請先進入 [進階管理] 設定分店.", this);
        return;
    }
    TPOListForm goodsIn(this);
    if (productListForm != nullptr)
        productListForm->actionPanel.setVisible(false);
    // The connection and the branch list are put in place before newGoodsIn, which is given only
    // the order's oid.
    goodsIn.connection = connection;
    prepareBranchList(goodsIn.branch);
    goodsIn.newGoodsIn(rowOid(row));
}
