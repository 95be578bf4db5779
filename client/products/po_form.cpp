/*
 * Builds the goods-in form out of the shared supplier document form: goodsInKind gives the base
 * its captions, grid columns and line layout, and the constructor places the base's controls
 * together with the branch box. Header values pass through the base's headerToRecord and
 * showHeader, while the branch is handled apart.
 */
#include "client/products/po_form.h"

#include "client/shell/form_layout.h"
#include "helpers/dialogs.h"

namespace {

// Columns count from 0. The name, amount and unit cost (2, 6 and 7) are shaded and left out of the
// choosable set, so the user cannot type into them. A column added in between shifts these
// numbers.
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
    // On a screen of exactly 800 by 600 the form is as large as the screen, so it is maximized.
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    branch.setStyle(csDropDownList);
    placeFields({.labelWidth = 100}, {
        {supplierLabel, "供應商名稱:", supplier, 10, 8, 200},
        {remarkLabel, kind.remarkCaption, remark, 390, 8, 150},
        {ratioLabel, "匯率:", ratio, 10, 40, 90},
        {idLabel, kind.idCaption, id, 220, 40, 150},
        {transDateLabel, kind.dateCaption, transDate, 490, 40, 150},
        {branchLabel, "入貨分店:", branch, 10, 72, 150},
        {employeeLabel, "負責員工:", employee, 280, 72, 150},
        {barcodeLabel, "貨品條碼:", barcode, 10, 104, 180},
    });
    placeControls({
        {searchButton, 315, 8, 60, 28},
        {addItemButton, 300, 104, 80, 28},
        {insertProductButton, 390, 104, 90, 28},
        {productButton, 490, 104, 90, 28},
        {grid, 10, 138, 772, 310},
        {stockLeft, 10, 452, 500, 22},
        {totalQuantityLabel, 10, 482, 70, 26},
        {totalQuantity, 80, 480, 100, 26},
        {totalAmountLabel, 200, 482, 70, 26},
        {totalAmount, 270, 480, 140, 26},
        {totalCostLabel, 430, 482, 90, 26},
        {totalCost, 520, 480, 140, 26},
        {barcodeButton, 10, 520, 110, 40},
        {printButton, 430, 520, 110, 40, nullptr, psHidden},
        {saveButton, 550, 520, 110, 40},
        {cancelButton, 670, 520, 110, 40},
    });
}

// The branch is not written here; the list's newGoodsIn puts it into the record.
void TPOForm::formToRecord(PO& record) { headerToRecord(record); }

void TPOForm::recordToForm(const PO& record)
{
    branchOid = int32_t(record.branch.getOid());
    showHeader(record.remark, record.transDate, record.ratio, int32_t(record.supplier.getOid()),
               int32_t(record.employee.getOid()));
}

void TPOForm::showMode(bool editing)
{
    // Only locks: when editing is true the box keeps the state that the list gave it.
    if (!editing)
        branch.setEnabled(false);
}

bool TPOForm::headerAccepted()
{
    // Index 0 is a real branch here, so only a negative index means that none is chosen.
    if (branch.itemIndex() >= 0)
        return true;
    showMessageBox("未選擇分行.", this);
    return false;
}
