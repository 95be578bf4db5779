// The product dialog "貨品表格": one product with its category and type, codes and texts, printing and
// weighing flags, its sale and VIP price at every branch, its prices by quantity and its photo. It converts
// between its controls and a `Product` record; the product list shows it, reads the server's reply into it
// and sends what it holds. Never shown, the sheet import and export use it as their converter.
//
// It also prints labels of the product on the label sheet of this counter, prints itself and opens the
// product's in-and-out report. The branch lines (product_branch_prices.cpp), the prices by quantity
// (product_quantity_prices.cpp), the photo (product_photo.cpp) and the labels (product_labels.cpp) have
// files of their own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/array.h"
#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
struct Product;

// Appends the names and oids of the category's types ("ProductType" list) to the type list.
void addProductTypes(WWWconnection& connection, int32_t categoryOid, TComboBox& type, dbArray<int>& typeOids);

class TProductForm : public TForm {
  public:
    explicit TProductForm(TForm* owner);

    WWWconnection* connection = nullptr;  // set by the opener before the first request
    int32_t productOid = 0;               // the product changed; 0 for a new or copied one
    int8_t version = 0;                   // the version of the record shown
    int32_t supplierOid = 0;              // the product's supplier, 0 for none
    int8_t photoChanged = 0;              // the user picked or removed a photo
    dbArray<int> categoryOids;            // entry i belongs to category item i
    dbArray<int> typeOids;                // entry i belongs to type item i

    TLabel categoryLabel;
    TComboBox category;
    TLabel typeLabel;
    TComboBox type;
    TLabel idLabel;
    TEdit id;
    TLabel idNote;
    TLabel barcodeLabel;
    TEdit barcode;
    TLabel nameLabel;
    TEdit name;
    TLabel description1Label;
    TEdit description1;
    TLabel description2Label;
    TMemo description2;
    TLabel printCountLabel;
    TEdit printCount;
    TLabel pieceLabel;
    TEdit piece;
    TCheckBox canSale;
    TCheckBox needScale;
    TCheckBox noStock;
    TLabel employeeLabel;
    TEdit employee;
    TLabel lastUpdateLabel;
    TEdit lastUpdate;
    // Laid out but not shown: they carry the record's purchasing and cost figures to the request.
    TCheckBox printBarcode;
    TLabel purchaseCostLabel;
    TEdit purchaseCost;
    TLabel commissionLabel;
    TEdit commission;
    TLabel purchaseLabel;
    TEdit purchase;
    TLabel miniOrderLabel;
    TEdit miniOrder;
    TLabel poDateLabel;
    TDateTimePicker poDate;
    TLabel supplierLabel;
    TEdit supplier;
    TButton searchButton;
    TLabel lowestSupplierLabel;
    TEdit lowestSupplier;
    TLabel quantityLabel;
    TEdit quantity;
    TLabel averageCostLabel;
    TEdit averageCost;
    TLabel totalCostLabel;
    TEdit totalCost;

    // One row per branch: branch oid, name, this month's sales, stock, minimum stock, sale price, VIP price.
    TLabel gridLabel;
    TStringGrid grid;
    TLabel gridHint;
    // The prices by quantity, in ascending quantity: quantity, price, VIP price.
    TLabel priceGridLabel;
    TStringGrid priceGrid;
    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton ImportButton;
    TPanel photoPanel;
    TImage photo;

    TButton uSave;
    TButton cancelButton;
    TButton printButton;
    TButton helpButton;
    TButton barcodeButton;
    TButton reportButton;
    TButton previousButton;
    TButton nextButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction printAction;
    TAction helpAction;
    TAction prevAction;
    TAction nextAction;
    TOpenDialog OpenDialog1;

    // The dialog into the record; `category` is the category item's index and `type` is left alone, for
    // the opener to replace by their oids. The texts live in the dialog until the next call.
    void formToRecord(Product& record);
    // Shows the record; then asks the server for the names of its supplier, cheapest supplier and the
    // employee who changed it last. The record's texts are not read after the first request.
    void recordToForm(const Product& record);
    // The types of the category chosen.
    void categoryChange();

    // Reads a "Product" get reply after its status: the record (kept by the caller), the branch lines,
    // the prices by quantity and, withPhoto, the photo, then shows the record. False when the reply
    // ends early.
    bool loadProduct(Product& record, bool withPhoto);
    // Chooses the category and the type of the record among the dialog's items.
    void selectCategoryAndType(const Product& record);
    // Gives the branch grid one row per branch of the "Branch" list, every figure 0; false when the list
    // did not come.
    bool loadBranches();
    // The record with the category and type of the dialog's items, for the request.
    void finishRecord(Product& record);
    // Appends the product's lines after the record: for an insert the counted branch lines, the prices by
    // quantity and the photo; for an update a branch line per stored one, the prices and the photo when
    // it changed.
    void appendLines(WWWconnection& request, bool update);

    void saveActionExecute();
    void cancelActionExecute();
    void prevActionExecute();
    void nextActionExecute();
    void printActionExecute();
    void helpActionExecute();
    void FormShow();
    void FormKeyDown(int& key, TShiftState shift);
    // Enter in the category or type moves on.
    void idKeyPress(TWinControl& field, char& key);
    // A press on the title of minimum stock, sale price or VIP price sets the column at every branch.
    void gridMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void insertButtonClick();
    void updateButtonClick();
    void deleteButtonClick();
    void ImportButtonClick();
    void photoClick();
    void barcodeButtonClick();
    void reportButtonClick();
    void searchButtonClick();

  private:
    // "數值錯誤." and the cell chosen.
    void showBadCell(TStringGrid& cells, int col, int row);

    // The branch lines (product_branch_prices.cpp).
    void setUpBranchGrid();
    bool readBranchLines(WWWconnection& reply);
    void appendBranchLines(WWWconnection& request, bool update);
    // False after showBadCell for a figure that does not fit its field.
    bool checkBranchLines();
    // The sale price of the first branch line; empty without lines.
    std::string firstBranchPrice() const;

    // The prices by quantity (product_quantity_prices.cpp).
    void setUpPriceGrid();
    bool readPrices(WWWconnection& reply);
    void appendPrices(WWWconnection& request);
    // False after showBadCell for a figure that is no number.
    bool checkPrices();
    // The prices by quantity in ascending quantity, rows of equal quantity in the order they had.
    void sortPrices();

    // The photo (product_photo.cpp).
    bool readPhoto(WWWconnection& reply);
    void appendPhoto(WWWconnection& request, bool update);
    // The photo as a JPEG file; empty without one.
    std::string photoBytes() const;
    // True when the photo that a save sends (a new product's, or one picked or removed) is no larger than
    // the server takes; otherwise shows why not.
    bool photoFits();

    quelmBuffer texts;
    bool hasPoDate = true;
};
