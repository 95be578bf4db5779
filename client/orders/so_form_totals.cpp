// The order's arithmetic: the lines, the urgent surcharge, the total, what is due, and what is still owed
// or given back as change.
#include "client/orders/so_form.h"

#include <cmath>

#include "client/orders/order_devices.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

namespace {

constexpr TColor owedColour = 0xFFD7FF;
constexpr TColor changeColour = 0xFFFF80;

double amountOf(const TLabel& label) { return textToFloat(label.caption()); }
double amountOf(const TEdit& edit) { return textToFloat(edit.text()); }

// The numbers of a line; false when one of them is not a number.
bool lineNumbers(const TStringGrid& grid, int row, double& quantity, double& fee, double& regular)
{
    try {
        quantity = textToFloat(grid.cell(3, row));
        fee = textToFloat(grid.cell(4, row));
        regular = textToFloat(grid.cell(6, row));
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// A whole amount with thousands separators and no decimals.
std::string wholeAmount(double x)
{
    std::string digits = formatNumber(std::fabs(x), 0);
    return digits == "0" ? digits : (x < 0 ? "-" : "") + groupThousands(digits);
}

}  // namespace

void TSOForm::setUrgent(bool urgent)
{
    urgentOrder = urgent;
    urgentLabel.setFontColor(urgent ? clRed : clGray);
}

int TSOForm::lineCount() const
{
    int lines = 0;
    for (int row = 1; row < grid.rowCount(); ++row)
        if (!grid.cell(0, row).empty())
            ++lines;
    return lines;
}

int TSOForm::firstFreeRow() const
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(0, row).empty())
            return row;
    return -1;
}

int TSOForm::appendLine()
{
    int row = grid.rowCount();
    grid.setRowCount(row + 1);
    for (int col = 0; col < grid.colCount(); ++col)
        grid.setCell(col, row, "");
    showRow(row);
    return row;
}

int TSOForm::freeLine()
{
    int row = firstFreeRow();
    return row >= 0 ? row : appendLine();
}

void TSOForm::showRow(int row)
{
    grid.setFixedRows(1);
    int top = row - std::max(grid.visibleRowCount(), 1) + 1;
    grid.setTopRow(top > 1 ? top : 1);
}

void TSOForm::colourPanel()
{
    Panel1.setColor(clBtnFace);
    if (ar.caption() != "0")
        Panel1.setColor(arLabel.caption() == "尚欠 Outstanding:" ? owedColour : changeColour);
}

bool TSOForm::computeTotal()
{
    double quantities = 0;
    double sale = 0;
    double regular = 0;
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (grid.cell(0, row).empty())
            continue;
        double quantity, fee, org;
        if (!lineNumbers(grid, row, quantity, fee, org)) {
            showMessageBox("第 " + std::to_string(row) + " 行的資料錯誤.", this);
            return false;
        }
        if (!(quantity >= 0)) {
            showMessageBox("第 " + std::to_string(row) + " 行的數量不能少於0.", this);
            return false;
        }
        quantities += quantity;
        sale += fee;
        regular += org;
    }
    orgAmount.setCaption(formatAmount(regular));
    saleAmount.setCaption(formatAmount(sale));
    if (urgent())
        urgentAmount.setCaption(wholeAmount(std::floor(sale * systemOption.urgentRate * 0.01 + 0.5)));
    else
        urgentAmount.setCaption("0");
    double total = amountOf(couponBuy) + sale + amountOf(pay) + amountOf(urgentAmount);
    totalQuantity.setCaption(formatAmount(quantities, true));
    totalAmount.setCaption(formatAmount(total));
    other.setCaption(formatAmount(amountOf(couponUse) + amountOf(couponDiscount)));
    // Points are spent as a discount: a positive discount lowers what is due.
    payable.setCaption(formatAmount(total - amountOf(markDiscount)));

    double due = amountOf(payable) - amountOf(other);
    double received = amountOf(receive) + amountOf(receive2);
    if (orderOid < 1 && received + amountOf(ar) >= due && receive.enabled()) {
        receive.setText(formatAmount(due));
        receive2.setText("0");
    } else {
        ar.setCaption(formatAmount(due - received));
        bool nothingPaid = sameAmount(received, 0) && sameAmount(amountOf(other), 0);
        if (amountOf(ar) > 0 || nothingPaid) {
            arLabel.setCaption("尚欠 Outstanding:");
        } else {
            arLabel.setCaption("找贖 Change:");
            ar.setCaption(formatAmount(received - due));
            if (orderOid > 0 && receive.enabled())
                status.setItemIndex(status.itemCount() - 2);
        }
    }
    orderDevices().showOnPoleDisplay(polePort, formatNumber(amountOf(totalAmount)), 1);
    if (displayReady && customerDisplay)
        refreshCustomerDisplay();
    colourPanel();
    refreshOffers();
    return true;
}

bool TSOForm::recompute()
{
    receive.setEnabled(false);
    bool done = computeTotal();
    receive.setEnabled(true);
    return done;
}
