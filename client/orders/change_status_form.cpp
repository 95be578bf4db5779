/*
 * Changes the status of laundry by barcode, one server request for each Enter in the barcode
 * field, and doubles as a touch picker that only reports a choice. In the scanning path the
 * selected list index is the status code, the text is trimmed, measured and parsed, and the
 * server's reply decides between a refusal message and a success line in the title. The opener
 * must set connection before the first scan, since it is used without a test. In the picker path a
 * click stores chosenIndex and ends the modal run without contacting the server.
 */
#include "client/orders/change_status_form.h"

#include <string>

#include "client/orders/order_barcode.h"
#include "client/orders/order_services.h"
#include "client/orders/status_change.h"
#include "client/orders/touch_buttons.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/orders.h"

namespace {

// Used both as a list index and as the status code, so it has to stay the position of that name in
// orderStatusNames.
constexpr int washedStatus = 3;  // "洗衣完成"
// Counts characters of whatever kind, not digits alone. A text of 7 passes and is parsed as a
// ready-made tag, since a ticket needs 8 digits.
constexpr size_t shortestBarcode = 7;
constexpr size_t telephoneLength = 8;

}  // namespace

TChangeStatusForm::TChangeStatusForm(TForm* owner)
    : TForm(owner), Label12(*this), status(*this), Label1(*this), statusChange(*this), title(*this),
      cancelButton(*this), grid(*this), ActionList1(*this), cancelAction(ActionList1), helpAction(ActionList1)
{
    setCaption("更改狀況");
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(24);
    setFontBold(true);
    // Room for the touch picker's twelve cells.
    setBounds(0, 0, 920, 480);

    // Each status a row of its own above the bold font's line.
    constexpr int statusRowHeight = 32;
    placeControls({
        {Label12, 16, 16, 130, 30, "銷售狀況:"},
        {status, 16, 50, 200, statusRowHeight * orderStatusCount + 6},
        {Label1, 240, 16, 130, 30, "銷售編號:"},
        {statusChange, 240, 50, 320, 36},
        {cancelButton, 240, 300, 160, 44},
    });
    status.setItemHeight(statusRowHeight);
    for (const char* name : orderStatusNames)
        status.addItem(name);
    status.setItemIndex(0);
    status.OnClick = [this] { statusClick(); };
    statusChange.OnKeyPress = [this](char& key) { statusChangeKeyPress(key); };
    placeControls({{title, 240, 100, 500, 160, "請先選擇更改成銷售狀況, 然後輸入洗衣單編號."}});
    title.setWordWrap(true);
    setActions(*this, {
        {cancelAction, "關閉 Esc", vkEscape, &TChangeStatusForm::cancelActionExecute, &cancelButton},
        {helpAction, "說明 F1", vkF1, &TChangeStatusForm::helpActionExecute},
    });
    setActiveControl(&statusChange);

    grid.setVisible(false);
    grid.setAlign(alLeft);
    setUpTouchGrid(grid, 4, 3, 218, 138, 64);
    // The position is the code: "洗衣完成" in row 0, column 3 gives 4 x 0 + 3 = 3, and "退出" in row 2,
    // column 1 gives 9, which is pickerExitIndex. Moving a name or changing the four columns
    // changes the codes that gridClick reports. The two empty cells only fill up the last row.
    setTouchCells(grid, {"門市處理", "已送工場", "工場退回", "洗衣完成", "已取未付", "客戶己送", "禮賓部完", "已取已付",
                         "自取", "退出", "", ""});
    grid.OnClickCell = [this](int col, int row) { gridClick(col, row); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    OnShow = [this] { FormShow(); };
}

// Replaces the index 0 set in the constructor, and any earlier choice, each time the window is
// shown.
void TChangeStatusForm::FormShow() { status.setItemIndex(washedStatus); }

// Sends the focus back to the barcode field, so that the next scan is typed there and not into the
// list.
void TChangeStatusForm::statusClick() { statusChange.setFocus(); }

void TChangeStatusForm::statusChangeKeyPress(char& key)
{
    if (key != '\r')
        return;
    // Cleared before the checks, so the Enter counts as used even when one of them returns early.
    key = 0;
    int code = status.itemIndex();
    if (code < 0) {
        showMessageBox("請先選擇銷售狀況.", this);
        status.setFocus();
        return;
    }
    std::string text(trimmedText(statusChange.text()));
    statusChange.setText(text);
    if (text.empty())
        return;
    if (text.size() < shortestBarcode) {
        showMessageBox("條碼必須7個數字或以上", this);
        return;
    }
    TOrderBarcode barcode = parseOrderBarcode(text);
    int32_t reply = sendStatusChange(*connection, barcode, int8_t(code), text);
    if (!statusChangeDone(reply)) {
        showMessageBox(statusChangeRefusal(reply, text), this);
        // A refused text stays but is selected, so the next scan overwrites it; after a success
        // the field is emptied instead.
        statusChange.selectAll();
        return;
    }
    title.setCaption(std::string(barcode.kind == TBarcodeKind::ticket ? "洗衣單編號(全單) " : "洗衣單編號(件數) ") +
                     text + "已經成功改成" + status.item(code));
    statusChange.setText("");
    if (reply != statusCompleted || code != washedStatus)
        return;
    // The completed reply goes on with these three strings, in this order. All are read before the
    // telephone or the sender is tested, so skipping the SMS does not leave them unread.
    std::string category = connection->readString();
    std::string number = connection->readString();
    std::string telephone = connection->readString();
    const auto& send = orderServices().sendCompletionSms;
    if (!connection->readFailed() && telephone.size() == telephoneLength && send)
        send(*this, *connection, category, number, telephone);
}

void TChangeStatusForm::gridClick(int col, int row)
{
    // A click on an empty cell leaves the picker open.
    if (col < 0 || row < 0 || grid.cell(col, row).empty())
        return;
    chosenIndex = 4 * row + col;
    setModalResult(mrOk);
}

void TChangeStatusForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    // The draw state is ignored, so a selected cell is painted like the others.
    canvas.brush.color = grid.color();
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    canvas.font.color = clBlack;
    drawTwoLineText(canvas, rect, grid.cell(col, row));
}

void TChangeStatusForm::cancelActionExecute() { setModalResult(mrCancel); }

void TChangeStatusForm::helpActionExecute() { openHelpPage("setting.htm"); }
