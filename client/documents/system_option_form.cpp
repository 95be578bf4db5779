/*
 * Lays out nine check boxes in one column with a rate field beneath, and copies a SystemOption
 * record to and from them. recordToForm fills the controls before the dialog runs, accepted()
 * tries the rate text, and formToRecord reads the controls back afterwards. Because accepted() has
 * already parsed the rate, formToRecord converts the same text without catching EConvertError.
 */
#include "client/documents/system_option_form.h"

#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/office.h"

TSystemOptionForm::TSystemOptionForm(TForm* owner)
    : TSettingDialogForm(owner, "系統選項設定"), sameBarcode(*this), sameProductId(*this), barcodeInsert(*this),
      updatePrice(*this), allowNegative(*this), updatePurchaseCost(*this), quickShow(*this),
      needInputEmployee(*this), hideMark(*this), urgentRateLabel(*this), urgentRate(*this)
{
    setClientWidth(480);
    const struct {
        TCheckBox& box;
        const char* caption;
    } flags[] = {
        {sameBarcode, "貨品容許相同條碼"},
        {sameProductId, "貨品容許相同編號"},
        {barcodeInsert, "銷售條碼部份尋找和加入"},
        {updatePrice, "銷售單改單價後, 改貨品單價"},
        {allowNegative, "銷售容許負數 (註:成本會計錯)"},
        {updatePurchaseCost, "入貨後, 自動更新貨品入貨成本"},
        {quickShow, "貨品列表快速顯示貨品資料 (當尋找時只有一個貨品)"},
        {needInputEmployee, "銷售儲存要重新輸入員工編號"},
        {hideMark, "隱藏積分儲值"},
    };
    int top = 16;
    // The boxes stand 32 pixels apart, from 16 to 272, and the loop leaves top at 304. The rate
    // row and the 352 given to finishLayout are reckoned from that, so a flag added to the table
    // moves them down by itself; recordToForm and formToRecord name each box by hand and must be
    // extended too.
    for (const auto& flag : flags) {
        flag.box.setBounds(24, top, 440, 24);
        flag.box.setCaption(flag.caption);
        top += 32;
    }
    urgentRateLabel.setBounds(24, top + 5, 160, 22);
    urgentRateLabel.setCaption("急單費用比率 (%):");
    urgentRate.setBounds(190, top + 2, 100, 26);
    urgentRate.setText("0");
    finishLayout(24, top + 48,
                 {&sameBarcode, &sameProductId, &barcodeInsert, &updatePrice, &allowNegative, &updatePurchaseCost,
                  &quickShow, &needInputEmployee, &hideMark, &urgentRate});
}

void TSystemOptionForm::recordToForm(const SystemOption& record)
{
    sameBarcode.setChecked(record.sameBarcode);
    sameProductId.setChecked(record.sameProductId);
    barcodeInsert.setChecked(record.barcodeInsert);
    updatePrice.setChecked(record.updatePrice);
    allowNegative.setChecked(record.allowNegative);
    updatePurchaseCost.setChecked(record.updatePurchaseCost);
    quickShow.setChecked(record.quickShow);
    needInputEmployee.setChecked(record.needInputEmployee);
    hideMark.setChecked(record.hideMark);
    urgentRate.setText(formatNumber(record.urgentRate));
}

// Sets only the fields named here, so anything else in the record keeps its value. The rate is
// converted last: a text that is no number would throw with the nine flags already written.
void TSystemOptionForm::formToRecord(SystemOption& record)
{
    record.sameBarcode = sameBarcode.checked();
    record.sameProductId = sameProductId.checked();
    record.barcodeInsert = barcodeInsert.checked();
    record.updatePrice = updatePrice.checked();
    record.allowNegative = allowNegative.checked();
    record.updatePurchaseCost = updatePurchaseCost.checked();
    record.quickShow = quickShow.checked();
    record.needInputEmployee = needInputEmployee.checked();
    record.hideMark = hideMark.checked();
    record.urgentRate = textToReal4(urgentRate.text());
}

bool TSystemOptionForm::accepted()
{
    try {
        // Called only for its exception; the value is dropped and formToRecord parses the text
        // again.
        textToReal4(urgentRate.text());
        return true;
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), this);
        urgentRate.setFocus();
        return false;
    }
}
