// The laundry order form "洗衣單": one order with its garment lines, customer, pick-up date and time,
// branch, factory and category, amounts and payments. It is opened for a new order, for a stored order to
// change, or view-only (save button hidden). It never sends the order itself: its opener reads the modal
// result (1 save, 6 save and print, 2 cancel) and sends the insert or the update.
#pragma once

#include <cstdint>
#include <string>

#include "array.h"
#include "customers.h"
#include "datetime.h"
#include "quelm_database.h"
#include "toolkit.h"

class WWWconnection;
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

    // ---- lines ----
    TStringGrid grid;
    TLabel barcodeLabel;
    TEdit barcode;
    TLabel nameLabel;
    TEdit name;
    TLabel stockLeft;

    // ---- touch palettes ----
    TStringGrid category;
    TStringGrid product;
    TStringGrid type;
    TStringGrid discount;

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

    // ---- members ----
    int32_t orderOid = 0;  // 0 for a new order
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

    // ---- lifecycle ----
    void FormShow();
    void FormClose();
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
    // False, after its message, when a line's quantity is below 0 or a line's numbers are not numbers.
    bool computeTotal();
    // computeTotal with receive disabled, as most handlers run it.
    bool recompute();

    // ---- customer ----
    void loadCustomer(dbReference<Customer> ref);
    void showCustomerTake();
    void searchCustomer();
    void customerKeyPress(char& key);
    void searchActionExecute();
    void insertCustomerButtonClick();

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
    void applyReceiveRule(bool fromReceive);
    void receiveLabelClick();
    void Label19Click();
    void payLabelClick();
    void arKeyPress(char& key);
    void arLabelClick();
    void discountRateKeyPress(char& key);
    void applyDiscountRate();
    void Label8Click();
    void Button14Click();
    void urgentLabelClick();
    void Label36Click();

  private:
    // The rows of the grid from 1 on that hold a product.
    int lineCount() const;
    int firstFreeRow() const;
    // Scrolls the grid so that its last row shows.
    void showLastRow();
    bool urgent() const;
    void colourPanel();
    // The oid of the chosen branch, 0 when none is chosen.
    int32_t branchOid() const;
    void saveWith(int result);
    void fillCodeList(const char* table, dbArray<int>& oids, int32_t presetOid, TComboBox* first,
                      TComboBox* second, int32_t presetSecondOid);
    void receiveWithKeypad(TEdit& field, bool fromReceive);
};

// A real4 as its shortest text: 33.3, not 33.2999992370605.
std::string floatText(float value);
