// The check list "列表": a list that another form fills and shows modally, to show and print it or, with
// the select button shown, to let the user tick rows ("是" in the last column) and confirm the choice.
#pragma once

#include "platform/ui/toolkit.h"

#include <cstdint>

class TListForm : public TForm {
  public:
    explicit TListForm(TForm* owner);

    TPanel actionPanel;
    TLabel title;
    TButton closeButton;
    TButton printButton;
    TButton selectButton;
    TStringGrid grid;
    TActionList ActionList1;
    TAction closeAction;
    TAction printAction;
    TAction selectAction;

    // Columns up to this one are texts (left-aligned, printed as text); later ones are numbers. -1: all
    // columns are texts.
    int32_t lastTextColumn = -1;
    // A double-click on a data row closes the list with OK.
    bool selectOnDoubleClick = false;
    // 1: a double-click on column 2 opens the product whose oid is in column 0 of the row.
    int32_t productMode = 0;

    void closeActionExecute();
    void printActionExecute();
    void selectActionExecute();
    void gridClick(int col, int row);
    void gridDblClick(int col, int row);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
};
