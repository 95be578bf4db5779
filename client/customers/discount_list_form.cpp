/*
 * Searches the discount schemes, shows them in a grid and sends what the user adds, changes or
 * copies to the server. A request is appended to the connection piece by piece and closed by a
 * command; its reply is then read in the order it was written. Column 0 of the grid carries the
 * scheme's oid, from which viewing, changing and copying fetch the stored record into a dialog.
 * After a successful save the row is filled from the dialog's texts, so the grid need not match
 * the search fields again until the next loadList.
 */
#include "client/customers/discount_list_form.h"

#include <string>

#include "client/customers/discount_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_cell.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/query_text.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"

namespace {

// The name under which the server would keep the list's print title.
const char* const printTitleName = "DiscountListForm";

}  // namespace

// The base class receives grid before that member is constructed, so the base constructor may keep
// the reference but must not use the grid yet.
TDiscountListForm::TDiscountListForm(TForm* owner)
    : TRecordListForm(owner, "Discount", grid), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), printButton(actionPanel), copyButton(actionPanel), closeButton(actionPanel),
      searchPanel(*this), idLabel(searchPanel), name(searchPanel), Label1(searchPanel), productName(searchPanel),
      Label2(searchPanel), status(searchPanel), searchButton(searchPanel), totalRecord(searchPanel), grid(*this),
      ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1), deleteAction(ActionList1),
      printAction(ActionList1), closeAction(ActionList1), helpAction(ActionList1)
{
    setCaption("優惠列表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);

    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TDiscountListForm::insertActionExecute, &insertButton},
        {updateAction, "檢視 F3", vkF3, &TDiscountListForm::updateActionExecute},
        {deleteAction, "刪除 F4", vkF4, &TDiscountListForm::deleteActionExecute, &deleteButton},
        {printAction, "列印 F10", vkF10, &TDiscountListForm::printActionExecute, &printButton},
        {closeAction, "關閉 Esc", vkEscape, &TDiscountListForm::closeActionExecute, &closeButton},
        {helpAction, "說明 F1", vkF1, &TDiscountListForm::helpActionExecute},
    });
    // F3, a double-click and Enter on a row view a scheme.
    placeButtonGrid({.left = 1, .top = 1, .columns = 6, .columnStep = 121, .rowStep = 40, .width = 120, .height = 39},
                    {{insertButton}, {deleteButton}, {printButton}, {copyButton, "複製加入"}, {closeButton},
                     {updateButton, "檢視 F3"}});
    // The button has the sixth and last place of the row, so hiding it leaves no gap between the
    // others.
    updateButton.setVisible(false);
    copyButton.setHint("加入資料");

    searchPanel.setAlign(alTop);
    searchPanel.setHeight(64);
    searchPanel.setTop(41);
    placeControls({
        {idLabel, 10, 6, 200, 22, "優惠名稱"},
        {name, 10, 30, 200, 26},
        {Label1, 230, 6, 200, 22, "貨品名稱"},
        {productName, 230, 30, 200, 26},
        {Label2, 450, 6, 100, 22, "狀態"},
        {status, 450, 30, 100, 26},
        {searchButton, 570, 29, 80, 28, "尋找"},
        {totalRecord, 670, 33, 200, 22},
    });
    // Both fields share one handler. The lambda copies the pointer, because the loop variable is
    // gone by the time a key is pressed.
    for (TEdit* field : {&name, &productName}) {
        field->setCharCase(ecUpperCase);
        field->OnKeyPress = [this, field](char& key) { nameKeyPress(*field, key); };
    }
    status.setStyle(csDropDownList);
    // The order matters: loadList takes index 1 as the active schemes and index 2 as the stopped
    // ones, and adds no state condition for index 0.
    for (const char* entry : {"所有", "可用", "停用"})
        status.addItem(entry);
    // Chosen before OnChange is assigned below, so this cannot start a search while the form is
    // still being built.
    status.setItemIndex(0);
    setHandlers(*this, {
        {copyButton.OnClick, &TDiscountListForm::copyButtonClick},
        {status.OnChange, &TDiscountListForm::searchButtonClick},
        {searchButton.OnClick, &TDiscountListForm::searchButtonClick},
    });

    grid.setAlign(alClient);
    grid.setColCount(6);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goMultiRowSelect |
                    goColSizing | goTitleSort);
    // A local copy keeps the caption's characters alive while setGridColumns reads them through
    // c_str(). Inside the constructor it hides the search field of the same name.
    const std::string name = idLabel.caption();
    // The oid column is one pixel wide and the category's oid has width 0: both are there for the
    // code to read, not for the user. The order has to match the order in which the server sends
    // the texts of a row.
    setGridColumns(grid, {{"ID", 1}, {name.c_str(), 300}, {"貨品類別", 200}, {"金額", 100}, {"數量", 100}, {"Cat", 0}});
    stretchWidestColumn(grid);
    grid.OnDblClick = [this] { gridDblClick(); };
    grid.OnKeyPress = [this](char& key) { gridKeyPress(key); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    OnShow = [this] { FormShow(); };
}

// Searches anew at each showing, with whatever the search fields hold by then.
void TDiscountListForm::FormShow() { loadList(); }

void TDiscountListForm::searchButtonClick() { loadList(); }

void TDiscountListForm::loadList()
{
    // A name overrides a product, either overrides the state.
    std::string condition;
    // Trimmed first, so a field holding only blanks counts as empty and lets the next condition
    // decide. With a name entered and "停用" chosen, for instance, active schemes of that name are
    // found too.
    std::string schemeName(trimmedText(name.text()));
    std::string product(trimmedText(productName.text()));
    if (!schemeName.empty())
        condition = likeText("name", schemeName);
    else if (!product.empty())
        condition = "exists i:(" + likeText("items[i].product.name", product) + ")";
    else if (status.itemIndex() == 1)
        condition = "stop=false";
    else if (status.itemIndex() == 2)
        condition = "stop=true";
    // Appended in every case; with no condition the query text is the ordering alone.
    condition += " order by name desc";

    connection->appendString("Discount");
    connection->appendString(condition.c_str());
    connection->sendCommand(listCommand);
    connection->receiveMessage();
    // The reply starts with the total, followed by the rows, each an oid and five texts.
    listedTotal = connection->readInt4();
    totalRecord.setCaption("總數: " + std::to_string(listedTotal));
    // The heading stops being a fixed row while it stands alone, and is fixed again below once a
    // scheme follows it. Cutting the grid to one row drops the schemes of the previous search.
    grid.setFixedRows(0);
    grid.setRowCount(1);
    for (;;) {
        std::string oid = connection->readString();
        // An empty oid marks the end of the rows. The check for a failed read ends the loop as
        // well when the reply breaks off.
        if (oid.empty() || connection->readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(0, row, oid);
        // Exactly five texts belong to a row; reading more or fewer would take the next row's oid
        // for a text, or a text for an oid.
        for (int col = 1; col <= 5; ++col)
            grid.setCell(col, row, connection->readString());
    }
    grid.clearRowSelect();
    grid.setSelection(TGridRect());
    // The first scheme is selected, so that the keys act on it at once.
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setRow(1);
        // The selection spans the row from the first column that is not fixed to the last one.
        grid.setSelection(TGridRect{grid.fixedCols(), 1, grid.colCount() - 1, 1});
    }
}

// The search runs before the field is emptied, because loadList reads the field. Once it is empty,
// a later change of the status is no longer overridden by this text.
void TDiscountListForm::nameKeyPress(TEdit& field, char& key)
{
    if (key != '\r')
        return;
    key = 0;
    loadList();
    field.setText("");
}

// Row 0 is the heading, so 0 can stand for "nothing chosen"; callers have to stop on it. When
// several rows are selected, only the first of them is used.
int TDiscountListForm::selectedRow()
{
    int row = grid.selectedRowCount() > 0 ? grid.selectedRow(0) : -1;
    if (row >= 1)
        return row;
    showMessageBox("請先選擇資料.", this);
    return 0;
}

// The request is the class name, the packed record and then the lines, closed by the insert
// command. It leaves the grid alone: callers judge the returned number and add the row themselves.
int32_t TDiscountListForm::insertScheme(TDiscountForm& dialog)
{
    Discount record{};
    dialog.formToRecord(record);
    // Set after formToRecord, which leaves the employee out, so the scheme is stored under whoever
    // is logged in now.
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    connection->appendString("Discount");
    record.pack(*connection);
    dialog.appendItems(*connection);
    connection->sendCommand(insertCommand);
    connection->receiveMessage();
    return connection->readInt4();
}

void TDiscountListForm::showTexts(const TDiscountForm& dialog, int row)
{
    grid.setCell(1, row, dialog.name.text());
    grid.setCell(2, row, dialog.category.text());
    grid.setCell(3, row, dialog.amount.text());
    grid.setCell(4, row, dialog.quantity.text());
}

// Makes room by moving every scheme down one row. In an empty list only the heading exists, so
// nothing moves and the added row is row 1 itself.
void TDiscountListForm::insertTopRow(const TDiscountForm& dialog, int32_t oid)
{
    int last = grid.rowCount();
    grid.setRowCount(last + 1);
    // Runs from the bottom up so that each row is copied before it is overwritten. With three
    // schemes last is 4: row 4 takes row 3, row 3 takes row 2, row 2 takes row 1.
    for (int row = last; row > 1; --row)
        for (int col = 0; col < grid.colCount(); ++col)
            grid.setCell(col, row, grid.cell(col, row - 1));
    // Row 1 still holds the scheme that was just moved down. Clearing it keeps that scheme's
    // category oid, which showTexts does not write, from staying with the new one.
    for (int col = 0; col < grid.colCount(); ++col)
        grid.setCell(col, 1, "");
    grid.setCell(0, 1, std::to_string(oid));
    showTexts(dialog, 1);
    // Needed when this is the first scheme, since loadList leaves an empty list without a fixed
    // row.
    grid.setFixedRows(1);
    // The new scheme is counted and chosen, as the list would show it after a search.
    totalRecord.setCaption("總數: " + std::to_string(++listedTotal));
    grid.clearRowSelect();
    grid.setRow(1);
}

// One dialog object serves all attempts, so after a refusal the user finds the entries unchanged
// and can correct them. Cancelling ends the loop without a new row.
void TDiscountListForm::insertRecord()
{
    TDiscountForm dialog(this);
    dialog.employee.setText(loginEmployeeName);
    // The dialog picks products without a branch's prices.
    TProductListForm& products = productListFor(*this, *connection);
    products.priceBranch = 0;
    products.loadList();
    dialog.connection = connection;
    while (dialog.showModal() == mrOk) {
        int32_t oid = insertScheme(dialog);
        if (oid >= -1) {
            insertTopRow(dialog, oid);
            return;
        }
        showMessageBox("無法加入.", this);
    }
}

// Fills a dialog that the caller owns and shows. The connection is handed over first because
// loadItems sends its own request, and that request comes after the record's reply has been read.
bool TDiscountListForm::showScheme(TDiscountForm& dialog, int row, int32_t& oid)
{
    dialog.connection = connection;
    oid = textToInt(grid.cell(0, row));
    Discount record{};
    // The record is unpacked only when the status reports success; the order of the two tests must
    // stay, as both read from the same reply.
    if (requestRecord(*connection, "Discount", oid) != statusDone || !record.unpack(*connection))
        return false;
    dialog.recordToForm(record);
    dialog.loadItems(oid);
    return true;
}

// Unlike adding, a change gets one attempt: after a refusal the message appears, the dialog is not
// shown again and the row keeps its old texts.
void TDiscountListForm::updateRecord(int row)
{
    TDiscountForm dialog(this);
    int32_t oid = 0;
    if (!showScheme(dialog, row, oid)) {
        showMessageBox("無法更改.", this);
        return;
    }
    if (dialog.showModal() != mrOk)
        return;
    Discount record{};
    dialog.formToRecord(record);
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    connection->appendString("Discount");
    // The oid goes between the class name and the record and tells the server which scheme to
    // change; a new scheme is sent without it.
    connection->appendInt4(oid);
    record.pack(*connection);
    dialog.appendItems(*connection);
    connection->sendCommand(updateCommand);
    connection->receiveMessage();
    if (connection->readInt4() < statusDone)
        showMessageBox("無法更改.", this);
    else
        showTexts(dialog, row);
}

// Loads the selected scheme into the dialog and sends it as a new one. The source's oid is not
// sent along, so the source stays as it is. The dialog opens with the source's name, and the
// refusal text reminds the user that names must differ.
void TDiscountListForm::copyButtonClick()
{
    if (!actionPanel.visible())
        return;
    int row = selectedRow();
    if (row == 0)
        return;
    TDiscountForm dialog(this);
    int32_t oid = 0;
    if (!showScheme(dialog, row, oid))
        return;
    while (dialog.showModal() == mrOk) {
        int32_t added = insertScheme(dialog);
        if (added >= -1) {
            insertTopRow(dialog, added);
            return;
        }
        showMessageBox("無法加入, 名稱不能相同.", this);
    }
}

// The label's caption serves as the noun, so a scheme named A gives "刪除優惠名稱'A'?".
std::string TDiscountListForm::deleteQuestion(int row)
{
    return "刪除" + idLabel.caption() + "'" + grid.cell(1, row) + "'?";
}

std::string TDiscountListForm::deleteRefusal(int row)
{
    return "無法刪除" + idLabel.caption() + "'" + grid.cell(1, row) + "'";
}

// Asks the server for a title, lets the user edit it and opens the preview. Cancelling the title
// question still opens the preview, just without titles.
void TDiscountListForm::printActionExecute()
{
    if (grid.rowCount() <= 1) {
        showMessageBox("No record.", this);
        return;
    }
    TPrintPreviewForm preview(this);
    preview.GmPreview1.setOrientation(printOrientation(grid));
    connection->appendString("PrintTitle");
    connection->appendString(printTitleName);
    connection->sendCommand(listCommand);
    connection->receiveMessage();
    std::string title = connection->readString();
    if (askInput("請輸入標題:", title, this, false)) {
        preview.setTitles(title, "", "");
        // The server keeps no title and answers nothing: nothing is read.
        connection->appendString("PrintTitle");
        connection->appendString(printTitleName);
        connection->appendString(title.c_str());
        connection->sendCommand(insertCommand);
    }
    preview.addGrid(50, 130, grid, 1);
    preview.showModal();
}

void TDiscountListForm::helpActionExecute() { openHelpPage("discount.htm"); }

// In choosing mode the form closes with mrOk only when a data row is selected, so a double-click
// in an empty list does nothing.
void TDiscountListForm::gridDblClick()
{
    if (actionPanel.visible())
        updateActionExecute();
    else if (grid.selectedRowCount() > 0 && grid.selectedRow(0) >= 1)
        setModalResult(mrOk);
}

void TDiscountListForm::gridKeyPress(char& key)
{
    if (key != '\r')
        return;
    // Clearing the key marks Enter as handled before the dialog opens or the form closes.
    key = 0;
    gridDblClick();
}

void TDiscountListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    drawListCell(grid, canvas, col, row, rect, 3);
}
