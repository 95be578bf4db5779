/*
 * Completes a roll receipt below its item table. It relies on the form's table position, column
 * widths and tableBottom, so the table must have been printed to the preview first. Amounts go
 * down the right side and the employee, customer and remark down the left from the same height,
 * then the footer follows and the paper is cut to length.
 */
#include "client/printing/pos_order_receipt.h"

#include "helpers/number_text.h"

void drawOrderFoot(TPOSReceiptForm& form, const TPOSOrderFoot& foot) {
    TPreview& preview = form.GmPreview1;
    TCanvas& canvas = preview.canvas();
    preview.beginUpdate();
    canvas.font = form.foot.font();
    canvas.font.setBold(true);
    int y = int(form.tableBottom / 100.0);
    const int start = y;
    const double right = form.tableRight();
    // Measured in the bold font set above, so that all labels start in one column; each value ends
    // 10 mm inside the table's right edge.
    const int labelWidth = int(textWidthMm(canvas, "總額: 1000.00") + 11);
    auto amountLine = [&](const char* label, const std::string& value) {
        y += 5;
        textAtMm(canvas, right - labelWidth, y, label);
        textAtMm(canvas, right - textWidthMm(canvas, value) - 10, y, value);
    };
    // The text itself is compared, so "0" drops the line while "0.00" would print one.
    if (foot.pay != "0") {
        amountLine("支付:", formatAmount(textToFloat(foot.pay)));
    }
    if (foot.couponBuy != "0") {
        amountLine("儲值:", formatAmount(textToFloat(foot.couponBuy)));
    }
    amountLine("總額:", foot.totalAmount);
    amountLine("收取:", foot.receive);
    y += 5;
    canvas.font.setBold(false);
    // The footer starts 15 mm below the last amount. With two amounts that is start + 25, and the
    // longest left column has its remark at start + 20, so the two never share a line.
    const int end = y + 10;

    y = start + 5;
    textAtMm(canvas, form.tableLeftMm, y, "員工: " + foot.employee);
    if (!foot.customer.empty()) {
        y += 5;
        textAtMm(canvas, form.tableLeftMm, y, "客戶: " + foot.customer);
    }
    if (!foot.remark.empty() && form.printRemark.checked()) {
        y += 5;
        textAtMm(canvas, form.tableLeftMm, y, "備註:");
        y += 5;
        textAtMm(canvas, form.tableLeftMm, y, foot.remark);
    }
    y = end;
    int footLeft = editInt(form.footLeft);
    if (footLeft > 0) {
        canvas.font = form.foot.font();
        for (int i = 0; i < form.foot.lineCount(); i++) {
            textAtMm(canvas, footLeft, y, form.foot.line(i));
            y += 4;
        }
    }
    preview.setCustomPaper(y + 5, editFloat(form.pageWidth));
    preview.endUpdate();
}

// Repeats the page already drawn. The form's own print action would not do here, as it first
// redraws the sample receipt.
void printCopies(TPOSReceiptForm& form, int copies) {
    for (int i = 0; i < copies; i++) {
        form.print();
    }
}
