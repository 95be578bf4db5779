// What an order's roll receipt prints under its lines, after TPOSReceiptForm::fillFromOrder has drawn the
// head and the lines: the amounts, the employee, customer and remark lines, the footer and the page's
// length; and its copies.
#pragma once

#include <string>

#include "client/printing/pos_receipt_form.h"

// The order's texts as its form shows them.
struct TPOSOrderFoot {
    std::string pay;          // paid from stored value; "0" prints no line
    std::string couponBuy;    // stored value bought; "0" prints no line
    std::string totalAmount;  // printed as it stands
    std::string receive;      // printed as it stands
    std::string employee;
    std::string customer;  // empty: no customer line
    std::string remark;    // printed when not empty and the layout prints remarks
};

void drawOrderFoot(TPOSReceiptForm& form, const TPOSOrderFoot& foot);

// Prints the receipt `copies` times (none for 0 or less); a job the printer refuses throws and ends it.
void printCopies(TPOSReceiptForm& form, int copies);
