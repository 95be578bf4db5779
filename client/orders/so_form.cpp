/*
 * Builds the laundry order window and carries it from opening to closing. The constructor places
 * the controls, connects their events and loads this counter's settings; FormShow then prepares
 * each showing, filling the code lists from the server the first time they are empty, and
 * resetForm empties the window for another order. The state shared by these steps is the order's
 * oid, its customer, its lines and the visibility of saveButton, which stands for "this order can
 * be saved" throughout. saveWith does not write the order: it checks it, asks for an employee if
 * needed and ends the dialog with a result for the caller.
 */
#include "client/orders/so_form.h"

#include <charconv>
#include <filesystem>
#include <iterator>

#include "client/customers/discount_form.h"
#include "client/customers/discount_list_form.h"
#include "client/orders/order_devices.h"
#include "client/printing/counter_devices.h"
#include "client/printing/rewrite_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/column_widths.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/local_database.h"
#include "client/shell/main_form.h"
#include "client/shell/query_text.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "helpers/number_text.h"
#include "tables/local_layout.h"
#include "tables/local_settings.h"
#include "tables/orders.h"

namespace {

// Every column of a line in view on a screen of 1024 x 768 in the grid's font; the product's name takes
// what a larger window adds.
const TGridColumn lineColumns[] = {
    {"ID", 1},        {"嘜號", 50},     {"項目", 118}, {"件/磅", 42},  {"費用", 62},  {"折扣", 40}, {"原價", 64},
    {"牌子", 40},     {"顏色", 40},     {"洗衣指示", 62}, {"配件", 40}, {"備註", 40},  {"狀況", 36},
};
// The table is read by position, so its entries must follow the numbering of orderColumn. A column
// added on one side alone stops the build here; two entries swapped do not.
static_assert(std::size(lineColumns) == orderColumn::count);
constexpr int lineFontHeight = 14;
// The room of the grid's columns on a screen of 1024 x 768, with the grid lines and a scroll bar beside them.
constexpr int lineColumnsRoom = 650;
// Rows of an empty line grid with the heading counted in, so seven are left for lines. The
// constructor and resetForm both use it, which brings a reset order back to the starting size.
constexpr int designRows = 8;

std::string nowHHMM() { return formatTimeHHMM(dbDateTime::current()); }

}  // namespace

// Gives the shortest text that reads back as the same float. The argument has to stay a float:
// 0.1f gives "0.1", while the same value widened to double would be written out as
// 0.10000000149011612.
std::string floatText(float value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Members are built in the order the class declares them, whatever the order of this list.
// takePanel, Panel1, PopupMenu1 and ActionList1 therefore have to be declared ahead of the
// controls and actions that take them as parent.
TSOForm::TSOForm(TForm* owner)
    : TForm(owner), soIdLabel(*this), soId(*this), id(*this), transDateLabel(*this), transDate(*this),
      Label25(*this), takeDate(*this), Label34(*this), takeTime(*this), payDateLabel(*this), payDate(*this),
      Label36(*this), pickDate(*this), branchLabel(*this), branch(*this), paymentLabel(*this), payment(*this),
      payment2Label(*this), payment2(*this), factoryLabel(*this), factory(*this), soCategory(*this), receipt(*this),
      statusLabel(*this), status(*this), socatGrid(*this), employeeLabel(*this), employee(*this), Label5(*this),
      remark(*this), customerRemarkLabel(*this), customerRemark(*this), customerIdLabel(*this), customerId(*this),
      customerLabel(*this), customer(*this), addressLabel(*this), address(*this), searchButton(*this),
      insertCustomerButton(*this), cardButton(*this), takePanel(*this), Label28(takePanel), takeCount(takePanel),
      Label29(takePanel), noCount(takePanel), takeButton(takePanel), noCountButton(takePanel), grid(*this), barcodeLabel(*this), barcode(*this), nameLabel(*this),
      name(*this), stockLeft(*this), addItemButton(*this), removeLine(PopupMenu1), category(*this), product(*this),
      type(*this), discountLabel(*this), discount(*this), calendar(*this), Panel1(*this), totalQuantityLabel(Panel1), totalQuantity(Panel1), saleAmountLabel(Panel1),
      saleAmount(Panel1), urgentLabel(Panel1), urgentAmount(Panel1), orgAmountLabel(Panel1), orgAmount(Panel1),
      totalAmountLabel(Panel1), totalAmount(Panel1), Label14(Panel1), markLeft(Panel1), markUseButton(Panel1),
      markUse(Panel1), markDiscountLabel(Panel1), markDiscount(Panel1), payableLabel(Panel1), payable(Panel1),
      Label22(Panel1), couponLeft(Panel1), couponBuyButton(Panel1), couponBuy(Panel1), couponValue(Panel1),
      Label21(Panel1), couponUse(Panel1), couponDiscountLabel(Panel1), couponDiscount(Panel1), otherLabel(Panel1),
      other(Panel1), Label24(Panel1), balance(Panel1), payLabel(Panel1), pay(Panel1), Label8(Panel1),
      discountRate(Panel1), Button14(Panel1), receiveLabel(Panel1), receive(Panel1), Label19(Panel1), receive2(Panel1),
      arLabel(Panel1), ar(Panel1), markLabel(*this), mark(*this), saveButton(*this), savePrintButton(*this),
      printButton(*this), cancelButton(*this), createButton(*this), updateButton(*this), StatusBar1(*this), ActionList1(*this),
      helpAction(ActionList1), saveAction(ActionList1), savePrintAction(ActionList1), searchAction(ActionList1),
      barcodeAction(ActionList1), idAction(ActionList1), cancelAction(ActionList1), receiveAction(ActionList1),
      paymentAction(ActionList1), nameAction(ActionList1), insertItemAction(ActionList1)
{
    setCaption("洗衣單");
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 1024, 753);
    setKeyPreview(true);
    if (screenWidth() >= 1024 && screenHeight() >= 768)
        setWindowState(wsMaximized);

    // The order of these calls matters. The grid has to have its columns and the receipt box its
    // entries before loadCounterSettings sets stored widths and selects a receipt kind by index.
    placeHeader();
    placeLines();
    placeAmounts();
    placeCommands();
    setUpLineGrid();
    setUpPalettes();
    addKeypad();
    connectFields();
    connectCommands();
    fillStartValues();
    loadCounterSettings();

    // The offers cover the points earned; the palettes and the calendar open over the lines, the keypad and
    // the amounts.
    for (TControl* over : {static_cast<TControl*>(&discountLabel), static_cast<TControl*>(&discount),
                           static_cast<TControl*>(&type), static_cast<TControl*>(&product),
                           static_cast<TControl*>(&calendar)})
        over->bringToFront();

    // Gives the keypad a target from the start. FormShow moves it to the customer's telephone when
    // that field is visible.
    keypadTarget = &receive;
    initPrinting();
    OnShow = [this] { FormShow(); };
    OnResize = [this] { FormResize(); };
    // True lets the window close. The question is put only when there is unsaved work; otherwise
    // the first half already decides.
    OnCloseQuery = [this] { return !unsavedWork() || askLeaveUnsaved(this); };
    OnClose = [this] { FormClose(); };
}

// The order's header, left and middle; the customer right of it, with the count of the customer's orders
// in takePanel.
void TSOForm::placeHeader()
{
    placeFields({.labelWidth = 90}, {
        {transDateLabel, "洗衣日期:", transDate, 8, 36, 170, psDisabled},
        {Label25, "取衣日期:", takeDate, 8, 66, 110},
        {payDateLabel, "付款日期:", payDate, 8, 96, 110},
        {Label36, "己取日期:", pickDate, 8, 126, 110},
        {Label5, "備註:", remark, 8, 160, 560},
        {branchLabel, "分店:", branch, 330, 6, 130},
        {paymentLabel, "付款一:", payment, 330, 36, 130},
        {payment2Label, "付款二:", payment2, 330, 66, 130},
        {factoryLabel, "工場:", factory, 330, 96, 130},
        {statusLabel, "狀況:", status, 330, 126, 130},
        {customerIdLabel, "客戶電話:", customerId, 680, 6, 150},
        {customerLabel, "名稱:", customer, 680, 36, 150, psReadOnly},
        // Beside the card button ("讀入", or "銷售記錄" once a customer is in).
        {addressLabel, "地址:", address, 680, 66, 150, psReadOnly},
        {employeeLabel, "員工:", employee, 680, 126, 150, psReadOnly},
        {customerRemarkLabel, "客戶備註:", customerRemark, 680, 160, 240},
    });
    placeControls({
        {soIdLabel, 8, 9, 130, 22, "尋找洗衣單編號:"},
        {soId, 140, 6, 120, 26},
        // A saved order shows its number in the search field's place.
        {id, 140, 6, 120, 26, nullptr, psHidden | psReadOnly},
        {Label34, 210, 69, 45, 22, "時間:"},
        {takeTime, 255, 66, 60, 26},
        {socatGrid, 560, 6, 110, 150},
        {searchButton, 925, 4, 90, 28},
        {insertCustomerButton, 925, 34, 90, 28, "新增"},
        {cardButton, 925, 64, 90, 28, "讀入", psHidden},
        {takePanel, 680, 96, 336, 30, nullptr, psHidden},
        {Label28, 2, 4, 75, 22, "可取單數:"},
        {takeCount, 78, 2, 38, 26, nullptr, psReadOnly},
        {takeButton, 118, 2, 46, 26, "查看"},
        {Label29, 168, 4, 75, 22, "未完單數:"},
        {noCount, 244, 2, 38, 26, nullptr, psReadOnly},
        {noCountButton, 284, 2, 46, 26, "查看"},
    });
    for (TComboBox* combo : {&branch, &payment, &payment2, &factory, &soCategory, &receipt, &status})
        combo->setStyle(csDropDownList);
    // These two boxes stay hidden but still hold the choice. The clerk sees the order categories
    // in socatGrid, which fillCodeLists fills from soCategory row for row, and the receipt kind
    // comes from the counter's settings.
    soCategory.setVisible(false);
    receipt.setVisible(false);
}

// The lines, the touch palettes over and under them, the offers and the calendar.
void TSOForm::placeLines()
{
    placeFields({.labelWidth = 90}, {
        {barcodeLabel, "貨品條碼:", barcode, 8, 192, 150, psHidden},
        {nameLabel, "貨品名稱:", name, 260, 192, 110, psHidden},
    });
    // The offers, under the amounts while there is one, one at a time (a scroll bar beside the two columns
    // for the others): a name chooses the scheme, the cell beside it declines it. While one waits the row
    // covers the points a stored order earned.
    placeControls({
        {stockLeft, 552, 195, 128, 22, "貨品庫存量:"},
        {addItemButton, 466, 190, 80, 30, nullptr, psHidden},
        {grid, 8, 222, 660, 200},
        {category, 8, 428, 664, 44},
        {type, 8, 276, 993, 337, nullptr, psHidden},
        {product, 8, 236, 993, 377, nullptr, psHidden},
        {discountLabel, 684, 622, 96, 36, "可選用優惠:", psHidden},
        {discount, 780, 623, 236, 34, nullptr, psHidden},
        {calendar, 0, 40, 1001, 703, nullptr, psHidden},
    });
    // The label is taller than one line of text, so its caption is centred to stand level with the
    // offers beside it.
    discountLabel.setLayout(tlCenter);
    discountLabel.setColor(clBtnFace);
    calendar.setFontHeight(68);
}

// Sixteen rows of amounts in Panel1, and below them the points earned that a stored order shows. Some rows
// share a place: what shows there depends on the order.
void TSOForm::placeAmounts()
{
    constexpr int step = 26;
    // Row 2 starts at 6 + 2 * 26 = 58. The panel's height is rowTop(16) + 6 = 428, so from 192 it
    // ends at 620, just above the points at 624. Rows 12 and 13 each hold two fields: balance and
    // pay start hidden over discountRate and receive, so code that shows one of a pair has to hide
    // the other.
    auto rowTop = [](int row) { return 6 + row * step; };
    placeControls({
        {Panel1, 680, 192, 336, rowTop(16) + 6},
        {markLabel, 686, 627, 138, 22, "所獲積分:", psHidden},
        {mark, 826, 624, 94, 24, "0", psHidden | psReadOnly},
    });
    // The labels hold "尚欠 Outstanding:", the longest of them.
    placeFields({.labelWidth = 138, .gap = 2, .labelDrop = 2, .fieldHeight = 24}, {
        {totalQuantityLabel, "總件數:", totalQuantity, 6, rowTop(0), 94},
        {saleAmountLabel, "消費:", saleAmount, 6, rowTop(1), 94},
        {urgentLabel, "急單", urgentAmount, 6, rowTop(2), 94},
        {orgAmountLabel, "原價:", orgAmount, 6, rowTop(3), 94},
        {totalAmountLabel, "是次消費:", totalAmount, 6, rowTop(4), 94},
        {Label14, "可用積分:", markLeft, 6, rowTop(5), 94, psReadOnly},
        {markDiscountLabel, "積分折扣:", markDiscount, 6, rowTop(6), 94, psReadOnly},
        {payableLabel, "總需付:", payable, 6, rowTop(7), 94},
        {Label22, "可用儲值:", couponLeft, 6, rowTop(8), 94, psReadOnly},
        {Label21, "使用儲值:", couponUse, 6, rowTop(9), 94},
        {couponDiscountLabel, "+代用券:", couponDiscount, 6, rowTop(10), 94},
        {otherLabel, "=其他付款:", other, 6, rowTop(11), 94},
        {Label24, "未付餘額:", balance, 6, rowTop(12), 94, psHidden},
        {payLabel, "支付金額:", pay, 6, rowTop(13), 94, psHidden},
        {Label8, "折扣比率:", discountRate, 6, rowTop(12), 94},
        {receiveLabel, "收取一:", receive, 6, rowTop(13), 94},
        {Label19, "收取二:", receive2, 6, rowTop(14), 94},
        {arLabel, "尚欠 Outstanding:", ar, 6, rowTop(15), 94},
    });
    placeControls({
        {markUseButton, 245, rowTop(5), 85, 24, "使用積分", psDisabled},
        {markUse, 245, rowTop(6), 85, 24, nullptr, psReadOnly},
        {couponBuyButton, 245, rowTop(8), 85, 24, "購買儲值"},
        {couponBuy, 245, rowTop(9), 85, 24, nullptr, psReadOnly},
        {couponValue, 245, rowTop(10), 85, 24, nullptr, psReadOnly},
        {Button14, 245, rowTop(12), 85, 24, "9折", psHidden},
    });
    setUrgent(false);
    // The labels show computed amounts and the edits below take typed ones. Both start at "0"
    // rather than blank, the same text resetForm puts back into most of them.
    for (TLabel* amountLabel :
         {&totalQuantity, &saleAmount, &urgentAmount, &orgAmount, &totalAmount, &payable, &other, &ar}) {
        amountLabel->setCaption("0");
        amountLabel->setAlignment(taRightJustify);
    }
    for (TEdit* amountEdit : {&markLeft, &markUse, &markDiscount, &couponLeft, &couponUse, &couponDiscount,
                              &couponBuy, &couponValue, &balance, &pay, &receive, &receive2, &discountRate})
        amountEdit->setText("0");
}

void TSOForm::placeCommands()
{
    placeControls({
        {saveButton, 8, 660, 150, 44},
        {savePrintButton, 166, 660, 150, 44},
        {printButton, 324, 660, 120, 44},
        {cancelButton, 452, 660, 120, 44},
        {createButton, 580, 660, 120, 44, "另建新單"},
        {updateButton, 708, 660, 120, 44, "更改狀況"},
    });
    StatusBar1.addPanel(1000);
    StatusBar1.setPanelText(0, "F1 說明  F2 儲蓄不列印  F3 儲存列印  F4 收取  F5 尋找客戶  F6 付款方式  "
                               "F7 貨品條碼  F8 貨品名稱  F9 貨品編號  F10 列印  Esc 離開");
}

// The line grid's columns, its pop-up menu and its events.
void TSOForm::setUpLineGrid()
{
    grid.setColCount(orderColumn::count);
    grid.setRowCount(designRows);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goEditing |
                    goAlwaysShowEditor);
    grid.setFontHeight(lineFontHeight);
    setGridColumns(grid, lineColumns);
    // The product's name takes the width left over, so the other columns keep their set widths
    // when the window grows.
    grid.setStretchCol(orderColumn::name);
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    grid.OnSelectCell = [this](int col, int row, bool& canSelect) { gridSelectCell(col, row, canSelect); };
    grid.OnKeyDown = [this](int& key, TShiftState shift) { gridKeyDown(key, shift); };
    grid.OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
        gridMouseDown(button, shift, x, y);
    };
    grid.OnClick = [this] { gridClick(); };
    // The grid's pop-up menu has this one entry, which removes a line.
    removeLine.setCaption("刪除 (&D)");
    removeLine.OnClick = [this] { removeLineClick(); };
    grid.setPopupMenu(&PopupMenu1);
}

// The touch palettes: order categories, product categories, products, kinds of work and offers.
void TSOForm::setUpPalettes()
{
    const TColor paletteGreen = 0xC0FFC0;
    // The palettes share one drawing handler, so each passes itself along. The pointer is captured
    // by value because the loop variable is gone by the time a cell is drawn. Row heights set
    // further down replace the 40 given here, so this loop has to run first.
    for (TStringGrid* palette : {&category, &product, &type, &socatGrid, &discount}) {
        palette->setFixedCols(0);
        palette->setFixedRows(0);
        palette->setColor(paletteGreen);
        palette->setDefaultRowHeight(40);
        palette->OnDrawCell = [this, palette](TCanvas& canvas, int col, int row, const TRect& rect,
                                              TGridDrawState state) {
            categoryDrawCell(*palette, canvas, col, row, rect, state);
        };
    }
    socatGrid.setColCount(1);
    socatGrid.setRowCount(1);
    socatGrid.setColWidth(0, 100);
    socatGrid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine);
    category.setColCount(8);
    category.setRowCount(1);
    category.setDefaultColWidth(120);
    // Its one row is what the scroll bar under the eight columns leaves of the grid.
    category.setDefaultRowHeight(26);
    // The last argument is true for a click by the clerk; resetForm calls the same method with
    // false to go back to the current category.
    category.OnClickCell = [this](int col, int row) { categoryClick(col, row, true); };
    type.setColCount(7);
    type.setDefaultColWidth(135);
    type.setRowCount(1);
    type.OnClickCell = [this](int col, int row) { typeClick(col, row, true); };
    product.setColCount(6);
    product.setDefaultColWidth(160);
    product.setRowCount(1);
    product.OnClickCell = [this](int col, int row) { productClick(col, row); };
    discount.setColCount(2);
    discount.setRowCount(1);
    discount.setDefaultRowHeight(32);
    discount.setColWidth(0, 134);
    discount.setColWidth(1, 82);
    discount.OnClickCell = [this](int col, int row) { discountCellClick(col, row); };
    discount.OnKeyDown = [this](int& key, TShiftState shift) { discountKeyDown(key, shift); };
}

// The keypad under the lines, in two rows of seven keys.
void TSOForm::addKeypad()
{
    const char* const keys[] = {"7", "8", "9", "4", "5", "6", "刪除", "1", "2", "3", "0", ".5", "Enter"};
    // Key k stands in column k % 7 of row k / 7. "1" is k = 7, so it opens the second row at x 8,
    // y 478 + 88 = 566; "Enter" is k = 12, at x 8 + 5 * 94 = 478 in the same row. Thirteen keys
    // leave the last place empty.
    for (size_t k = 0; k < std::size(keys); ++k) {
        auto key = std::make_unique<TButton>(*this);
        key->setBounds(8 + int(k % 7) * 94, 478 + int(k / 7) * 88, 90, 84);
        key->setCaption(keys[k]);
        // The caption is copied into the handler and is what tells Button1Click which key was
        // pressed, so changing a caption above changes what the key does.
        key->OnClick = [this, caption = std::string(keys[k])] { Button1Click(caption); };
        // Keeps the Tab key moving between the order's fields without stopping at the keypad.
        key->setTabStop(false);
        // The vector owns the buttons; without it they would be destroyed at the end of each turn
        // of the loop.
        keypadButtons.push_back(std::move(key));
    }
}

// What a click on a label or a button, or a key in a field, does.
void TSOForm::connectFields()
{
    // Both payment fields share their handlers; the flag is true for the first field and false for
    // the second.
    receive.OnKeyPress = [this](char& key) { receiveKeyPress(true, key); };
    receive2.OnKeyPress = [this](char& key) { receiveKeyPress(false, key); };
    receive.OnExit = [this] { receiveExit(true); };
    receive2.OnExit = [this] { receiveExit(false); };
    receiveLabel.OnClick = [this] { receiveLabelClick(); };
    Label19.OnClick = [this] { Label19Click(); };
    payLabel.OnClick = [this] { payLabelClick(); };
    for (TEdit* field : {&pay, &couponUse, &couponDiscount})
        field->OnKeyPress = [this](char& key) { arKeyPress(key); };
    arLabel.OnClick = [this] { arLabelClick(); };
    discountRate.OnKeyPress = [this](char& key) { discountRateKeyPress(key); };
    Label8.OnClick = [this] { Label8Click(); };
    barcode.setCharCase(ecUpperCase);
    barcode.OnKeyPress = [this](char& key) { barcodeKeyPress(key); };
    barcode.OnKeyDown = [this](int& key, TShiftState shift) { barcodeKeyDown(key, shift); };
    customerId.OnKeyPress = [this](char& key) { customerKeyPress(key); };
    address.OnKeyPress = [this](char& key) { customerKeyPress(key); };
    // One handler serves these fields, so each click hands over the field it came from. As with
    // the palettes, the pointer is captured by value to outlive the loop.
    for (TEdit* field : {&barcode, &discountRate, &pay, &couponUse, &receive, &couponDiscount, &receive2, &soId,
                         &customerId, &address})
        field->OnClick = [this, field] { discountRateClick(*field); };
    name.OnKeyPress = [this](char& key) { nameKeyPress(key); };
    soId.OnKeyPress = [this](char& key) { soIdKeyPress(key); };
    Label25.OnClick = [this] { Label25Click(); };
    Label34.OnClick = [this] { Label34Click(); };
    Label36.OnClick = [this] { Label36Click(); };
    Label5.OnClick = [this] { Label5Click(); };
    urgentLabel.OnClick = [this] { urgentLabelClick(); };
    markUseButton.OnClick = [this] { markUseButtonClick(); };
    couponBuyButton.OnClick = [this] { couponBuyButtonClick(); };
    Button14.OnClick = [this] { Button14Click(); };
    Label21.OnClick = [this] { Label21Click(); };
    Label14.OnClick = [this] { Label14Click(); };
    Label22.OnClick = [this] { Label22Click(); };
    for (TLabel* owed : {&Label24, &Label28, &Label29})
        owed->OnClick = [this] { Label24Click(); };
    insertCustomerButton.OnClick = [this] { insertCustomerButtonClick(); };
    cardButton.OnClick = [this] { cardButtonClick(); };
    takeButton.OnClick = [this] { takeButtonClick(); };
    noCountButton.OnClick = [this] { noCountButtonClick(); };
    calendar.OnClick = [this] { calendarClick(); };
    // Remembers that the payment date was changed, until resetForm clears the flag for the next
    // order.
    payDate.OnChange = [this] { payDateTyped = true; };
    Timer1.OnTimer = [this] { Timer1Timer(); };
}

// The actions, their keys, and the buttons that run them.
void TSOForm::connectCommands()
{
    // Each action ties a key to a method. Those with an empty caption are reached by their key and
    // get no button below; the others lend their caption to the button they are set on. The keys
    // have to agree with the list in the status bar, which is a separate text.
    setActions(*this, {
        {helpAction, "說明 F1", vkF1, &TSOForm::helpActionExecute},
        {saveAction, "儲存不列印 F2", vkF2, &TSOForm::saveActionExecute},
        {savePrintAction, "儲存列印 F3", vkF3, &TSOForm::savePrintActionExecute},
        {searchAction, "尋找 F5", vkF5, &TSOForm::searchActionExecute},
        {barcodeAction, "", vkF7, &TSOForm::barcodeActionExecute},
        {idAction, "", vkF9, &TSOForm::idActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TSOForm::cancelActionExecute},
        {receiveAction, "", vkF4, &TSOForm::receiveActionExecute},
        {paymentAction, "", vkF6, &TSOForm::paymentActionExecute},
        {nameAction, "", vkF8, &TSOForm::nameActionExecute},
        {insertItemAction, "Ctrl+A", shortCut('A', ssCtrl), &TSOForm::insertItemActionExecute},
    });
    searchButton.setAction(&searchAction);
    addItemButton.setAction(&insertItemAction);
    saveButton.setAction(&saveAction);
    savePrintButton.setAction(&savePrintAction);
    cancelButton.setAction(&cancelAction);
    // These two buttons call their methods directly, without an action, and so have no key.
    createButton.OnClick = [this] { createButtonClick(); };
    updateButton.OnClick = [this] { updateButtonClick(); };
}

// Today's dates, the pick-up three days on, the order statuses and the receipt kinds.
void TSOForm::fillStartValues()
{
    // The clock is read once for the dates so that they cannot fall on different days around
    // midnight. Adding 3 moves a TDateTime by three days; for a new order FormShow may replace
    // that date with the one of the branch.
    TDateTime now = nowDateTime();
    transDate.setKind(dtkDate);
    transDate.setDateTime(now);
    payDate.setDateTime(now);
    pickDate.setDateTime(now);
    takeDate.setDateTime(now + 3);
    takeTime.setText(nowHHMM());
    // The order is fixed: loadCounterSettings selects by index, where 1 is "POS", and the stored
    // receiptType is such an index too.
    for (const char* kind : {"A4", "POS", "進階", "FR"})
        receipt.addItem(kind);
    // Added in the order of orderStatusNames, so an item's index is its place in that table. Index
    // 0 is the status a new order starts with.
    for (const char* statusName : orderStatusNames)
        status.addItem(statusName);
    status.setItemIndex(0);
}

// The receipt kind of this counter, and the widths the user gave the line columns.
void TSOForm::loadCounterSettings()
{
    // Without the local database the receipt box stays unselected and the columns keep their
    // designed widths.
    if (!localDatabase.isOpen())
        return;
    {
        // The inner block ends both cursors before the commit that follows it.
        dbCursor<POSReceiptSetup> pos;
        if (pos.selectAll() != 0 && pos->used)
            receipt.setItemIndex(1);
        // Read after the POS setup on purpose: when a stored setting exists, its receipt kind
        // replaces the "POS" chosen above.
        dbCursor<ReceiptSetting> settings;
        if (settings.selectAll() != 0)
            receipt.setItemIndex(settings->receiptType);
    }
    localDatabase.commit();
    // Widths that would push columns out of view on the smallest screen are not taken.
    std::vector<int> stored = keptColumnWidths(grid, orderLineGridType);
    // Adds up what the columns would need, with one pixel each for the grid line; a negative
    // stored width means none was kept and the present one counts. The designed widths come to 635
    // and 13 lines make 648, within the 650 allowed. Stored widths adding up to 660 would be
    // refused, and then none of them is applied, since the second loop tests the same sum at every
    // column.
    int room = 0;
    for (int col = 0; col < grid.colCount(); ++col)
        room += (stored[size_t(col)] >= 0 ? stored[size_t(col)] : grid.colWidth(col)) + 1;
    for (int col = 0; col < grid.colCount() && room <= lineColumnsRoom; ++col)
        if (stored[size_t(col)] >= 0)
            grid.setColWidth(col, stored[size_t(col)]);
}

// The body runs while the members still exist, so the windows opened by this form go first and the
// grid can still be read for its widths. cardForm does not own its window and may point into
// ownCardForm, so it is cleared before that is destroyed.
TSOForm::~TSOForm()
{
    discountForm.reset();
    discountList.reset();
    cardForm = nullptr;
    ownCardForm.reset();
    keepColumnWidths(grid, orderLineGridType);
}

// Fills one or two boxes with a code table and notes each row's oid at the same index, so a box's
// selection leads back to its oid. That holds only if the boxes and oids are empty on entry, which
// the callers test. With oids 4, 7, 9 and a preset of 7, index 1 is selected; a preset that is not
// found gives index 0.
void TSOForm::fillCodeList(const char* table, dbArray<int>& oids, int32_t presetOid, TComboBox* first,
                           TComboBox* second, int32_t presetSecondOid)
{
    connection->appendString(table);
    // A failed request leaves the boxes empty, so the next showing of the form tries again.
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return;
    int32_t rows = connection->readInt4();
    int selected = 0;
    int selectedSecond = -1;
    for (int32_t row = 0; row < rows; ++row) {
        int32_t oid = connection->readInt4();
        // The row's middle string is not used, but has to be read to reach the entry's text.
        connection->readString();
        std::string entry = connection->readString();
        // A reply that breaks off keeps the rows read so far; the check comes before the append so
        // that no half-read row gets in.
        if (connection->readFailed())
            break;
        oids.append(oid);
        first->addItem(entry);
        if (second != nullptr)
            second->addItem(entry);
        if (oid == presetOid)
            selected = int(oids.length()) - 1;
        // A second preset of 0 means there is none, so it must not match a row.
        if (oid == presetSecondOid && presetSecondOid != 0)
            selectedSecond = int(oids.length()) - 1;
    }
    if (oids.length() == 0)
        return;
    first->setItemIndex(selected);
    if (second != nullptr) {
        // Without a preset the second box takes the second entry, so the two payments start out
        // different; with a single entry both take that one.
        if (selectedSecond < 0)
            selectedSecond = oids.length() > 1 ? 1 : 0;
        second->setItemIndex(selectedSecond);
    }
}

// Runs at every showing, not once. The ports are read first because the pole display needs them,
// and the code lists are filled before recompute works out the amounts.
void TSOForm::FormShow()
{
    readDevicePorts();
    orderDevices().showOnPoleDisplay(polePort, "0", 1);
    bool canSave = saveButton.visible();
    // The offer list is created further down and then kept, so its absence marks the first
    // showing. This has to be noted before that happens.
    const bool firstShowing = !discountList;
    showSaveControls(canSave);
    fillCodeLists();
    readyLineGrid(canSave);
    fillCategoryPalette();
    // A new order is promised for the days of its branch; later showings keep the date the clerk left.
    if (firstShowing && canSave && orderOid == 0)
        showBranchTakeDate(false);
    if (firstShowing) {
        // Connection and status are set before loadList, so the first load already runs with them.
        // The list is kept for later showings and is not loaded again here.
        discountList = std::make_unique<TDiscountListForm>(this);
        discountList->connection = connection;
        discountList->status.setItemIndex(1);
        discountList->loadList();
    }

    displayReady = false;
    recompute();
    Timer1.setEnabled(true);
    if (customerId.visible()) {
        keypadTarget = &customerId;
        keypadTyping = false;
        customerId.setFocus();
    }
    // Asked after the customer's telephone, so the order-number search gets the focus when both
    // fields are visible.
    if (soId.visible())
        soId.setFocus();
    if (systemOption.hideMark)
        hidePointsAndStoredValue();
    // The date is only ever locked here; nothing in this method unlocks it for a later showing.
    if (!hasRight(loginEmployee.updatePermission, 5))
        payDate.setEnabled(false);
}

void TSOForm::readDevicePorts()
{
    // Both ports are zeroed first, so a setting that has been removed, or a closed database, does
    // not leave the port of an earlier showing in use.
    drawerPort = 0;
    polePort = 0;
    if (!localDatabase.isOpen())
        return;
    {
        dbCursor<ReceiptSetting> settings;
        if (settings.selectAll() != 0) {
            drawerPort = settings->cashier_port;
            polePort = settings->display_port;
        }
    }
    localDatabase.commit();
}

void TSOForm::showSaveControls(bool canSave)
{
    for (TControl* control :
         {static_cast<TControl*>(&searchButton), static_cast<TControl*>(&barcodeLabel),
          static_cast<TControl*>(&barcode), static_cast<TControl*>(&nameLabel), static_cast<TControl*>(&name),
          static_cast<TControl*>(&addItemButton), static_cast<TControl*>(&savePrintButton)})
        control->setVisible(canSave);
    // This can lock the branch but not unlock it: a branch box that was already disabled stays so
    // even when the order can be saved.
    if (branch.enabled())
        branch.setEnabled(canSave);
}

void TSOForm::fillCodeLists()
{
    // An empty box is the sign that its list has not been loaded. Filling it again would append
    // every entry a second time and throw away the clerk's choice. The presets therefore count
    // only at the first successful load.
    if (payment.itemCount() == 0)
        fillCodeList("PaymentMethod", paymentOids, presetPaymentOid, &payment, &payment2, presetPayment2Oid);
    if (soCategory.itemCount() == 0) {
        fillCodeList("SOCategory", soCategoryOids, presetSoCategoryOid, &soCategory, nullptr, 0);
        // The visible grid repeats the hidden box row by row, so a row number is also the box's
        // index. One row is kept even without categories, to be left blank.
        socatGrid.setRowCount(soCategory.itemCount() > 0 ? soCategory.itemCount() : 1);
        for (int row = 0; row < soCategory.itemCount(); ++row)
            socatGrid.setCell(0, row, soCategory.item(row));
        if (soCategory.itemIndex() >= 0)
            socatGrid.setRow(soCategory.itemIndex());
    }
    if (factory.itemCount() == 0)
        fillCodeList("Factory", factoryOids, presetFactoryOid, &factory, nullptr, 0);
}

void TSOForm::readyLineGrid(bool canSave)
{
    // Row 0 is the heading and column 0 the ID, one pixel wide, so the first cell a clerk can use
    // is column 1 of row 1.
    grid.setCol(1);
    grid.setRow(1);
    int options = grid.options();
    // The options are a set of bits. For an order that cannot be saved both editing bits are
    // cleared and the others are left as they are.
    grid.setOptions(canSave ? options | goEditing : options & ~(goEditing | goAlwaysShowEditor));
    currentRow = 1;
    grid.repaint();
}

void TSOForm::fillCategoryPalette()
{
    // A filled first cell means the palette is ready. The categories are borrowed from the product
    // list's own box, so nothing can be done until that form exists.
    if (!category.cell(0, 0).empty() || productListForm == nullptr)
        return;
    // The box's entry 0 is passed over, hence the -1 here and the i + 1 below. With 17 categories
    // (17 + 7) / 8 gives 3 rows; category 10, counted from 0, lands in column 2 of row 1, and the
    // cells after the last are blanked.
    int count = productListForm->category.itemCount() - 1;
    category.setRowCount(count > 0 ? (count + 7) / 8 : 1);
    for (int i = 0; i < category.rowCount() * 8; ++i)
        category.setCell(i % 8, i / 8, i < count ? productListForm->category.item(i + 1) : "");
}

void TSOForm::hidePointsAndStoredValue()
{
    // Hides the controls without touching their values, so amounts already in them are still there
    // for code that reads them. There is no way back here: the controls stay hidden for the life
    // of the form unless other code shows them.
    for (TControl* control :
         {static_cast<TControl*>(&Label14), static_cast<TControl*>(&markDiscountLabel),
          static_cast<TControl*>(&Label22), static_cast<TControl*>(&couponDiscountLabel),
          static_cast<TControl*>(&otherLabel), static_cast<TControl*>(&Label21), static_cast<TControl*>(&markLeft),
          static_cast<TControl*>(&markUseButton), static_cast<TControl*>(&markUse),
          static_cast<TControl*>(&markDiscount), static_cast<TControl*>(&couponUse),
          static_cast<TControl*>(&couponDiscount), static_cast<TControl*>(&other),
          static_cast<TControl*>(&couponLeft), static_cast<TControl*>(&couponBuyButton),
          static_cast<TControl*>(&couponBuy), static_cast<TControl*>(&couponValue)})
        control->setVisible(false);
}

// Puts the customer's display back to "0", as FormShow does, so no amount of this order stays on
// it.
void TSOForm::FormClose() { orderDevices().showOnPoleDisplay(polePort, "0", 1); }

// Empties the window for another order but keeps what was loaded for the form as a whole: the code
// lists, the palettes of categories and the offer list.
void TSOForm::resetForm()
{
    payDateTyped = false;
    setTypedChanges(false);
    lines.clear(designRows);
    id.setText("");
    name.setText("");
    // The stored totals are cleared along with their captions, so the numbers used in sums and
    // those on screen agree.
    shownTotals.other = 0;
    shownTotals.payable = 0;
    for (TLabel* amount : {&other, &payable})
        amount->setCaption("0");
    showOutstanding(0);
    for (TEdit* amount : {&couponUse, &couponDiscount, &markDiscount, &couponLeft, &couponBuy, &couponValue, &pay,
                          &receive, &receive2, &balance, &markLeft, &markUse})
        amount->setText("0");
    customerRef = dbReference<Customer>();
    for (TEdit* text : {&customer, &customerId, &address, &remark})
        text->setText("");
    customerRemark.setText("");
    customerTel.clear();
    cardButton.setVisible(false);
    // With one payment method the second payment takes it too.
    payment.setItemIndex(payment.itemCount() > 0 ? 0 : -1);
    // Three payment methods give index 1, a single one gives 0, and an empty box gives -1, which
    // selects nothing.
    payment2.setItemIndex(payment2.itemCount() > 1 ? 1 : payment2.itemCount() - 1);
    status.setItemIndex(0);
    categoryClick(category.col(), category.row(), false);
    type.setVisible(false);
    takePanel.setVisible(false);
    product.setVisible(false);
    markUseButton.setEnabled(false);
    vipFlag = false;
    setUrgent(false);
    // The offers start again with the next order.
    discountForm.reset();
    settledSchemes.clear();
    loadedLines.clear();
    refreshOffers();
}

// Reads this counter's drawer printer and card device. A card port of 0, also the value without a
// stored setting, means there is no card device, and cardForm is then left alone.
void TSOForm::initDevices()
{
    if (!localDatabase.isOpen())
        return;
    // Kept outside the cursor's block, so that the cursor is closed and the commit done before the
    // card form is made.
    int cardPort = 0;
    int cardPrinter = 0;
    {
        dbCursor<ReceiptSetting> settings;
        if (settings.selectAll() != 0) {
            cashDrawerPrinter = settings->cashPrinter;
            cardPort = settings->rewrite_port;
            cardPrinter = settings->rewritePrinter;
        }
    }
    localDatabase.commit();
    if (cardPort > 0) {
        ownCardForm = std::make_unique<TRewriteForm>(this);
        // cardForm is the pointer the rest of the form uses; ownCardForm is the owner that frees
        // the window.
        cardForm = ownCardForm.get();
        cardForm->port.setText(std::to_string(cardPort));
        // A stored printer number may be too high for this machine: number 3 with two printers
        // listed selects none instead of going past the end.
        cardForm->printer.setItemIndex(cardPrinter < cardForm->printer.itemCount() ? cardPrinter : -1);
        // Opens the device as if its button had been clicked, so the port has to be filled in
        // before.
        cardForm->openButtonClick();
    }
}

// Both save commands end here and differ only in the result they pass. Without a visible save
// button, or when checkOrder refuses, nothing happens and the window stays open.
void TSOForm::saveWith(int result)
{
    if (!saveButton.visible() || !checkOrder())
        return;
    // A stored order never asks for an employee, and a new one does so only when the system option
    // demands it.
    if (orderOid != 0 || !systemOption.needInputEmployee) {
        setModalResult(result);
        return;
    }
    TEmployeeLoginForm prompt(this);
    // The login dialog serves here as a prompt for the employee's number, so its other fields are
    // hidden.
    prompt.Label2.setVisible(false);
    prompt.password.setVisible(false);
    prompt.serverButton.setVisible(false);
    if (prompt.showModal() != mrOk)
        return;
    std::string condition = "id='" + queryText(prompt.id.text()) + "'";
    connection->appendString("Employee");
    connection->appendString(condition.c_str());
    connection->sendCommand(listCommand);
    connection->receiveMessage();
    // The reply starts with the number of rows, and only a single match is taken; its first value
    // is the employee's oid. With no match, or several, the message appears and the order stays
    // open.
    if (connection->readInt4() == 1) {
        employeeOid = connection->readInt4();
        setModalResult(result);
        return;
    }
    showMessageBox("找不到員工編號.", this);
}

void TSOForm::saveActionExecute() { saveWith(mrOk); }

// mrYes lets the caller tell saving with printing from the plain save, which ends with mrOk.
void TSOForm::savePrintActionExecute() { saveWith(mrYes); }

// A new order that holds a customer or lines, or what the clerk typed into an order that can be saved.
bool TSOForm::unsavedWork() const
{
    // An order that cannot be saved has no work to lose, so closing it asks nothing.
    if (!saveButton.visible())
        return false;
    // A new order is work once it holds a customer, a line or a remark; what is typed into its searches
    // (the order number, the customer's telephone) is not. A stored order is work once it was changed.
    if (orderOid == 0)
        return customerRef.getOid() != 0 || lines.lineCount() > 0 || !trimmedText(remark.text()).empty();
    return typedChanges();
}

void TSOForm::cancelActionExecute()
{
    setModalResult(mrCancel);  // asks first when the order holds unsaved work
    // If the clerk chose to stay, the result is no longer mrCancel and the customer must be kept.
    // Only a confirmed cancel drops the customer.
    if (modalResult() == mrCancel)
        customerRef = dbReference<Customer>();
}

void TSOForm::helpActionExecute() { openHelpPage("so.htm"); }

void TSOForm::createButtonClick()
{
    if (MainForm == nullptr)
        return;
    // From a stored order with a customer, the new one is started with that customer and the
    // present order's number. In other cases -1 and an empty number are passed, so nothing is
    // carried over.
    if (orderOid != 0 && customerRef.getOid() != 0)
        MainForm->newOrder(int32_t(customerRef.getOid()), id.text());
    else
        MainForm->newOrder(-1, "");
}
