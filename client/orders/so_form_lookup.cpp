// The order form's ways to stored orders: an order found by its number and opened from the order list, with
// the offer to collect what its customer still owes, and the status change by barcode.
#include "client/orders/change_status_form.h"
#include "client/orders/order_list_form.h"
#include "client/orders/so_form.h"
#include "client/shell/list_form.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "platform/ui/modal_hide.h"

#include <cctype>
#include <vector>

namespace {

// The order number as its ticket prints it (the branch's prefix and the number), or its bare digits: the
// digits after the prefix, and the prefix ("" when only digits were typed).
void splitOrderNumber(const std::string& typed, std::string& prefix, std::string& digits)
{
    size_t start = typed.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(typed[start - 1])))
        --start;
    prefix = typed.substr(0, start);
    digits = typed.substr(start);
}

// The rows of the list whose number is the one typed: with a prefix, that prefix and number; bare digits
// name every order of the number, or the one printed exactly so when there is one.
std::vector<int> matchingRows(const TStringGrid& grid, const std::string& typed, bool withPrefix)
{
    std::vector<int> all, exact;
    for (int row = 1; row < grid.rowCount(); ++row) {
        all.push_back(row);
        if (grid.cell(2, row) == typed)
            exact.push_back(row);
    }
    return withPrefix || !exact.empty() ? exact : all;
}

// Two orders of one number: the clerk chooses one from a small list (a double-click, or a row ticked and
// F2); 0 when none was chosen.
int chooseOrderRow(TForm* owner, const TStringGrid& grid, const std::vector<int>& rows)
{
    TListForm choice(owner);
    choice.title.setCaption("選擇洗衣單:");
    choice.selectButton.setVisible(true);
    choice.selectOnDoubleClick = true;
    choice.printButton.setVisible(false);
    const int columns[] = {2, 1, 3, 8, 11};
    choice.grid.setColCount(6);
    choice.grid.setRowCount(int(rows.size()) + 1);
    for (int col = 0; col < 5; ++col) {
        choice.grid.setCell(col, 0, grid.cell(columns[col], 0));
        choice.grid.setColWidth(col, col == 1 ? 200 : 110);
    }
    choice.grid.setCell(5, 0, "選擇");
    choice.grid.setColWidth(5, 60);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int col = 0; col < 5; ++col)
            choice.grid.setCell(col, int(i) + 1, grid.cell(columns[col], rows[i]));
        choice.grid.setCell(5, int(i) + 1, "否");
    }
    choice.grid.setRow(1);
    if (choice.showModal() != mrOk)
        return 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (choice.grid.cell(5, int(i) + 1) == "是")
            return rows[i];
    int row = choice.grid.selection().top;
    return row >= 1 && size_t(row) <= rows.size() ? rows[size_t(row) - 1] : 0;
}

}  // namespace

void TSOForm::soIdKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    TSOListForm list(this);
    list.actionPanel.setVisible(false);
    list.connection = connection;
    for (int i = 0; i < branch.itemCount(); ++i)
        list.branch.addItem(branch.item(i));
    list.branch.setItemIndex(branch.itemIndex() + 1);
    list.branch.setEnabled(false);
    const std::string typed(trimmedText(soId.text()));
    std::string prefix, digits;
    splitOrderNumber(typed, prefix, digits);
    std::vector<int> rows;
    if (!digits.empty()) {
        list.id.setText(digits);
        list.load();
        rows = matchingRows(list.grid, typed, !prefix.empty());
    }
    int chosen = rows.size() == 1 ? rows.front() : rows.empty() ? 0 : chooseOrderRow(this, list.grid, rows);
    if (chosen == 0) {
        if (rows.empty())
            showMessageBox("找不到洗衣單: " + soId.text(), this);
        soId.selectAll();
        return;
    }
    soId.setText("");
    // This order steps aside while the found one is open in its own window.
    hideDuringModalRun(*this);
    Timer1.setEnabled(false);
    list.openOrder(textToInt(list.grid.cell(0, chosen)));
    Timer1.setEnabled(true);
    if (list.lastCustomer.getOid() != 0 && list.lastOutstanding > 0 &&
        askYesNo("客戶有" + formatAmount(list.lastOutstanding) + "未付, 現在收款嗎?", this, false)) {
        loadCustomer(list.lastCustomer);
        pay.setText(balance.text());
        recompute();
        status.setItemIndex(status.itemCount() - 1);
    }
    show();
}

void TSOForm::updateButtonClick()
{
    TChangeStatusForm change(this);
    change.connection = connection;
    change.showModal();
}
