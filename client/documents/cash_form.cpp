/*
 * Lays out the cash dialog and carries its values to and from a cash record. The amount is handled
 * here, the other fields by the shared entry code; formToRecord repeats the conversion that
 * fieldsChecked has tried.
 */
#include "client/documents/cash_form.h"

#include "helpers/dialogs.h"
#include "helpers/number_text.h"

TCashForm::TCashForm(TForm* owner) : TOfficeEntryForm(owner, "現金資料", "cash.htm"), hint(*this)
{
    placeFields(rowLayout, {
        {branchLabel, "分店:", branch, rowLeft, rowTop(0), 200},
        {transDateLabel, "日期:", transDate, rowLeft, rowTop(1), 140},
        {descriptionLabel, "備註:", description, rowLeft, rowTop(2), 310},
        {amountLabel, "金額:", amount, rowLeft, rowTop(3), 120},
        {employeeLabel, "最近更改員工:", employee, rowLeft, rowTop(4), 200},
    });
    placeControls({{hint, 266, rowTop(3) + 3, 190, 22, "(正數存入, 負數取出)"}});
    description.setText("收取現金");
    placeButtons(5);
    setTabOrders({&branch, &transDate, &description, &amount, &saveButton, &cancelButton, &printButton});
}

bool TCashForm::fieldsChecked()
{
    if (!branchChosen())
        return false;
    // Starting from 0 lets one test refuse both a zero amount and a text that plainNumber cannot
    // convert, since the exception leaves the value as it was. A negative amount such as -50
    // passes.
    double value = 0;
    try {
        value = plainNumber(amount.text());
    } catch (const EConvertError&) {
    }
    if (value == 0) {
        showMessageBox("金額錯誤.", this);
        return false;
    }
    return true;
}

void TCashForm::formToRecord(Cash& record)
{
    record.amount = float(plainNumber(amount.text()));
    entryToRecord(record);
}

void TCashForm::recordToForm(const Cash& record)
{
    recordToEntry(record);
    amount.setText(formatNumber(record.amount));
}
