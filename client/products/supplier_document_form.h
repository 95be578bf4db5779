// What the purchase order form "採購單" and its twin, the goods-in form "入貨單", share: a header with the
// supplier, the document's own number (purchase or delivery note), the exchange rate, the employee, the
// document number and date, and a grid of lines (product, summary, quantity, unit price, amount, unit
// cost). Lines come in by barcode, from the shared product list (Enter in the product column, or Ctrl+A),
// or as a new product; the form keeps their amounts, unit costs and totals, removes, prints and labels
// them.
//
// The form only edits and shows: its list creates it, presets it, shows it modally, and on OK reads the
// header through formToRecord and the lines from the grid (rows 1 on, every row a line: the save closes up
// and cuts the grid to its lines) and sends the document itself. With saveButton hidden the form shows a
// stored document.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "client/products/document_lines.h"
#include "engine/core/quelm_database.h"
#include "engine/net/connection.h"
#include "helpers/number_text.h"
#include "platform/ui/toolkit.h"
#include "tables/datetime.h"
#include "tables/purchasing.h"

class TProductListForm;

// The grid's columns that both documents have.
enum TDocumentColumn : int {
    oidColumn = 0,
    productIdColumn = 1,
    nameColumn = 2,
    summaryColumn = 3,
    quantityColumn = 4,
    priceColumn = 5,
    amountColumn = 6,
    unitCostColumn = 7,
};

class TSupplierDocumentForm : public TForm {
  public:
    // What sets one of the two documents apart.
    struct TKind {
        const char* caption;
        const char* idCaption;      // the document number's label
        const char* dateCaption;    // the date's label
        const char* remarkCaption;  // the label of the purchase number or the supplier's note number
        const char* helpPage;
        const char* linesTable;     // the list request of a stored document's lines
        bool goodsIn;               // the goods-in form: a receiving branch, no purchasing figures
        std::vector<TGridColumn> columns;
        TDocumentLineLayout layout;
    };
    TSupplierDocumentForm(TForm* owner, const TKind& kind);

    WWWconnection* connection = nullptr;  // the opener's
    dbReference<Supplier> supplierRef;    // the supplier chosen; null while none is
    int32_t currentRow = 0;               // the highlighted line
    int32_t branchOid = 0;                // the branch the product look-ups and label prices are for

    TLabel supplierLabel;
    TEdit supplier;  // the supplier's name; read only
    TButton searchButton;
    TLabel remarkLabel;
    TEdit remark;
    TLabel ratioLabel;
    TEdit ratio;
    TLabel employeeLabel;
    TEdit employee;  // read only
    TLabel idLabel;
    TEdit id;  // the document number, given by the server
    TLabel transDateLabel;
    TDateTimePicker transDate;
    TLabel barcodeLabel;
    TEdit barcode;
    TButton addItemButton;
    TButton insertProductButton;
    TButton productButton;
    TStringGrid grid;
    TLabel stockLeft;
    TLabel totalQuantityLabel;
    TLabel totalQuantity;
    TLabel totalAmountLabel;
    TLabel totalAmount;
    TLabel totalCostLabel;
    TLabel totalCost;
    TPopupMenu PopupMenu1;
    TMenuItem removeLine;
    TButton barcodeButton;
    TButton printButton;
    TButton saveButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;
    TAction printAction;
    TAction insertItemAction;

    // Keeps the supplier and shows its name (the name stays when the server does not give it).
    void setSupplier(int32_t supplierOid);
    // The stored lines of the document with the oid: the grid holds them alone, their amounts and unit
    // costs at the form's exchange rate, and the totals.
    void loadItems(int32_t documentOid);
    // Every line's amount and unit cost and the totals; false after the message of a line whose quantity
    // or price is refused.
    bool computeTotal();

    // Appends the number of lines and each line as the document's insert carries it: product, summary,
    // quantity and unit price of every row after the titles.
    template <class Line>
    void appendLines(WWWconnection& con) const;

    void FormShow();
    void searchButtonClick();
    void barcodeKeyPress(char& key);
    void gridKeyDown(int& key, TShiftState shift);
    void gridMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void gridSelectCell(int col, int row, bool& canSelect);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void gridDblClick();
    void removeLineClick();
    void insertItemActionExecute();
    void insertProductButtonClick();
    void productButtonClick();
    void saveActionExecute();
    void cancelActionExecute();
    void printActionExecute();
    void helpActionExecute();
    // "列印條碼": labels for the lines' products, all lines or those chosen, from a chosen cell of the sheet.
    void barcodeButtonClick();

    TDocumentLines lines;

  protected:
    // The date, supplier, remark and exchange rate of a document's header. The remark lives in the form.
    template <class Record>
    void headerToRecord(Record& record);
    // Shows the remark, date, exchange rate, supplier and the name of the employee of a stored document.
    void showHeader(const char* remarkText, const dbDateTime& date, double rate, int32_t supplierOid,
                    int32_t employeeOid);

    // What the two forms do apart: the mode shown, a supplier chosen, the figures of a line, a title
    // clicked, the header's own checks at save.
    virtual void showMode(bool /*editing*/) {}
    virtual void supplierChosen() {}
    virtual void showLineFigures(int /*row*/) {}
    virtual void titleClicked(int col);
    virtual bool headerAccepted() { return true; }

    // The line of a picked product: oid, code and name in the row, the rest from the product's record.
    void fillPickedLine(int row, const std::string& oid, const std::string& productId, const std::string& name);
    // The exchange rate is a number; else "匯率錯誤." with the focus on it.
    bool ratioAccepted();
    // The exchange rate, 0 when it is no number.
    double exchangeRate() const;
    // Lines are in by barcode or from the list: the rate stays as it is.
    void lockRatio();
    // Enter in the cell: a product picked, or the next cell; false when the exchange rate refused a pick.
    bool gridEnter(int col, int row);
    // The shared product list as a chooser of several rows, for the text typed into the row's product cell.
    void pickProducts(int row, int& endRow);
    TProductListForm& products();
    // The stock label after a line came in: the product's total stock and what is on order, or the
    // receiving branch's stock.
    void showStock(int stock, int onOrder);
    // The highlighted line's product, or the grid's current row's in the goods-in form.
    int productRow() const;
    bool editing() const { return saveButton.visible(); }

    const TKind& kind;
    quelmBuffer textPool;  // the remark that formToRecord puts into a record
};

template <class Record>
void TSupplierDocumentForm::headerToRecord(Record& record)
{
    textPool.reset();
    record.transDate = makeDbDateTime(transDate.dateTime());
    record.supplier = supplierRef;
    record.remark = textPool.copyString(remark.text().c_str());
    record.ratio = textToFloat(ratio.text());
}

template <class Line>
void TSupplierDocumentForm::appendLines(WWWconnection& con) const
{
    con.appendInt4(grid.rowCount() - 1);
    for (int row = 1; row < grid.rowCount(); ++row) {
        const std::string summary = grid.cell(summaryColumn, row);
        Line line;
        line.product = dbReference<Product>(oid_t(textToInt(grid.cell(oidColumn, row))));
        line.remark = summary.c_str();
        line.quantity = int16_t(textToFloat(grid.cell(quantityColumn, row)));
        line.price = textToReal4(grid.cell(priceColumn, row));
        line.pack(con);
    }
}
