// The template receipt: an order's receipt, its note and its delivery notes printed through the report
// templates of the program folder ("invoice.fr3", "invoiceDry.fr3" for dry cleaning, "invoice2.fr3" for
// notes), which the shop can redesign. Never shown: the order printing fills its texts and line table and
// prints; the device settings open the designer on one of its templates.
#pragma once

#include <string>

#include "client/printing/report/report.h"
#include "platform/ui/toolkit.h"

class TReceiptFRForm : public TForm {
  public:
    explicit TReceiptFRForm(TForm* owner);

    TReport frxReport1;
    // The lines: row 0 the headers, rows 1 on one line each. Columns 1 to 11 as the order grid's, 12 and 13
    // the product category's id and name, 14 and 15 the product's descriptions.
    TStringGrid grid;

    // The file of the current template, in the program folder.
    std::string templateName;
    std::string arText, paidText, outstandingText;
    std::string invoice_no, soId, date, time, takeDate, takeTime, employee, customer_name, customer_id,
        customer_fax, address, totalAmount, orgAmount, payment1, payment1_amount, payment2, payment2_amount,
        payment3, payment3_amount, urgentAmount, urgentLabel, balance, totalPayment, remark, totalQuantity, pay,
        couponBuy, couponUse, couponDiscount, markDiscount, other, soCategory;

    // Makes the file the current template; a missing file is first made as a copy of "invoice.fr3", or of
    // the built-in template when that is missing too.
    void loadTemplate(const std::string& name);
    // The designer on the current template; the template is written to its file afterwards in any case.
    void designButtonClick();
    // Prints the current template with the form's texts and lines, without a preview.
    void printButtonClick();
    void saveButtonClick();
    // The value of a field of the data set for the record being built.
    void ArrayDSGetValue(const std::string& name, std::string& value);
};

// The path of a template file in the program folder.
std::string templatePath(const std::string& name);

// The sample a newly built template form holds for designing: headers in row 0 and one line in row 1.
void putSampleLine(TStringGrid& grid);

// The payments of "payment1" to "payment3": name and amount of each. A payment's name and amount fields
// read empty when its amount reads "0". False for a field that is not one of them.
struct TPaymentTexts {
    const std::string& name;
    const std::string& amount;
};
bool paymentValue(const std::string& field, std::string& value, const TPaymentTexts (&payments)[3]);
