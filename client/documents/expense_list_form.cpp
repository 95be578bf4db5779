#include "client/documents/expense_list_form.h"

#include "client/documents/expense_form.h"
#include "client/shell/query_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"

TExpenseListForm::TExpenseListForm(TForm* owner)
    : TDocumentListForm(owner, "支出列表", "Expense",
                        {{"ID", 1},
                         {"日期", 80},
                         {"分店", 50},
                         {"類別", 190},
                         {"備註", 200},
                         {"員工", 100},
                         {"金額", 80}},
                        TListDate::date),
      descriptionLabel(searchPanel), description(searchPanel)
{
    firstAmountColumn = 6;
    rightAlignedFrom = 5;
    helpPage = "expense.htm";
    arrangeButtons({&insertButton, &updateButton, &deleteButton, &printButton, &closeButton});

    placeField(branchLabel, "分行", branch, 370, 8, 44, 150);
    placeField(descriptionLabel, "備註:", description, 580, 8, 44, 200);
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
}

std::string TExpenseListForm::condition() const
{
    std::string c;
    if (branch.itemIndex() > 0)
        c = "and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and description like '%" + queryText(text) + "%'";
    return c;
}

void TExpenseListForm::completeRecord(Expense& record, const TComboBox& dialogBranch) const
{
    record.branch = dbReference<Branch>(oid_t(branchOidAt(dialogBranch.itemIndex() + 1)));
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
}

void TExpenseListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    TExpenseForm dialog(this);
    dialog.connection = connection;
    dialog.employee.setText(loginEmployeeName);
    fillDialogBranches(dialog.branch);
    if (auto oid = insertThrough<Expense>(dialog, [&](Expense& record) { completeRecord(record, dialog.branch); }))
        showSaved(*oid);
}

void TExpenseListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = firstSelectedRow();
    if (row == 0) {
        showMessageBox("請先選擇資料.", this);
        return;
    }
    int32_t oid = rowOid(row);
    TExpenseForm dialog(this);
    dialog.connection = connection;
    Expense record;
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法更改.", this);
        return;
    }
    int32_t recordBranch = int32_t(record.branch.getOid());
    dialog.recordToForm(record);
    if (loginEmployee.branch.getOid() != 0 && oid_t(recordBranch) != loginEmployee.branch.getOid())
        dialog.saveButton.setVisible(false);
    fillDialogBranches(dialog.branch);
    selectDialogBranch(dialog.branch, recordBranch);
    if (updateThrough<Expense>(oid, dialog, [&](Expense& changed) { completeRecord(changed, dialog.branch); }))
        showSaved(oid);
}

void TExpenseListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    deleteSelected({[this](int row) { return "刪除資料 '" + grid.cell(3, row) + "' 嗎?"; },
                    [this](int row) { return "無法刪除 '" + grid.cell(3, row) + "'"; }, 2});
}
