#include "client/documents/cash_form.h"

#include "helpers/dialogs.h"
#include "helpers/number_text.h"

TCashForm::TCashForm(TForm* owner) : TOfficeEntryForm(owner, "現金資料", "cash.htm"), hint(*this)
{
    placeRow(branchLabel, "分店:", branch, 0, 200);
    placeRow(transDateLabel, "日期:", transDate, 1, 140);
    placeRow(descriptionLabel, "備註:", description, 2, 310);
    placeRow(amountLabel, "金額:", amount, 3, 120);
    placeRow(employeeLabel, "最近更改員工:", employee, 4, 200);
    hint.setBounds(266, 3 * 36 + 19, 190, 22);
    hint.setCaption("(正數存入, 負數取出)");
    description.setText("收取現金");
    placeButtons(5);
    int order = 0;
    for (TWinControl* control : {static_cast<TWinControl*>(&branch), static_cast<TWinControl*>(&transDate),
                                 static_cast<TWinControl*>(&description), static_cast<TWinControl*>(&amount),
                                 static_cast<TWinControl*>(&saveButton), static_cast<TWinControl*>(&cancelButton),
                                 static_cast<TWinControl*>(&printButton)})
        control->setTabOrder(order++);
}

bool TCashForm::fieldsChecked()
{
    if (!branchChosen())
        return false;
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
