/*
 * Builds the search page for supplier documents: one set of fields and one condition builder that
 * serve each list built on it. The constructor presets the period and lays out the fields,
 * searchable() checks the number typed, and searchCondition() turns the filled fields into
 * condition text. Cancelling works on the grid's selection, and latestRatio() asks the server for
 * the rate a new document starts with.
 */
#include "client/products/supplier_document_list_form.h"

#include <cstdint>

#include "client/shell/form_actions.h"
#include "client/shell/list_page.h"
#include "client/shell/query_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"

namespace {

// The column of the cancelled flag, "是" or "否".
constexpr int cancelColumn = 4;

}  // namespace

TSupplierDocumentListForm::TSupplierDocumentListForm(TForm* owner, const char* caption, const char* tableName,
                                                     std::initializer_list<TGridColumn> columns,
                                                     const char* idCaption, const char* remarkCaption)
    : TDocumentListForm(owner, caption, tableName, columns, TListDate::date), idLabel(searchPanel), id(searchPanel),
      supplierLabel(searchPanel), supplier(searchPanel), remarkLabel(searchPanel), remark(searchPanel),
      nameLabel(searchPanel), name(searchPanel), productIdLabel(searchPanel), productId(searchPanel),
      barcodeLabel(searchPanel), barcode(searchPanel), cancel(searchPanel), viewButton(actionPanel)
{
    deleteAction.setCaption("注消 F4");
    updateAction.setCaption("檢視 F3");
    viewButton.setAction(&updateAction);
    grid.setCell(2, 0, idCaption);

    // A year of documents: from this day a year ago (28 February for the 29th) to the end of today.
    dbDateTime today = dbDateTime::currentDate();
    int day = today.month() == 2 && today.day() == 29 ? 28 : today.day();
    fromDate.setDateTime(toTDateTime(dbDateTime(today.year() - 1, today.month(), day, 0, 0, 0)));

    searchPanel.setHeight(112);
    placeFields(searchFields, {
        {idLabel, idCaption, id, 364, 8, 90, 0, 74},
        {supplierLabel, "供應商名稱", supplier, 536, 8, 140, 0, 92},
        {remarkLabel, remarkCaption, remark, 778, 8, 120, 0, 74},
        {nameLabel, "貨品名稱", name, 8, 42, 150, 0, 76},
        {productIdLabel, "貨品編號", productId, 250, 42, 120, 0, 76},
        {barcodeLabel, "貨品條碼", barcode, 462, 42, 150, 0, 76},
    });
    placeControls({{cancel, 706, 42, 100, 26, "未注銷"}});
    // Ticked before the click handler is attached, so presetting the box cannot start a search
    // while the form is still being built.
    cancel.setChecked(true);
    setHandlers(*this, {{cancel.OnClick, &TSupplierDocumentListForm::searchButtonClick}});
    // The lambda copies the pointer, since the loop variable is gone when a key arrives; the edits
    // are members and last as long as their handlers.
    for (TEdit* field : {&id, &supplier, &remark, &name, &productId, &barcode}) {
        field->setCharCase(ecUpperCase);
        field->OnKeyPress = [this, field](char& key) { idKeyPress(*field, key); };
    }
    searchButton.setTop(76);
    previousButton.setTop(76);
    nextButton.setTop(76);
    totalRecord.setTop(80);
    displayRecord.setTop(80);
}

bool TSupplierDocumentListForm::searchable() const { return documentNumber(trimmedText(id.text())); }

// Each part starts with " and ", so the result can only follow a condition already begun. Number
// 120 alone with the box ticked gives " and id=120 and cancel=false". The number goes in without
// quotes and relies on searchable() having accepted it.
std::string TSupplierDocumentListForm::searchCondition(const char* lines) const
{
    std::string c;
    std::string text(trimmedText(id.text()));
    if (!text.empty())
        c += " and id=" + text;
    text = trimmedText(supplier.text());
    if (!text.empty())
        c += " and " + likeText("supplier.name", text);
    text = trimmedText(remark.text());
    if (!text.empty())
        c += " and " + likeText("remark", text);
    // Opens a bracket that each use below closes. Every product field gets its own "exists", so a
    // name and a barcode may be matched by two different lines of one document.
    const std::string item = std::string(" and exists i:(") + lines + "[i].product.";
    text = trimmedText(name.text());
    if (!text.empty())
        c += item + likeText("name", text) + ")";
    text = trimmedText(barcode.text());
    if (!text.empty())
        c += item + "barcode='" + queryText(text) + "')";
    text = trimmedText(productId.text());
    if (!text.empty())
        c += item + "id='" + queryText(text) + "')";
    c += cancel.checked() ? " and cancel=false" : " and cancel=true";
    return c;
}

// With the action panel hidden nothing is cancelled, however the action was started.
void TSupplierDocumentListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    cancelSelected(
        cancelColumn, [this](int row) { return "注消" + idLabel.caption() + "'" + grid.cell(2, row) + "'?"; },
        [this](int row) { return "無法注消" + idLabel.caption() + "'" + grid.cell(2, row) + "'"; });
}

// The "1" stands for a refused request, a failed read and an empty answer alike, so a caller
// always gets some text.
std::string TSupplierDocumentListForm::latestRatio()
{
    connection->appendString("PORatio");
    std::string rate = "1";
    if (requestListPage(*connection)) {
        std::string text = connection->readString();
        if (!connection->readFailed() && !text.empty())
            rate = text;
    }
    return rate;
}
