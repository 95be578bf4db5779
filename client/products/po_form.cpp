#include "client/products/po_form.h"

#include "helpers/dialogs.h"

namespace {

const TSupplierDocumentForm::TKind goodsInKind = {
    "入貨單",
    "入貨編號:",
    "入貨日期:",
    "貨單號碼:",
    "po.htm",
    "PItem",
    true,
    {{"ID", 1},
     {"貨品編號", 100},
     {"項目名稱", 200},
     {"摘要", 100},
     {"數量", 50},
     {"單價", 80},
     {"金額", 80},
     {"單價成本", 80}},
    {quantityColumn, {0, 1, 3, 4, 5}, {2, 6, 7}, {0, 1, 2, 3}},
};

}  // namespace

TPOForm::TPOForm(TForm* owner) : TSupplierDocumentForm(owner, goodsInKind), branchLabel(*this), branch(*this)
{
    setBounds(0, 0, 800, 600);
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    placeField(supplierLabel, supplier, 10, 8, 200);
    searchButton.setBounds(315, 8, 60, 28);
    placeField(remarkLabel, remark, 390, 8, 150);
    placeField(ratioLabel, ratio, 10, 40, 90);
    placeField(idLabel, id, 220, 40, 150);
    placeField(transDateLabel, transDate, 490, 40, 150);
    branchLabel.setCaption("入貨分店:");
    branch.setStyle(csDropDownList);
    placeField(branchLabel, branch, 10, 72, 150);
    placeField(employeeLabel, employee, 280, 72, 150);
    placeField(barcodeLabel, barcode, 10, 104, 180);
    addItemButton.setBounds(300, 104, 80, 28);
    insertProductButton.setBounds(390, 104, 90, 28);
    productButton.setBounds(490, 104, 90, 28);

    grid.setBounds(10, 138, 772, 310);
    stockLeft.setBounds(10, 452, 500, 22);
    totalQuantityLabel.setBounds(10, 482, 70, 26);
    totalQuantity.setBounds(80, 480, 100, 26);
    totalAmountLabel.setBounds(200, 482, 70, 26);
    totalAmount.setBounds(270, 480, 140, 26);
    totalCostLabel.setBounds(430, 482, 90, 26);
    totalCost.setBounds(520, 480, 140, 26);
    barcodeButton.setBounds(10, 520, 110, 40);
    printButton.setBounds(430, 520, 110, 40);
    printButton.setVisible(false);
    saveButton.setBounds(550, 520, 110, 40);
    cancelButton.setBounds(670, 520, 110, 40);
}

void TPOForm::formToRecord(PO& record) { headerToRecord(record); }

void TPOForm::recordToForm(const PO& record)
{
    branchOid = int32_t(record.branch.getOid());
    showHeader(record.remark, record.transDate, record.ratio, int32_t(record.supplier.getOid()),
               int32_t(record.employee.getOid()));
}

void TPOForm::showMode(bool editing)
{
    if (!editing)
        branch.setEnabled(false);
}

bool TPOForm::headerAccepted()
{
    if (branch.itemIndex() >= 0)
        return true;
    showMessageBox("未選擇分行.", this);
    return false;
}
