// The product list "貨品列表": searches the chain's products on the server one page at a time. The counter
// program has one, productListForm, kept while the employee is logged in; the forms that handle products
// preset its search fields, load it, read its grid or show it to let the user pick (its action panel hidden).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/array.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
struct Product;

// The quick entry of a product for a barcode that names none ("快速加入"): it shows the entry for the
// barcode and, when the clerk saves it, calls store with the new product (its texts live during the call)
// and the sale price typed. The order part, which owns the entry dialog, installs it.
using TQuickProductEntry = std::function<void(
    TForm& owner, const std::string& barcode,
    const std::function<void(const Product& record, const std::string& price)>& store)>;
TQuickProductEntry& quickProductEntry();

class TProductListForm : public TForm {
  public:
    explicit TProductListForm(TForm* owner);

    WWWconnection* connection = nullptr;
    int32_t offset = 0;    // first row of the page shown
    int32_t pageSize = 0;  // the most rows a page has brought
    dbArray<int> categoryOids;  // entry i belongs to category item i + 1
    dbArray<int> typeOids;      // entry i belongs to type item i + 1
    // The branch whose prices the list shows while the branch filter is hidden: 0 none, a branch oid, or a
    // negated branch oid.
    int32_t priceBranch = 0;

    TPanel searchPanel;
    TLabel categoryLabel;
    TComboBox category;
    TLabel typeLabel;
    TComboBox type;
    TLabel idLabel;
    TEdit id;
    TLabel barcodeLabel;
    TEdit barcode;
    TLabel nameLabel;
    TEdit name;
    TLabel sortLabel;
    TComboBox sortBy;
    TCheckBox canSale;
    TPanel branchPanel;
    TLabel branchLabel;
    TComboBox branchList;
    TButton searchButton;
    TButton previousButton;
    TButton nextButton;
    TLabel totalRecord;
    TLabel displayRecord;
    TButton actionButton;
    TPanel actionPanel;
    TButton closeButton;
    TStringGrid grid;
    TActionList ActionList1;
    TAction closeAction;
    TAction prevAction;
    TAction nextAction;

    // Fills category with "所有" and the product categories of the server.
    void loadCategories();
    // Loads the page at offset for the search fields.
    void loadList();
    void searchButtonClick();
    void searchKeyPress(TEdit& field, char& key);
    void categoryChange();
    void prevActionExecute();
    void nextActionExecute();
    void gridDblClick();
    // "多項選擇": closes with OK when a row is selected. "快速加入": the barcode searched for becomes a
    // new product, which the list then shows alone and picks.
    void actionButtonClick();
    void closeActionExecute();
    void FormShow();

  private:
    std::string condition() const;
    // The branch whose prices the list requests.
    int32_t listBranch() const;
    // Sends the quick entry's product with a line for every branch and picks it.
    void insertQuickProduct(const Product& record, const std::string& price);
};

// The one product list of the program, or null before the first login.
extern TProductListForm* productListForm;
// Makes the program's product list, owned by the main window, with its categories and branches, the first
// time; later calls give the same list.
TProductListForm& sharedProductList(TForm& owner, WWWconnection& connection);
// Frees it, at the end of the program run.
void freeProductList();
