/*
 * Lays out the advanced-expense dialog, checks its category and amount, and moves the amount
 * between control and record, leaving the remaining fields to the base class.
 */
#include "client/documents/a_expense_form.h"

#include "helpers/dialogs.h"
#include "helpers/number_text.h"

TAExpenseForm::TAExpenseForm(TForm* owner)
    : TOfficeEntryForm(owner, "進階支出資料", "setting.htm"), categoryLabel(*this), category(*this)
{
    placeFields(rowLayout, {
        {categoryLabel, "支出類別:", category, rowLeft, rowTop(0), 200},
        {branchLabel, "分店:", branch, rowLeft, rowTop(1), 200},
        {transDateLabel, "日期:", transDate, rowLeft, rowTop(2), 140},
        {descriptionLabel, "備註:", description, rowLeft, rowTop(3), 310},
        {amountLabel, "金額:", amount, rowLeft, rowTop(4), 120},
        {employeeLabel, "最近更改員工:", employee, rowLeft, rowTop(5), 200},
    });
    // The fields take rows 0 to 5, so the buttons go on row 6.
    placeButtons(6);
    category.setStyle(csDropDownList);
    setTabOrders({&category, &branch, &transDate, &description, &amount, &saveButton, &cancelButton, &printButton});
}

bool TAExpenseForm::fieldsChecked()
{
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        category.setFocus();
        return false;
    }
    // Text that does not convert leaves the value at 0, so it gets the same message as zero or a
    // negative amount.
    double value = 0;
    try {
        value = textToReal4(amount.text());
    } catch (const EConvertError&) {
    }
    if (!(value > 0)) {
        showMessageBox("金額錯誤.", this);
        return false;
    }
    return true;
}

void TAExpenseForm::formToRecord(AExpense& record)
{
    // A failed conversion is not caught here, so the amount must have passed fieldsChecked before.
    record.amount = float(textToFloat(amount.text()));
    entryToRecord(record);
}

void TAExpenseForm::recordToForm(const AExpense& record)
{
    recordToEntry(record);
    amount.setText(formatAmount(record.amount));
}
