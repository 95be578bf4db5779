/*
 * Takes back goods sold in one order, or shows a stored return. loadOrder brings in the order with
 * its customer and lines and sets order and orderBranch, which the barcode search and the record
 * rely on. Scanning, clicking and typing all change the return column, and computeTotal then
 * checks it, writes the totals and suggests the refund. recordToForm takes the same path for a
 * stored return, but sets viewing first and lays the returned quantities over the loaded lines. A
 * save only checks and closes with mrOk or mrYes, leaving formToRecord and appendLines to the
 * opener.
 */
#include "client/products/sr_form.h"

#include <cmath>
#include <limits>

#include "client/printing/layout_page.h"
#include "client/printing/receipt_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_page.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"
#include "tables/datetime.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tables/products.h"

namespace {

const TDocumentLineLayout returnLayout{
    TSRForm::returnColumn,
    {TSRForm::returnColumn},
    {TSRForm::oidColumn, TSRForm::productIdColumn, TSRForm::nameColumn, TSRForm::soldColumn, TSRForm::priceColumn,
     TSRForm::amountColumn, TSRForm::returnedColumn, TSRForm::itemColumn},
    {TSRForm::oidColumn, TSRForm::productIdColumn, TSRForm::nameColumn},
};

// A number of a text, 0 when it is none.
double number(const std::string& text)
{
    // A cell may be blank or hold something unfinished; for sums that counts as 0. Where a wrong
    // text must be reported, computeTotal converts it itself.
    try {
        return textToFloat(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

// The whole units of a quantity text.
int wholeUnits(const std::string& text) { return int(std::trunc(number(text))); }

}  // namespace

// Only sets up the controls: the calls that need the server come later, once connection is set.
TSRForm::TSRForm(TForm* owner)
    : TForm(owner), soIdLabel(*this), soId(*this), selectSOButton(*this), soDateLabel(*this), soDate(*this),
      branchLabel(*this), branch(*this), soQuantityLabel(*this), soQuantity(*this), soAmountLabel(*this),
      soAmount(*this), barcodeLabel(*this), barcode(*this), grid(*this), transDateLabel(*this), transDate(*this),
      idLabel(*this), id(*this), employeeLabel(*this), employee(*this), customerIdLabel(*this), customerId(*this),
      customerLabel(*this), customer(*this), customerRemarkLabel(*this), customerRemark(*this),
      totalQuantityLabel(*this), totalQuantity(*this), totalAmountLabel(*this), totalAmount(*this),
      refundLabel(*this), refund(*this), remarkLabel(*this), remark(*this), saveButton(*this),
      savePrintButton(*this), printButton(*this), cancelButton(*this), StatusBar1(*this), removeLine(PopupMenu1),
      ActionList1(*this), saveAction(ActionList1), savePrintAction(ActionList1), printAction(ActionList1),
      cancelAction(ActionList1), helpAction(ActionList1), receiveAction(ActionList1), barcodeAction(ActionList1),
      lines(grid, returnLayout)
{
    askBeforeClosing(*this);
    setCaption("退貨單");
    setPosition(poScreenCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 801, 600);
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    // What is on the form: the fields by their labels, then the other controls.
    placeFields({.labelWidth = 80}, {
        {soIdLabel, "銷售編號:", soId, 10, 10, 110},
        {soDateLabel, "銷售日期:", soDate, 280, 10, 120, psDisabled},
        {branchLabel, "銷售分店:", branch, 500, 10, 200, psReadOnly},
        {soQuantityLabel, "銷售總數:", soQuantity, 10, 44, 90},
        {soAmountLabel, "銷售金額:", soAmount, 200, 44, 110},
        {barcodeLabel, "貨品條碼:", barcode, 410, 44, 200},
        {transDateLabel, "退款日期:", transDate, 10, 340, 130, psDisabled},
        {idLabel, "退貨編號:", id, 240, 340, 120, psReadOnly},
        {employeeLabel, "負責員工:", employee, 470, 340, 150, psReadOnly | psNoTabStop},
        {customerIdLabel, "客戶編號:", customerId, 10, 374, 130},
        {customerLabel, "客戶名稱:", customer, 240, 374, 220},
        {customerRemarkLabel, "客戶備註:", customerRemark, 10, 408, 450},
        {totalQuantityLabel, "退款總數:", totalQuantity, 560, 374, 140},
        {totalAmountLabel, "退款總額:", totalAmount, 560, 408, 140},
        {refundLabel, "實際退款:", refund, 560, 442, 140},
        {remarkLabel, "備註:", remark, 10, 474, 450},
    });
    placeControls({
        {selectSOButton, 205, 7, 60, 32, "選擇"},
        {grid, 10, 78, 770, 252},
        {saveButton, 10, 508, 150, 34},
        {savePrintButton, 170, 508, 150, 34},
        {printButton, 330, 508, 120, 34},
        {cancelButton, 460, 508, 120, 34},
    });
    customerRemark.setHeight(58);

    soId.setCharCase(ecUpperCase);
    soId.OnKeyPress = [this](char& key) { soIdKeyPress(key); };
    selectSOButton.OnClick = [this] { selectSOButtonClick(); };
    soDate.setKind(dtkDate);
    branch.OnKeyPress = [this](char& key) { barcodeKeyPress(key); };
    barcode.setCharCase(ecUpperCase);
    barcode.OnKeyPress = [this](char& key) { barcodeKeyPress(key); };
    // These four are results: loadOrderLines writes the order's figures and computeTotal the
    // return's, so they take neither typing nor the tab key.
    for (TALEdit* figure : {&soQuantity, &soAmount, &totalQuantity, &totalAmount}) {
        figure->setReadOnly(true);
        figure->setColor(clSilver);
        figure->setTabStop(false);
        figure->setAlignment(taRightJustify);
        figure->setText("0");
    }
    refund.setAlignment(taRightJustify);
    refund.setText("0");
    refund.OnKeyPress = [this](char& key) { refundKeyPress(key); };
    transDate.setKind(dtkDate);
    transDate.setDateTime(nowDateTime());

    // Only the title row exists until an order is loaded, and it cannot be fixed while no row
    // stands below it.
    grid.setRowCount(1);
    grid.setFixedRows(0);
    // The first and last columns are keys for the code, not for the reader: the product's oid,
    // which a barcode is matched against, and the order line's oid, which is what the return
    // refers to.
    setUpLineGrid(*this, {{"ID", 1},
                          {"貨品編號", 120},
                          {"貨品名稱", 270},
                          {"數量", 40},
                          {"單價", 80},
                          {"金額", 80},
                          {"已退", 50},
                          {"退貨", 50},
                          {"RID", 0}});

    // The last two actions have no text because no button shows them; they are reached by their
    // keys alone.
    setActions(*this, {
        {saveAction, "儲存不列印 F2", vkF2, &TSRForm::saveActionExecute},
        {savePrintAction, "儲存列印 F3", vkF3, &TSRForm::savePrintActionExecute},
        {printAction, "列印 F10", vkF10, &TSRForm::printActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TSRForm::cancelActionExecute},
        {helpAction, "說明 F1", vkF1, &TSRForm::helpActionExecute},
        {receiveAction, "", vkF4, &TSRForm::receiveActionExecute},
        {barcodeAction, "", vkF7, &TSRForm::barcodeActionExecute},
    });
    saveButton.setAction(&saveAction);
    savePrintButton.setAction(&savePrintAction);
    printButton.setAction(&printAction);
    printButton.setVisible(false);
    cancelButton.setAction(&cancelAction);
    for (auto [text, width] : {std::pair{"F1 說明", 70}, {"F2 儲蓄不列印", 110}, {"F3 儲存列印", 100},
                               {"F4 退款", 70}, {"F7 貨品條碼", 100}, {"F10 列印", 80}, {"Esc 離開", 80}})
        StatusBar1.setPanelText(StatusBar1.addPanel(width), text);
    OnShow = [this] { FormShow(); };
}

void TSRForm::formToRecord(SR& record)
{
    // The remark is copied into textPool, and the reset drops the copy of the call before. A
    // record filled earlier must not be used after this.
    textPool.reset();
    record.remark = textPool.copyString(remark.text().c_str());
    record.transDate = makeDbDateTime(transDate.dateTime());
    record.so = order;
    // Relies on refundAccepted having put a whole amount into the field, so it belongs after a
    // successful save.
    record.refund = textToInt(refund.text());
}

void TSRForm::appendLines(WWWconnection& con) const
{
    // Rows with a return of 0 are counted and sent too, so the number always agrees with the rows
    // that follow.
    con.appendInt4(grid.rowCount() - 1);
    for (int row = 1; row < grid.rowCount(); ++row) {
        SRItem line{};
        // A return line points to the line of the order, not to the product, because an order can
        // hold the same product twice.
        line.item = dbReference<SItem>(oid_t(int32_t(number(grid.cell(itemColumn, row)))));
        line.quantity = int16_t(number(grid.cell(returnColumn, row)));
        line.pack(con);
    }
}

void TSRForm::recordToForm(const SR& record)
{
    // Must come before loadOrder, which would otherwise turn down an order of another branch or a
    // cancelled one, though its return is already stored.
    viewing = true;
    // The remark lies in the reply, which the next request replaces.
    remark.setText(record.remark);
    refund.setText(formatAmount(record.refund));
    // Besides blocking input, this keeps computeTotal from replacing the stored refund with the
    // amount worked out from the lines.
    refund.setEnabled(false);
    transDate.setDateTime(toTDateTime(record.transDate));
    const int32_t returnOid = record.oid;
    const int32_t employeeOid = int32_t(record.employee.getOid());
    loadOrder(int32_t(record.so.getOid()));
    if (employeeOid != 0) {
        Employee author;
        if (requestRecord(*connection, "Employee", employeeOid) == statusDone && author.unpack(*connection))
            employee.setText(author.name);
    }
    connection->appendString("SRItem");
    connection->appendInt4(returnOid);
    bool received = requestListPage(*connection);
    // The reply is a run of pairs, order line and quantity, ended by an empty text. A failed read
    // ends it as well, and the pairs already read stay.
    while (received) {
        std::string item = connection->readString();
        if (item.empty() || connection->readFailed())
            break;
        std::string quantity = connection->readString();
        if (connection->readFailed())
            break;
        for (int row = 1; row < grid.rowCount(); ++row) {
            if (grid.cell(itemColumn, row) != item)
                continue;
            // "已退" shows what the other returns took back.
            grid.setCell(returnColumn, row, quantity);
            // The order's figure includes this return, so its own part is taken off. With 5 sold,
            // 3 returned in all and 2 of them here, the row shows 1 and 2; 4 are then returnable,
            // and computeTotal accepts the 2.
            grid.setCell(returnedColumn, row,
                         std::to_string(wholeUnits(grid.cell(returnedColumn, row)) - wholeUnits(quantity)));
        }
    }
    computeTotal();
    savePrintButton.setVisible(false);
    saveButton.setVisible(false);
}

// Used for a new return and a stored one. Each request replaces the reply before it, so the order
// is unpacked before the customer, the branch and the lines are asked for.
void TSRForm::loadOrder(int32_t orderOid)
{
    // The reply starts with the server's clock, or -2 when there is no such order.
    if (requestRecord(*connection, "SO", orderOid) == statusRefused)
        return;
    SO sold{};
    if (!sold.unpack(*connection))
        return;
    const int32_t soldAt = int32_t(sold.branch.getOid());
    if (!viewing) {
        const char* refusal = nullptr;
        // Only the employee's own branch takes back what it sold; an employee of every branch takes back
        // what any branch sold.
        const int32_t own = int32_t(loginEmployee.branch.getOid());
        if (own != 0 && soldAt != own)
            refusal = "只能在銷售分店退貨.";
        else if (sold.cancel)
            refusal = "洗衣單已注銷, 不能退貨.";
        if (refusal != nullptr) {
            // No order is left set, which tells pickOrder that nothing was loaded and lets
            // FormShow lead back to the order number.
            order = dbReference<SO>();
            showMessageBox(refusal, this);
            return;
        }
    }
    order = dbReference<SO>(oid_t(orderOid));
    orderBranch = soldAt;
    soDate.setDateTime(toTDateTime(sold.transDate));
    soId.setText(std::to_string(sold.id));
    // From here on Enter in the field does nothing, as soIdKeyPress checks for this; another order
    // can be chosen only with the button.
    soId.setReadOnly(true);
    soId.setColor(clSilver);
    // A control can take the focus only on a visible form, and recordToForm may run before the
    // form is shown.
    if (visible())
        barcode.setFocus();
    const int32_t customerOid = int32_t(sold.customer.getOid());
    showCustomer(customerOid);
    Branch seller;
    if (requestRecord(*connection, "Branch", soldAt) == statusDone && seller.unpack(*connection))
        branch.setText(seller.name);
    loadOrderLines(orderOid);
}

void TSRForm::showCustomer(int32_t customerOid)
{
    Customer buyer;
    // Without a customer record the three fields stay as they are, and the order still loads.
    if (requestRecord(*connection, "Customer", customerOid) != statusDone || !buyer.unpack(*connection))
        return;
    customerId.setText(buyer.id);
    customer.setText(buyer.name);
    customerRemark.setText(buyer.remark);
}

void TSRForm::loadOrderLines(int32_t orderOid)
{
    connection->appendString("SItemR");
    connection->appendInt4(orderOid);
    double sold = 0;
    double amount = 0;
    bool received = requestListPage(*connection);
    // The key of the order line goes to itemColumn, away from the rest, which fills the columns
    // from oidColumn through returnedColumn. The function then works on each row as it stands in
    // the grid.
    lines.readLines(*connection, received, itemColumn, oidColumn, returnedColumn + 1, [&](int row) {
        // An order line's price is its fee for the whole quantity: the line's amount is that fee, and a
        // unit comes back at the fee shared over the quantity.
        const double fee = number(grid.cell(priceColumn, row));
        const double pieces = number(grid.cell(soldColumn, row));
        // A fee of 90 for 3 pieces gives an amount of 90 and a unit price of 30, so returning 2
        // makes 60. The fee was read first because the price cell is overwritten here; with no
        // pieces the fee itself stays as the price.
        grid.setCell(amountColumn, row, formatAmount(fee));
        grid.setCell(priceColumn, row, formatAmount(pieces > 0 ? fee / pieces : fee));
        grid.setCell(returnColumn, row, "0");
        sold += pieces;
        // Added up from the cell, so that the sum matches the amounts shown.
        amount += number(grid.cell(amountColumn, row));
    });
    soQuantity.setText(formatTwoDecimals(sold));
    soAmount.setText(formatAmount(amount));
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        computeTotal();
    }
}

// With 5 sold and 2 already returned, 3 are left. What is being returned now is not taken off, so
// callers compare their own quantity with this.
int TSRForm::returnable(int row) const
{
    return wholeUnits(grid.cell(soldColumn, row)) - wholeUnits(grid.cell(returnedColumn, row));
}

// Stops at the first bad line, highlights it and shows one message; the totals and the refund then
// keep their former values. It also rewrites the cells it accepts, so it is more than a sum.
bool TSRForm::computeTotal()
{
    int32_t total = 0;
    double amount = 0;
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (!lines.isLine(row))
            continue;
        // Whole units, the fraction cut off; none below 0, none beyond what the line has left.
        double typed = -1;
        bool isNumber = true;
        try {
            typed = std::trunc(textToFloat(grid.cell(returnColumn, row)));
        } catch (const EConvertError&) {
            isNumber = false;
        }
        const char* refusal = nullptr;
        // 2.7 is cut to 2 and -0.5 to 0, while -1 is refused. The negated comparison also refuses
        // a value that cannot be compared. The upper limit is that of the 16 bits in which
        // appendLines sends a quantity, so 32768 is an error.
        if (!isNumber)
            refusal = " 行的數量錯誤.";
        else if (!(typed >= 0))
            refusal = " 行的數量不能少於0.";
        else if (typed > std::numeric_limits<int16_t>::max())
            refusal = " 行的數量錯誤.";
        if (refusal != nullptr) {
            currentRow = row;
            grid.repaint();
            showMessageBox("第 " + std::to_string(row) + refusal, this);
            return false;
        }
        const int quantity = int(typed);
        // The plain form matters: returnsCounted and gridMouseDown compare the cell with the text
        // "0", so "0.0" or "00" must not remain.
        grid.setCell(returnColumn, row, std::to_string(quantity));
        if (returnable(row) < quantity) {
            currentRow = row;
            grid.repaint();
            showMessageBox("退貨數量太大.", this);
            return false;
        }
        amount += quantity * number(grid.cell(priceColumn, row));
        total += quantity;
    }
    totalQuantity.setText(formatAmount(total, true));
    totalAmount.setText(formatAmount(amount, true));
    // The refund follows the lines only while its field is enabled. returnsCounted and
    // recordToForm disable it for just this reason.
    if (refund.enabled())
        refund.setText(formatAmount(amount, true));
    return true;
}

void TSRForm::FormShow()
{
    bool edit = editing();
    printButton.setVisible(!edit);
    cancelAction.setCaption(edit ? "取消 Esc" : "退出");
    barcodeLabel.setVisible(edit);
    barcode.setVisible(edit);
    savePrintButton.setVisible(edit);
    if (edit) {
        grid.setOptions(grid.options() | goEditing);
        grid.setEditorMode(false);
    } else {
        grid.setOptions(grid.options() & ~goEditing);
    }
    if (grid.rowCount() > 1) {
        // The cursor starts where the work is: in the return column while editing, else in the
        // product number.
        grid.setCol(edit ? returnColumn : productIdColumn);
        grid.setRow(1);
    }
    currentRow = 1;
    // Without an order there is nothing to scan against, so the order number comes first; with one
    // loaded, the barcode.
    if (edit)
        setActiveControl(order.getOid() == 0 ? static_cast<TWinControl*>(&soId) : &barcode);
    grid.repaint();
}

void TSRForm::pickOrder(const std::string& orderNumber)
{
    const auto& opener = shellWindows().pickOrder;
    // The order list is opened through a function installed elsewhere; while none is, picking does
    // nothing.
    if (!opener)
        return;
    int32_t picked = opener(*this, *connection, orderNumber);
    if (picked == 0)
        return;
    // May still refuse the order, so the result is judged by order afterwards, not by the number
    // picked.
    loadOrder(picked);
    // An order chosen from the list is the clerk's work as much as a number typed: Esc asks first.
    if (order.getOid() != 0)
        setTypedChanges(true);
    computeTotal();
}

void TSRForm::soIdKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    // A loaded order makes the field read-only, and Enter must not load another over it.
    if (soId.readOnly() || !editing())
        return;
    pickOrder(std::string(trimmedText(soId.text())));
}

void TSRForm::selectSOButtonClick()
{
    if (!editing())
        return;
    grid.setRowCount(1);
    pickOrder("");
}

// The same product may stand on several lines of an order. The first one with something left takes
// the unit: if one line has 2 of 2 coming back and the next 0 of 1, the second goes to 1. When all
// are full or none matches, no quantity changes.
bool TSRForm::returnOneOf(const std::string& productOid)
{
    int found = 0;
    for (int row = 1; row < grid.rowCount() && found == 0; ++row)
        if (lines.isLine(row) && grid.cell(oidColumn, row) == productOid &&
            wholeUnits(grid.cell(returnColumn, row)) < returnable(row))
            found = row;
    if (found != 0)
        grid.setCell(returnColumn, found, std::to_string(wholeUnits(grid.cell(returnColumn, found)) + 1));
    computeTotal();
    // Past the last row when no line took it: none is highlighted.
    currentRow = found != 0 ? found : grid.rowCount();
    grid.repaint();
    return found != 0;
}

void TSRForm::barcodeKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    std::string code(trimmedText(barcode.text()));
    // Enter without a barcode ends the scanning and goes to the refund with its text selected, so
    // that typing replaces the suggestion.
    if (code.empty()) {
        barcode.setText("");
        refund.setFocus();
        refund.selectAll();
        return;
    }
    connection->appendString("BS");
    // The search runs at the branch that sold the order, which need not be the employee's own.
    connection->appendInt4(orderBranch);
    connection->appendString(code.c_str());
    connection->appendInt1(0);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    // Either a refusal or the number of products found; the product itself follows only when there
    // is exactly one.
    int32_t found = connection->readInt4();
    ProductLookup lookup;
    if (found == statusRefused || (found == 1 && !lookup.unpack(*connection))) {
        showMessageBox("找不到條碼.", this);
    } else if (found == 1) {
        returnOneOf(std::to_string(lookup.oid));
    } else {
        // Several products share the barcode: the clerk picks the one returned.
        TProductListForm& list = productListFor(*this, *connection);
        // The list is shared with other uses, so every search field is set or cleared before it
        // loads.
        list.barcode.setText(code);
        list.offset = 0;
        list.priceBranch = orderBranch;
        list.id.setText("");
        list.name.setText("");
        list.loadList();
        int picked = 0;
        // The titles and one product: it is taken without showing the list.
        if (list.grid.rowCount() == 2) {
            picked = 1;
        } else {
            list.actionPanel.setVisible(false);
            if (list.showModal() == mrOk && list.grid.row() > 0 && list.grid.row() < list.grid.rowCount())
                picked = list.grid.row();
        }
        if (picked > 0)
            returnOneOf(list.grid.cell(0, picked));
    }
    barcode.setText("");
}

void TSRForm::gridSelectCell(int col, int row, bool& canSelect)
{
    canSelect = lines.canChoose(col, editing());
    if (!canSelect)
        return;
    currentRow = row;
    grid.repaint();
}

void TSRForm::gridKeyDown(int& key, TShiftState)
{
    if (key != vkReturn)
        return;
    key = 0;
    int col = grid.col();
    int row = grid.row();
    // The next line; the last one stays.
    if (col == returnColumn && row + 1 < grid.rowCount())
        ++row;
    // Comes before the editor opens again, because it may rewrite the text of the cell.
    computeTotal();
    grid.setEditorMode(true);
    grid.setFocus();
    grid.setCol(col);
    grid.setRow(row);
    currentRow = row;
    grid.repaint();
}

void TSRForm::gridMouseDown(TMouseButton, TShiftState, int x, int y)
{
    int col = -1, row = -1;
    grid.mouseToCell(x, y, col, row);
    if (row < 1)
        return;
    // A second click on a line returns all that is left of it, a third none.
    if (row == currentRow && col != returnColumn && editing() && lines.isLine(row)) {
        // With 5 sold and 2 already returned, a 0 becomes 3, and any other figure goes back to 0.
        // The return column itself is left out, since a click there is meant for typing.
        grid.setCell(returnColumn, row,
                     grid.cell(returnColumn, row) == "0" ? std::to_string(returnable(row)) : std::string("0"));
        computeTotal();
    }
    currentRow = row;
    grid.repaint();
}

void TSRForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    // currentRow decides which line is highlighted, so changing it shows only after a repaint.
    lines.drawCell(canvas, col, row, rect, currentRow);
}

void TSRForm::removeLineClick()
{
    if (!editing() || !lines.removeAsked(currentRow, nameColumn, this))
        return;
    computeTotal();
    grid.repaint();
}

void TSRForm::refundKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    saveButton.setFocus();
}

// The result is handed on as given, so the opener can tell the two save buttons apart. The
// quantities are checked before the refund, and a failure of the first leaves the second untried,
// so one message appears at a time.
void TSRForm::save(int result)
{
    // Rows emptied by removed lines go; the lines keep their order.
    if (lines.readyToSave(this, [this](int end) { return returnsCounted(end) && refundAccepted(); }))
        setModalResult(result);
}

bool TSRForm::returnsCounted(int end)
{
    // The refund typed stays.
    refund.setEnabled(false);
    bool counted = computeTotal();
    // Done before the result is looked at, so that the field does not stay locked after a refused
    // quantity.
    refund.setEnabled(true);
    if (!counted)
        return false;
    bool returned = false;
    // Comparing with "0" works because computeTotal has just written each accepted quantity as a
    // plain whole number. A return in which every line is 0 is turned down.
    for (int row = 1; row < end; ++row)
        if (grid.cell(returnColumn, row) != "0")
            returned = true;
    if (!returned)
        showMessageBox("請先輸入貨品.", this);
    return returned;
}

bool TSRForm::refundAccepted()
{
    // The refund is stored as a whole amount: the form shows what is stored.
    double amount = -1;
    try {
        // Text that is no number leaves -1 and is refused like a negative amount. 12.9 becomes 12,
        // and 0 is allowed. The upper limit is that of the 32-bit number formToRecord makes of it.
        amount = std::trunc(textToFloat(refund.text()));
    } catch (const EConvertError&) {
    }
    if (!(amount >= 0) || amount > std::numeric_limits<int32_t>::max()) {
        showMessageBox("金額錯誤.", this);
        refund.setFocus();
        refund.selectAll();
        return false;
    }
    refund.setText(formatAmount(amount, true));
    return true;
}

void TSRForm::saveActionExecute()
{
    if (saveButton.visible())
        save(mrOk);
}

void TSRForm::savePrintActionExecute()
{
    // F3 works whether or not the button is shown, so its visibility is checked here.
    if (savePrintButton.visible())
        save(mrYes);
}

void TSRForm::cancelActionExecute() { setModalResult(mrCancel); }

bool TSRForm::refundDiffers() const
{
    // The two amounts are written apart (a stored refund in the decimals, the goods' amount whole), so they
    // are compared as numbers; a text that is no number differs when its text does.
    try {
        return textToFloat(refund.text()) != textToFloat(totalAmount.text());
    } catch (const EConvertError&) {
        return refund.text() != totalAmount.text();
    }
}

void TSRForm::printActionExecute()
{
    if (!printButton.visible())
        return;
    if (grid.rowCount() <= 1) {
        showMessageBox("請先輸入貨品.", this);
        return;
    }
    TReceiptForm a4(this);
    ReceiptSetup layout;
    // The branch's own layout is optional: when none can be read, the receipt form prints with the
    // settings it was made with.
    if (requestRecord(*connection, "ReceiptSetup", int32_t(loginBranch.srSetup.getOid())) == statusDone &&
        layout.unpack(*connection))
        a4.recordToForm(layout);
    // The remark prints under the totals.
    a4.remark.setText("");
    const dbDateTime date = makeDbDateTime(transDate.dateTime());
    a4.drawDocument(grid, customer.text(), formatDate(date) + " " + formatTimeHHMM(date), id.text(), true);

    TPreview& preview = a4.GmPreview1;
    TCanvas& canvas = preview.canvas();
    preview.beginUpdate();
    const bool labels = a4.background.checked();
    const int right = a4.tableRight;
    // tableBottom is divided by 100 to reach the millimetres textAtMm works in, and the totals
    // start 5 mm lower: 12000 gives 125.
    int y = int(a4.tableBottom / 100.0) + 5;
    canvas.font.setBold(true);
    // Without the background only the captions are left out; the figures keep their places.
    if (labels)
        textAtMm(canvas, right - 30, y, "總額:");
    // Ends at the right edge of the table, whatever the length of the figure.
    textAtMm(canvas, right - textWidthMm(canvas, totalAmount.text()), y, totalAmount.text());
    // The refund gets its own line only when it is not the same as the goods' amount. With the
    // total at 125 it prints at 130, and the employee follows at 134; without it the employee
    // stands at 130.
    if (refundDiffers()) {
        y += 5;
        textAtMm(canvas, right - 30, y, "實額:");
        textAtMm(canvas, right - textWidthMm(canvas, refund.text()), y, refund.text());
        y -= 1;
    }
    canvas.font.setBold(false);
    y += 5;
    // Blanks take the place of the missing caption, so the name does not move to the left edge.
    if (a4.printEmployee.checked())
        textAtMm(canvas, right - 80, y, (labels ? std::string("負責員工: ") : std::string(15, ' ')) + employee.text());
    if (!trimmedText(remark.text()).empty())
        textAtMm(canvas, right - 80, y + 5, "備註: " + remark.text());
    preview.endUpdate();
    // Must follow endUpdate, which closes the drawing begun above.
    a4.print();
}

void TSRForm::helpActionExecute() { openHelpPage("sr.htm"); }

void TSRForm::receiveActionExecute()
{
    refund.setFocus();
    refund.selectAll();
}

void TSRForm::barcodeActionExecute()
{
    // F7 also works while a stored return is shown, when the field is hidden and cannot take the
    // focus.
    if (barcode.visible())
        barcode.setFocus();
}
