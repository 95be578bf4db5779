// "列印條碼" of the product dialog: as many labels of the product as the user asks for, with its sale price
// or its second description.
#include <climits>
#include <string>

#include "client/products/label_sheet.h"
#include "client/products/product_form.h"
#include "client/products/product_numbers.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

void TProductForm::barcodeButtonClick()
{
    TLabelSheet sheet(*this);
    if (!sheet.start())
        return;
    TBarcodeNetForm& labels = sheet.labels;
    labels.string1.setText(name.text());
    labels.string2.setText(description1.text());
    if (labels.printPrice.checked()) {
        std::string price = firstBranchPrice();
        if (!askInput("請輸入售價:", price, this))
            return;
        labels.string3.setText(labels.string3.text() + formatAmount(textToFloat(price)));
    } else {
        labels.string3.setText(description2.text());
    }
    std::string countText;
    if (!askInput("請輸入列印數量:", countText, this))
        return;
    if (!isWholeWithin(countText, 1, INT_MAX)) {
        showMessageBox("數值錯誤.", this);
        return;
    }
    labels.barcode.setText(barcode.text());
    sheet.draw(textToInt(countText));
    labels.printActionExecute();
}
