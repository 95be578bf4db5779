// The delivery notes: one note per order to deliver, printed through the template "delivery.fr3" of the
// program folder. Never shown: the order list fills its table and prints; the device settings open the
// designer on its template. The template is written back to its file whenever the form goes.
#pragma once

#include <string>

#include "client/printing/report/report.h"
#include "platform/ui/toolkit.h"

class TDeliveryFRForm : public TForm {
  public:
    explicit TDeliveryFRForm(TForm* owner);
    ~TDeliveryFRForm() override;

    TReport frxReport1;
    // Row 0 the headers, rows 1 on one note each: order number, customer, address, telephone, balance.
    TStringGrid grid;
    std::string templateName;

    // Makes the file the template; a missing file is made from the design the form holds.
    void loadTemplate(const std::string& name);
    // Prints one note per row, without a preview.
    void printButtonClick();
    void designButtonClick();
    void saveButtonClick();
    void ArrayDSGetValue(const std::string& name, std::string& value);
};

// Prints the delivery notes of the data rows of a grid of five columns.
void printDeliveryNotes(TForm& owner, const TStringGrid& rows);
