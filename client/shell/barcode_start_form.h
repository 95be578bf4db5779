// "條碼開始列印位置": the label sheet as a grid, so that printing on a partly used sheet can start at any
// label. Picking a cell closes the dialog with mrOk and that cell in startRow and startColumn.
#pragma once

#include "platform/ui/toolkit.h"

#include <cstdint>

class TBarcodeStartForm : public TForm {
  public:
    explicit TBarcodeStartForm(TForm* owner);

    TStringGrid grid;
    TLabel Label1;
    TButton printButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction printAction;
    TAction cancelAction;
    TAction helpAction;

    // The label printing starts at, from 0.
    int32_t startRow = 0;
    int32_t startColumn = 0;

    void gridSelectCell(int col, int row, bool& canSelect);
    void printActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
};
