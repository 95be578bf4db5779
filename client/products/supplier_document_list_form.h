// What the purchase order list "採購列表" and the goods-in list "入貨列表" share: a year of documents up to
// today, searched by their number, the supplier's name, their own number (purchase or delivery note),
// and by a product of their lines (name, code or barcode); the cancelled ones or the others. Documents
// are never deleted: "注消 F4" cancels one, and the server takes back what it did.
#pragma once

#include "client/documents/document_list_form.h"
#include "client/products/supplier_document_form.h"
#include "client/shell/server_connection.h"

class TSupplierDocumentListForm : public TDocumentListForm {
  public:
    // The list of the table; idCaption names its document number (also column 2's title), remarkCaption
    // the document's own number.
    TSupplierDocumentListForm(TForm* owner, const char* caption, const char* table,
                              std::initializer_list<TGridColumn> columns, const char* idCaption,
                              const char* remarkCaption);

    TLabel idLabel;
    TEdit id;
    TLabel supplierLabel;
    TEdit supplier;
    TLabel remarkLabel;
    TEdit remark;
    TLabel nameLabel;
    TEdit name;
    TLabel productIdLabel;
    TEdit productId;
    TLabel barcodeLabel;
    TEdit barcode;
    TCheckBox cancel;  // "未注銷": the documents not cancelled, else the cancelled ones
    // Shows the view that F3 opens: the change button of the family carries another action here.
    TButton viewButton;

    // "注消": cancels the document of the first row selected, after asking.
    void deleteActionExecute() override;

  protected:
    // The number typed is digits, or nothing.
    bool searchable() const override;
    // The search fields' part of the condition; lines names the document's array of lines.
    std::string searchCondition(const char* lines) const;
    // The exchange rate of the latest goods-in note ("1" when there is none), for a new document.
    std::string latestRatio();
    // The document form shows and the server stores what the user saved, or the user gives up. Each time
    // the form closes with OK its header (completed by complete) and lines are sent; a refusal shows the
    // server's text and the form again. A stored document is selected on the page shown again and the form
    // shows it once more, with its number.
    template <class Record, class Line, class Form>
    void insertDocument(Form& form, const std::function<void(Record&)>& complete);
};

template <class Record, class Line, class Form>
void TSupplierDocumentListForm::insertDocument(Form& form, const std::function<void(Record&)>& complete)
{
    while (form.showModal() == mrOk) {
        Record record{};
        form.formToRecord(record);
        complete(record);
        auto body = [&] {
            record.pack(*connection);
            form.template appendLines<Line>(*connection);
        };
        std::string number;
        std::optional<int32_t> oid = sendDocument(body, number);
        if (!oid)
            continue;
        showSaved(*oid);
        form.id.setText(number);
        form.saveButton.setVisible(false);
        form.showModal();
        return;
    }
}
