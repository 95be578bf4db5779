// The order form at a touch counter and at a keyboard: its own keypad, which types into the field touched
// last or into the line grid, the hot keys that jump to fields, the product search by name, and the labels
// that open pickers for the pick-up date and time and the order remark.
#include "client/orders/so_form.h"

#include "client/codes/code_list_form.h"
#include "client/codes/palette_list_form.h"
#include "client/products/product_list_form.h"
#include "helpers/number_text.h"

// One handler for all the keypad's keys. keypadTarget is the field being typed into, or null for
// the line grid; keypadTyping tells whether the next key is added to the text or replaces it.
void TSOForm::Button1Click(const std::string& key)
{
    // What deleting means depends on the target: the first payment returns to the full total, the
    // second to "0", other fields are emptied, and with the grid as target the current line is
    // removed.
    if (key == "刪除") {
        if (keypadTarget == &receive)
            receive.setText(formatAmount(shownTotals.total));
        else if (keypadTarget == &receive2)
            receive2.setText("0");
        else if (keypadTarget != nullptr)
            keypadTarget->setText("");
        else if (currentRow > 0)
            removeLineClick();
        return;
    }
    if (key == "Enter") {
        keypadTyping = false;
        if (keypadTarget == &receive || keypadTarget == &receive2) {
            applyReceiveRule(keypadTarget == &receive);
        } else if (keypadTarget == &discountRate) {
            applyDiscountRate();
        } else if (keypadTarget == &barcode) {
            enterBarcode();
        } else if (keypadTarget == &soId) {
            // The number field's own key handler is run as if Enter had been typed there, so both
            // ways of entering share one path.
            char enter = '\r';
            if (soId.OnKeyPress)
                soId.OnKeyPress(enter);
        } else if (keypadTarget == &customerId) {
            searchCustomer();
        } else if (keypadTarget != nullptr) {
            // The remaining fields have no action of their own; the totals are simply worked out
            // again from them.
            recompute();
        } else {
            // gridKeyDown takes the key by reference and sets it to 0, so it needs a variable.
            int enter = vkReturn;
            gridKeyDown(enter, 0);
        }
        keypadTyping = false;
        return;
    }
    if (keypadTarget != nullptr) {
        // In a field showing "0", pressing "1" and then "2" gives "1" and then "12": the first key
        // replaces, the later ones are added.
        keypadTarget->setText(keypadTyping ? keypadTarget->text() + key : key);
        keypadTyping = true;
        return;
    }
    int col = grid.col();
    int row = grid.row();
    // The name and the discount come from the product and its prices and are not typed; row 0
    // holds the headings.
    if (col == orderColumn::name || col == orderColumn::discount || row < 1)
        return;
    lines.change(row, [&](OrderLine& line) {
        // A reference to the text of whichever column is current, so the assignment below changes
        // the line itself.
        std::string& typed = line.text(col);
        typed = keypadTyping ? typed + key : key;
    });
    keypadTyping = true;
}

void TSOForm::discountRateClick(TEdit& field)
{
    keypadTarget = &field;
    keypadTyping = false;
    // What is typed replaces a 0, it does not follow it.
    if (field.text() == "0" && field.focused())
        field.selectAll();
}

void TSOForm::receiveActionExecute()
{
    if (!receive.visible())
        return;
    receive.setFocus();
    receive.selectAll();
}

void TSOForm::paymentActionExecute()
{
    if (payment.enabled())
        payment.setFocus();
}

void TSOForm::nameActionExecute()
{
    if (name.visible())
        name.setFocus();
}

// Enter in the name field searches the product list by name and puts the product found on a free
// line.
void TSOForm::nameKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    // Moves the grid to a free line and makes it current, so it must run before currentRow is read
    // below.
    idActionExecute();
    int row = currentRow;
    if (productListForm != nullptr) {
        TProductListForm& list = *productListForm;
        list.id.setText("");
        // A barcode left from an earlier search would replace the name as the condition.
        list.barcode.setText("");
        list.name.setText(name.text());
        list.offset = 0;
        list.loadList();
        // Headings and one product make two rows: a single hit is taken without showing the list.
        if (list.grid.rowCount() == 2 || list.showModal() == mrOk) {
            int listRow = list.grid.row() > 0 ? list.grid.row() : 1;
            takeListedProduct(row);
            // Column 0 of the list holds the product's key as text.
            showBranchStock(textToInt(list.grid.cell(0, listRow)));
            editCell(orderColumn::quantity, row);
        }
    }
    name.setText("");
    recompute();
}

void TSOForm::Label25Click()
{
    // Remembered before anything changes: it decides both whether the date is loaded and whether
    // the calendar ends up shown.
    bool hidden = !calendar.visible();
    if (hidden)
        calendar.setDate(takeDate.dateTime());
    int year, month, day, hour, minute, second;
    decodeDateTime(calendar.date(), year, month, day, hour, minute, second);
    // calendarClick compares with this month to tell a picked day from a move to another month, so
    // it has to match the date the calendar opens with.
    calendarMonth = month;
    calendar.setVisible(hidden);
}

void TSOForm::Label34Click()
{
    TTakeTimeListForm list(this);
    list.connection = connection;
    list.actionPanel.setVisible(false);
    if (list.showModal() == mrOk)
        takeTime.setText(list.grid.cell(2, list.grid.selection().top));
}

void TSOForm::Label5Click()
{
    TSOStatusListForm list(this);
    list.connection = connection;
    list.actionPanel.setVisible(false);
    list.selectPanel.setVisible(true);
    list.loadList();
    bool chosen = list.showModal() == mrOk;
    remark.setText("");
    // The ticks are read from column 3, so a list with fewer than four columns has none to offer.
    if (!chosen || list.grid.colCount() < 4)
        return;
    std::string text;
    for (int row = 1; row < list.grid.rowCount(); ++row) {
        if (list.grid.cell(3, row) != "是")
            continue;
        // Ticked entries are joined by blanks: "A" and "B" give "A B", with no blank in front of
        // the first.
        text = text.empty() ? list.grid.cell(2, row) : text + " " + list.grid.cell(2, row);
    }
    remark.setText(text);
}
