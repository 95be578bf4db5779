/*
 * Runs the small dialog in which a clerk keys cost, quantity and price for a barcode set by the
 * opener. The keypad writes to the edit that target points at; clicking an edit or pressing the
 * keypad's Enter moves it on. Saving checks the figures, remembers them for the next opening and
 * closes with OK. formToProduct then turns the fields into a record, and relies on those checks
 * having passed.
 */
#include "client/orders/product_insert_form.h"

#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/products.h"

namespace {

// Lets textToFloat decide: whatever it converts without throwing is a number.
bool isNumber(const std::string& text)
{
    try {
        textToFloat(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// A whole number of pieces that the product's stock can hold.
bool isQuantity(const std::string& text)
{
    // Five digits at most keep std::stoi within range before the limit is tested: "32767" passes,
    // "32768" and "123456" fail. Signs and decimal points are refused by the digit loop.
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return std::stoi(text) <= 32767;
}

}  // namespace

// One static object shared by all openings of the dialog; the reference lets the save overwrite
// it.
TQuickProductSaved& lastQuickProductSaved()
{
    static TQuickProductSaved last;
    return last;
}

TProductInsertForm::TProductInsertForm(TForm* owner)
    : TForm(owner), Label1(*this), barcodeLabel(*this), barcode(*this), purchaseCostLabel(*this),
      purchaseCost(*this), quantityLabel(*this), quantity(*this), priceLabel(*this), price(*this),
      saveButton(*this), cancelButton(*this), helpButton(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), helpAction(ActionList1), target(&purchaseCost)
{
    askBeforeClosing(*this);
    setCaption("快速加入貨品");
    setPosition(poOwnerFormCenter);
    setBorderStyle(bsDialog);
    setFontName("細明體");
    setFontHeight(21);
    setClientWidth(660);
    setClientHeight(400);

    // What is on the form: the fields, the keypad beside them, the buttons.
    placeFields({.labelWidth = 110, .labelDrop = 4, .labelHeight = 28, .fieldHeight = 32}, {
        {barcodeLabel, "條碼:", barcode, 10, 50, 200},
        {purchaseCostLabel, "入貨成本:", purchaseCost, 10, 100, 200},
        {quantityLabel, "入貨數量:", quantity, 10, 150, 200},
        {priceLabel, "銷售單價:", price, 10, 200, 200},
    });
    placeControls({
        {Label1, 10, 10, 360, 26, "以下功能會快速加入以下貨品:"},
        {saveButton, 10, 250, 100, 40},
        {cancelButton, 115, 250, 100, 40},
        {helpButton, 220, 250, 100, 40},
    });
    for (TEdit* edit : {&barcode, &purchaseCost, &quantity, &price})
        edit->setCharCase(ecUpperCase);
    purchaseCost.setText(lastQuickProductSaved().cost);
    quantity.setText(lastQuickProductSaved().quantity);
    price.setText(lastQuickProductSaved().price);
    // The barcode is left out, so the keypad cannot change it.
    for (TEdit* edit : {&purchaseCost, &quantity, &price})
        edit->OnClick = [this, edit] { target = edit; };

    const char* const keys[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "C", "0", "Enter"};
    for (size_t k = 0; k < std::size(keys); ++k) {
        auto key = std::make_unique<TButton>(*this);
        // Three keys to a row, 80 pixels square: "6" has k = 5, so column 2 and row 1 place it at
        // 500, 130.
        key->setBounds(340 + int(k % 3) * 80, 50 + int(k / 3) * 80, 80, 80);
        key->setCaption(keys[k]);
        // Keeps Tab moving between the edits and buttons without stopping at twelve keys.
        key->setTabStop(false);
        key->OnClick = [this, caption = std::string(keys[k])] { Button6Click(caption); };
        keypadButtons.push_back(std::move(key));
    }

    // The save, cancel and help buttons were placed without captions; they take them from these
    // actions.
    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TProductInsertForm::saveActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TProductInsertForm::cancelActionExecute},
        {helpAction, "說明 F1", vkF1, &TProductInsertForm::helpActionExecute},
    });
    saveButton.setAction(&saveAction);
    cancelButton.setAction(&cancelAction);
    helpButton.setAction(&helpAction);
}

// Digits go to the end of the target's text, "C" sets it to "0", and "Enter" walks from cost to
// quantity to price and then saves.
void TProductInsertForm::Button6Click(const std::string& key)
{
    if (key == "C") {
        target->setText("0");
        return;
    }
    if (key == "Enter") {
        if (target == &purchaseCost) {
            target = &quantity;
        } else if (target == &quantity) {
            target = &price;
        } else {
            saveActionExecute();
            return;
        }
        // With the whole text selected, the next digit replaces the old value instead of being
        // added to it.
        target->selectAll();
        target->setFocus();
        return;
    }
    // A fully selected text is dropped first, as typing on a keyboard would do: "12" selected,
    // then "5", gives "5".
    if (!target->text().empty() && target->selText() == target->text())
        target->setText("");
    if (!zeroReplaced && target->text() == "0") {
        zeroReplaced = true;
        target->setText(key);
    } else {
        target->setText(target->text() + key);
    }
}

void TProductInsertForm::saveActionExecute()
{
    // The product is stored as typed: amounts that are not numbers, or a quantity its stock cannot
    // hold, are sent back to the clerk.
    for (TEdit* amount : {&purchaseCost, &price}) {
        if (!isNumber(amount->text())) {
            showMessageBox("單價錯誤", this);
            amount->setFocus();
            return;
        }
    }
    if (!isQuantity(quantity.text())) {
        showMessageBox("數量錯誤", this);
        quantity.setFocus();
        return;
    }
    // Reached only when all checks have passed, so refused figures are not offered next time.
    lastQuickProductSaved() = {purchaseCost.text(), quantity.text(), price.text()};
    setModalResult(mrOk);
}

void TProductInsertForm::cancelActionExecute() { setModalResult(mrCancel); }

void TProductInsertForm::helpActionExecute() { openHelpPage("setting.htm"); }

// Call it after the dialog has closed with OK: the conversions here throw on texts that are no
// numbers. The record points into textPool, so it must not be used once the form is gone.
void TProductInsertForm::formToProduct(Product& record)
{
    // One copy serves as barcode, id and name, which therefore share the same memory.
    const char* code = textPool.copyString(barcode.text().c_str());
    record.barcode = code;
    record.id = code;
    record.name = code;
    record.description1 = "";
    record.description2 = "";
    record.category = dbReference<ProductCategory>();
    record.purchaseCost = float(textToFloat(purchaseCost.text()));
    // With a single purchase so far, the average is that purchase's cost.
    record.averageCost = record.purchaseCost;
    // The cast loses nothing, since isQuantity has limited the number to 32767.
    record.quantity = int16_t(textToInt(quantity.text()));
    record.printBarcode = false;
    record.noStock = false;
    record.canSale = true;
    record.commission = 0;
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.lastUpdate = dbDateTime::current();
    record.version = 1;
}
