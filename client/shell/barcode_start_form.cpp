#include "client/shell/barcode_start_form.h"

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

    Label1.setBounds(20, 14, 400, 24);
    Label1.setCaption("請選擇開始列印位置");
    grid.setBounds(20, 50, 560, 370);
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    grid.OnSelectCell = [this](int col, int row, bool& canSelect) { gridSelectCell(col, row, canSelect); };

    printAction.setCaption("列印 F10");
    printAction.setShortCut(shortCut(vkF10));
    printAction.OnExecute = [this] { printActionExecute(); };
    cancelAction.setCaption("取消 Esc");
    cancelAction.setShortCut(shortCut(vkEscape));
    cancelAction.OnExecute = [this] { cancelActionExecute(); };
    helpAction.setCaption("說明 F1");
    helpAction.setShortCut(shortCut(vkF1));
    helpAction.OnExecute = [this] { helpActionExecute(); };
    printButton.setBounds(340, 440, 110, 40);
    printButton.setAction(&printAction);
    cancelButton.setBounds(470, 440, 110, 40);
    cancelButton.setAction(&cancelAction);
}

void TBarcodeStartForm::gridSelectCell(int col, int row, bool&) {
    startColumn = col;
    startRow = row;
    setModalResult(mrOk);
}

void TBarcodeStartForm::printActionExecute() { setModalResult(mrOk); }

void TBarcodeStartForm::cancelActionExecute() { setModalResult(mrCancel); }

void TBarcodeStartForm::helpActionExecute() { openHelpPage("setting.htm"); }
