// The purchase order form "採購單": an order to one supplier, written or shown. Beside each line it shows
// the product's stock over all branches, what is on order, this month's sales and the cheapest supplier of
// the last 90 days. Once a supplier is chosen, "缺貨匯入" and "月缺匯入" fill lines from the server's
// shortage reports for that supplier. A click on a title sorts the lines. The purchase order list sends
// what the form holds; a hidden form also loads an order's lines for its goods-in note.
#pragma once

#include "client/products/supplier_document_form.h"

class TPurchaseForm : public TSupplierDocumentForm {
  public:
    explicit TPurchaseForm(TForm* owner);

    TButton importButton;     // "缺貨匯入"
    TButton monthLackButton;  // "月缺匯入"

    // The date, supplier, purchase number and exchange rate; the list sets the rest.
    void formToRecord(Purchase& record);
    // Shows a stored order's header with the name of its employee; the number is the list's to set.
    void recordToForm(const Purchase& record);

    // The shortage suggestions: the rows marked in the report's check list become lines after the last.
    void importButtonClick();
    void monthLackButtonClick();

  protected:
    void showMode(bool editing) override;
    void supplierChosen() override;
    void showLineFigures(int row) override;
    void titleClicked(int col) override;

  private:
    // The report's products short for the supplier in a check list with that caption.
    void fillShortage(const char* report, const char* listCaption);
};
