/*
 * Prints an order's receipt from a report template and answers the report's requests for field
 * values. The constructor connects the report's getValue callback to ArrayDSGetValue, loads
 * "invoice.fr3" and puts a sample line in the grid. A caller then picks a template with
 * loadTemplate, fills the text members and the grid, and calls printButtonClick. While the report
 * is built, ArrayDSGetValue looks each requested name up in the grid line of the current record,
 * the text members and the payments.
 */
#include "client/printing/receipt_fr_form.h"

#include <filesystem>
#include <map>

#include "client/printing/order_ticket_code.h"
#include "client/printing/report/report_builtin.h"
#include "client/printing/report/report_designer_form.h"
#include "client/shell/session.h"
#include "helpers/number_text.h"
#include "platform/file_paths.h"

std::string templatePath(const std::string& name) { return joinPath(programDir, name); }

void putSampleLine(TStringGrid& grid)
{
    const char* headers[] = {"ID", "貨品編號", "貨品名稱", "數量", "單價", "金額"};
    const char* sample[] = {"12345", "QUELM", "2", "1000", "2000"};
    grid.setRowCount(2);
    for (int col = 0; col < 6; ++col)
        grid.setCell(col, 0, headers[col]);
    for (int col = 1; col < 6; ++col)
        grid.setCell(col, 1, sample[col - 1]);
}

// For "payment2_amount" the second turn matches: an amount of "50" gives "50", an amount of "0" an
// empty text. The comparison is with the exact text "0", so "0.00" would be printed. On false the
// value is left as it was.
bool paymentValue(const std::string& field, std::string& value, const TPaymentTexts (&payments)[3])
{
    for (int i = 0; i < 3; ++i) {
        const std::string name = "payment" + std::to_string(i + 1);
        if (field != name && field != name + "_amount")
            continue;
        const TPaymentTexts& payment = payments[i];
        value = payment.amount == "0" ? std::string() : field == name ? payment.name : payment.amount;
        return true;
    }
    return false;
}

TReceiptFRForm::TReceiptFRForm(TForm* owner) : TForm(owner), frxReport1(invoiceTemplate()), grid(*this)
{
    setCaption("FastReport");
    // The lambda holds this form's address, so the form must stay where it was built while the
    // report can ask for values.
    frxReport1.getValue = [this](const std::string& name, std::string& value) { ArrayDSGetValue(name, value); };
    templateName = "invoice.fr3";
    loadTemplate(templateName);
    grid.setColCount(16);
    putSampleLine(grid);
    // There is one sample line for five records: records 1 to 4 lie past the grid and read empty
    // line fields.
    frxReport1.recordCount = 5;
}

void TReceiptFRForm::loadTemplate(const std::string& name)
{
    templateName = name;
    const std::string path = templatePath(name);
    if (std::filesystem::exists(path)) {
        frxReport1.loadFromFile(path);
        return;
    }
    // saveToFile writes the design in hand: the shop's "invoice.fr3" if there is one, else what
    // frxReport1 already holds, which during construction is the built-in template.
    if (std::filesystem::exists(templatePath("invoice.fr3")))
        frxReport1.loadFromFile(templatePath("invoice.fr3"));
    frxReport1.saveToFile(path);
    frxReport1.loadFromFile(path);
}

void TReceiptFRForm::designButtonClick()
{
    const std::string path = templatePath(templateName);
    frxReport1.recordCount = grid.rowCount() - 1;
    TReportDesignerForm designer(this, frxReport1, path);
    designer.showModal();
    frxReport1.saveToFile(path);
}

void TReceiptFRForm::printButtonClick()
{
    // The barcode is made from soId, which must be set before printing. A template with neither
    // object name prints without this step.
    TReportObject* barcode = frxReport1.design.findObject("barcode");
    if (!barcode)
        barcode = frxReport1.design.findObject("BarCode1");
    if (barcode) {
        barcode->text = orderTicketCode(soId);
        barcode->textFrom.clear();
    }
    frxReport1.recordCount = grid.rowCount() - 1;
    frxReport1.title = invoice_no;
    frxReport1.print(*this);
}

void TReceiptFRForm::saveButtonClick() { close(); }

void TReceiptFRForm::ArrayDSGetValue(const std::string& name, std::string& value)
{
    static const std::map<std::string, int> lineColumns = {
        {"product_barcode", 0}, {"product_id", 1},     {"product_name", 2},      {"quantity", 3},
        {"price", 4},           {"discount", 5},       {"oprice", 6},            {"brand", 7},
        {"color", 8},           {"instruction", 9},    {"part", 10},             {"product_remark", 11},
        {"productCategoryId", 12}, {"productCategory", 13}, {"description1", 14}, {"description2", 15}};
    // Unlike lineColumns, this map points at the members of one form, so it is built on each call;
    // a static map would stay tied to the first form.
    const std::map<std::string, const std::string*> slots = {
        {"invoice_no", &invoice_no},     {"date", &date},
        {"time", &time},                 {"takeDate", &takeDate},
        {"takeTime", &takeTime},         {"employee", &employee},
        {"customer_name", &customer_name}, {"customer_id", &customer_id},
        {"customer_tel", &customer_id},  {"address", &address},
        {"customer_fax", &customer_fax}, {"totalAmount", &totalAmount},
        {"totalPayment", &totalPayment}, {"urgentAmount", &urgentAmount},
        {"urgentLabel", &urgentLabel},   {"balance", &balance},
        {"remark", &remark},             {"totalQuantity", &totalQuantity},
        {"pay", &pay},                   {"couponBuy", &couponBuy},
        {"couponUse", &couponUse},       {"couponDiscount", &couponDiscount},
        {"markDiscount", &markDiscount}, {"other", &other},
        {"soCategory", &soCategory},     {"orgAmount", &orgAmount},
        {"ar", &arText},                 {"paid", &paidText},
        {"outstanding", &outstandingText}};
    const TPaymentTexts payments[3] = {
        {payment1, payment1_amount}, {payment2, payment2_amount}, {payment3, payment3_amount}};

    // Records count from 0 and grid row 0 holds the headers, so record 0 reads row 1.
    const int row = frxReport1.recordNumber + 1;
    if (name == "row") {
        value = std::to_string(grid.rowCount() - 1);
    } else if (auto column = lineColumns.find(name); column != lineColumns.end()) {
        value = row < grid.rowCount() ? grid.cell(column->second, row) : std::string();
    } else if (auto slot = slots.find(name); slot != slots.end()) {
        value = *slot->second;
    } else if (name == "orgDiscount") {
        // An original of 100 and a total of 80 give the number -20; an original not above the
        // total gives an empty text.
        double total = textToFloat(totalAmount), original = textToFloat(orgAmount);
        value = original <= total ? std::string() : formatNumber(total - original, -1);
    } else {
        paymentValue(name, value, payments);
    }
}
