// Printing the order shown: its receipt in this counter's kind (A4, roll, field layout or template), with
// the copies and, for the template receipt, the note and the delivery notes.
#include "client/orders/so_form.h"

#include "client/printing/layout_page.h"
#include "client/printing/order_ticket_code.h"
#include "client/printing/pos_order_receipt.h"
#include "client/printing/receipt2_form.h"
#include "client/printing/receipt_form.h"
#include "client/printing/receipt_fr_form.h"
#include "client/shell/keypads.h"
#include "client/shell/local_database.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/big5.h"
#include "platform/ui/handler_guard.h"
#include "tables/customers.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tables/products.h"

namespace {

// The receipt kinds, by their position in the form's receipt list.
enum TReceiptKind { kindA4 = 0, kindPos = 1, kindFieldLayout = 2, kindTemplate = 3 };

// An amount text as the receipts show it: read as a number and written in the default amount style.
std::string formatted(const std::string& text) { return formatAmount(textToFloat(text)); }
// The same in the two-decimal style.
std::string formattedShort(const std::string& text) { return formatAmount(textToFloat(text), true); }

std::string dateText(TDateTime value) { return formatDate(makeDbDateTime(value)); }

void printPosReceipt(TSOForm& form)
{
    TPOSReceiptForm pos(&form);
    pos.GmPreview1.title = form.id.text();
    const TDateTime when = form.transDate.dateTime();
    pos.fillFromOrder(&form.grid, dateText(when) + " " + systemTimeText(when), form.id.text());
    TPOSOrderFoot foot;
    foot.pay = form.pay.text();
    foot.couponBuy = form.couponBuy.text();
    foot.totalAmount = formatAmount(form.shownTotals.total);
    foot.receive = form.receive.text();
    foot.employee = form.employee.text();
    foot.customer = form.customer.text();
    foot.remark = form.remark.text();
    drawOrderFoot(pos, foot);
    // A reopened order prints once, a new one the layout's copies.
    printCopies(pos, form.orderOid > 0 ? 1 : editInt(pos.printCount));
    localDatabase.commit();
}

// The chain's name and address as set in its A4 layout (the branch's), where the field layout still shows
// the placeholders of its built-in design.
void fillChainHeading(TSOForm& form, TReceipt2Form& layout)
{
    if (!layout.showsSampleHeading(layout.company) && !layout.showsSampleHeading(layout.address))
        return;
    const int index = form.branch.itemIndex();
    const int32_t branchOid = index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(index) : 0;
    Branch branch;
    ReceiptSetup a4;
    if (requestRecord(*form.connection, "Branch", branchOid) != statusDone || !branch.unpack(*form.connection) ||
        requestRecord(*form.connection, "ReceiptSetup", int32_t(branch.soSetup.getOid())) != statusDone ||
        !a4.unpack(*form.connection))
        return;
    if (layout.showsSampleHeading(layout.company))
        layout.showChainName(a4.chinese, a4.english);
    if (layout.showsSampleHeading(layout.address))
        layout.address.setText(a4.address);
}

void printFieldLayoutReceipt(TSOForm& form)
{
    int pageHeight = 0, cashPrinter = 0;
    bool fixedFooter = false;
    {
        dbCursor<ReceiptSetting> settings;
        if (settings.selectAll() == 0) {
            localDatabase.commit();
            return;
        }
        pageHeight = settings->pageHeight;
        cashPrinter = settings->cashPrinter;
        fixedFooter = settings->fixedFooter;
    }
    localDatabase.commit();
    TPrintPreviewForm preview(&form);
    TReceipt2Form layout(&form);
    preview.GmPreview1.title = form.id.text();
    int y = 0;
    // The page is as wide as A4 and as high as set: lower than wide, it lies landscape, as it prints.
    TPreview& pages = preview.GmPreview1;
    const double pageWidth = 210;
    auto setPage = [&](double heightMm) {
        if (heightMm < pageWidth) {
            pages.setCustomPaper(pageWidth, heightMm);
            pages.setOrientation(poLandscape);
        } else {
            pages.setCustomPaper(heightMm, pageWidth);
            pages.setOrientation(poPortrait);
        }
    };
    setPage(pageHeight);

    fillChainHeading(form, layout);
    // An urgent order is marked whatever its surcharge, which is 0 where the chain charges none.
    layout.urgentLabel.setVisible(form.urgent());
    layout.customer.setCaption(form.customer.text());
    // "客戶電話" is the customer's number, which is the customer's telephone.
    layout.tel.setCaption(form.customerRef.getOid() != 0 ? form.customerId.text() : std::string());
    layout.employee.setCaption(form.employee.text());
    layout.invoiceNo.setCaption(form.id.text());
    layout.drawBarcode(orderTicketCode(form.soId.text()));
    const dbDateTime when = makeDbDateTime(form.transDate.dateTime());
    layout.date.setCaption(formatDate(when));
    layout.time.setCaption(formatTimeHHMM(when));
    layout.takeDate.setCaption(formatDate(makeDbDateTime(form.takeDate.dateTime())));
    layout.printBand(preview, layout.head, y);

    // With a fixed footer the lines stop short of the tail's room; the tail goes at its own place.
    const int bodyPageHeight = fixedFooter ? pageHeight - int(pixelsToMillimetres(layout.tail.height())) : pageHeight;
    setPage(bodyPageHeight);
    for (const OrderLine& line : form.lines.rows()) {
        layout.id.setText(line.code);
        layout.quantity.setText(line.quantity);
        layout.price.setText(line.charge);
        layout.amount.setText(line.discount);
        layout.name.setText(line.name);
        layout.brand.setText(line.brand);
        layout.color.setText(line.colour);
        layout.instruction.setText(line.instruction);
        layout.part.setText(line.part);
        layout.itemRemark.setText(line.remark);
        layout.printBand(preview, layout.body, y);
    }

    const OrderTotals& totals = form.shownTotals;
    layout.total.setText(formatAmount(totals.total));
    layout.payment1.setCaption(form.payment.text() + ":");
    layout.payment2.setCaption(form.payment2.text() + ":");
    layout.receive.setText(form.receive.text());
    layout.receive2.setText(form.receive2.text());
    layout.remark.setText(memoText(layout.remark) + form.remark.text());
    layout.totalQuantity.setText(formatAmount(form.shownQuantity, true));
    layout.other.setText(formatAmount(totals.other));
    const struct {
        std::string text;
        TALEdit& value;
        TLabel& label;
        bool asAmount;
    } optional[] = {
        {formatAmount(totals.other), layout.other, layout.otherLabel, false},
        {form.pay.text(), layout.pay, layout.payLabel, true},
        {form.couponBuy.text(), layout.couponBuy, layout.couponBuyLabel, true},
        {formatAmount(totals.ar), layout.ar, layout.arLabel, true},
        {form.couponUse.text(), layout.couponUse, layout.couponUseLabel, true},
        {form.couponDiscount.text(), layout.couponDiscount, layout.couponDiscountLabel, true},
        {form.markDiscount.text(), layout.markDiscount, layout.markDiscountLabel, true},
    };
    for (const auto& o : optional) {
        const bool shown = o.text != "0";
        o.value.setVisible(shown);
        o.label.setVisible(shown);
        if (shown)
            o.value.setText(o.asAmount ? formatted(o.text) : o.text);
    }
    if (fixedFooter) {
        setPage(pageHeight);
        y = layout.tail.top() - layout.head.top();
    }
    layout.printBand(preview, layout.tail, y);
    preview.printer.setItemIndex(cashPrinter < preview.printer.itemCount() ? cashPrinter : -1);
    preview.printAll();
}

// The order's lines as the A4 table shows them, from its column 1: code, name, pieces, the price of one
// piece and the line's amount. The order grid holds the line's fee and its discount text there instead.
void fillA4Lines(const std::vector<OrderLine>& rows, TStringGrid& lines)
{
    lines.setColCount(6);
    lines.setRowCount(int(rows.size()) + 1);
    for (int row = 1; row <= int(rows.size()); ++row) {
        const OrderLine& line = rows[size_t(row) - 1];
        const double pieces = textToFloat(line.quantity);
        const double fee = textToFloat(line.charge);
        lines.setCell(1, row, line.code);
        lines.setCell(2, row, line.name);
        lines.setCell(3, row, line.quantity);
        lines.setCell(4, row, formatAmount(pieces > 0 ? fee / pieces : fee));
        lines.setCell(5, row, formatAmount(fee));
    }
}

void printA4Receipt(TSOForm& form)
{
    const int index = form.branch.itemIndex();
    const int32_t branchOid = index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(index) : 0;
    TReceiptForm a4(&form);
    a4.GmPreview1.title = form.id.text();
    if (requestRecord(*form.connection, "Branch", branchOid) == statusDone) {
        Branch branch;
        if (branch.unpack(*form.connection) &&
            requestRecord(*form.connection, "ReceiptSetup", int32_t(branch.soSetup.getOid())) == statusDone) {
            ReceiptSetup layout;
            if (layout.unpack(*form.connection))
                a4.recordToForm(layout);
        }
    }
    a4.remark.setText("備註: " + form.remark.text());
    TStringGrid lines(a4);
    lines.setVisible(false);
    fillA4Lines(form.lines.rows(), lines);
    a4.drawDocument(lines, form.customer.text(),
                    formatDate(form.savedTime) + " " + formatTimeHHMM(form.savedTime), form.id.text(), false);

    TPreview& preview = a4.GmPreview1;
    TCanvas& canvas = preview.canvas();
    preview.beginUpdate();
    canvas.font.setBold(true);
    const bool labels = a4.background.checked();
    const int right = a4.tableRight;
    int y = int(a4.tableBottom / 100.0);
    const int start = y;
    auto amountLine = [&](const char* label, const std::string& value) {
        y += 5;
        if (labels)
            textAtMm(canvas, right - 30, y, label);
        textAtMm(canvas, right - textWidthMm(canvas, value), y, value);
    };
    if (form.pay.text() != "0")
        amountLine("支付:", formatted(form.pay.text()));
    if (form.couponBuy.text() != "0")
        amountLine("儲值:", formatted(form.couponBuy.text()));
    amountLine("總額:", formatAmount(form.shownTotals.total));
    y = start + 5;
    canvas.font.setBold(false);
    const std::string blank(15, ' ');
    if (a4.printMethod.checked())
        textAtMm(canvas, right - 80, y, (labels ? std::string("付款方式: ") : blank) + form.payment.text());
    y += 5;
    if (a4.printEmployee.checked())
        textAtMm(canvas, right - 80, y, (labels ? std::string("負責員工: ") : blank) + form.employee.text());
    preview.endUpdate();
    a4.print();
}

// The customer's id as a receipt shows it: ids longer than 7 bytes keep their first 4 bytes (3 when the
// fourth starts a Chinese character) followed by "****".
std::string maskedCustomerId(const std::string& id)
{
    if (id.size() <= 7)
        return id;
    size_t kept = 0;
    while (kept < id.size()) {
        size_t next = kept + std::max<size_t>(big5CharLength(id, kept), 1);
        if (next > 4)
            break;
        kept = next;
    }
    return id.substr(0, kept) + "****";
}

// The order's own texts and amounts as the template names them.
void fillTemplateTexts(TReceiptFRForm& receipt, const TSOForm& form)
{
    const TDateTime when = form.transDate.dateTime();
    receipt.soId = form.soId.text();
    receipt.invoice_no = form.id.text();
    const OrderTotals& totals = form.shownTotals;
    const std::string owed = formatAmount(totals.ar);
    receipt.totalQuantity = formatAmount(form.shownQuantity, true);
    receipt.orgAmount = formatAmount(form.shownRegular);
    if (form.socatGrid.selectedRowCount() > 0)
        receipt.soCategory = form.socatGrid.cell(0, form.socatGrid.selectedRow(0));
    receipt.address = form.address.text();
    receipt.outstandingText = totals.owes ? owed : "0";
    receipt.date = dateText(when);
    receipt.time = systemTimeText(when);
    receipt.takeDate = dateText(form.takeDate.dateTime());
    receipt.takeTime = form.takeTime.text();
    receipt.employee = form.employee.text();
    receipt.totalAmount = formatAmount(totals.sale);
    receipt.payment1 = form.payment.text();
    receipt.payment1_amount = form.receive.text();
    receipt.payment2 = form.payment2.text();
    receipt.payment2_amount = form.receive2.text();
    receipt.urgentAmount = wholeAmountText(totals.urgentAmount);
    receipt.arText = owed;
    receipt.paidText = formatNumber(textToFloat(form.receive.text()) + textToFloat(form.receive2.text()));
    receipt.urgentLabel = form.urgent() ? form.urgentLabel.caption() : std::string();
    receipt.balance = form.balance.text();
    receipt.totalPayment = formatAmount(totals.total);
    receipt.remark = form.remark.text();
    receipt.other = formatAmount(totals.other);
    receipt.pay = formatted(form.pay.text());
    receipt.couponBuy = formatted(form.couponBuy.text());
    receipt.couponUse = formatted(form.couponUse.text());
    receipt.couponDiscount = formatted(form.couponDiscount.text());
    receipt.markDiscount = formatted(form.markDiscount.text());
    receipt.payment3 = outstandingCaption(totals.owes);
    receipt.payment3_amount = formatted(owed);
}

// The lines in the columns of the order grid, amounts in the short style; a line weighed later has no amount
// yet.
void fillTemplateLines(TStringGrid& lines, const std::vector<OrderLine>& rows)
{
    lines.setRowCount(int(rows.size()) + 1);
    for (int row = 1; row <= int(rows.size()); ++row) {
        OrderLine line = rows[size_t(row) - 1];
        if (line.quantity == "0") {
            line.charge = "磅後計";
            line.discount.clear();
        } else {
            line.charge = formattedShort(line.charge);
        }
        line.regular = formattedShort(line.regular);
        for (int col = orderColumn::code; col < orderColumn::count; ++col)
            lines.setCell(col, row, line.text(col));
    }
}

// Each line's product descriptions and its category, as the server has them.
void addProductTexts(TStringGrid& lines, const std::vector<OrderLine>& rows, WWWconnection& connection)
{
    for (int row = 1; row <= int(rows.size()); ++row) {
        if (requestRecord(connection, "Product", rows[size_t(row) - 1].productOid()) != statusDone)
            continue;
        Product product;
        if (!product.unpack(connection))
            continue;
        lines.setCell(14, row, product.description1);
        lines.setCell(15, row, product.description2);
        if (requestRecord(connection, "ProductCategory", int32_t(product.category.getOid())) != statusDone)
            continue;
        ProductCategory category;
        if (category.unpack(connection)) {
            lines.setCell(12, row, category.id);
            lines.setCell(13, row, category.name);
        }
    }
}

// A customer that is not found leaves the customer texts empty, as an order without one.
void fillTemplateCustomer(TReceiptFRForm& receipt, const TSOForm& form)
{
    receipt.customer_name.clear();
    receipt.customer_id.clear();
    receipt.customer_fax.clear();
    WWWconnection& connection = *form.connection;
    if (form.customerRef.getOid() != 0 &&
        requestRecord(connection, "Customer", int32_t(form.customerRef.getOid())) == statusDone) {
        Customer customer;
        if (customer.unpack(connection)) {
            receipt.customer_name = customer.name;
            receipt.customer_id = maskedCustomerId(customer.id);
            receipt.customer_fax = customer.fax;
        }
    }
}

// The number of delivery notes the user asks for on the keypad; 0 when none or cancelled.
int askDeliveryNotes(TSOForm& form)
{
    TNumPadForm keypad(&form);
    keypad.setCaption("輸入送貨單張數");
    for (TButton* key : {&keypad.Button3, &keypad.Button6, &keypad.Button13, &keypad.BitBtn1})
        key->setVisible(false);
    keypad.num.setText("0");
    if (keypad.showModal() != mrOk)
        return 0;
    return int(textToInt(keypad.num.text()));
}

void printTemplateReceipt(TSOForm& form, bool note)
{
    TReceiptFRForm receipt(&form);
    if (form.isDry)
        receipt.loadTemplate("invoiceDry.fr3");
    fillTemplateTexts(receipt, form);
    const std::vector<OrderLine> rows = form.lines.rows();
    fillTemplateLines(receipt.grid, rows);
    addProductTexts(receipt.grid, rows, *form.connection);
    fillTemplateCustomer(receipt, form);

    const bool reopened = form.orderOid > 0;
    if (reopened)
        receipt.frxReport1.design.copies = 1;
    if (note) {
        receipt.loadTemplate("invoice2.fr3");
        receipt.printButtonClick();
        return;
    }
    if (!(reopened && form.visible()) || askYesNo("列印收據嗎?", &form, false))
        receipt.printButtonClick();

    const int notes = askDeliveryNotes(form);
    if (notes <= 0)
        return;
    receipt.loadTemplate("invoice2.fr3");
    for (int i = 0; i < notes; ++i)
        receipt.printButtonClick();
}

}  // namespace

void TSOForm::printActionExecute()
{
    // A printer that refuses the job, or none at all, is said once, naming the receipt as the tags' failure
    // names the tags, and ends this printing.
    guarded([this] {
        if (!checkOrder())
            return;
        try {
            switch (receipt.itemIndex()) {
                case kindPos: printPosReceipt(*this); break;
                case kindFieldLayout: printFieldLayoutReceipt(*this); break;
                case kindTemplate: printTemplateReceipt(*this, tagTemplatePrint); break;
                default: printA4Receipt(*this); break;
            }
        } catch (const std::runtime_error& failure) {
            throw std::runtime_error(std::string("列印收據: ") + failure.what());
        }
    });
}
