#include "client/documents/a_expense_form.h"

#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/datetime.h"

TAExpenseForm::TAExpenseForm(TForm* owner)
    : TOfficeEntryForm(owner, "進階支出資料", "setting.htm"), categoryLabel(*this), category(*this)
{
    placeRow(categoryLabel, "支出類別:", category, 0, 200);
    placeRow(branchLabel, "分店:", branch, 1, 200);
    placeRow(transDateLabel, "日期:", transDate, 2, 140);
    placeRow(descriptionLabel, "備註:", description, 3, 310);
    placeRow(amountLabel, "金額:", amount, 4, 120);
    placeRow(employeeLabel, "最近更改員工:", employee, 5, 200);
    placeButtons(6);
    category.setStyle(csDropDownList);
    int order = 0;
    for (TWinControl* control : {static_cast<TWinControl*>(&category), static_cast<TWinControl*>(&branch),
                                 static_cast<TWinControl*>(&transDate), static_cast<TWinControl*>(&description),
                                 static_cast<TWinControl*>(&amount), static_cast<TWinControl*>(&saveButton),
                                 static_cast<TWinControl*>(&cancelButton), static_cast<TWinControl*>(&printButton)})
        control->setTabOrder(order++);
}

bool TAExpenseForm::fieldsChecked()
{
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        category.setFocus();
        return false;
    }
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
    record.amount = float(textToFloat(amount.text()));
    textPool.reset();
    record.transDate = makeDbDateTime(transDate.dateTime());
    record.description = textPool.copyString(description.text().c_str());
    record.version = version;
}

void TAExpenseForm::recordToForm(const AExpense& record)
{
    transDate.setDateTime(toTDateTime(record.transDate));
    description.setText(record.description);
    amount.setText(formatAmount(record.amount));
    version = record.version;
    showEmployee(record.employee);
}
