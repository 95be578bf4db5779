#include "client/documents/cash_list_form.h"

#include "client/documents/cash_form.h"
#include "client/shell/query_text.h"
#include "helpers/text_trim.h"

TCashListForm::TCashListForm(TForm* owner)
    : TDocumentListForm(owner, "現金列表", "Cash",
                        {{"ID", 1},
                         {"日期", 80},
                         {"分店", 50},
                         {"備註", 270},
                         {"員工", 100},
                         {"現金收入", 100},
                         {"現金收取", 100}},
                        TListDate::date),
      descriptionLabel(searchPanel), description(searchPanel), totalOutLabel(searchPanel), totalOut(searchPanel),
      balanceLabel(searchPanel), balance(searchPanel), totalInLabel(searchPanel), totalIn(searchPanel)
{
    firstAmountColumn = 6;
    rightAlignedFrom = 5;
    helpPage = "cash.htm";
    arrangeButtons({&insertButton, &updateButton, &deleteButton, &printButton, &closeButton});

    placeField(branchLabel, "分店:", branch, 370, 8, 44, 150);
    placeField(descriptionLabel, "備註:", description, 580, 8, 44, 200);
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
    searchPanel.setHeight(108);
    const struct {
        TLabel& label;
        const char* caption;
        TLabel& value;
        int left;
    } totals[] = {{totalOutLabel, "總現金收取: ", totalOut, 8},
                  {balanceLabel, "分店現結餘: ", balance, 280},
                  {totalInLabel, "總現金收入: ", totalIn, 552}};
    for (const auto& t : totals) {
        t.label.setBounds(t.left, 78, 100, 22);
        t.label.setCaption(t.caption);
        t.value.setBounds(t.left + 100, 78, 150, 22);
    }
}

std::string TCashListForm::condition() const
{
    std::string c;
    if (branch.itemIndex() > 0)
        c = "and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and description like '%" + queryText(text) + "%'";
    return c;
}

void TCashListForm::appendRequestHead() { connection->appendInt4(branchOidAt(branch.itemIndex())); }

void TCashListForm::readPageTail(bool received)
{
    if (!received) {
        for (TLabel* value : {&totalOut, &balance, &totalIn})
            value->setCaption("");
        return;
    }
    double entries = connection->readReal8();
    double cash = connection->readReal8();
    totalOut.setCaption(formatAmount(entries));
    balance.setCaption(formatAmount(cash));
    totalIn.setCaption(formatAmount(cash - entries));
}

void TCashListForm::completeRecord(Cash& record, const TComboBox& dialogBranch) const
{
    record.branch = dbReference<Branch>(oid_t(branchOidAt(dialogBranch.itemIndex() + 1)));
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
}

void TCashListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    TCashForm dialog(this);
    dialog.connection = connection;
    dialog.employee.setText(loginEmployeeName);
    // Without the right to change entries an entry takes the time it is made.
    dialog.transDate.setEnabled(updateAction.enabled());
    fillDialogBranches(dialog.branch);
    if (auto oid = insertThrough<Cash>(dialog, [&](Cash& record) { completeRecord(record, dialog.branch); }))
        showSaved(*oid);
}

void TCashListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = firstSelectedRow();
    if (row == 0) {
        showMessageBox("請先選擇資料.", this);
        return;
    }
    int32_t oid = rowOid(row);
    TCashForm dialog(this);
    dialog.connection = connection;
    Cash record;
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
    if (updateThrough<Cash>(oid, dialog, [&](Cash& changed) { completeRecord(changed, dialog.branch); }))
        showSaved(oid);
}

void TCashListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    deleteSelected({[this](int row) { return "刪除資料 '" + grid.cell(3, row) + "' 嗎?"; },
                    [this](int row) { return "無法刪除 '" + grid.cell(3, row) + "'"; }, 2});
}
