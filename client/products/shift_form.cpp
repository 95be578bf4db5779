/*
 * Edits one transfer of goods between two branches as a grid of product lines, or shows a stored
 * one. Lines scanned or picked go through fillLine, which asks the server for price and stock, and
 * the total is then counted again by computeTotal; the server's proposal is read straight into the
 * grid. Whether saveButton is visible decides between editing and showing, so an opener sets it
 * before showing the form. The opener must also set connection before any step that talks to the
 * server. A save only checks and closes with mrOk: the opener then takes the header from
 * formToRecord and the rows from appendLines.
 */
#include "client/products/shift_form.h"

#include "client/products/product_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_page.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

// Rows of a new form's grid, the title row included.
constexpr int designRows = 15;

const TDocumentLineLayout shiftLayout{
    TShiftForm::quantityColumn,
    {TShiftForm::oidColumn, TShiftForm::productIdColumn, TShiftForm::quantityColumn},
    {TShiftForm::priceColumn, TShiftForm::nameColumn, TShiftForm::stockColumn},
    {TShiftForm::productIdColumn, TShiftForm::nameColumn},
};

// A whole number of a text, 0 when it is none.
int32_t wholeNumber(const std::string& text)
{
    // Bad text is reported by throwing, while the callers read cells that may still be blank, so
    // they get 0 instead, which stands for no product or no number.
    try {
        return textToInt(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

}  // namespace

// The members are built in the order of the class, not of this list: ActionList1 must stay
// declared before the actions and grid before lines, since they are handed over here. connection
// is still null, so nothing in the constructor may ask the server.
TShiftForm::TShiftForm(TForm* owner)
    : TForm(owner), idLabel(*this), id(*this), transDateLabel(*this), transDate(*this), employeeLabel(*this),
      employee(*this), fromLabel(*this), from(*this), toLabel(*this), to(*this), barcodeLabel(*this), barcode(*this),
      autoFillButton(*this), addItemButton(*this), stockLeft(*this), totalQuantityLabel(*this), totalQuantity(*this),
      saveButton(*this), printButton(*this), cancelButton(*this), grid(*this), removeLine(PopupMenu1),
      ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1), printAction(ActionList1),
      helpAction(ActionList1), insertItemAction(ActionList1), lines(grid, shiftLayout)
{
    // The test is passed as a function because the opener may hide saveButton after the form is
    // made; it has to be answered at the time of closing.
    askBeforeClosing(*this, [this] { return editing(); });
    setCaption("調貨單");
    setPosition(poScreenCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);
    // The layout takes 800 by 600, so on a screen of just that size the form fills it.
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    // What is on the form: the fields by their labels, then the other controls.
    placeFields({.labelWidth = 84}, {
        {idLabel, "調貨編號:", id, 10, 10, 130, psDisabled},
        {transDateLabel, "調貨日期:", transDate, 250, 10, 140, psDisabled},
        {employeeLabel, "負責員工:", employee, 500, 10, 150, psReadOnly | psNoTabStop},
        {fromLabel, "由分店:", from, 10, 44, 130},
        {toLabel, "調至分店:", to, 250, 44, 140},
        {barcodeLabel, "貨品條碼:", barcode, 10, 78, 180},
    });
    // The buttons listed without a text get it from the action assigned to them further down.
    placeControls({
        {autoFillButton, 300, 74, 110, 32, "自動補貨"},
        {addItemButton, 420, 74, 110, 32},
        {grid, 10, 114, 770, 378},
        {stockLeft, 10, 500, 360, 22, "貨品庫存量:"},
        {totalQuantityLabel, 470, 498, 90, 26, "總數量:"},
        // Within the width of a printed page.
        {totalQuantity, 560, 498, 150, 26, "0"},
        {saveButton, 400, 530, 120, 34},
        {printButton, 530, 530, 120, 34},
        {cancelButton, 660, 530, 120, 34},
    });

    id.setCharCase(ecUpperCase);
    transDate.setKind(dtkDate);
    // The picker is disabled, so a new transfer keeps the date on which the form was made, even
    // when it is saved after midnight.
    transDate.setDateTime(nowDateTime());
    employee.setColor(clSilver);
    from.setStyle(csDropDownList);
    to.setStyle(csDropDownList);
    barcode.setCharCase(ecUpperCase);
    barcode.OnKeyPress = [this](char& key) { barcodeKeyPress(key); };
    autoFillButton.OnClick = [this] { autoFillButtonClick(); };
    addItemButton.setAction(&insertItemAction);

    // Fourteen blank rows wait below the titles, so a rowCount() above 1 does not prove that a
    // line was entered.
    grid.setRowCount(designRows);
    grid.setFixedRows(1);
    // The titles must stand in the order of the Column enum. The oid is data for the code, hence
    // its width of 1.
    setUpLineGrid(*this, {{"ID", 1}, {"貨品編號", 80}, {"數量", 50}, {"售價", 70}, {"項目名稱", 444}, {"由存量", 56}});

    stockLeft.setFontColor(clGray);
    totalQuantity.setAlignment(taRightJustify);
    totalQuantity.setColor(clInfoBk);
    for (TLabel* total : {&totalQuantityLabel, &totalQuantity}) {
        total->setFontBold(true);
        total->setFontHeight(19);
    }

    setActions(*this, {
        {saveAction, "儲存 F2", shortCut(vkF2), &TShiftForm::saveActionExecute},
        {cancelAction, "取消 Esc", shortCut(vkEscape), &TShiftForm::cancelActionExecute},
        {printAction, "列印 F10", shortCut(vkF10), &TShiftForm::printActionExecute},
        {helpAction, "說明 F1", shortCut(vkF1), &TShiftForm::helpActionExecute},
        {insertItemAction, "Ctrl+A", shortCut('A', ssCtrl), &TShiftForm::insertItemActionExecute},
    });
    saveButton.setAction(&saveAction);
    printButton.setAction(&printAction);
    cancelButton.setAction(&cancelAction);
    OnShow = [this] { FormShow(); };
}

TProductListForm& TShiftForm::products()
{
    return productListFor(*this, *connection);
}

// The index of the list is used as the index into branchIds, which holds only for lists filled in
// that order. A list with a single name, as for a stored transfer, must not be passed here.
int32_t TShiftForm::branchOid(const TComboBox& list)
{
    int index = list.itemIndex();
    return index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(size_t(index)) : 0;
}

void TShiftForm::recordToForm(const Shift& record)
{
    transDate.setDateTime(toTDateTime(record.transDate));
    id.setText(std::to_string(record.id));
    if (record.employee.getOid() == 0)
        return;
    // The name takes a request of its own, and its reply replaces the one the transfer came in.
    // When it fails, the employee field keeps its text.
    Employee author;
    if (requestRecord(*connection, "Employee", int32_t(record.employee.getOid())) == statusDone &&
        author.unpack(*connection))
        employee.setText(author.name);
}

// Fills only what the form knows by itself; the branches, the employee and the cancel flag are
// left to the opener.
void TShiftForm::formToRecord(Shift& record)
{
    record.transDate = makeDbDateTime(transDate.dateTime());
    std::string number(trimmedText(id.text()));
    record.id = number.empty() ? 0 : wholeNumber(number);
}

// Call it after a successful save. The count covers every row below the titles, so a blank row
// left in the grid would go out as a line with product 0 and quantity 0.
void TShiftForm::appendLines(WWWconnection& con) const
{
    con.appendInt4(grid.rowCount() - 1);
    for (int row = 1; row < grid.rowCount(); ++row) {
        ShItem line{};
        line.product = dbReference<Product>(oid_t(wholeNumber(grid.cell(oidColumn, row))));
        double quantity = 0;
        try {
            quantity = textToFloat(grid.cell(quantityColumn, row));
        } catch (const EConvertError&) {
        }
        // The cast cuts off a fraction, so 2.7 is sent as 2, and it needs a value that fits 16
        // bits.
        line.quantity = int16_t(quantity);
        line.pack(con);
    }
}

// A stored transfer brings one column fewer than the server's proposal does: the stock at the
// source is not part of it, so that cell gets "NA" and the column is closed to width 0.
void TShiftForm::loadItems(int32_t shiftOid)
{
    connection->appendString("ShItem");
    connection->appendInt4(shiftOid);
    lines.readLines(*connection, requestListPage(*connection), oidColumn, productIdColumn, 4,
                    [this](int row) { grid.setCell(stockColumn, row, "NA"); });
    grid.setColWidth(stockColumn, 0);
    if (grid.rowCount() > 1) {
        // A grid needs at least one row below its fixed ones, so the titles are fixed only once a
        // line is there.
        grid.setFixedRows(1);
        computeTotal();
    }
}

bool TShiftForm::computeTotal()
{
    // A refused quantity leaves the total shown before as it was.
    std::optional<int32_t> total = lines.totalQuantity(this);
    if (!total)
        return false;
    totalQuantity.setCaption(formatAmount(*total, true));
    return true;
}

// Runs at each showing, not just the first: the opener shows the same form again after a refused
// transfer, and once more with saveButton hidden after a stored one. Everything that depends on
// the mode is therefore set in both directions here.
void TShiftForm::FormShow()
{
    bool edit = editing();
    addItemButton.setVisible(edit);
    printButton.setVisible(!edit);
    cancelAction.setCaption(edit ? "取消 Esc" : "退出");
    // A source fixed by the opener stays fixed; the target is free again while the form edits.
    if (from.enabled())
        from.setEnabled(edit);
    to.setEnabled(edit);
    barcodeLabel.setVisible(edit);
    barcode.setVisible(edit);
    if (edit) {
        // Only the editing bit is changed; the other grid options stay as they were set up.
        grid.setOptions(grid.options() | goEditing);
        grid.setEditorMode(false);
    } else {
        grid.setOptions(grid.options() & ~goEditing);
    }
    if (grid.rowCount() > 1) {
        grid.setCol(productIdColumn);
        grid.setRow(1);
    }
    currentRow = 1;
    if (edit)
        setActiveControl(&barcode);
    grid.repaint();
}

bool TShiftForm::targetChosen()
{
    if (to.enabled() && to.itemIndex() < 0) {
        to.setFocus();
        showMessageBox("請先選擇調至分店", this);
        return false;
    }
    // The price and stock asked for each line belong to this pair of branches, so the target may
    // not change under lines already entered.
    if (to.itemIndex() >= 0)
        to.setEnabled(false);
    return true;
}

bool TShiftForm::branchesAccepted()
{
    if (from.itemIndex() < 0) {
        showMessageBox("未選擇由分行.", this);
        return false;
    }
    if (to.itemIndex() < 0) {
        showMessageBox("未選擇調至分行.", this);
        return false;
    }
    // Comparing the positions is enough because both lists hold the same branches in the same
    // order.
    if (from.itemIndex() == to.itemIndex()) {
        showMessageBox("分行不能相同.", this);
        return false;
    }
    return true;
}

void TShiftForm::showStock(int stock) { stockLeft.setCaption("貨品庫存量: " + formatAmount(stock, true)); }

// Also used on a row that already holds a product: picking again replaces it and puts the quantity
// back to 1. The cells are written before the server is asked, so the line exists even when no
// figures come back.
void TShiftForm::fillLine(int row, int32_t productOid, const std::string& productId, const std::string& name)
{
    grid.setCell(oidColumn, row, std::to_string(productOid));
    grid.setCell(productIdColumn, row, productId);
    grid.setCell(quantityColumn, row, "1");
    grid.setCell(priceColumn, row, "");
    grid.setCell(nameColumn, row, name);
    grid.setCell(stockColumn, row, "");
    grid.setFixedRows(1);
    // A line scanned or picked (or proposed) is the clerk's work as much as one typed: Esc asks first.
    setTypedChanges(true);
    connection->appendString("ProductShift");
    connection->appendInt4(productOid);
    connection->appendInt4(branchOid(from));
    connection->appendInt4(branchOid(to));
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    ProductLookup lookup;
    // Price and stock then stay blank, and the stock label keeps the figure of the line before.
    if (connection->readInt4() != statusDone || !lookup.unpack(*connection))
        return;
    grid.setCell(priceColumn, row, formatNumber(lookup.price));
    grid.setCell(stockColumn, row, std::to_string(lookup.quantity));
    showStock(lookup.quantity);
}

// The caller sets the search fields first. With no match the list is still shown, so that the user
// can search on; only a single match is taken unseen.
int TShiftForm::pickFromList(bool& shown)
{
    shown = false;
    TProductListForm& list = products();
    list.loadList();
    // Two rows are the titles and one product, which stands in row 1.
    if (list.grid.rowCount() == 2)
        return 1;
    list.actionPanel.setVisible(false);
    shown = true;
    if (list.showModal() != mrOk)
        return 0;
    // OK can come with the title row or no row current, which counts as nothing picked.
    int row = list.grid.row();
    return row > 0 && row < list.grid.rowCount() ? row : 0;
}

void TShiftForm::barcodeKeyPress(char& key)
{
    if (key != '\r')
        return;
    // Enter is used up here, so that the field does not handle it as well.
    key = 0;
    std::string code(trimmedText(barcode.text()));
    barcode.setText(code);
    // Enter on an empty field ends the scanning: the focus moves on to the save button.
    if (code.empty()) {
        saveButton.setFocus();
        return;
    }
    if (!targetChosen()) {
        barcode.setText("");
        return;
    }
    connection->appendString("BS");
    connection->appendInt4(branchOid(from));
    connection->appendString(code.c_str());
    connection->appendInt1(0);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    // The number is either a refusal or tells how many products have the barcode. Only for a
    // single one does the product follow in the same reply.
    int32_t found = connection->readInt4();
    ProductLookup lookup;
    if (found == statusRefused || (found == 1 && !lookup.unpack(*connection))) {
        showMessageBox("找不到條碼.", this);
    } else if (found == 1) {
        // The grid holds oids as text written by std::to_string, so the one sought is turned into
        // the same form.
        const std::string oid = std::to_string(lookup.oid);
        int row = 0;
        for (int r = 1; r < grid.rowCount() && row == 0; ++r)
            if (lines.isLine(r) && grid.cell(oidColumn, r) == oid)
                row = r;
        if (row != 0) {
            // Scanning a product already listed adds one to its line, 3 becoming 4, instead of
            // starting a second line. A quantity that is no number counts as 0 and becomes 1.
            grid.setCell(quantityColumn, row, formatAmount(wholeNumber(grid.cell(quantityColumn, row)) + 1, true));
            showStock(lookup.quantity);
        } else {
            // Copied now, because fillLine sends a request whose reply replaces the one just read.
            const std::string productId = lookup.id;
            const std::string name = lookup.name;
            row = lines.freeRow();
            showStock(lookup.quantity);
            fillLine(row, lookup.oid, productId, name);
        }
        computeTotal();
        currentRow = row;
        grid.repaint();
    } else {
        // Several products share the barcode: the list shows them at the source branch.
        TProductListForm& list = products();
        // The product list is shared and may still hold an earlier search, so the fields not
        // searched by are cleared: a leftover number or name would narrow the result.
        list.barcode.setText(code);
        list.offset = 0;
        list.priceBranch = branchOid(from);
        list.id.setText("");
        list.name.setText("");
        bool shown = false;
        if (int picked = pickFromList(shown); picked > 0) {
            int row = lines.freeRow();
            fillLine(row, wholeNumber(list.grid.cell(0, picked)), list.grid.cell(1, picked),
                     list.grid.cell(3, picked));
            computeTotal();
            currentRow = row;
        }
        barcode.setFocus();
        grid.repaint();
    }
    barcode.setText("");
}

void TShiftForm::gridKeyDown(int& key, TShiftState)
{
    if (key != vkReturn)
        return;
    key = 0;
    gridEnter(grid.col(), grid.row());
}

// Serves Enter in the grid and Ctrl+A alike. In the number column a picked product leads to its
// quantity and a cancelled pick stays; from the quantity it goes to the number of the next row.
void TShiftForm::gridEnter(int col, int row)
{
    if (!editing() || row < 1 || row >= grid.rowCount())
        return;
    if (!targetChosen())
        return;
    int nextCol = col + 1;
    int nextRow = row;
    bool shown = false;
    if (col == productIdColumn) {
        nextCol = productIdColumn;
        TProductListForm& list = products();
        list.barcode.setText("");
        list.name.setText("");
        std::string code(trimmedText(grid.cell(productIdColumn, row)));
        list.id.setText(code);
        if (!code.empty())
            list.offset = 0;
        list.priceBranch = branchOid(to);
        if (int picked = pickFromList(shown); picked > 0) {
            fillLine(row, wholeNumber(list.grid.cell(0, picked)), list.grid.cell(1, picked),
                     list.grid.cell(3, picked));
            nextCol = quantityColumn;
        }
    } else if (col == quantityColumn) {
        nextCol = productIdColumn;
        nextRow = row + 1;
        // With 15 rows, Enter in row 14 asks for row 15, which does not exist yet, so one is
        // appended before the cursor is sent there.
        if (nextRow >= grid.rowCount())
            lines.appendRow();
        else
            lines.scrollTo(nextRow);
    }
    // A column past the end, or one that may not be chosen, leaves the cursor in its column.
    if (nextCol >= grid.colCount() || !lines.canChoose(nextCol, true))
        nextCol = col;
    computeTotal();
    // The editor comes to the new cell with its text chosen, so that typing replaces a quantity of 1.
    grid.setEditorMode(true);
    grid.setFocus();
    grid.setCol(nextCol);
    grid.setRow(nextRow);
    currentRow = nextRow;
    grid.repaint();
}

// The shortcut is not tied to what the button shows, so the handler checks for itself that lines
// may be added.
void TShiftForm::insertItemActionExecute()
{
    if (!addItemButton.visible())
        return;
    int row = lines.freeRow();
    grid.setCol(productIdColumn);
    grid.setRow(row);
    gridEnter(productIdColumn, row);
}

// Works on currentRow, which gridMouseDown sets for any mouse button, so the line clicked to open
// the menu is the one asked about.
void TShiftForm::removeLineClick()
{
    if (!editing() || !lines.removeAsked(currentRow, nameColumn, this))
        return;
    computeTotal();
    grid.repaint();
}

void TShiftForm::autoFillButtonClick()
{
    // The proposal is worked out for a pair of branches, so both must be chosen, and differ,
    // before the server is asked.
    if (!branchesAccepted())
        return;
    connection->appendString("ShiftAuto");
    connection->appendInt4(branchOid(from));
    connection->appendInt4(branchOid(to));
    lines.readLines(*connection, requestListPage(*connection), oidColumn, productIdColumn, 5);
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        // The proposal is the target's: it stays the target.
        to.setEnabled(false);
        setTypedChanges(true);
    }
    currentRow = 1;
    grid.repaint();
}

// Sends nothing itself. mrOk hands the form back to the opener, which can show it again with its
// lines if the server refuses.
void TShiftForm::saveActionExecute()
{
    if (!editing())
        return;
    // Catches only a grid without rows; blank rows pass this test and are left to readyToSave.
    if (grid.rowCount() <= 1) {
        showMessageBox("請先輸入貨品.", this);
        return;
    }
    if (!branchesAccepted())
        return;
    // Lines typed below empty rows close up; none is dropped.
    if (lines.readyToSave(this, [this](int) { return computeTotal(); }))
        setModalResult(mrOk);
}

void TShiftForm::cancelActionExecute() { setModalResult(mrCancel); }

void TShiftForm::printActionExecute()
{
    if (grid.rowCount() <= 1) {
        showMessageBox("請先輸入貨品.", this);
        return;
    }
    TPrintPreviewForm preview(this);
    preview.lastTextColumn = -1;
    preview.setTitles(companyName, caption(), "");
    // The grid is drawn last, over what lies below it on the form.
    preview.drawControls(*this, 30, 120, true);
    preview.showModal();
}

void TShiftForm::helpActionExecute() { openHelpPage("shift.htm"); }

void TShiftForm::gridSelectCell(int col, int row, bool& canSelect)
{
    // While a stored transfer is shown every cell may be chosen, so the highlight can move
    // anywhere.
    canSelect = !editing() || lines.canChoose(col, true);
    if (!canSelect)
        return;
    currentRow = row;
    grid.repaint();
}

// gridSelectCell refuses some cells while editing, but a click on one of those should still
// highlight its line. A click on the titles or outside the cells keeps the line.
void TShiftForm::gridMouseDown(TMouseButton, TShiftState, int x, int y)
{
    int col = -1, row = -1;
    grid.mouseToCell(x, y, col, row);
    if (row > 0)
        currentRow = row;
    grid.repaint();
}

void TShiftForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    // The highlight is drawn from currentRow, which is why each change of it must be followed by a
    // repaint.
    lines.drawCell(canvas, col, row, rect, currentRow);
}
