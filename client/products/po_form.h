// The goods-in form "入貨單": goods received from a supplier into one branch, entered or shown. The twin of
// the purchase order form without its purchasing figures and shortage suggestions; the receiving branch is
// chosen by the goods-in list and stays fixed, and its stock is what a scanned product shows. The goods-in
// list sends what the form holds; the server then raises the branch's stock.
#pragma once

#include "client/products/supplier_document_form.h"

class TPOForm : public TSupplierDocumentForm {
  public:
    explicit TPOForm(TForm* owner);

    TLabel branchLabel;
    TComboBox branch;  // the receiving branch, filled and locked by the list

    // The date, supplier, delivery note number and exchange rate; the list sets the branch and the rest.
    void formToRecord(PO& record);
    // Shows a stored note's header with the name of its employee, and takes its branch for the look-ups.
    void recordToForm(const PO& record);

  protected:
    void showMode(bool editing) override;
    bool headerAccepted() override;
};
