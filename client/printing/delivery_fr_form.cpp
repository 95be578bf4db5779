/*
 * Prints a string grid through a report, one record for each row below the headers.
 * printDeliveryNotes copies the caller's rows into the form's grid and calls printButtonClick,
 * which sets the record count and title; the report then asks for its values through getValue,
 * bound to ArrayDSGetValue. The template is read in the constructor and written back in the
 * destructor, so changes made in the designer are kept.
 */
#include "client/printing/delivery_fr_form.h"

#include <filesystem>

#include "client/printing/order_ticket_code.h"
#include "client/printing/receipt_fr_form.h"
#include "client/printing/report/report_builtin.h"
#include "client/printing/report/report_designer_form.h"

// The report starts with the built-in template, so loadTemplate has a design to write when the
// file is missing.
TDeliveryFRForm::TDeliveryFRForm(TForm* owner) : TForm(owner), frxReport1(deliveryTemplate()), grid(*this)
{
    setCaption("送貨單");
    frxReport1.getValue = [this](const std::string& name, std::string& value) { ArrayDSGetValue(name, value); };
    templateName = "delivery.fr3";
    loadTemplate(templateName);
    grid.setColCount(5);
    grid.setRowCount(1);
    const char* headers[] = {"ID", "name", "address", "tel", "balance"};
    const int widths[] = {100, 80, 150, 40, 80};
    for (int col = 0; col < 5; ++col) {
        grid.setCell(col, 0, headers[col]);
        grid.setColWidth(col, widths[col]);
    }
}

TDeliveryFRForm::~TDeliveryFRForm() { frxReport1.saveToFile(templatePath(templateName)); }

void TDeliveryFRForm::loadTemplate(const std::string& name)
{
    // The name must follow the loaded template, because the destructor saves to the path it gives.
    templateName = name;
    const std::string path = templatePath(name);
    if (std::filesystem::exists(path))
        frxReport1.loadFromFile(path);
    else
        frxReport1.saveToFile(path);
}

void TDeliveryFRForm::printButtonClick()
{
    // Row 0 holds the headers, so four grid rows make three records.
    frxReport1.recordCount = grid.rowCount() - 1;
    // One note is titled by its order's number, several by what they are.
    frxReport1.title = grid.rowCount() == 2 ? grid.cell(0, 1) : caption();
    frxReport1.print(*this);
}

void TDeliveryFRForm::designButtonClick()
{
    frxReport1.recordCount = grid.rowCount() - 1;
    TReportDesignerForm designer(this, frxReport1, templatePath(templateName));
    designer.showModal();
}

void TDeliveryFRForm::saveButtonClick() { close(); }

void TDeliveryFRForm::ArrayDSGetValue(const std::string& name, std::string& value)
{
    const char* fields[] = {"id", "name", "address", "tel", "balance"};
    // Record numbers start at 0 and data rows at 1: record 0 reads grid row 1.
    const int row = frxReport1.recordNumber + 1;
    for (int col = 0; col < 5; ++col) {
        if (name != fields[col])
            continue;
        value = row < grid.rowCount() ? grid.cell(col, row) : std::string();
        // The order number also sets the barcode's text, as a side effect of the report asking for
        // "id". Two object names are tried, and a template with neither prints without this step.
        if (col == 0) {
            TReportObject* barcode = frxReport1.design.findObject("barcode");
            if (!barcode)
                barcode = frxReport1.design.findObject("BarCode1");
            if (barcode)
                barcode->text = orderTicketCode(value);
        }
    }
}

void printDeliveryNotes(TForm& owner, const TStringGrid& rows)
{
    // Headers alone mean nothing to deliver; no form is made and nothing is printed.
    if (rows.rowCount() < 2)
        return;
    TDeliveryFRForm form(&owner);
    form.grid.setRowCount(rows.rowCount());
    for (int row = 1; row < rows.rowCount(); ++row)
        for (int col = 0; col < 5 && col < rows.colCount(); ++col)
            form.grid.setCell(col, row, rows.cell(col, row));
    form.printButtonClick();
}
