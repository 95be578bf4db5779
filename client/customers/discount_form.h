// The discount scheme dialog "優惠單": a scheme's name, its stop flag, its condition (a product category
// with a sales amount or a sales quantity) and the products it offers, each with a quantity and a unit
// price. Products come onto the lines by their barcode or from the shared product list. The dialog only
// converts between its controls and the scheme; the discount list sends the scheme with its lines. It also
// loads the lines of a stored scheme, which the order form reads without showing it.
#pragma once

#include <cstdint>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

class TProductListForm;
class WWWconnection;
struct Discount;

class TDiscountForm : public TForm {
  public:
    explicit TDiscountForm(TForm* owner);

    WWWconnection* connection = nullptr;  // the opener's

    TLabel employeeLabel;
    TEdit employee;  // who saved the scheme last; read only
    TLabel nameLabel;
    TEdit name;
    TCheckBox stop;
    TLabel categoryLabel;
    TComboBox category;
    TLabel amountLabel;
    TEdit amount;
    TLabel quantityLabel;
    TEdit quantity;
    TLabel barcodeLabel;
    TEdit barcode;
    TLabel stockLeft;
    TLabel offerLabel;
    // Column 0 the product's oid (empty: an empty line), 1 its code, 2 its name, 3 the quantity, 4 the
    // unit price, 5 the amount.
    TStringGrid grid;
    TPopupMenu PopupMenu1;
    TMenuItem removeLine;
    TButton addItemButton;
    TButton saveButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction insertItemAction;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

    // The scheme's name, stop flag, category and condition; the list sets the employee and sends the lines.
    // The numbers are those that save has accepted.
    void formToRecord(Discount& record);
    // Shows the scheme, and the name of the employee who saved it last.
    void recordToForm(const Discount& record);
    // The stored lines of the scheme with the oid.
    void loadItems(int32_t schemeOid);
    // Appends the number of lines and each line (product, unit price, quantity) as the scheme's requests
    // carry them; the lines are those that save has accepted.
    void appendItems(WWWconnection& con) const;
    // Each line's amount from its quantity and price; false after the message when a line's quantity is
    // below 1 or a number does not convert.
    bool updateLineAmounts();

    void FormShow();
    void saveActionExecute();
    void cancelActionExecute();
    void barcodeKeyPress(char& key);
    void gridKeyDown(int& key, TShiftState shift);
    void gridSelectCell(int col, int row, bool& canSelect);
    void gridMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void removeLineClick();
    void insertItemActionExecute();
    void helpActionExecute();

  private:
    // The shared product list, made when the program has none yet.
    TProductListForm& products();
    // Enter on the cell (col, row).
    void gridEnter(int col, int row);
    // Line row from the product list's row: oid, code, name, quantity 1, sale price; and its stock.
    void takeListedProduct(int row, int listRow);
    // "貨品庫存量: " and the product's stock over all branches.
    void showStock(int32_t productOid);
    // The first line from 1 whose product is empty, or a new line at the end.
    int freeLine();
    // Save's checks of the numbers of the condition and of the lines before the row: each converts and
    // fits what the record holds; false after the message.
    bool numbersAccepted(int lines);

    int32_t categoryOid = 0;  // the scheme's category as recordToForm found it; 0: none
    int8_t version = 0;       // of the scheme shown
    int highlightRow = 0;     // the line last touched, painted yellow
    quelmBuffer textPool;     // the texts of the record that formToRecord fills
};
