// "送貨列表": the laundry orders of a date range, searched by branch, customer, remark, product, category,
// payment, pick-up method, factory, status, cancellation and amount owed, one server page at a time, each
// order a grid row coloured by what it owes. From the list an order is opened and changed in the order
// form, cancelled, or moved to another status by its number; the list prints, prints the delivery notes of
// all orders found and opens the sales import.
//
// With its action panel shown it is the main window's order list; hidden, it is a picker: a click opens the
// order, a double-click closes it with OK and the opener reads the oid in column 0 of the first selected
// row. A picker that chooses an order (choosing) opens none: a click only selects.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/array.h"
#include "platform/ui/toolkit.h"
#include "tables/customers.h"

class WWWconnection;

// Grid type of the order list's column widths in the local database.
inline constexpr int8_t orderListGridType = 0;

class TSOListForm : public TForm {
  public:
    explicit TSOListForm(TForm* owner);
    // Keeps the column widths.
    ~TSOListForm() override;

    WWWconnection* connection = nullptr;
    int32_t offset = 0;    // first row asked for
    int32_t pageSize = 0;  // the most rows one reply has brought
    // Oids of the entries of payment, soCategory and factory after their first entry "所有".
    dbArray<int> paymentOids;
    dbArray<int> soCategoryOids;
    dbArray<int> factoryOids;
    // What the last order saved from the list still owes, and its customer.
    float lastOutstanding = 0;
    dbReference<Customer> lastCustomer;
    // Set by an opener that has an order chosen: a click on a row only selects it.
    bool choosing = false;

    // ---- search ----
    TPanel searchPanel;
    TLabel fromLabel;
    TDateTimePicker fromDate;
    TLabel toLabel;
    TDateTimePicker toDate;
    TLabel branchLabel;
    TComboBox branch;  // "所有", then the branches in the order of branchIds
    TLabel idLabel;
    TEdit id;
    TLabel customerIdLabel;
    TEdit customerId;
    TLabel customerLabel;
    TEdit customer;
    TLabel productNameLabel;
    TEdit productName;
    TLabel barcodeLabel;
    TEdit barcode;
    TLabel remarkLabel;
    TEdit remark;
    TLabel categoryLabel;
    TComboBox category;
    TLabel paymentLabel;
    TComboBox payment;
    TLabel soCategoryLabel;
    TComboBox soCategory;
    TLabel factoryLabel;
    TComboBox factory;
    TLabel statusLabel;
    TComboBox status;  // "所有", then the statuses: index - 1 is the code
    TLabel statusChangeLabel;
    TEdit statusChange;
    TCheckBox cancel;
    TCheckBox isOwe;
    TButton searchButton;
    TButton previousButton;
    TButton nextButton;
    TLabel totalRecord;
    TLabel displayRecord;
    TLabel totalText;
    TButton exitButton;

    // ---- actions ----
    TPanel actionPanel;
    TButton deleteButton;
    TButton printButton;
    TButton printDeliveryButton;
    TButton ImportButton;
    TButton closeButton;
    TLabel Label4;

    TStringGrid grid;
    TStringGrid tmp;  // never shown: the rows of the delivery notes
    TActionList ActionList1;
    TAction printAction;
    TAction closeAction;
    TAction helpAction;
    TAction deleteAction;

    // The code lists, the categories, then the first page.
    void FormShow();
    // One search at the current offset.
    void load();
    void searchButtonClick();
    void previousButtonClick();
    void nextButtonClick();
    // Enter in a search text: a search from the first row; the field is emptied after it.
    void idKeyPress(TEdit& field, char& key);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    // A click on a title sorts the data rows by that column, the next click on it the other way round:
    // the amounts and counts by their value, the time by the order's stamp, the rest as texts.
    void gridClickSort(int col);
    void printActionExecute();
    void closeActionExecute();
    void helpActionExecute();

    // Opens the order with the oid in the order form and saves what the user changes.
    void openOrder(int32_t orderOid);
    void gridDblClick(int col, int row);
    void gridClick();
    // F4: cancels the order of the first selected row.
    void deleteActionExecute();
    // Enter in statusChange: the whole order with the number, or the garment of the barcode, to the status.
    void statusChangeKeyPress(char& key);
    void printDeliveryButtonClick();
    void ImportButtonClick();

  private:
    void placeSearchPanel();
    void placeActionPanel();
    void setUpGrid();
    std::string condition() const;
    // Shows a reply's page: the total, the totals text, the rows, the labels and page buttons.
    void readPage();
    // The oid in column 0 of the first selected data row; 0 when none is selected.
    int32_t selectedOrder() const;
    // Sends the order form's order, with its number, as the update of the stored order; the reply is left
    // to be read.
    void sendUpdate(class TSOForm& form, int32_t orderOid, int32_t number, float& outstanding);
    // Adds the rows of the grid's page to tmp, with the customer's address, telephone and balance.
    void addDeliveryRows();

    // The stamp of each order on the pages read, by its oid text, for sorting by time.
    std::map<std::string, int32_t> stamps;
    int sortedColumn = -1;
    bool sortedAscending = true;
};
