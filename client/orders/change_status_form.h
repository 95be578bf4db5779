// "更改狀況": moves orders and single garments to another status by their barcodes. The staff pick the new
// status once, then scan one ticket or tag after another; an order that a change completes as "洗衣完成"
// sends its customer the order-completed SMS. The touch forms use the window unseen for its scan, or with
// its grid shown across the window as a touch picker of the nine statuses.
#pragma once

#include <cstdint>

#include "platform/ui/toolkit.h"

class WWWconnection;

// The index of "退出" in the touch picker: leave without a change.
inline constexpr int32_t pickerExitIndex = 9;

class TChangeStatusForm : public TForm {
  public:
    explicit TChangeStatusForm(TForm* owner);

    WWWconnection* connection = nullptr;
    // The touch picker's chosen cell, 4 x row + column: the status code, or pickerExitIndex.
    int32_t chosenIndex = 0;

    TLabel Label12;
    TListBox status;  // the nine statuses; the index is the code
    TLabel Label1;
    TEdit statusChange;  // the barcode; Enter changes
    TLabel title;        // what the last change did
    TButton cancelButton;
    TStringGrid grid;  // the touch picker, hidden
    TActionList ActionList1;
    TAction cancelAction;
    TAction helpAction;

    void FormShow();
    void statusClick();
    // Enter: one change by the barcode typed or scanned.
    void statusChangeKeyPress(char& key);
    void gridClick(int col, int row);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void cancelActionExecute();
    void helpActionExecute();
};
