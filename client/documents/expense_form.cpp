/*
 * Adds a category to the common entry dialog and moves an expense between its record and the
 * fields. The combo box and categoryOids run in parallel, item i of one naming oid i of the other,
 * so they are cleared and loaded together. connection has to be set before the dialog is shown or
 * given a record, since either step may load the categories through it.
 */
#include "client/documents/expense_form.h"

#include "client/documents/document_list_form.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

TExpenseForm::TExpenseForm(TForm* owner)
    : TOfficeEntryForm(owner, "支出資料", "expense.htm"), categoryLabel(*this), category(*this)
{
    placeFields(rowLayout, {
        {branchLabel, "分店:", branch, rowLeft, rowTop(0), 200},
        {categoryLabel, "支出類別:", category, rowLeft, rowTop(1), 200},
        {transDateLabel, "日期:", transDate, rowLeft, rowTop(2), 140},
        {descriptionLabel, "備註:", description, rowLeft, rowTop(3), 310},
        {amountLabel, "金額:", amount, rowLeft, rowTop(4), 120},
        {employeeLabel, "最近更改員工:", employee, rowLeft, rowTop(5), 200},
    });
    placeButtons(6);
    category.setStyle(csDropDownList);
    category.OnKeyPress = [this](char& key) { comboKeyPress(category, key); };
    // An expense takes the time it is entered.
    transDate.setEnabled(false);
    setTabOrders({&branch, &category, &description, &amount, &saveButton, &cancelButton, &printButton});
    OnShow = [this] { FormShow(); };
}

void TExpenseForm::loadCategories()
{
    category.clearItems();
    categoryOids.clear();
    addCodeNames(*connection, "ExpenseCategory", category, &categoryOids);
}

void TExpenseForm::FormShow()
{
    // For an existing expense recordToForm has filled the list before the dialog opens; loading
    // again here would replace the record's category with the first one.
    if (category.itemCount() > 0)
        return;
    loadCategories();
    if (category.itemCount() > 0)
        category.setItemIndex(0);
}

bool TExpenseForm::fieldsChecked()
{
    if (!branchChosen())
        return false;
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        category.setFocus();
        return false;
    }
    // value stays 0 when the text does not convert, so the one test below refuses "12x", "0" and
    // "-5" alike.
    double value = 0;
    try {
        value = plainNumber(amount.text());
    } catch (const EConvertError&) {
    }
    if (!(value > 0)) {
        showMessageBox("金額錯誤.", this);
        return false;
    }
    return true;
}

void TExpenseForm::formToRecord(Expense& record)
{
    // plainNumber throws on text that is no number, so this relies on fieldsChecked having passed
    // first.
    record.amount = float(plainNumber(amount.text()));
    entryToRecord(record);
    // With no item chosen the index is -1 and the reference gets oid 0.
    int index = category.itemIndex();
    record.category = dbReference<ExpenseCategory>(
        oid_t(index >= 0 && size_t(index) < categoryOids.length() ? *categoryOids.at(index) : 0));
}

void TExpenseForm::recordToForm(const Expense& record)
{
    recordToEntry(record);
    amount.setText(formatNumber(record.amount));
    int32_t categoryOid = int32_t(record.category.getOid());
    loadCategories();
    // Cleared first, so a category missing from the list leaves -1, and fieldsChecked then asks
    // for a choice before saving.
    category.setItemIndex(-1);
    for (size_t i = 0; i < categoryOids.length(); ++i)
        if (*categoryOids.at(i) == categoryOid)
            category.setItemIndex(int(i));
}
