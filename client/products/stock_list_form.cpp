/*
 * Lists stock adjustments on top of the common document list, which is given the table name, the
 * columns and the extra search condition. Adding and viewing both go through a TStockForm made for
 * the occasion: for a new adjustment it returns the typed values and this form adds employee,
 * branch and flag, for a stored one it is filled from the fetched record. Cancelling works on the
 * rows of the grid. The branch box of this list has an entry for all branches at index 0, which
 * the box in the dialog lacks.
 */
#include "client/products/stock_list_form.h"

#include "client/products/product_list_form.h"
#include "client/products/stock_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/query_text.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"
#include "tables/purchasing.h"

namespace {

// Positions in the column list given to the constructor, counted from 0; they must move with it
// when a column is added or taken out.
constexpr int nameColumn = 4;
constexpr int cancelColumn = 5;

}  // namespace

TStockListForm::TStockListForm(TForm* owner)
    : TDocumentListForm(owner, "庫存調整列表", "Stock",
                        {{"ID", 1},
                         {"日期", 80},
                         {"分店", 100},
                         {"貨品編號", 80},
                         {"貨品名稱", 340},
                         {"注銷", 50},
                         {"數量", 50},
                         {"負責員工", 80},
                         {"備註", 150}},
                        TListDate::date),
      productIdLabel(searchPanel), productId(searchPanel), cancel(searchPanel)
{
    lastPrintedTextColumn = -1;
    helpPage = "setting.htm";
    updateAction.setCaption("檢視 F3");
    deleteAction.setCaption("注消 F4");

    // A year of adjustments: from this day a year ago (28 February for the 29th) to the end of today.
    dbDateTime today = dbDateTime::currentDate();
    int day = today.month() == 2 && today.day() == 29 ? 28 : today.day();
    // On 29 February 2024 the search starts at 28 February 2023, as the year before a leap year
    // has no 29th.
    fromDate.setDateTime(toTDateTime(dbDateTime(today.year() - 1, today.month(), day, 0, 0, 0)));

    placeFields(searchFields, {
        {fromLabel, "採購日期由", fromDate, 8, 8, 130, 0, 84},
        {toLabel, "至", toDate, 230, 8, 130, 0, 24},
        {branchLabel, "分店:", branch, 400, 8, 150, 0, 44},
        {productIdLabel, "貨品編號", productId, 610, 8, 130, 0, 72},
    });
    productId.setCharCase(ecUpperCase);
    productId.OnKeyPress = [this](char& key) { idKeyPress(productId, key); };
    placeControls({{cancel, 830, 8, 90, 26, "未注銷"}});
    cancel.setChecked(true);
    // Ticking or clearing the box searches at once, without the search button.
    setHandlers(*this, {{cancel.OnClick, &TStockListForm::searchButtonClick}});
}

std::string TStockListForm::condition() const
{
    std::string c;
    // Index 0 stands for all branches and -1 for no choice; both leave the branch out of the
    // condition.
    if (int index = branch.itemIndex(); index > 0)
        c = "and branch=" + std::to_string(branchOidAt(index));
    std::string text(trimmedText(productId.text()));
    if (!text.empty())
        c += " and " + likeText("product.id", text);
    // One of the two clauses is always added, so cancelled and valid adjustments are not mixed.
    // Branch oid 3 with the box ticked and no product number gives "and branch=3 and
    // cancel=false".
    c += cancel.checked() ? " and cancel=false" : " and cancel=true";
    return c;
}

std::vector<std::string> TStockListForm::printTitles() const { return {companyName, caption(), ""}; }

bool TStockListForm::rightAligned(int col) const { return col == cancelColumn; }

void TStockListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    // A single entry is the one for all branches, so there is no branch to adjust.
    if (branch.itemCount() <= 1) {
        showMessageBox("請先進入 [進階管理] 設定分店.", this);
        return;
    }
    TStockForm form(this);
    form.employee.setText(loginEmployeeName);
    form.connection = connection;
    fillDialogBranches(form.branch);
    form.branch.setEnabled(false);
    // The dialog's entries start with the first real branch, one place earlier than in this list:
    // its index 2 is index 3 here.
    const int32_t at = branchOidAt(form.branch.itemIndex() + 1);
    // The products are picked with the figures of the branch.
    productListAt(*this, *connection, at);
    // The function completes the record with what formToRecord leaves out. An empty result means
    // nothing was stored, and the list stays as it is.
    std::optional<int32_t> oid = insertThrough<Stock>(form, [at](Stock& record) {
        record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
        record.branch = dbReference<Branch>(oid_t(at));
        record.cancel = false;
    });
    if (oid)
        showSaved(*oid);
}

void TStockListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateButton.enabled())
        return;
    if (int row = chosenRow(); row != 0)
        showRecord(rowOid(row));
}

void TStockListForm::showRecord(int32_t oid)
{
    TStockForm form(this);
    // Must come before showModal, as FormShow reads it to lock the fields. The connection in turn
    // is needed by recordToForm, which asks for the employee and product names.
    form.saveButton.setVisible(false);
    form.connection = connection;
    Stock record{};
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法更改.", this);
        return;
    }
    const int32_t at = int32_t(record.branch.getOid());
    form.recordToForm(record);
    // The box gets the stored branch as its single entry, as there is nothing to choose in a view.
    form.branch.clearItems();
    form.branch.addItem(branchName(at));
    form.branch.setItemIndex(0);
    form.showModal();
}

void TStockListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    // The two functions build the question and the failure message for a row, both naming its
    // product.
    cancelSelected(
        cancelColumn, [this](int row) { return "注銷 '" + grid.cell(nameColumn, row) + "'?"; },
        [this](int row) { return "無法注銷 '" + grid.cell(nameColumn, row) + "'"; });
}
