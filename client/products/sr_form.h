// The sales return "退貨單": goods of one laundry order taken back at the branch that sold them, with the
// money refunded. The clerk picks the order (or types its number), and its lines come with what was sold
// and what earlier returns took back; the quantities returned now are scanned, typed, or set by a second
// click on a line (all that is left; a third click clears it). The refund follows the amount of the goods
// returned until the clerk changes it.
//
// The form only edits and shows: the return list creates it, shows it, and on "儲存不列印 F2" (1) or
// "儲存列印 F3" (6) reads the header through formToRecord and the lines from the grid and sends the
// return; after F3 it prints the return saved. A stored return is shown by recordToForm.
#pragma once

#include <cstdint>

#include "client/products/document_lines.h"
#include "engine/core/quelm_database.h"
#include "engine/net/connection.h"
#include "platform/ui/toolkit.h"
#include "tables/returns.h"

class TProductListForm;

class TSRForm : public TForm {
  public:
    explicit TSRForm(TForm* owner);

    // The grid's columns.
    enum Column : int {
        oidColumn = 0,  // the product
        productIdColumn = 1,
        nameColumn = 2,
        soldColumn = 3,
        priceColumn = 4,
        amountColumn = 5,
        returnedColumn = 6,  // returned by other returns
        returnColumn = 7,    // returned now
        itemColumn = 8,      // the order line
    };

    WWWconnection* connection = nullptr;  // the opener's
    int32_t currentRow = 0;               // the highlighted line
    dbReference<SO> order;                // the order returned against; null while none is loaded
    int32_t orderBranch = 0;              // the branch that sold it, where barcodes are looked up

    TLabel soIdLabel;
    TEdit soId;
    TButton selectSOButton;
    TLabel soDateLabel;
    TDateTimePicker soDate;
    TLabel branchLabel;
    TEdit branch;
    TLabel soQuantityLabel;
    TALEdit soQuantity;
    TLabel soAmountLabel;
    TALEdit soAmount;
    TLabel barcodeLabel;
    TEdit barcode;
    TStringGrid grid;
    TLabel transDateLabel;
    TDateTimePicker transDate;
    TLabel idLabel;
    TEdit id;
    TLabel employeeLabel;
    TEdit employee;
    TLabel customerIdLabel;
    TEdit customerId;
    TLabel customerLabel;
    TEdit customer;
    TLabel customerRemarkLabel;
    TMemo customerRemark;
    TLabel totalQuantityLabel;
    TALEdit totalQuantity;
    TLabel totalAmountLabel;
    TALEdit totalAmount;
    TLabel refundLabel;
    TALEdit refund;
    TLabel remarkLabel;
    TEdit remark;
    TButton saveButton;
    TButton savePrintButton;
    TButton printButton;
    TButton cancelButton;
    TStatusBar StatusBar1;
    TPopupMenu PopupMenu1;
    TMenuItem removeLine;
    TActionList ActionList1;
    TAction saveAction;
    TAction savePrintAction;
    TAction printAction;
    TAction cancelAction;
    TAction helpAction;
    TAction receiveAction;
    TAction barcodeAction;

    // The remark, date, order and refund; the remark lives in the form until the next call.
    void formToRecord(SR& record);
    // Shows a stored return (its oid set): the refund, the order with its lines, the employee's name and
    // what this return took back of each line; the form then only shows and prints.
    void recordToForm(const SR& record);
    // The order with the oid, its customer and branch and its lines. Entering a return, an order of
    // another branch than the employee's or a cancelled one is refused with its message.
    void loadOrder(int32_t orderOid);
    void showCustomer(int32_t customerOid);
    void loadOrderLines(int32_t orderOid);
    // The totals (and, while it follows them, the refund); false after the message of a line whose
    // quantity is refused.
    bool computeTotal();
    // Appends the number of rows after the titles and each as a return line.
    void appendLines(WWWconnection& con) const;

    void FormShow();
    void soIdKeyPress(char& key);
    void selectSOButtonClick();
    void barcodeKeyPress(char& key);
    void gridMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void gridKeyDown(int& key, TShiftState shift);
    void gridSelectCell(int col, int row, bool& canSelect);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void removeLineClick();
    void refundKeyPress(char& key);
    void saveActionExecute();
    void savePrintActionExecute();
    void cancelActionExecute();
    void printActionExecute();
    void helpActionExecute();
    void receiveActionExecute();
    void barcodeActionExecute();

    TDocumentLines lines;

  private:
    // Whether the refund is another amount than the goods' amount (the printout adds "實額:").
    bool refundDiffers() const;
    bool editing() const { return saveButton.visible(); }
    // The order picked in the order list (a number typed, or none), loaded.
    void pickOrder(const std::string& number);
    // The first line of the product with something left to return counts one more; false when none has.
    bool returnOneOf(const std::string& productOid);
    // What the line sold that can come back, less what other returns took.
    int returnable(int row) const;
    // The save of both keys: the lines closed up and checked, the refund checked and written as stored.
    void save(int result);
    // The totals counted with the refund typed kept; false when a line's quantity is wrong or, after
    // "請先輸入貨品.", when no line of the rows up to end returns anything.
    bool returnsCounted(int end);
    // The refund is a whole amount from 0 that an int32 holds, written back so; else "金額錯誤.".
    bool refundAccepted();

    // The order is being shown, not returned against.
    bool viewing = false;
    quelmBuffer textPool;
};
