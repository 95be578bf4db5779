#include "client/orders/ro_list_form.h"

#include "client/orders/ro_form.h"
#include "client/shell/main_form.h"
#include "client/shell/query_text.h"
#include "client/shell/shell_windows.h"
#include "helpers/text_trim.h"
#include "tables/returns.h"

TROListForm::TROListForm(TForm* owner)
    : TDocumentListForm(owner, "收貨列表", "RO",
                        {{"ID", 1},
                         {"日期時間", 130},
                         {"分店", 70},
                         {"收衫地點", 100},
                         {"客戶地址一", 100},
                         {"客戶地址二", 100},
                         {"客戶地址三", 100},
                         {"客戶地址四", 100},
                         {"客戶名稱", 200},
                         {"電話", 100}},
                        TListDate::dateAndTime),
      categoryLabel(searchPanel), category(searchPanel), descriptionLabel(searchPanel), description(searchPanel),
      uSave(actionPanel)
{
    helpPage = "expense.htm";
    lastPrintedTextColumn = -1;
    uSave.setCaption("轉銷售單");
    uSave.OnClick = [this] { uSaveClick(); };
    arrangeButtons({&insertButton, &updateButton, &deleteButton, &uSave, &printButton, &closeButton});

    placeField(branchLabel, "分店:", branch, 366, 8, 44, 110);
    placeField(categoryLabel, "收衫地點:", category, 530, 8, 76, 120);
    placeField(descriptionLabel, "備註:", description, 736, 8, 44, 160);
    category.setStyle(csDropDownList);
    category.addItem("所有");
    category.setItemIndex(0);
    category.OnChange = [this] { searchButtonClick(); };
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
}

void TROListForm::beforeFirstPage()
{
    category.clearItems();
    category.addItem("所有");
    addCodeNames(*connection, "ROCategory", category);
    category.setItemIndex(0);
}

std::string TROListForm::condition() const
{
    std::string c;
    if (branch.itemIndex() > 0)
        c = "and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and description like '%" + queryText(text) + "%'";
    if (category.itemIndex() > 0)
        c += " and category.name='" + queryText(category.text()) + "'";
    return c;
}

void TROListForm::completeRecord(RO& record, const TROForm& dialog) const
{
    record.branch = dbReference<Branch>(oid_t(branchOidAt(dialog.branch.itemIndex() + 1)));
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
}

void TROListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    TROForm dialog(this);
    dialog.connection = connection;
    dialog.employee.setText(loginEmployeeName);
    fillDialogBranches(dialog.branch);
    if (insertThrough<RO>(dialog, [&](RO& record) { completeRecord(record, dialog); }))
        loadList();
}

void TROListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = firstSelectedRow();
    if (row == 0) {
        showMessageBox("請先選擇資料.", this);
        return;
    }
    int32_t oid = rowOid(row);
    TROForm dialog(this);
    dialog.connection = connection;
    RO record;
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
    if (updateThrough<RO>(oid, dialog, [&](RO& changed) { completeRecord(changed, dialog); }))
        loadList();
}

void TROListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    deleteSelected({[this](int row) { return "刪除資料 '" + grid.cell(1, row) + "' 收貨嗎?"; },
                    [this](int row) { return "無法刪除 '" + grid.cell(3, row) + "'"; }, 2});
}

void TROListForm::uSaveClick()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = firstSelectedRow();
    if (row == 0) {
        showMessageBox("請先選擇資料.", this);
        return;
    }
    RO record;
    if (!fetchRecord(rowOid(row), record))
        return;
    MainForm->newOrder(int32_t(record.customer.getOid()), "");
}

void installCollectionWindows()
{
    shellWindows().roList = [](TForm& owner, WWWconnection& connection) {
        TROListForm list(&owner);
        prepareBranchList(list.branch);
        list.connection = &connection;
        list.showModal();
    };
}
