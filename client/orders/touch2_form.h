// "觸控更改狀況", the lines of one order: the staff tick garments, pick the new status and confirm; the
// board that opened the window changes each ticked garment.
#pragma once

#include <cstdint>

#include "platform/ui/toolkit.h"

class WWWconnection;

class TTouch2Form : public TForm {
  public:
    explicit TTouch2Form(TForm* owner);

    // Set by the opener.
    WWWconnection* connection = nullptr;
    int32_t orderOid = 0;
    // The new status, a code 0 to 8.
    int8_t chosenStatus = 3;

    TStringGrid status;
    TButton XiButton1;  // "更改狀況"
    TButton cancelButton;
    TStringGrid page;
    TButton updateButton;  // "全選"
    TLabel Label1;
    TLabel selectCount;
    // The lines: column 1 the line number from "01", column 10 "是" when ticked.
    TStringGrid grid;

    // Loads the lines.
    void FormShow();
    void statusClick(int col, int row);
    void pageClick(int col, int row);
    void gridClick(int col, int row);
    void updateButtonClick();
    void XiButton1Click();
    void cancelButtonClick();
    void statusDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void pageDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
};

// Both touch windows are 1024 x 768, centred, and fill a screen of 1020 x 768.
void placeTouchWindow(TForm& form);
