/*
 * Lists suppliers by id and name and runs their insert, update and delete. The edit form comes
 * from another part through the functions in documentWindows().supplierForm, and SupplierEditing
 * wraps it so that insertThrough and updateThrough can drive it like a dialog of this part. When
 * no create function is registered, insert and update are disabled and their actions return at
 * once.
 */
#include "client/documents/supplier_list_form.h"

#include <memory>

#include "client/documents/document_windows.h"
#include "client/shell/query_text.h"
#include "helpers/text_trim.h"
#include "tables/purchasing.h"

namespace {

// The edit form of the purchasing part, as the record flows of the list show and read it.
struct SupplierEditing {
    // Both members are borrowed: the action that builds this keeps the form in a unique_ptr, which
    // must live until the record flow returns.
    TForm& form;
    const TSupplierFormWindow& window;

    int showModal() { return form.showModal(); }
    void formToRecord(Supplier& record) { window.formToRecord(form, record); }
};

void completeRecord(Supplier& record)
{
    // Runs for new and changed suppliers alike, so the record names the employee who last saved it
    // and the time.
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.lastUpdate = dbDateTime::current();
}

}  // namespace

TSupplierListForm::TSupplierListForm(TForm* owner)
    : TDocumentListForm(owner, "供應商列表", "Supplier",
                        {{"ID", 1}, {"編號", 100}, {"名稱", 400}, {"聯絡人", 100}, {"電郵", 200}}, TListDate::none),
      idLabel(searchPanel), id(searchPanel), nameLabel(searchPanel), name(searchPanel)
{
    helpPage = "supplier.htm";
    // Suppliers are not printed.
    printAction.setEnabled(false);
    printAction.setVisible(false);
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});
    // Without the purchasing part's edit form suppliers can only be listed, picked and deleted.
    bool editable = bool(documentWindows().supplierForm.create);
    insertAction.setEnabled(editable);
    updateAction.setEnabled(editable);

    // condition() does not test the branch, so the inherited branch field would have no effect on
    // this list.
    branchLabel.setVisible(false);
    branch.setVisible(false);
    placeFields(searchFields, {
        {idLabel, "編號:", id, 8, 8, 150, 0, 48},
        {nameLabel, "名稱:", name, 220, 8, 220, 0, 48},
    });
    id.setCharCase(ecUpperCase);
    for (TEdit* field : {&id, &name})
        field->OnKeyPress = [this](char& key) { searchKeyPress(key); };
    previousButton.setCaption("前頁");
    nextButton.setCaption("後頁");
    // On a screen of 800 by 600 the name column shrinks from 400 to 200 and the mail column from
    // 200 to 80, taking the column widths from 801 in all to 481.
    if (screenWidth() == 800 && screenHeight() == 600) {
        grid.setColWidth(2, 200);
        grid.setColWidth(4, 80);
    }
}

std::string TSupplierListForm::condition() const
{
    // Each field that holds more than blanks adds one test; with both blank the condition stays
    // empty and does not narrow the list.
    std::string c;
    std::string text(trimmedText(id.text()));
    if (!text.empty())
        joinCondition(c, likeText("id", text));
    text = trimmedText(name.text());
    if (!text.empty())
        joinCondition(c, likeText("name", text));
    return c;
}

void TSupplierListForm::searchKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    // A new search starts at the first page; an offset kept from a longer result could lie past
    // the end of the new one.
    offset = 0;
    loadList();
}

void TSupplierListForm::insertActionExecute()
{
    const TSupplierFormWindow& window = documentWindows().supplierForm;
    if (!actionPanel.visible() || !window.create)
        return;
    // The oid 0 tells the edit form that there is no stored supplier yet; an update passes the
    // real oid.
    std::unique_ptr<TForm> form = window.create(*this, *connection, 0);
    SupplierEditing editing{*form, window};
    // Without an oid nothing was inserted, and the page and its offset stay as they are.
    if (auto oid = insertThrough<Supplier>(editing, completeRecord)) {
        offset = 0;
        showSaved(*oid);
    }
}

void TSupplierListForm::updateActionExecute()
{
    const TSupplierFormWindow& window = documentWindows().supplierForm;
    if (!actionPanel.visible() || !updateAction.enabled() || !window.create)
        return;
    int row = firstSelectedRow();
    // Row 0 means that nothing is selected, so it must not reach rowOid.
    if (row == 0) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    int32_t oid = rowOid(row);
    Supplier record;
    // Fetched before the form is created, so a failed fetch ends with the message and no form.
    if (!fetchRecord(oid, record)) {
        showMessageBox("不能更改.", this);
        return;
    }
    std::unique_ptr<TForm> form = window.create(*this, *connection, oid);
    // The form has to hold the record before updateThrough shows it and reads the fields back.
    window.recordToForm(*form, record);
    SupplierEditing editing{*form, window};
    if (updateThrough<Supplier>(oid, editing, completeRecord))
        showSaved(oid);
}

void TSupplierListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    // Column 1 is the supplier's "編號", which both texts name. No branch column is passed, unlike
    // in the office lists, as this grid has none.
    deleteSelected({[this](int row) { return "刪除資料編號 '" + grid.cell(1, row) + "' 嗎?"; },
                    [this](int row) { return "無法刪除編號 '" + grid.cell(1, row) + "'"; }});
}
