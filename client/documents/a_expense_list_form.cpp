#include "client/documents/a_expense_list_form.h"

#include "client/documents/a_expense_form.h"
#include "client/shell/query_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"

TAExpenseListForm::TAExpenseListForm(TForm* owner)
    : TDocumentListForm(owner, "支出列表", "AExpense",
                        {{"ID", 1}, {"日期", 80}, {"類別", 190}, {"備註", 300}, {"分店", 50}, {"金額", 80}},
                        TListDate::date),
      categoryLabel(searchPanel), category(searchPanel), descriptionLabel(searchPanel), description(searchPanel)
{
    firstAmountColumn = 5;
    rightAlignedFrom = 4;
    helpPage = "setting.htm";
    arrangeButtons({&insertButton, &updateButton, &deleteButton, &printButton, &closeButton});

    placeField(branchLabel, "分行", branch, 366, 8, 44, 110);
    placeField(categoryLabel, "類別:", category, 530, 8, 44, 130);
    placeField(descriptionLabel, "備註:", description, 714, 8, 44, 180);
    category.setStyle(csDropDownList);
    category.addItem("所有");
    category.setItemIndex(0);
    category.OnChange = [this] { searchButtonClick(); };
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
}

void TAExpenseListForm::beforeFirstPage()
{
    category.clearItems();
    categoryOids.clear();
    category.addItem("所有");
    addCodeNames(*connection, "AExpenseCategory", category, &categoryOids);
    category.setItemIndex(0);
}

std::string TAExpenseListForm::condition() const
{
    std::string c;
    if (branch.itemIndex() > 0)
        c = " and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    int index = category.itemIndex();
    if (index > 0 && size_t(index) <= categoryOids.length())
        c += " and category=" + std::to_string(*categoryOids.at(index - 1));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and description like '%" + queryText(text) + "%'";
    return c;
}

void TAExpenseListForm::fillDialogCategories(TAExpenseForm& dialog) const
{
    for (int i = 1; i < category.itemCount(); ++i)
        dialog.category.addItem(category.item(i));
    if (dialog.category.itemCount() > 0)
        dialog.category.setItemIndex(0);
}

void TAExpenseListForm::completeRecord(AExpense& record, const TAExpenseForm& dialog) const
{
    record.branch = dbReference<Branch>(oid_t(branchOidAt(dialog.branch.itemIndex() + 1)));
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    int index = dialog.category.itemIndex();
    record.category = dbReference<AExpenseCategory>(
        oid_t(index >= 0 && size_t(index) < categoryOids.length() ? *categoryOids.at(index) : 0));
}

void TAExpenseListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    TAExpenseForm dialog(this);
    dialog.connection = connection;
    dialog.employee.setText(loginEmployeeName);
    fillDialogBranches(dialog.branch, false);
    fillDialogCategories(dialog);
    if (auto oid = insertThrough<AExpense>(dialog, [&](AExpense& record) { completeRecord(record, dialog); }))
        showSaved(*oid);
}

void TAExpenseListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = firstSelectedRow();
    if (row == 0) {
        showMessageBox("請先選擇資料.", this);
        return;
    }
    int32_t oid = rowOid(row);
    TAExpenseForm dialog(this);
    dialog.connection = connection;
    AExpense record;
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法更改.", this);
        return;
    }
    int32_t recordBranch = int32_t(record.branch.getOid());
    int32_t recordCategory = int32_t(record.category.getOid());
    dialog.recordToForm(record);
    fillDialogCategories(dialog);
    dialog.category.setItemIndex(-1);
    for (size_t i = 0; i < categoryOids.length(); ++i)
        if (*categoryOids.at(i) == recordCategory)
            dialog.category.setItemIndex(int(i));
    fillDialogBranches(dialog.branch, false);
    selectDialogBranch(dialog.branch, recordBranch);
    if (updateThrough<AExpense>(oid, dialog, [&](AExpense& changed) { completeRecord(changed, dialog); }))
        showSaved(oid);
}

void TAExpenseListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    deleteSelected({[this](int row) { return "刪除資料 '" + grid.cell(3, row) + "' 嗎?"; },
                    [this](int row) { return "無法刪除 '" + grid.cell(3, row) + "'"; }});
}
