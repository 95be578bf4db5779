/*
 * Runs the dialog for one product category: its name and code, a grid of amount and points tiers,
 * and a grid of type names. Row 0 of both grids holds the titles and data starts at row 1, so a
 * grid without data has a row count of 1. Tier edits touch the grid alone, and the caller reads
 * them out of it. Type edits depend on categoryOid: at 0 they also stay in the grid, otherwise
 * sendType asks the server first and the grid follows only if the status is not below -1. For a
 * stored category the caller sets connection and categoryOid before the dialog is shown.
 */
#include "client/codes/product_category_form.h"

#include "client/codes/code_help.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/products.h"

namespace {

// A grid of two columns under its titles, its buttons under it, inside a group box.
void arrangeGroup(TGroupBox& group, TStringGrid& list, TButton& insert, TButton& update, TButton& remove,
                  std::initializer_list<TGridColumn> columns)
{
    list.setBounds(10, 26, group.width() - 20, 180);
    list.setColCount(2);
    list.setRowCount(1);
    list.setFixedCols(0);
    // The title row is not fixed yet, because it is the only row; fixTitles fixes it when the
    // first data row arrives.
    list.setFixedRows(0);
    list.setDefaultRowHeight(28);
    list.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    setGridColumns(list, columns);
    placeControls({
        {insert, 10, 214, 90, 34, "加入"},
        {update, 106, 214, 90, 34, "更改"},
        {remove, 202, 214, 90, 34, "刪除"},
    });
}

}  // namespace

TProductCategoryForm::TProductCategoryForm(TForm* owner)
    : TForm(owner), nameLabel(*this), name(*this), idLabel(*this), id(*this), GroupBox1(*this), grid(GroupBox1),
      insertButton(GroupBox1), updateButton(GroupBox1), deleteButton(GroupBox1), GroupBox2(*this), type(GroupBox2),
      XiButton1(GroupBox2), XiButton3(GroupBox2), XiButton2(GroupBox2), uSave(*this), cancelButton(*this),
      ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("貨品類別資料");
    setPosition(poOwnerFormCenter);
    setBorderStyle(bsDialog);
    setFontHeight(16);
    setBounds(0, 0, 888, 408);

    id.setCharCase(ecUpperCase);
    placeControls({
        {nameLabel, 16, 17, 125, 26, "貨品類別名稱:"},
        {name, 145, 16, 250, 26},
        {idLabel, 440, 17, 125, 26, "貨品類別編號:"},
        {id, 570, 16, 150, 26},
        {GroupBox1, 16, 56, 420, 260, "積分設定"},
        {GroupBox2, 450, 56, 416, 260, "類型設定"},
        {uSave, 570, 326, 140, 40},
        {cancelButton, 726, 326, 140, 40},
    });
    arrangeGroup(GroupBox1, grid, insertButton, updateButton, deleteButton, {{"金額", 100}, {"值分", 100}});
    // The oid column is 1 wide: the code reads the oid from cell 0 while the user sees the name.
    arrangeGroup(GroupBox2, type, XiButton1, XiButton3, XiButton2, {{"OID", 1}, {"名稱", 100}});
    // A double click on either grid does the same as that grid's change button.
    setHandlers(*this, {
        {grid.OnDblClick, &TProductCategoryForm::updateButtonClick},
        {insertButton.OnClick, &TProductCategoryForm::insertButtonClick},
        {updateButton.OnClick, &TProductCategoryForm::updateButtonClick},
        {deleteButton.OnClick, &TProductCategoryForm::deleteButtonClick},
        {type.OnDblClick, &TProductCategoryForm::XiButton3Click},
        {XiButton1.OnClick, &TProductCategoryForm::XiButton1Click},
        {XiButton3.OnClick, &TProductCategoryForm::XiButton3Click},
        {XiButton2.OnClick, &TProductCategoryForm::XiButton2Click},
    });

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TProductCategoryForm::saveActionExecute, &uSave},
        {cancelAction, "取消 Esc", vkEscape, &TProductCategoryForm::cancelActionExecute, &cancelButton},
        {helpAction, "說明 F1", vkF1, &TProductCategoryForm::helpActionExecute},
    });
    uSave.setHint("儲存資料");
}

// Keeps the record's version beside the fields, so that formToRecord can hand it back with the
// edited values.
void TProductCategoryForm::recordToForm(const ProductCategory& record)
{
    id.setText(record.id);
    name.setText(record.name);
    version = record.version;
}

void TProductCategoryForm::formToRecord(ProductCategory& record)
{
    // The pool starts over on each call, so the texts of a record filled by an earlier call must
    // not be used after this one.
    pool.reset();
    record.id = pool.copyString(id.text().c_str());
    record.name = pool.copyString(name.text().c_str());
    record.version = version;
}

void TProductCategoryForm::addTier(float price, float coupon)
{
    // The old row count is the index of the new last row: with the titles alone it is 1, and the
    // first tier lands in row 1.
    int row = grid.rowCount();
    grid.setRowCount(row + 1);
    grid.setCell(0, row, formatNumber(price));
    grid.setCell(1, row, formatNumber(coupon));
    fixTitles(grid);
}

void TProductCategoryForm::addType(int32_t typeOid, const std::string& typeName)
{
    int row = type.rowCount();
    type.setRowCount(row + 1);
    // The empty text must not be read back as a number; the handlers convert this cell only when
    // categoryOid is set.
    type.setCell(0, row, typeOid != 0 ? std::to_string(typeOid) : "");
    type.setCell(1, row, typeName);
    fixTitles(type);
}

void TProductCategoryForm::saveActionExecute()
{
    // A name of blanks alone counts as empty. Without a modal result the dialog stays open for
    // another try.
    if (trimmedText(name.text()).empty()) {
        showMessageBox("請輸入名稱", this);
        name.setFocus();
        return;
    }
    setModalResult(mrOk);
}

void TProductCategoryForm::cancelActionExecute() { setModalResult(mrCancel); }

void TProductCategoryForm::helpActionExecute() { openProgramPage("client_help/setting.htm"); }

int TProductCategoryForm::selectedRow(const TStringGrid& list)
{
    // Row 0 holds the titles, so 0 can stand for no selection. In a grid of 3 rows, 1 and 2 are
    // returned as they are and anything else gives 0.
    int row = list.selection().top;
    return row >= 1 && row < list.rowCount() ? row : 0;
}

void TProductCategoryForm::fixTitles(TStringGrid& list)
{
    // The first data row: the titles become fixed and the selection moves onto it.
    if (list.fixedRows() != 0)
        return;
    // Both callers add their row before calling, so row 1 exists when it is selected here. For
    // later rows the early return leaves the selection alone.
    list.setFixedRows(1);
    list.setRow(1);
}

void TProductCategoryForm::removeRow(TStringGrid& list, int row)
{
    // Rows move up from the top down, so that each is copied before it is overwritten. Removing
    // row 2 of data rows 1 to 4 copies 3 into 2 and 4 into 3, and the last row is then dropped.
    for (int below = row + 1; below < list.rowCount(); ++below)
        for (int col = 0; col < list.colCount(); ++col)
            list.setCell(col, below - 1, list.cell(col, below));
    // The titles are released before the count falls to 1, so the fixed row is never the whole
    // grid. It also lets fixTitles act again on the next first row.
    if (list.rowCount() == 2)
        list.setFixedRows(0);
    list.setRowCount(list.rowCount() - 1);
}

bool TProductCategoryForm::askNumber(const char* prompt, std::string text, float& number)
{
    // The text is this method's own copy: askInput starts from it and leaves the answer in it.
    if (!askInput(prompt, text, this, false))
        return false;
    try {
        // The conversion throws before the assignment, so number keeps its value when false is
        // returned.
        number = textToReal4(text);
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), this);
        return false;
    }
    return true;
}

void TProductCategoryForm::insertButtonClick()
{
    float amount = 0;
    if (!askNumber("請輸入金額: ", "", amount))
        return;
    // textToReal4 has already refused infinities and NaN, so this one comparison settles the range
    // before the points are asked for.
    if (amount <= 0) {
        showMessageBox("不能輸入少於0.", this);
        return;
    }
    float points = 0;
    if (!askNumber("請輸入積分: ", "", points))
        return;
    // After the tiers of the same amount or less: the server takes them from the last one back.
    int place = grid.rowCount();
    // Finds the first tier with a greater amount. With tiers of 100, 200 and 300, a new 200 gets
    // row 3, behind the equal one, and a new 400 keeps row 4, the end.
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (textToFloat(grid.cell(0, row)) > amount) {
            place = row;
            break;
        }
    }
    addTier(amount, points);
    // Shifts from the bottom up, so that no tier is overwritten before it is copied. With place 3
    // and a last row of 4, row 3 goes to row 4 and the new tier is then written into row 3.
    for (int row = grid.rowCount() - 1; row > place; --row)
        for (int col = 0; col < 2; ++col)
            grid.setCell(col, row, grid.cell(col, row - 1));
    grid.setCell(0, place, formatNumber(amount));
    grid.setCell(1, place, formatNumber(points));
}

// The amount cannot be changed here, which keeps the ascending order without moving rows.
void TProductCategoryForm::updateButtonClick()
{
    int row = selectedRow(grid);
    float points = 0;
    if (row == 0 || !askNumber("請輸入積分: ", grid.cell(1, row), points))
        return;
    grid.setCell(1, row, formatNumber(points));
}

void TProductCategoryForm::deleteButtonClick()
{
    int row = selectedRow(grid);
    if (row == 0 || !askYesNo("刪除金額 '" + grid.cell(0, row) + "' 的設定嗎?", this, false))
        return;
    removeRow(grid, row);
}

// The request is the table name, the category, the type's oid except on an insert, and the name
// unless it is null, as for a delete. The order of the parts is fixed by the server's reading.
int32_t TProductCategoryForm::sendType(int32_t command, int32_t typeOid, const std::string* typeName)
{
    connection->appendString("ProductType");
    connection->appendInt4(categoryOid);
    if (command != insertCommand)
        connection->appendInt4(typeOid);
    if (typeName != nullptr)
        connection->appendString(typeName->c_str());
    connection->sendCommand(command);
    connection->receiveMessage();
    return connection->readInt4();
}

void TProductCategoryForm::XiButton1Click()
{
    std::string typeName;
    if (!askInput("請輸入類型名稱:", typeName, this, false))
        return;
    int32_t typeOid = 0;
    if (categoryOid != 0) {
        typeOid = sendType(insertCommand, 0, &typeName);
        // The answer to an insert doubles as the new type's oid, which goes into the grid so that
        // the type can be renamed or deleted later.
        if (typeOid < -1) {
            showMessageBox("無法加入.", this);
            return;
        }
    }
    addType(typeOid, typeName);
}

void TProductCategoryForm::XiButton3Click()
{
    int row = selectedRow(type);
    std::string typeName = type.cell(1, row);
    if (row == 0 || !askInput("請輸入名稱: ", typeName, this, false))
        return;
    // categoryOid is tested first: for a new category the oid cell is empty and connection is
    // null, and neither is touched.
    if (categoryOid != 0 && sendType(updateCommand, textToInt(type.cell(0, row)), &typeName) < -1) {
        showMessageBox("無法更改.", this);
        return;
    }
    type.setCell(1, row, typeName);
}

void TProductCategoryForm::XiButton2Click()
{
    int row = selectedRow(type);
    if (row == 0 || !askYesNo("刪除類型名稱 '" + type.cell(1, row) + "' 嗎?", this, false))
        return;
    if (categoryOid != 0 && sendType(deleteCommand, textToInt(type.cell(0, row)), nullptr) < -1) {
        showMessageBox("無法刪除.", this);
        return;
    }
    removeRow(type, row);
}
