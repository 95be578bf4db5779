/*
 * Runs a modal dialog in which a grid cell stands for a label on the sheet. Selecting a cell
 * stores its column and row and ends the dialog with mrOk at once. The print action also ends it
 * with mrOk but leaves the stored position alone, so without a pick printing starts at row 0,
 * column 0.
 */
#include "client/shell/barcode_start_form.h"

#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"

TBarcodeStartForm::TBarcodeStartForm(TForm* owner)
    : TForm(owner), grid(*this), Label1(*this), printButton(*this), cancelButton(*this), ActionList1(*this),
      printAction(ActionList1), cancelAction(ActionList1), helpAction(ActionList1) {
    setCaption("條碼開始列印位置");
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(20);
    setClientWidth(600);
    setClientHeight(500);

    placeControls({
        {Label1, 20, 14, 400, 24, "請選擇開始列印位置"},
        {grid, 20, 50, 560, 370},
        {printButton, 340, 440, 110, 40},
        {cancelButton, 470, 440, 110, 40},
    });
    // With no fixed rows or columns, cell (0, 0) is itself a label and the indices need no offset.
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    grid.OnSelectCell = [this](int col, int row, bool& canSelect) { gridSelectCell(col, row, canSelect); };

    setActions(*this, {
        {printAction, "列印 F10", vkF10, &TBarcodeStartForm::printActionExecute, &printButton},
        {cancelAction, "取消 Esc", vkEscape, &TBarcodeStartForm::cancelActionExecute, &cancelButton},
        {helpAction, "說明 F1", vkF1, &TBarcodeStartForm::helpActionExecute},
    });
}

// Both indices are stored before the modal result is set, so the caller finds them ready.
void TBarcodeStartForm::gridSelectCell(int col, int row, bool&) {
    startColumn = col;
    startRow = row;
    setModalResult(mrOk);
}

void TBarcodeStartForm::printActionExecute() { setModalResult(mrOk); }

void TBarcodeStartForm::cancelActionExecute() { setModalResult(mrCancel); }

void TBarcodeStartForm::helpActionExecute() { openHelpPage("setting.htm"); }
