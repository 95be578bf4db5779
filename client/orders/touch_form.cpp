/*
 * Runs the touch board of orders: it asks the server for one page by status, kind and offset and
 * keeps each order as a coded text in a grid cell. The cell text is the only store of an order's
 * mark, so reloading the board drops the marks and resets the count. Both ways of changing a
 * status feed barcodes to a TChangeStatusForm whose status has been set first, then reload the
 * board. The connection must be set before the window is shown, since FormShow loads at once.
 */
#include "client/orders/touch_form.h"

#include <memory>
#include <string>
#include <string_view>

#include "client/orders/change_status_form.h"
#include "client/orders/order_barcode.h"
#include "client/orders/touch2_form.h"
#include "client/orders/touch_buttons.h"
#include "client/shell/escape_key.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

namespace {

constexpr int boardColumns = 10;
constexpr int boardRows = 9;

// The parts of a board cell.
struct BoardCell {
    int32_t orderOid = 0;
    std::string number;  // the order's bare number
    std::string counts;  // garments in the status shown "/" all garments
    bool marked = false;
};

// Splits a cell text: "+57@1203#2/5" gives marked, oid 57, number "1203" and counts "2/5". An
// empty text, or one without "@" followed by "#", leaves the oid 0 and both texts empty, though a
// leading "+" still marks it.
BoardCell boardCell(std::string_view text)
{
    BoardCell cell;
    if (!text.empty() && text.front() == '+') {
        cell.marked = true;
        text.remove_prefix(1);
    }
    size_t at = text.find('@'), hash = text.find('#');
    if (at == std::string_view::npos || hash == std::string_view::npos || hash < at)
        return cell;
    try {
        cell.orderOid = textToInt(text.substr(0, at));
    } catch (const EConvertError&) {
    }
    cell.number = std::string(text.substr(at + 1, hash - at - 1));
    cell.counts = std::string(text.substr(hash + 1));
    return cell;
}

// Enter in the change window's barcode field, as if the barcode had been scanned.
void scan(TChangeStatusForm& change, const std::string& barcode)
{
    change.statusChange.setText(barcode);
    char key = '\r';
    change.statusChangeKeyPress(key);
}

// Text that is not a number counts as 0, so a bad caption or order number does not end a click
// handler with a conversion error.
int32_t orderNumber(const std::string& number)
{
    try {
        return textToInt(number);
    } catch (const EConvertError&) {
        return 0;
    }
}

}  // namespace

TTouchForm::TTouchForm(TForm* owner)
    : TForm(owner), status(*this), type(*this), select(*this), page(*this), Label1(*this), selectCount(*this),
      updateButton(*this), cancelButton(*this), grid(*this)
{
    setCaption("觸控更改狀況");
    setFontName("新細明體");
    setFontHeight(21);
    placeTouchWindow(*this);

    const struct {
        TStringGrid& buttons;
        int left;
        std::initializer_list<const char*> texts;
        void (TTouchForm::*click)(int, int);
        void (TTouchForm::*draw)(TCanvas&, int, int, const TRect&, TGridDrawState);
    } choices[] = {
        {status, 8, {"門市處理", "已送工場", "工場退回", "洗衣完成"}, &TTouchForm::statusClick, &TTouchForm::statusDrawCell},
        {type, 310, {"磅洗", "乾洗"}, &TTouchForm::typeClick, &TTouchForm::typeDrawCell},
        {select, 470, {"選擇", "點選"}, &TTouchForm::selectClick, &TTouchForm::selectDrawCell},
        {page, 630, {"上頁", "下頁"}, &TTouchForm::pageClick, &TTouchForm::pageDrawCell},
    };
    for (const auto& c : choices) {
        int cells = int(c.texts.size());
        // Each 70 pixel cell takes 71 with its grid line: four cells give 4 x 71 + 6 = 290, so the
        // status grid ends at 298, short of the next one at 310.
        c.buttons.setBounds(c.left, 8, cells * 71 + 6, 76);
        setUpTouchGrid(c.buttons, cells, 1, 70, 70, 21);
        setTouchCells(c.buttons, c.texts);
        // The member pointer is captured by value, as the table is gone once the constructor
        // returns.
        c.buttons.OnClickCell = [this, click = c.click](int col, int row) { (this->*click)(col, row); };
        c.buttons.OnDrawCell = [this, draw = c.draw](TCanvas& canvas, int col, int row, const TRect& rect,
                                                     TGridDrawState state) {
            (this->*draw)(canvas, col, row, rect, state);
        };
    }
    placeControls({
        {Label1, 790, 12, 50, 26, "己選"},
        {selectCount, 845, 12, 60, 26, "0"},
        {updateButton, 790, 44, 100, 38, "狀況"},
        {cancelButton, 900, 44, 100, 38, "關閉"},
        // A cell that the grid scrolled to on the press would lose the tap: the whole board fits.
        {grid, 8, 88, boardColumns * 100 + 8, boardRows * 67 + 8},
    });
    setHandlers(*this, {
        {updateButton.OnClick, &TTouchForm::updateButtonClick},
        {cancelButton.OnClick, &TTouchForm::cancelButtonClick},
    });
    closeOnEscape(*this, [this] { cancelButtonClick(); });

    setUpTouchGrid(grid, boardColumns, boardRows, 99, 66, 19);
    grid.OnClickCell = [this](int col, int row) { gridClick(col, row); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    OnShow = [this] { FormShow(); };
}

void TTouchForm::FormShow() { loadBoard(); }

void TTouchForm::loadBoard()
{
    // The old cells are emptied before the request, so when no answer comes the board is empty
    // instead of showing orders of another status.
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int col = 0; col < grid.colCount(); ++col)
            grid.setCell(col, row, "");
    // The request's fields are appended in this order before sendCommand: name, status, kind,
    // offset.
    connection->appendString("SOTouch");
    connection->appendInt1(chosenStatus);
    connection->appendInt1(chosenType);
    connection->appendInt4(offset);
    connection->sendCommand(listCommand);
    if (connection->receiveMessage()) {
        // The answer carries no count up front: an empty string or a failed read ends the list.
        for (int index = 0;; ++index) {
            std::string text = connection->readString();
            if (text.empty() || connection->readFailed())
                break;
            // Orders fill the board row by row: index 23 goes to column 3 of row 2. Index 90 needs
            // row 9, so a grid of 9 rows then grows to 10 before the cell is written.
            int row = index / grid.colCount();
            if (row >= grid.rowCount())
                grid.setRowCount(row + 1);
            grid.setCell(index % grid.colCount(), row, text);
        }
    }
    selectCount.setCaption("0");
    grid.repaint();
}

void TTouchForm::statusClick(int col, int)
{
    if (col < 0)
        return;
    chosenStatus = int8_t(col);
    status.repaint();
    // The offset belongs to the old list; the new one starts at its first order.
    offset = 0;
    loadBoard();
}

void TTouchForm::typeClick(int col, int)
{
    if (col < 0)
        return;
    chosenType = int8_t(col);
    type.repaint();
    offset = 0;
    loadBoard();
}

// Changing the mode does not reload, so the board keeps its marks and count.
void TTouchForm::selectClick(int col, int)
{
    if (col < 0)
        return;
    mode = int8_t(col);
    select.repaint();
}

// A page is the grid's cell count, 10 x 9 = 90 orders as set up. Going back from offset 0 gives
// -90, which is raised to 0.
void TTouchForm::pageClick(int col, int)
{
    int cells = grid.colCount() * grid.rowCount();
    if (col == 0)
        offset = std::max(offset - cells, 0);
    else if (col == 1)
        offset += cells;
    loadBoard();
}

void TTouchForm::gridClick(int col, int row)
{
    std::string text = col >= 0 && row >= 0 ? grid.cell(col, row) : std::string();
    if (text.empty())
        return;
    BoardCell cell = boardCell(text);
    if (mode == 0) {
        // Marking puts "+" in front of the cell text and unmarking cuts it off. The caption's
        // count follows by one, which updateButtonClick relies on when it compares it with "0".
        grid.setCell(col, row, cell.marked ? text.substr(1) : "+" + text);
        int count = orderNumber(selectCount.caption()) + (cell.marked ? -1 : 1);
        selectCount.setCaption(std::to_string(count));
        grid.repaint();
        return;
    }
    // The window object must outlive its modal run, because the chosen status and the ticks are
    // read from it afterwards.
    auto lines = std::make_unique<TTouch2Form>(this);
    lines->orderOid = cell.orderOid;
    lines->connection = connection;
    if (lines->showModal() != mrOk)
        return;
    {
        // This change window is never shown; it only takes the scans. It is destroyed at the end
        // of the block, before the board reloads.
        TChangeStatusForm change(this);
        change.connection = connection;
        if (lines->chosenStatus >= 0 && lines->chosenStatus < change.status.itemCount()) {
            change.status.setItemIndex(lines->chosenStatus);
            // Row 0 is skipped. The line number is appended to the order's ticket barcode, so each
            // scan names one garment: line "02" adds "02" at the end.
            for (int line = 1; line < lines->grid.rowCount(); ++line)
                if (lines->grid.cell(10, line) == "是")
                    scan(change, ticketBarcode(orderNumber(cell.number)) + lines->grid.cell(1, line));
        }
    }
    loadBoard();
}

// Changes the marked orders one after another. The ticket barcode is scanned without a line number
// here, which stands for the whole order.
void TTouchForm::updateButtonClick()
{
    if (selectCount.caption() == "0") {
        showMessageBox("請先選擇更改項目.", this);
        return;
    }
    TChangeStatusForm picker(this);
    picker.connection = connection;
    // The grid is made to fill the window, which turns it into a status picker; the same object
    // takes the scans once it has closed.
    picker.grid.setAlign(alClient);
    picker.grid.setVisible(true);
    // An index from pickerExitIndex upwards is not a status; like a cancel, it leaves the board
    // and its marks as they are.
    if (picker.showModal() != mrOk || picker.chosenIndex >= pickerExitIndex)
        return;
    picker.status.setItemIndex(picker.chosenIndex);
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int col = 0; col < grid.colCount(); ++col) {
            // Empty cells parse as unmarked and are passed over.
            BoardCell cell = boardCell(grid.cell(col, row));
            if (cell.marked)
                scan(picker, ticketBarcode(orderNumber(cell.number)));
        }
    }
    loadBoard();
}

void TTouchForm::cancelButtonClick() { setModalResult(mrCancel); }

void TTouchForm::statusDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    drawChoiceCell(status, canvas, rect, status.cell(col, row), col == chosenStatus);
}

void TTouchForm::typeDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    drawChoiceCell(type, canvas, rect, type.cell(col, row), col == chosenType);
}

void TTouchForm::selectDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    drawChoiceCell(select, canvas, rect, select.cell(col, row), col == mode);
}

void TTouchForm::pageDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    // The paging buttons hold no choice, so neither is drawn as chosen.
    drawChoiceCell(page, canvas, rect, page.cell(col, row), false);
}

void TTouchForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    std::string text = grid.cell(col, row);
    if (text.empty()) {
        canvas.brush.color = grid.color();
        canvas.brush.style = bsSolid;
        canvas.fillRect(rect);
        return;
    }
    BoardCell cell = boardCell(text);
    canvas.brush.color = cell.marked ? clHighlight : clWhite;
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    canvas.font.color = cell.marked ? clWhite : clBlack;
    canvas.textOut(rect.left + 1, rect.top + 3, cell.number);
    // The counts are right-aligned in the lower half: their width is taken off the right edge,
    // with 3 pixels kept free.
    canvas.textOut(rect.right - 3 - canvas.textWidth(cell.counts), rect.top + rect.height() / 2 + 3, cell.counts);
}
