// "觸控更改狀況", the board: the open orders with garments in one of the first four statuses, of the weighed
// laundry ("磅洗") or the other ("乾洗"), a cell per order and 90 orders to a page. In select mode a tap marks
// orders, which "狀況" then changes whole through the nine-status picker; in tap mode a tap opens the
// order's lines, whose ticked garments are changed one by one.
#pragma once

#include <cstdint>

#include "platform/ui/toolkit.h"

class WWWconnection;

class TTouchForm : public TForm {
  public:
    explicit TTouchForm(TForm* owner);

    WWWconnection* connection = nullptr;
    int8_t chosenStatus = 0;  // 0 to 3
    int8_t chosenType = 0;    // 0 weighed laundry, 1 the rest
    int8_t mode = 0;          // 0 select, 1 tap
    int32_t offset = 0;       // in orders, not cells

    TStringGrid status;
    TStringGrid type;
    TStringGrid select;
    TStringGrid page;
    TLabel Label1;
    TLabel selectCount;
    TButton updateButton;  // "狀況"
    TButton cancelButton;
    // The board: a cell is the order's oid, "@", its number, "#", its garments in the status and kind shown,
    // "/" and all its garments; "+" in front marks it.
    TStringGrid grid;

    // Loads the board.
    void FormShow();
    void statusClick(int col, int row);
    void typeClick(int col, int row);
    void selectClick(int col, int row);
    void pageClick(int col, int row);
    void gridClick(int col, int row);
    void updateButtonClick();
    void cancelButtonClick();
    void statusDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void typeDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void selectDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void pageDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

  private:
    void loadBoard();
};
