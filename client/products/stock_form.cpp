/*
 * Runs the dialog for one stock adjustment, either as entry of a new one or as a view of a stored
 * one. The visibility of saveButton is the switch between the two: the opener sets it before
 * showing, FormShow arranges the fields by it and the save action tests it. In entry, both ways of
 * finding a product end in chooseProduct, which keeps the reference, the code and the shown texts
 * in step. Saving only checks the input and closes with mrOk; the opener then calls formToRecord
 * while the dialog still exists. The connection must be set before a product is looked up or a
 * record shown.
 */
#include "client/products/stock_form.h"

#include <limits>

#include "client/products/product_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"
#include "tables/office.h"
#include "tables/products.h"

TStockForm::TStockForm(TForm* owner)
    : TForm(owner), branchLabel(*this), branch(*this), transDateLabel(*this), transDate(*this), productIdLabel(*this),
      productId(*this), selectProductButton(*this), productNameLabel(*this), productName(*this),
      quantityLabel(*this), quantity(*this), hint(*this), remarkLabel(*this), remark(*this), employeeLabel(*this),
      employee(*this), saveButton(*this), printButton(*this), cancelButton(*this), ActionList1(*this),
      saveAction(ActionList1), cancelAction(ActionList1), printAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("庫存調整");
    setPosition(poScreenCenter);
    setBorderStyle(bsDialog);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 642, 299);

    placeFields({.labelWidth = 84}, {
        {branchLabel, "分店:", branch, 16, 12, 180},
        {transDateLabel, "日期:", transDate, 330, 12, 150},
        {productIdLabel, "貨品編號:", productId, 16, 46, 180},
        {productNameLabel, "貨品名稱:", productName, 16, 80, 510, psReadOnly | psNoTabStop},
        {quantityLabel, "調整數量:", quantity, 16, 114, 110},
        {remarkLabel, "備註:", remark, 16, 148, 510},
        {employeeLabel, "負責員工:", employee, 16, 182, 180, psReadOnly | psNoTabStop},
    });
    placeControls({
        {selectProductButton, 290, 43, 110, 32, "選擇貨品", 0, 0},
        {hint, 220, 117, 200, 22, "(正數增加, 負數減少)"},
        {saveButton, 230, 222, 120, 36},
        {printButton, 360, 222, 120, 36},
        {cancelButton, 490, 222, 120, 36},
    });
    branch.setStyle(csDropDownList);
    transDate.setKind(dtkDate);
    transDate.setDateTime(nowDateTime());
    // A code typed here finds its product, as "選擇貨品" does.
    productId.setCharCase(ecUpperCase);
    productId.OnKeyPress = [this](char& key) { productIdKeyPress(key); };
    selectProductButton.OnClick = [this] { selectProductButtonClick(); };
    quantity.setCharCase(ecUpperCase);
    // The starting quantity is already valid, so saving without touching it removes one piece.
    quantity.setText("-1");

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TStockForm::saveActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TStockForm::cancelActionExecute},
        {printAction, "列印 F10", vkF10, &TStockForm::printActionExecute},
        {helpAction, "說明 F1", vkF1, &TStockForm::helpActionExecute},
    });
    saveButton.setAction(&saveAction);
    printButton.setAction(&printAction);
    cancelButton.setAction(&cancelAction);
    OnShow = [this] { FormShow(); };
}

// Branch, employee and the cancelled flag are not filled here; the caller sets them. The text of
// the remark belongs to textPool, so the record must be used before the dialog is destroyed.
void TStockForm::formToRecord(Stock& record)
{
    textPool.reset();
    record.transDate = makeDbDateTime(transDate.dateTime());
    record.product = product;
    // The cast loses nothing after a save, because saveActionExecute lets only values of the
    // int16_t range through and writes the checked value back into the field.
    record.quantity = int16_t(textToInt(quantity.text()));
    record.remark = textPool.copyString(remark.text().c_str());
}

// Each reply is unpacked from the connection before the next request goes out on it. A request
// that fails leaves its fields as they were, and the adjustment is still shown. The member product
// stays unset, since a stored adjustment is only viewed.
void TStockForm::recordToForm(const Stock& record)
{
    transDate.setDateTime(toTDateTime(record.transDate));
    quantity.setText(formatAmount(record.quantity, true));
    remark.setText(record.remark);
    if (record.employee.getOid() != 0) {
        Employee author;
        if (requestRecord(*connection, "Employee", int32_t(record.employee.getOid())) == statusDone &&
            author.unpack(*connection))
            employee.setText(author.name);
    }
    Product stored;
    if (requestRecord(*connection, "Product", int32_t(record.product.getOid())) == statusDone &&
        stored.unpack(*connection)) {
        productId.setText(stored.id);
        productName.setText(stored.name);
    }
}

void TStockForm::FormShow()
{
    // Taken at each showing, so hiding saveButton after the dialog has opened would not switch the
    // fields.
    bool edit = saveButton.visible();
    selectProductButton.setVisible(edit);
    productId.setReadOnly(!edit);
    transDate.setEnabled(edit);
    quantity.setEnabled(edit);
    printButton.setVisible(!edit);
}

void TStockForm::selectProductButtonClick()
{
    TProductListForm& list = productListFor(*this, *connection);
    list.actionPanel.setVisible(false);
    chooseProduct(list, true);
}

void TStockForm::productIdKeyPress(char& key)
{
    if (key != '\r')
        return;
    // The Enter is used up here and goes no further as a typed character.
    key = 0;
    TProductListForm& list = productListFor(*this, *connection);
    list.actionPanel.setVisible(false);
    // The product list is shared and may still hold an earlier search. The other two filters are
    // emptied and the offset set to 0, so that only the typed code decides what is found, from the
    // first page on.
    list.id.setText(trimmedText(productId.text()));
    list.barcode.setText("");
    list.name.setText("");
    list.offset = 0;
    list.loadList();
    // Two rows are the title and a single hit, which is taken without showing the list. One row
    // (nothing found) or three and more open it for a choice.
    if (chooseProduct(list, list.grid.rowCount() != 2))
        return;
    // Puts back the code of the product still held, so that text and reference agree: with A1
    // chosen, typing B2 and leaving the list brings A1 back.
    productId.setText(chosenId);
    showMessageBox("未選擇貨品.", this);
    productId.setFocus();
}

bool TStockForm::chooseProduct(TProductListForm& list, bool showList)
{
    if (showList && list.showModal() != mrOk)
        return false;
    int row = showList ? list.grid.row() : 1;
    // Row 0 is the title, and an empty list has no row 1; neither gives a product.
    if (row < 1 || row >= list.grid.rowCount())
        return false;
    int32_t oid = 0;
    try {
        oid = textToInt(list.grid.cell(0, row));
    } catch (const EConvertError&) {
        return false;
    }
    // Reached after all checks, so a failed choice leaves the former product untouched. The list's
    // columns 0, 1 and 3 hold the oid, the code and the name.
    product = dbReference<Product>(oid_t(oid));
    chosenId = list.grid.cell(1, row);
    productId.setText(chosenId);
    productName.setText(list.grid.cell(3, row));
    // Chosen from the list, the product is the clerk's work as much as a code typed: Esc asks first.
    setTypedChanges(true);
    quantity.setFocus();
    quantity.selectAll();
    return true;
}

void TStockForm::saveActionExecute()
{
    if (!saveButton.visible())
        return;
    if (product.getOid() == 0) {
        showMessageBox("未選擇貨品.", this);
        selectProductButton.setFocus();
        return;
    }
    if (branch.itemIndex() < 0) {
        showMessageBox("未選擇分行.", this);
        branch.setFocus();
        return;
    }
    // A whole number other than 0 that the stored quantity holds; a fraction is cut off.
    int value = 0;
    try {
        value = textToInt(quantity.text());
    } catch (const EConvertError&) {
        // Text that is no number becomes 0 and so meets the same refusal as a typed 0.
        value = 0;
    }
    // The limits are -32768 and 32767: 40000 is refused here, as it would not survive the cast in
    // formToRecord.
    if (value == 0 || value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        showMessageBox("數量錯誤.", this);
        quantity.setFocus();
        quantity.selectAll();
        return;
    }
    quantity.setText(formatAmount(value, true));
    setModalResult(mrOk);
}

void TStockForm::cancelActionExecute() { setModalResult(mrCancel); }

void TStockForm::printActionExecute()
{
    // Printing is for a stored adjustment; FormShow hides the button during entry.
    if (!printButton.visible())
        return;
    TPrintPreviewForm preview(this);
    preview.setTitles(companyName, caption(), "");
    preview.drawControls(*this, 30, 120, false);
    preview.showModal();
}

void TStockForm::helpActionExecute() { openHelpPage("setting.htm"); }
