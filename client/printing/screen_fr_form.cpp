/*
 * Shows an order on a borderless window by running it through a report template. The order's data
 * lies in the form's strings and in a hidden grid; the caller fills them and then calls
 * printButtonClick, which rebuilds the pages. The report gets its field values through getValue,
 * which leads to ArrayDSGetValue and reads the strings and the grid as they are at that moment.
 */
#include "client/printing/screen_fr_form.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "client/printing/receipt_fr_form.h"
#include "client/printing/report/report_builtin.h"
#include "client/printing/report/report_designer_form.h"

namespace {
const char* const screenTemplateName = "screen.fr3";
}

TScreenFRForm::TScreenFRForm(TForm* owner)
    : TForm(owner), frxReport1(invoiceTemplate()), frxPreview1(*this), grid(*this)
{
    setCaption("客戶顯示屏");
    setBorderStyle(bsNone);
    frxPreview1.setAlign(alClient);
    grid.setVisible(false);
    frxReport1.getValue = [this](const std::string& name, std::string& value) { ArrayDSGetValue(name, value); };
    const std::string path = templatePath(screenTemplateName);
    // The report starts with the built-in design. An existing file replaces it; otherwise the
    // design is written out, so that there is a file to edit.
    if (std::filesystem::exists(path))
        frxReport1.loadFromFile(path);
    else
        frxReport1.saveToFile(path);
    // One column for each index, 0 to 13, that ArrayDSGetValue reads.
    grid.setColCount(14);
    putSampleLine(grid);
}

void TScreenFRForm::printButtonClick()
{
    // A call that arrives while the pages are being built is dropped, not queued.
    if (busy)
        return;
    busy = true;
    // Row 0 holds the headers: a grid of 4 rows has 3 records.
    frxReport1.recordCount = grid.rowCount() - 1;
    frxReport1.prepare(frxPreview1);
    frxReport1EndDoc();
    const double pageWidth = frxPreview1.pageWidth();
    // A window 1024 wide and a page 800 wide give 128 - 4 = 124 percent, the 4 leaving a small
    // margin. The zoom never falls below 10.
    if (pageWidth > 0)
        frxPreview1.setZoom(std::max(10, int(frxPreview1.width() * 100 / pageWidth) - 4));
}

void TScreenFRForm::frxReport1EndDoc() { busy = false; }

void TScreenFRForm::designButtonClick()
{
    frxReport1.recordCount = grid.rowCount() - 1;
    // The designer gets a reference to the display's own report, not a copy.
    TReportDesignerForm designer(this, frxReport1, templatePath(screenTemplateName));
    designer.showModal();
}

void TScreenFRForm::saveButtonClick()
{
    frxReport1.saveToFile(templatePath(screenTemplateName));
    close();
}

void TScreenFRForm::ArrayDSGetValue(const std::string& name, std::string& value)
{
    static const std::map<std::string, int> lineColumns = {
        {"product_barcode", 0}, {"product_id", 1},      {"product_name", 2}, {"quantity", 3},
        {"price", 4},           {"discount", 5},        {"oprice", 6},       {"brand", 7},
        {"color", 8},           {"instruction", 9},     {"part", 10},        {"product_remark", 11},
        {"description1", 12},   {"description2", 13}};
    // Built anew at each call because the pointers lead to this form's own strings; the column
    // numbers above are the same for every form and can be static.
    const std::map<std::string, const std::string*> slots = {
        {"invoice_no", &invoice_no},       {"date", &date},
        {"time", &time},                   {"takeDate", &takeDate},
        {"employee", &employee},           {"customer_name", &customer_name},
        {"customer_id", &customer_id},     {"customer_fax", &customer_fax},
        {"totalAmount", &totalAmount},     {"totalPayment", &totalPayment},
        {"urgentAmount", &urgentAmount},   {"balance", &balance},
        {"remark", &remark},               {"totalQuantity", &totalQuantity},
        {"pay", &pay},                     {"couponBuy", &couponBuy},
        {"couponUse", &couponUse},         {"couponDiscount", &couponDiscount},
        {"markDiscount", &markDiscount},   {"other", &other}};
    const TPaymentTexts payments[3] = {
        {payment1, payment1_amount}, {payment2, payment2_amount}, {payment3, payment3_amount}};

    // Skips the header row: record number 0 reads row 1.
    const int row = frxReport1.recordNumber + 1;
    if (auto column = lineColumns.find(name); column != lineColumns.end()) {
        // A row past the end of the grid reads as empty.
        value = row < grid.rowCount() ? grid.cell(column->second, row) : std::string();
    } else if (auto slot = slots.find(name); slot != slots.end()) {
        value = *slot->second;
    } else {
        // Names that are neither a column nor a slot are left to paymentValue, with the three
        // payments and their amounts.
        paymentValue(name, value, payments);
    }
}
