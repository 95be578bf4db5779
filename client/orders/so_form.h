// The laundry order form "洗衣單": one order with its garment lines, customer, pick-up date and time,
// branch, factory and category, amounts and payments. It is opened for a new order, for a stored order to
// change, or view-only (save button hidden). It never sends the order itself: its opener reads the modal
// result (1 save, 6 save and print, 2 cancel) and sends the insert or the update.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "client/orders/order_lines.h"
#include "engine/core/array.h"
#include "engine/core/quelm_database.h"
#include "helpers/order_totals.h"
#include "platform/ui/toolkit.h"
#include "tables/customers.h"
#include "tables/datetime.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TDiscountForm;
class TDiscountListForm;
class TRewriteForm;
class TScreenFRForm;
class WWWconnection;
struct ProductLookup;
struct SO;

// Grid type of the order lines' column widths in the local database.
inline constexpr int8_t orderLineGridType = 18;

class TSOForm : public TForm {
  public:
    explicit TSOForm(TForm* owner);
    ~TSOForm() override;

    // ---- order header ----
    TLabel soIdLabel;
    TEdit soId;
    TEdit id;  // hidden: the order number with its prefix
    TLabel transDateLabel;
    TDateTimePicker transDate;
    TLabel Label25;  // "取衣日期:"
    TDateTimePicker takeDate;
    TLabel Label34;  // "時間:"
    TEdit takeTime;
    TLabel payDateLabel;
    TDateTimePicker payDate;
    TLabel Label36;  // "己取日期:"
    TDateTimePicker pickDate;
    TLabel branchLabel;
    TComboBox branch;
    TLabel paymentLabel;
    TComboBox payment;
    TLabel payment2Label;
    TComboBox payment2;
    TLabel factoryLabel;
    TComboBox factory;
    TComboBox soCategory;  // hidden
    TComboBox receipt;     // hidden: the receipt kinds
    TLabel statusLabel;
    TComboBox status;
    TStringGrid socatGrid;
    TLabel employeeLabel;
    TEdit employee;
    TLabel Label5;  // "備註:"
    TEdit remark;
    TLabel customerRemarkLabel;
    TMemo customerRemark;

    // ---- customer ----
    TLabel customerIdLabel;
    TEdit customerId;
    TLabel customerLabel;
    TEdit customer;
    TLabel addressLabel;
    TEdit address;
    TButton searchButton;
    TButton insertCustomerButton;
    TButton cardButton;
    TPanel takePanel;
    TLabel Label28;  // "可取單數:"
    TEdit takeCount;
    TLabel Label29;  // "未完單數:"
    TEdit noCount;
    TButton takeButton;     // "查看": the orders ready
    TButton noCountButton;  // "查看": the orders unfinished

    // ---- lines ----
    TStringGrid grid;
    TOrderLines lines{grid};  // the order's lines, one a row of the grid
    TLabel barcodeLabel;
    TEdit barcode;
    TLabel nameLabel;
    TEdit name;
    TLabel stockLeft;
    TButton addItemButton;  // hidden; Ctrl+A
    TPopupMenu PopupMenu1;
    TMenuItem removeLine;

    // ---- touch palettes ----
    TStringGrid category;
    TStringGrid product;
    TStringGrid type;
    TLabel discountLabel;  // "可選用優惠:"
    // The schemes offered for the order: column 0 the name, column 1 the cell that declines it.
    TStringGrid discount;
    TMonthCalendar calendar;  // hidden; the pick-up date by touch

    // ---- keypad: "7" "8" "9" "4" "5" "6" "1" "2" "3" "0" ".5" "刪除" "Enter" ----
    std::vector<std::unique_ptr<TButton>> keypadButtons;

    // ---- amounts ----
    TPanel Panel1;
    TLabel totalQuantityLabel;
    TLabel totalQuantity;
    TLabel saleAmountLabel;
    TLabel saleAmount;
    TLabel urgentLabel;  // "急單": red while the order is urgent
    TLabel urgentAmount;
    TLabel orgAmountLabel;
    TLabel orgAmount;
    TLabel totalAmountLabel;
    TLabel totalAmount;
    TLabel Label14;  // "可用積分:"
    TEdit markLeft;
    TButton markUseButton;
    TEdit markUse;
    TLabel markDiscountLabel;
    TEdit markDiscount;
    TLabel payableLabel;
    TLabel payable;
    TLabel Label22;  // "可用儲值:"
    TEdit couponLeft;
    TButton couponBuyButton;
    TEdit couponBuy;
    TEdit couponValue;
    TLabel Label21;  // "使用儲值:"
    TEdit couponUse;
    TLabel couponDiscountLabel;
    TEdit couponDiscount;
    TLabel otherLabel;
    TLabel other;
    TLabel Label24;  // "未付餘額:"
    TEdit balance;
    TLabel payLabel;  // "支付金額:"
    TEdit pay;
    TLabel Label8;  // "折扣比率:"
    TEdit discountRate;
    TButton Button14;  // hidden: "9折"
    TLabel receiveLabel;  // "收取一:"
    TEdit receive;
    TLabel Label19;  // "收取二:"
    TEdit receive2;
    TLabel arLabel;
    TLabel ar;
    TLabel markLabel;
    TEdit mark;

    // ---- commands ----
    TButton saveButton;
    TButton savePrintButton;
    TButton printButton;
    TButton cancelButton;
    TButton createButton;
    TButton updateButton;  // "更改狀況"
    TStatusBar StatusBar1;
    TActionList ActionList1;
    TAction helpAction;
    TAction saveAction;
    TAction savePrintAction;
    TAction searchAction;
    TAction barcodeAction;
    TAction idAction;
    TAction cancelAction;
    TAction receiveAction;
    TAction paymentAction;
    TAction nameAction;
    TAction insertItemAction;
    TTimer Timer1;  // once, a second after each showing: the card reader

    // ---- members ----
    int32_t orderOid = 0;  // 0 for a new order
    // The employee changed the payment date; otherwise a new order is paid at the moment of its save.
    bool payDateTyped = false;
    // The rule of the received amounts runs as the focus leaves one of them.
    bool leavingReceive = false;
    WWWconnection* connection = nullptr;
    dbReference<Customer> customerRef;
    int32_t employeeOid = 0;
    dbArray<int> paymentOids;
    dbArray<int> soCategoryOids;
    dbArray<int> factoryOids;
    int32_t presetPaymentOid = 0;
    int32_t presetPayment2Oid = 0;
    int32_t presetSoCategoryOid = 0;
    int32_t presetFactoryOid = 0;
    quelmBuffer textPool;
    int32_t currentRow = 1;  // the line being worked on, drawn yellow
    int32_t currentCol = 1;
    // The field the keypad types into; null: the grid.
    TEdit* keypadTarget = nullptr;
    // false: the next keypad digit replaces the target's text.
    bool keypadTyping = false;
    int32_t calendarMonth = 0;  // of the calendar's date when it opened or last moved
    bool lastNeedScale = false;
    dbDateTime savedTime;
    int8_t drawerPort = 0;
    int8_t polePort = 0;
    std::string customerTel;
    std::string customerCategoryName;
    bool vipFlag = false;
    float markUseMinimum = 0;
    float lastRegularPrice = 0;
    bool isDry = false;
    // The member-card reader: opened by initDevices (owned) or lent by the order list; null when none.
    TRewriteForm* cardForm = nullptr;
    std::unique_ptr<TRewriteForm> ownCardForm;
    // The active discount schemes, loaded at the first showing and never shown; the scheme chosen last,
    // whose lines name its products; null before one is chosen.
    std::unique_ptr<TDiscountListForm> discountList;
    std::unique_ptr<TDiscountForm> discountForm;
    // The schemes chosen or declined for this order, by oid: they are offered no more.
    std::set<int32_t> settledSchemes;
    // The lines of the chosen scheme (rows of its grid) entered at its price: each is entered once.
    std::set<int> schemeLinesEntered;
    // The lines of a stored order as they were loaded: it is offered schemes once they change.
    std::string loadedLines;
    // The category of every product the order has named, by the product's oid.
    std::map<int32_t, int32_t> productCategories;
    bool cardLoaded = false;  // a card was read in and is still in the device
    bool cardArmed = false;   // the device was seen empty since the last read

    // ---- lifecycle ----
    void FormShow();
    void FormClose();
    // A larger window than the design's gives its room to the line grid; the customer and amounts at the
    // right and the palettes, keypad and commands below follow it.
    void FormResize();
    // Clears the form for the next new order.
    void resetForm();
    // Keeps the cash-drawer printer of this counter.
    void initDevices();
    void saveActionExecute();
    void savePrintActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
    // "另建新單": another new order, for this order's customer when it has one.
    void createButtonClick();
    // "更改狀況": status changes by barcode.
    void updateButtonClick();
    // Enter in soId: finds the order with the number and opens it from the order list.
    void soIdKeyPress(char& key);

    // ---- checks and record conversion ----
    bool checkOrder();
    void formToOrder(SO& order);
    // Appends the number of line rows and a line record of each, as an insert or update of the order sends
    // them: product, quantity, charge, regular price and the five texts.
    void appendLines(WWWconnection& con) const;
    void orderToForm(const SO& order);
    void loadOrderLines(int32_t orderOid);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

    // ---- totals ----
    // The order's money as the amounts panel shows it, and as the order is saved and printed: computeTotal
    // sets it from orderTotals; the rule of the received amounts and "尚欠 Outstanding:" then settle what is
    // owed or given back as change (`ar`, `owes`).
    OrderTotals shownTotals;
    double shownQuantity = 0;  // "總件數:"
    double shownRegular = 0;   // "原價:": the lines at their regular prices
    // The urgent mark of the order; the label "急單" shows it red, gray without it.
    bool urgent() const { return urgentOrder; }
    // The totals worked out again from the lines and the amounts and shown; then what was received follows
    // them: a new order whose payments, with what it shows as owed or as change, reach what is due takes
    // what is due as received; otherwise what is owed or the change shows, and a stored order paid over is
    // marked "已取已付". False, after its message, when a line's quantity is below 0 or a line's numbers are
    // not numbers.
    bool computeTotal();
    // The totals worked out again and shown with what is owed or the change, as most handlers do it: what
    // was received and the status stay as they are.
    bool recompute();

    // ---- customer ----
    void loadCustomer(dbReference<Customer> ref);
    void showCustomerTake();
    void searchCustomer();
    void customerKeyPress(char& key);
    void searchActionExecute();
    void insertCustomerButtonClick();
    // "可用積分:": the customer's statement of points, for a new order's customer.
    void Label14Click();
    // "可用儲值:": the customer's statement of stored value, for a new order's customer.
    void Label22Click();
    // "未付餘額:": the customer's statement of what is owed, for a new order's customer.
    void Label24Click();

    // ---- lines ----
    void barcodeKeyPress(char& key);
    // Takes in the product with the barcode text, as Enter in the barcode field does.
    void enterBarcode();
    void barcodeActionExecute();
    // F9: column 1 of the first free line.
    void idActionExecute();
    // The charge of the product for the quantity; empty when none applies.
    std::string priceByQuantity(int32_t productOid, float quantity);

    // ---- payments ----
    // The rule of a received amount confirmed in receive or receive2 (fromReceive: it came from receive).
    void receiveKeyPress(bool fromReceive, char& key);
    // openDrawer false leaves the cash drawer shut.
    void applyReceiveRule(bool fromReceive, bool openDrawer = true);
    // The focus left a received amount: the change or the amount owing follows it, the focus stays where
    // it went and the drawer stays shut.
    void receiveExit(bool fromReceive);
    void receiveLabelClick();
    // "收取二:": the second received amount typed on the number pad.
    void Label19Click();
    void payLabelClick();
    void arKeyPress(char& key);
    void arLabelClick();
    void discountRateKeyPress(char& key);
    void applyDiscountRate();
    // "折扣比率:": the discount rate typed on the discount pad.
    void Label8Click();
    // "9折" (hidden): a discount rate of 90.
    void Button14Click();
    void urgentLabelClick();
    // "己取日期:": picked up today, the status the one before the last.
    void Label36Click();
    // A scheme chosen in the discount palette: its products fill the product palette.
    void discountClick();

    // ---- discount offers ----
    // The offers of the order as its lines stand: the active schemes whose condition the order meets and
    // that the clerk has neither chosen nor declined. The grid and its caption show while there is one.
    void refreshOffers();
    // The offer in the row of the discount grid is declined for this order.
    void declineOffer(int row);
    // A tap on an offer: its name chooses it, the cell beside it declines it.
    void discountCellClick(int col, int row);
    // Enter on an offer acts as a tap on the cell; Delete declines it.
    void discountKeyDown(int& key, TShiftState shift);
    // Delete in the empty barcode field declines the offer shown.
    void barcodeKeyDown(int& key, TShiftState shift);

    // ---- keypad, hot keys and shortcut labels ----
    // The keypad's one handler, by the caption of the key.
    void Button1Click(const std::string& key);
    // A touch in a field the keypad can type into.
    void discountRateClick(TEdit& field);
    void receiveActionExecute();
    void paymentActionExecute();
    void nameActionExecute();
    // Enter in name: the product list searched by the name typed.
    void nameKeyPress(char& key);
    // "取衣日期:": opens or closes the calendar.
    void Label25Click();
    // "時間:": the pick-up times.
    void Label34Click();
    // "備註:": the ready-made remarks.
    void Label5Click();

    // ---- line grid ----
    void gridSelectCell(int col, int row, bool& canSelect);
    // Enter in the grid, at its selected cell.
    void gridKeyDown(int& key, TShiftState shift);
    void insertItemActionExecute();
    void removeLineClick();
    void gridMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void gridClick();

    // ---- touch palettes ----
    // A tap on a category (byTouch), or the selected category again (resetForm).
    void categoryClick(int col, int row, bool byTouch);
    void typeClick(int col, int row, bool byTouch);
    // A tap on the product palette: a product, an attribute value or a command cell.
    void productClick(int col, int row);
    void categoryDrawCell(TStringGrid& palette, TCanvas& canvas, int col, int row, const TRect& rect,
                          TGridDrawState state);
    void calendarClick();
    // The pick-up date the order's branch promises from now: its days, or its days for washing by weight.
    void showBranchTakeDate(bool byWeight);
    void takeButtonClick();
    void noCountButtonClick();

    // ---- points and stored value ----
    void markUseButtonClick();
    void couponBuyButtonClick();
    // "使用儲值:": pays what is due from the stored value.
    void Label21Click();

    // ---- member card ----
    // "讀入": the card in the device becomes the customer; "銷售記錄": the customer's recent orders.
    void cardButtonClick();
    // After a save: the member's new figures printed on the card in the device, which is then ejected.
    void printMemberCard();
    // A second after a showing: the customer display, then a member card put into the reader.
    void Timer1Timer();
    // ---- printing ----
    TAction printAction{ActionList1};  // "列印 F10"
    TButton printTagButton{*this};     // "列印色帶", or "嘜紙配對" where ready-made tags are paired
    // Set while the garment tags print through the report template.
    bool tagTemplatePrint = false;
    // The print action, the tag button and its caption by this counter's tag layout, the display's timer.
    void initPrinting();
    // Prints the receipt of the order in this counter's receipt kind.
    void printActionExecute();
    // Prints the garment tags of the order, or pairs its lines with ready-made tags.
    void printTagButtonClick();
    // The tag button pairs ready-made tags with the lines ("嘜紙配對") in place of printing tags.
    bool pairsTags() const;

    // ---- customer display ----
    // The main window's display, lent for a new order; null: none.
    TScreenFRForm* customerDisplay = nullptr;
    // Set once the timer has fired after a showing: from then on the totals refresh the display.
    bool displayReady = false;
    // Shows the order on the customer display; within 2 seconds of the last refresh it refreshes once the 2
    // seconds are over.
    void refreshCustomerDisplay();
    TTimer displayTimer;
    std::chrono::steady_clock::time_point displayRefreshed = std::chrono::steady_clock::now();

  private:
    // The constructor's steps: what is on the window, then what it does.
    void placeHeader();
    void placeLines();
    void placeAmounts();
    void placeCommands();
    void setUpLineGrid();
    void setUpPalettes();
    void addKeypad();
    void connectFields();
    void connectCommands();
    void fillStartValues();
    void loadCounterSettings();
    // The steps of FormShow.
    // The cash drawer's and the pole display's ports of this counter, 0 when none.
    void readDevicePorts();
    // The controls that take in lines and save show only where the order can be saved.
    void showSaveControls(bool canSave);
    // Payment methods, sale categories and factories, read once.
    void fillCodeLists();
    // The grid at its first line, editable where the order can be saved.
    void readyLineGrid(bool canSave);
    // The product categories in rows of eight, read once from the product list.
    void fillCategoryPalette();
    void hidePointsAndStoredValue();
    // The steps of checkOrder; each says why it refuses, puts the focus back on the field at fault (when
    // one is named and shows) and returns false.
    bool refuse(const std::string& text, TWinControl* field = nullptr);
    // The same for a line: the grid's editor on the cell at fault.
    bool refuse(const LineFault& fault);
    // Branch, payment, sale category and factory chosen; points and stored value used within what is left.
    bool checkChoices();
    // An amount owed needs a customer, nothing received and an open status; change is paid in cash.
    bool checkCredit();
    bool closeUpLines();
    bool checkAmounts();
    bool checkTakeTime();
    // Asks the ready-made tag of each line and stores it with the saved order.
    void pairTags();
    // Prints the tags of the lines, as many of each as the product says.
    void printTags();
    // What FormResize has given the grid so far beyond the design's size.
    int grownWidth = 0;
    int grownHeight = 0;
    // Closing now would lose an order being taken or changes typed into it.
    bool unsavedWork() const;
    // A new empty line at the end of the grid, shown.
    int appendLine();
    // The first free line, or a new one when every row is in use.
    int freeLine();
    // Scrolls the grid so that the row shows at the bottom, or the grid from its first line when every row
    // up to it fits.
    void showRow(int row);
    void setUrgent(bool urgent);
    bool urgentOrder = false;
    // The steps of the totals. addUpOrder reads the lines and the amounts and works the order's figures
    // out, or says why it cannot; the others show them and settle what was received.
    struct OrderFigures {
        LineSums lines;
        OrderTotals totals;
    };
    std::optional<OrderFigures> addUpOrder();
    // Every figure of the amounts panel except what is owed or the change, which stays as it was shown.
    void showTotals(const OrderFigures& figures);
    // What is owed or the change, as the totals have it.
    void showBalance(const OrderTotals& totals);
    // What was received follows the totals, as computeTotal says.
    void settleReceived(const OrderTotals& totals);
    // settle: what was received follows the totals (computeTotal).
    bool totalUp(bool settle);
    // What is owed, or given back as change, held and shown.
    void showOutstanding(double amount);
    // "尚欠 Outstanding:" while it owes, else "找贖 Change:".
    void showOwes(bool owes);
    void colourPanel();
    // The oid of the chosen branch, 0 when none is chosen.
    int32_t branchOid() const;
    void saveWith(int result);
    void fillCodeList(const char* table, dbArray<int>& oids, int32_t presetOid, TComboBox* first,
                      TComboBox* second, int32_t presetSecondOid);
    void receiveWithKeypad(TEdit& field, bool fromReceive);
    // Enter in the grid on the cell (col, row).
    void gridEnter(int col, int row);
    // The grid's editor on the cell, with the focus and the cell's text selected: what the clerk types
    // replaces it.
    void editCell(int col, int row);
    // Fills a line from the selected row of the product list: oid, code, name, quantity 1 and price.
    void takeListedProduct(int row);
    // "貨品庫存量: " and the product's stock at the order's branch, as the server has it.
    void showBranchStock(int32_t productOid);
    // The steps of enterBarcode: an empty barcode moves on to the amount received; a known one becomes a
    // line (weighed first when the product is sold by weight); any other looks the text up in the product
    // list.
    void moveToReceive();
    // Asks the server for the product with the barcode at the branch; false when it has none.
    bool scanBarcode(const std::string& text, int32_t branchKey, ProductLookup& lookup);
    void takeScannedProduct(const ProductLookup& lookup);
    // The weighing of a scanned product; false when cancelled.
    bool weighScanned(const ProductLookup& lookup, double& quantity);
    // A scanned line at a chosen scheme's price, or a weighed one at its price for the weight.
    void priceScannedLine(const ProductLookup& lookup, int row, double quantity);
    void pickByBarcode(const std::string& text, int32_t branchKey);
    // The product looked up at the order's branch; false when the server has none.
    bool lookUpProduct(int32_t productOid, ProductLookup& lookup);
    // The oid of the product's category, 0 when it has none or the server does not answer.
    int32_t productCategory(int32_t productOid);
    // Oid, quantity and charge of every line, one line a row.
    std::string linesText() const;
    // What the order's lines of each category add up to, by the category's oid.
    struct CategorySale {
        double amount = 0;
        double quantity = 0;
    };
    std::map<int32_t, CategorySale> salesByCategory();
    // The row of the scheme with that name in the list of active schemes; 0 when none.
    int schemeRow(const std::string& schemeName) const;
    // The line of the chosen scheme that offers the product and is not entered yet; -1 when none.
    int schemeLineOf(int32_t productOid) const;
    // Writes the scheme's line into the order's line: the scheme's quantity (no more than weighed) at the
    // scheme's price.
    void enterSchemeLine(int schemeLine, int row, float branchPrice, bool weighed);
    // The barcode of the chosen scheme's product of that name, while the product waits to be entered at the
    // scheme's price; false when the name is none of them.
    bool schemeProductBarcode(const std::string& productName, std::string& productBarcode);
    // An offer waiting to be chosen or declined holds the save: its message, and the focus on the offers.
    bool offerPending();
    // Columns 5 and 6 of a line from the product's barcode look-up.
    void fillLineDiscount(int row, const std::string& barcode);
    // A line's charge for its quantity by the product's price breaks.
    void priceLine(int row);
    // Opens the weighing of the line; true when a weight was taken.
    bool weighLine(int row);
    // Builds and shows the palette of the attribute column.
    void showAttributePalette(int col);
    // The product list read page by page until a product matches; its grid row, or -1.
    int findListedProduct(const std::function<bool(const std::string& name)>& matches);
    // The cell of the category palette that is selected begins with "磅洗".
    bool weighingCategory() const;
    // Confirms the quantity of the current line as Enter does, then leaves its cell open to be typed over.
    void confirmQuantity();
    // The card in the device taken in and read; its number, when there is one, finds the customer.
    void readMemberCard();
    // The customer's orders of the last 365 days in the order list, from the status item chosen (0 all);
    // the branch locked to the order's or left free. What the list saved last still owes, or 0.
    float showCustomerOrders(int statusItem, bool lockBranch);
};

// The time of a date value in the system's time format, "hh:mm:ss".
std::string systemTimeText(TDateTime value);

// The caption of what the order leaves: "尚欠 Outstanding:" while it owes, else "找贖 Change:".
const char* outstandingCaption(bool owes);

// A whole amount with thousands separators and no decimals, as the urgent surcharge shows.
std::string wholeAmountText(double x);

// A real4 as its shortest text: 33.3, not 33.2999992370605.
std::string floatText(float value);
