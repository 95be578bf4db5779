// The customer display: a borderless window on the screen that faces the customer, showing the order being
// taken through the template "screen.fr3" of the program folder in a preview that fills the window. The
// main window creates and places it; the order form of a new order fills its texts and lines and refreshes
// it; the device settings open the designer on its template.
#pragma once

#include <string>

#include "client/printing/report/report.h"
#include "platform/print/preview.h"
#include "platform/ui/toolkit.h"

class TScreenFRForm : public TForm {
  public:
    explicit TScreenFRForm(TForm* owner);

    TReport frxReport1;
    TPreview frxPreview1;
    // Row 0 the headers, rows 1 on the lines: columns 1 to 11 as the order grid's, 12 and 13 the product's
    // descriptions.
    TStringGrid grid;
    // Set while a refresh is being built.
    bool busy = false;

    std::string invoice_no, date, time, takeDate, employee, customer_name, customer_id, customer_fax, totalAmount,
        payment1, payment1_amount, payment2, payment2_amount, payment3, payment3_amount, remark, balance,
        totalPayment, totalQuantity, pay, couponBuy, couponUse, couponDiscount, markDiscount, other, urgentAmount;

    // Builds the pages from the texts and lines and shows them, the page's width filling the window.
    void printButtonClick();
    void frxReport1EndDoc();
    // The designer on the template; it writes the file only when asked to in it.
    void designButtonClick();
    // Writes the template to "screen.fr3" and closes the window.
    void saveButtonClick();
    void ArrayDSGetValue(const std::string& name, std::string& value);
};
