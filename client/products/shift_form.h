// The stock transfer "調貨單": products moved from one branch (from) to another (to), a line per product
// with its quantity. Lines come in by barcode (looked up at the source branch), by a product number typed
// into the grid (the shared product list), or as the server's proposal ("自動補貨": what the target keeps
// below its minimum and the source holds). The target branch is fixed by the first line entered.
//
// The form only edits and shows: the transfer list creates it, fills and presets the two branch lists
// (entry i is branch i of branchIds), shows it, and on OK reads the header through formToRecord and the
// lines from the grid (rows 1 on, every row a line: the save closes up and cuts the grid to its lines)
// and sends the transfer. With saveButton hidden it shows a stored transfer.
#pragma once

#include <cstdint>

#include "client/products/document_lines.h"
#include "engine/net/connection.h"
#include "platform/ui/toolkit.h"
#include "tables/purchasing.h"

class TProductListForm;

class TShiftForm : public TForm {
  public:
    explicit TShiftForm(TForm* owner);

    // The grid's columns.
    enum Column : int {
        oidColumn = 0,
        productIdColumn = 1,
        quantityColumn = 2,
        priceColumn = 3,  // the sale price at the target branch
        nameColumn = 4,
        stockColumn = 5,  // the stock at the source branch; "NA" in a stored transfer
    };

    WWWconnection* connection = nullptr;  // the opener's
    int32_t currentRow = 0;               // the highlighted line

    TLabel idLabel;
    TEdit id;
    TLabel transDateLabel;
    TDateTimePicker transDate;
    TLabel employeeLabel;
    TEdit employee;
    TLabel fromLabel;
    TComboBox from;
    TLabel toLabel;
    TComboBox to;
    TLabel barcodeLabel;
    TEdit barcode;
    TButton autoFillButton;
    TButton addItemButton;
    TLabel stockLeft;
    TLabel totalQuantityLabel;
    TLabel totalQuantity;
    TButton saveButton;
    TButton printButton;
    TButton cancelButton;
    TStringGrid grid;
    TPopupMenu PopupMenu1;
    TMenuItem removeLine;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction printAction;
    TAction helpAction;
    TAction insertItemAction;

    // Shows the date, the number and the name of the employee of a stored transfer.
    void recordToForm(const Shift& record);
    // The date and the number (0 while the form has none).
    void formToRecord(Shift& record);
    // The stored lines of the transfer with the oid.
    void loadItems(int32_t shiftOid);
    // The total quantity; false after the message of a line whose quantity is refused.
    bool computeTotal();
    // Appends the number of rows after the titles and each as a transfer line.
    void appendLines(WWWconnection& con) const;

    void FormShow();
    void barcodeKeyPress(char& key);
    void gridKeyDown(int& key, TShiftState shift);
    void gridSelectCell(int col, int row, bool& canSelect);
    void gridMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void insertItemActionExecute();
    void removeLineClick();
    void autoFillButtonClick();
    void saveActionExecute();
    void cancelActionExecute();
    void printActionExecute();
    void helpActionExecute();

    TDocumentLines lines;

  private:
    bool editing() const { return saveButton.visible(); }
    // The oid of the branch chosen in a branch list; 0 when none is.
    static int32_t branchOid(const TComboBox& list);
    // The target is chosen (and then fixed); else "請先選擇調至分店" with the focus on it.
    bool targetChosen();
    // Both branches chosen and apart; else the message.
    bool branchesAccepted();
    // Enter in the cell at (col, row): a product picked for a number, or the next cell.
    void gridEnter(int col, int row);
    // Fills the row as a new line of the product with a quantity of 1: its price at the target and its
    // stock at the source come from the server, and show in the stock label.
    void fillLine(int row, int32_t productOid, const std::string& productId, const std::string& name);
    // The stock label after a line came in.
    void showStock(int stock);
    TProductListForm& products();
    // The row the shared product list offers for its search: the one product found, or the one the user
    // picks; 0 when none. shown tells whether the list was shown.
    int pickFromList(bool& shown);
};
