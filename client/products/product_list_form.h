// The product list "貨品列表": searches the chain's products on the server one page at a time. The counter
// program has one, productListForm, made when the employee logs in and kept until the program ends; the
// forms that handle products preset its search fields, load it, read its grid or show it to let the user
// pick (its action panel hidden). From the main window's "貨品管理 F4" it keeps the products: adds,
// changes, copies and deletes them in the product dialog, prints the page, and moves products in and out
// through sheets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/array.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
class TProductForm;
struct Product;

// The quick entry of a product for a barcode that names none ("快速加入"): it shows the entry for the
// barcode and, when the clerk saves it, calls store with the new product (its texts live during the call)
// and the sale price typed. The order part, which owns the entry dialog, installs it.
using TQuickProductEntry = std::function<void(
    TForm& owner, const std::string& barcode,
    const std::function<void(const Product& record, const std::string& price)>& store)>;
TQuickProductEntry& quickProductEntry();

// The grid type of the list's column widths in this counter's database.
inline constexpr int8_t productListGridType = 5;

class TProductListForm : public TForm {
  public:
    explicit TProductListForm(TForm* owner);
    // Keeps the column widths.
    ~TProductListForm() override;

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
    TButton insertButton;
    TButton updateButton;  // not shown
    TButton deleteButton;
    TButton copyButton;
    TButton ImportButton;
    TButton importNameButton;
    TButton exportButton;
    TButton printButton;
    TButton closeButton;
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction closeAction;
    TAction helpAction;
    TAction prevAction;
    TAction nextAction;
    TAction resetColWidthAction;
    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog2;

    // Fills category with "所有" and the product categories of the server.
    void loadCategories();
    // Fills branchList with "所有" and the main window's branches.
    void loadBranches();
    // Loads the page at offset for the search fields.
    void loadList();
    // Fetches the product, shows it in the product dialog and stores what the user saved; row is the
    // product's row in the grid, -1 when the caller has none. Without `reportAllowed` the dialog's product
    // report stays disabled.
    void editProduct(int32_t oid, int row, bool reportAllowed = true);
    void searchButtonClick();
    void searchKeyPress(TEdit& field, char& key);
    void categoryChange();
    void prevActionExecute();
    void nextActionExecute();
    void FormKeyDown(int& key, TShiftState shift);
    void gridDblClick();
    void gridKeyDown(int& key, TShiftState shift);
    // A tap on a product of the touch layout picks it.
    void gridClick();
    // "多項選擇": closes with OK when a row is selected. "快速加入": the barcode searched for becomes a
    // new product, which the list then shows alone and picks.
    void actionButtonClick();
    void insertActionExecute();
    void updateActionExecute();
    void deleteActionExecute();
    void copyButtonClick();
    void printButtonClick();
    // The sheets: products added from one, renamed from one, written into one.
    void ImportButtonClick();
    void importNameButtonClick();
    void exportButtonClick();
    void closeActionExecute();
    void helpActionExecute();
    void resetColWidthActionExecute();
    void FormShow();

  private:
    std::string condition() const;
    // The branch whose prices the list requests.
    int32_t listBranch() const;
    // Gives the product dialog the connection and the list's categories; with chooseListCategory the
    // list's category is chosen in it.
    void prepareDialog(TProductForm& dialog, bool chooseListCategory);
    // The grid row of a product the dialog changed: its codes, name and the prices the list shows.
    void showChangedRow(const TProductForm& dialog, int row);
    // Shows the dialog until the server takes the new product or the user gives up; true when it was
    // stored.
    bool insertLoop(TProductForm& dialog, Product& record, bool copy);
    // Big rows of name and price when a few products share a barcode in a picker; the usual ones again
    // for more.
    void touchLayout();
    // Sends the quick entry's product with a line for every branch and picks it.
    void insertQuickProduct(const Product& record, const std::string& price);
    // Adds a category made by the import to the list and to the dialog.
    void addCategory(TProductForm& dialog, int32_t oid, const std::string& name);
    // Deletes the product of a row; false after saying that it could not.
    bool deleteRow(int row);

    // Above 0 while a single product found is not to open by itself (a product dialog open, an export).
    int quickShowHeld = 0;

  private:
    // The list serves every window: a category and type chosen during one modal run (in the list or by
    // the window that uses it) filter only that run's loads; another run finds "所有" in both.
    long filterRun = 0;
    void keepFilterForThisRun() { filterRun = innermostModalRun(); }
    void forgetFilterOfAnotherRun();
};

// The one product list of the program, or null before the first login.
extern TProductListForm* productListForm;
// Makes the program's product list, owned by the main window, with its categories and branches, the first
// time; later calls give the same list.
TProductListForm& sharedProductList(TForm& owner, WWWconnection& connection);
// The shared list as another window than the main one asks for it: owned by the main window, or by the
// caller where there is none.
TProductListForm& productListFor(TForm& caller, WWWconnection& connection);
// That list showing the figures of the branch: loaded again when it showed another branch's.
TProductListForm& productListAt(TForm& caller, WWWconnection& connection, int32_t branchOid);
// Frees it, at the end of the program run.
void freeProductList();
