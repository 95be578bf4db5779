/*
 * Lists the garments of one order in a touch grid, where the clerk picks a new status and ticks
 * the lines it is for. The lines are requested when the window is shown, so orderOid must be set
 * before that. The tick column and the number in selectCount describe the same selection and
 * change together. The window sends no status change itself: it closes with mrOk or mrCancel,
 * leaving chosenStatus and the ticks as the result.
 */
#include "client/orders/touch2_form.h"

#include <string>

#include "client/orders/touch_buttons.h"
#include "client/shell/escape_key.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"

namespace {

// Titles with widths, in the order FormShow fills the cells. The first column holds the product
// text and is only 1 wide, so it is practically out of sight.
const TGridColumn lineColumns[] = {{"ID", 1},        {"項目", 50}, {"嘜號", 80}, {"項目", 300}, {"牌子", 80}, {"顏色", 80},
                              {"洗衣指示", 80}, {"配件", 80}, {"備註", 80}, {"狀況", 50},  {"更改", 50}};
constexpr int lineColumnCount = 11;
// The ticks are kept nowhere else: "是" in this column means chosen, "否" not chosen.
constexpr int tickColumn = 10;
// Rows a page tap scrolls, and the top row below which "上頁" goes back to the first line.
constexpr int pageRows = 8;
constexpr int firstPageLimit = 10;

}  // namespace

void placeTouchWindow(TForm& form)
{
    form.setPosition(poScreenCenter);
    // Within a screen of 1024 x 768 with the frame that the window system gives it.
    form.setBounds(0, 0, 1024, 740);
    if (screenWidth() == 1020 && screenHeight() == 768)
        form.setWindowState(wsMaximized);
}

TTouch2Form::TTouch2Form(TForm* owner)
    : TForm(owner), status(*this), XiButton1(*this), cancelButton(*this), page(*this), updateButton(*this),
      Label1(*this), selectCount(*this), grid(*this)
{
    setCaption("觸控更改狀況");
    setFontName("新細明體");
    setFontHeight(19);
    placeTouchWindow(*this);

    // The width of a touch grid follows from its cells: nine of 70 with a line of 1 each make 639,
    // and 6 more give 645.
    placeControls({
        {status, 8, 8, 9 * 71 + 6, 76},
        {page, 664, 8, 2 * 71 + 6, 76},
        {XiButton1, 820, 8, 90, 34, "更改狀況"},
        {cancelButton, 920, 8, 90, 34, "關閉"},
        {updateButton, 820, 48, 90, 34, "全選"},
        {Label1, 8, 90, 130, 24, "己選"},
        {selectCount, 140, 90, 60, 24, "0"},
        {grid, 8, 120, 1000, 580},
    });
    setUpTouchGrid(status, 9, 1, 70, 70, 21);
    // The position in this list is the status code, since statusClick stores the column as
    // chosenStatus. Reordering the texts would change which status a tap chooses.
    setTouchCells(status, {"門市處理", "已送工場", "工場退回", "洗衣完成", "已取未付", "客戶己送", "禮賓部完", "已取已付", "自取"});
    status.setCol(chosenStatus);
    status.OnClickCell = [this](int col, int row) { statusClick(col, row); };
    status.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        statusDrawCell(canvas, col, row, rect, state);
    };
    setUpTouchGrid(page, 2, 1, 70, 70, 21);
    setTouchCells(page, {"上頁", "下頁"});
    page.OnClickCell = [this](int col, int row) { pageClick(col, row); };
    page.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        pageDrawCell(canvas, col, row, rect, state);
    };
    setHandlers(*this, {
        {XiButton1.OnClick, &TTouch2Form::XiButton1Click},
        {cancelButton.OnClick, &TTouch2Form::cancelButtonClick},
        {updateButton.OnClick, &TTouch2Form::updateButtonClick},
    });
    closeOnEscape(*this, [this] { cancelButtonClick(); });

    grid.setColCount(lineColumnCount);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(64);
    grid.setFontName("新細明體");
    grid.setFontHeight(19);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine);
    setGridColumns(grid, lineColumns);
    grid.OnClickCell = [this](int col, int row) { gridClick(col, row); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    OnShow = [this] { FormShow(); };
}

// Starts again from the header row alone, so that showing the window twice does not list the lines
// twice.
void TTouch2Form::FormShow()
{
    connection->appendString("SItem");
    connection->appendInt4(orderOid);
    connection->sendCommand(listCommand);
    grid.setRowCount(1);
    if (connection->receiveMessage()) {
        for (;;) {
            std::string product = connection->readString();
            // An empty product text ends the list; a failed read ends it too, so a broken reply
            // cannot loop on.
            if (product.empty() || connection->readFailed())
                break;
            int row = grid.rowCount();
            grid.setRowCount(row + 1);
            grid.setCell(0, row, product);
            grid.setCell(1, row, (row < 10 ? "0" : "") + std::to_string(row));
            grid.setCell(2, row, connection->readString());
            grid.setCell(3, row, connection->readString());
            // Fields not shown must still be read, or the following ones would land in the wrong
            // columns and the next line would start in the middle of this one.
            for (int skipped = 0; skipped < 4; ++skipped)  // quantity, amount, discount, regular amount
                connection->readString();
            for (int col = 4; col <= 9; ++col)
                grid.setCell(col, row, connection->readString());
            grid.setCell(tickColumn, row, "否");
        }
    }
    int lines = grid.rowCount() - 1;
    if (lines > 0)
        grid.setFixedRows(1);
    Label1.setCaption("總: " + std::to_string(lines) + " 己選:");
    status.repaint();
}

void TTouch2Form::statusClick(int col, int)
{
    if (col < 0)
        return;
    chosenStatus = int8_t(col);
    status.repaint();
}

// Going up from row 9 leads to row 1, from row 10 to row 2. Going down stops when the step would
// pass the last row: with 21 rows, 9 leads to 17, and 17 stays.
void TTouch2Form::pageClick(int col, int)
{
    if (col == 0) {
        grid.setTopRow(grid.topRow() < firstPageLimit ? 1 : grid.topRow() - pageRows);
    } else if (col == 1) {
        if (grid.topRow() + pageRows < grid.rowCount())
            grid.setTopRow(grid.topRow() + pageRows);
    }
}

void TTouch2Form::gridClick(int, int row)
{
    // Taps on the header or outside the lines are ignored, so the header text is never taken for a
    // tick.
    if (row < 1 || row >= grid.rowCount())
        return;
    bool ticked = grid.cell(tickColumn, row) == "是";
    grid.setCell(tickColumn, row, ticked ? "否" : "是");
    // The count is read back from the caption, which must therefore hold nothing but a number.
    selectCount.setCaption(std::to_string(std::stoi(selectCount.caption()) + (ticked ? -1 : 1)));
    grid.repaint();
}

void TTouch2Form::updateButtonClick()
{
    for (int row = 1; row < grid.rowCount(); ++row)
        grid.setCell(tickColumn, row, "是");
    // The count is set outright rather than added to, since some lines may have been ticked
    // before; the header row is not counted.
    selectCount.setCaption(std::to_string(grid.rowCount() - 1));
    grid.repaint();
}

// Refuses to close with mrOk while nothing is ticked.
void TTouch2Form::XiButton1Click()
{
    if (selectCount.caption() == "0") {
        showMessageBox("請先選擇更改項目.", this);
        return;
    }
    setModalResult(mrOk);
}

void TTouch2Form::cancelButtonClick() { setModalResult(mrCancel); }

void TTouch2Form::statusDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    // The chosen status is marked only while drawing, which is why statusClick repaints the grid.
    drawChoiceCell(status, canvas, rect, status.cell(col, row), col == chosenStatus);
}

void TTouch2Form::pageDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    drawChoiceCell(page, canvas, rect, page.cell(col, row), false);
}

void TTouch2Form::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state)
{
    // The header is left out because its cell holds a title. The fixed colour wins over the
    // highlight, and a ticked line gets white text to stay readable on it.
    bool ticked = row > 0 && grid.cell(tickColumn, row) == "是";
    canvas.brush.color = (state & gdFixed) ? grid.fixedColor() : ticked ? clHighlight : clWhite;
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    canvas.font.color = ticked ? clWhite : clBlack;
    canvas.textOut(rect.left + 1, rect.top + 3, grid.cell(col, row));
}
