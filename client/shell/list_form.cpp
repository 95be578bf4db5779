/*
 * Shows a list that its opener has filled, and lets the user print it, tick rows or pick one. The
 * visibility of selectButton is the switch for ticking: clicks, the select action and the yellow
 * colour all test it. Ticks live in the grid itself, as "是" or "否" in the last column, so after
 * mrOk the opener reads the choice from the cells. Columns and rows must be set before the window
 * is shown, since OnShow measures the widths.
 */
#include "client/shell/list_form.h"
#include "client/shell/list_cell.h"

#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/shell_windows.h"
#include "helpers/dialogs.h"

#include <cstdlib>

namespace {

constexpr TColor yellow = 0x00FFFF;

}  // namespace

TListForm::TListForm(TForm* owner)
    : TForm(owner), actionPanel(*this), title(actionPanel), closeButton(actionPanel), printButton(actionPanel),
      selectButton(actionPanel), grid(*this), ActionList1(*this), closeAction(ActionList1), printAction(ActionList1),
      selectAction(ActionList1) {
    setCaption("列表");
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(20);
    setBounds(0, 0, 800, 600);

    actionPanel.setAlign(alTop);
    actionPanel.setHeight(50);
    placeControls({
        {title, 10, 14, 400, 24},
        {selectButton, 420, 6, 110, 38},
        {printButton, 540, 6, 110, 38},
        {closeButton, 660, 6, 110, 38},
    });
    setActions(*this, {
        {closeAction, "關閉 Esc", vkEscape, &TListForm::closeActionExecute, &closeButton},
        {printAction, "列印 F11", vkF11, &TListForm::printActionExecute, &printButton},
        {selectAction, "選擇 F2", vkF2, &TListForm::selectActionExecute, &selectButton},
    });
    // Hidden by default, which makes a plain list; the opener shows it to allow ticking.
    selectButton.setVisible(false);

    grid.setAlign(alClient);
    grid.setFixedRows(1);
    setActiveControl(&grid);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    grid.OnClickCell = [this](int col, int row) { gridClick(col, row); };
    grid.OnDblClickCell = [this](int col, int row) { gridDblClick(col, row); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    // The opener gives the columns: the widest of them takes the room they leave.
    OnShow = [this] { stretchWidestColumn(grid); };
}

void TListForm::closeActionExecute() { setModalResult(mrCancel); }

// Flips the tick of the clicked row, whichever column was hit. A last cell that holds anything but
// "是", even nothing, becomes "是".
void TListForm::gridClick(int, int row) {
    if (row <= 0 || !selectButton.visible()) {
        return;
    }
    int last = grid.colCount() - 1;
    grid.setCell(last, row, grid.cell(last, row) == "是" ? "否" : "是");
    grid.repaint();
}

// The short-cut can run this with the button hidden, hence the test. One ticked row is enough to
// close with mrOk; with none the window stays open and says so.
void TListForm::selectActionExecute() {
    if (!selectButton.visible()) {
        return;
    }
    int last = grid.colCount() - 1;
    for (int row = 1; row < grid.rowCount(); row++) {
        if (grid.cell(last, row) == "是") {
            setModalResult(mrOk);
            return;
        }
    }
    showMessageBox("最少要選擇一個資料.", this);
}

void TListForm::gridDblClick(int col, int row) {
    // Row 0 holds the titles, so the selection has to lie below it.
    if (selectOnDoubleClick && grid.selection().top > 0) {
        setModalResult(mrOk);
    }
    // The editor is a hook that may be unset, so it is tested before the call. Its oid is the
    // number at the start of the text in column 0.
    if (productMode == 1 && col == 2 && row > 0 && shellWindows().editProduct) {
        shellWindows().editProduct(*this, std::atoi(grid.cell(0, row).c_str()));
    }
}

void TListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState) {
    canvas.font.color = clBlack;
    if (row == 0) {
        canvas.brush.color = grid.fixedColor();
    } else if (row == grid.selection().top) {
        // The selected row is tested before the tick, so a ticked row looks highlighted rather
        // than yellow while it is selected.
        canvas.brush.color = clHighlight;
        canvas.font.color = clWhite;
    } else if (selectButton.visible() && grid.cell(grid.colCount() - 1, row) == "是") {
        canvas.brush.color = yellow;
    } else {
        canvas.brush.color = clWhite;
    }
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    double y = rect.top + (rect.height() - canvas.textHeight(text)) / 2;
    // With lastTextColumn 2, columns 0 to 2 stand left and column 3 onward right; -1 puts all of
    // them left.
    if (lastTextColumn == -1 || col <= lastTextColumn) {
        canvas.textOut(rect.left + 1, y, text);
    } else {
        canvas.textOut(rect.right - 5 - canvas.textWidth(text), y, text);
    }
}

// The preview gets the same lastTextColumn as the screen, so texts and numbers are split alike on
// paper.
void TListForm::printActionExecute() {
    TPrintPreviewForm preview(this);
    preview.maximizeOnTitles = false;
    preview.GmPreview1.setOrientation(printOrientation(grid));
    preview.setTitles(caption(), title.caption(), "");
    preview.addGrid(50, 150, grid, lastTextColumn);
    preview.showModal();
}
