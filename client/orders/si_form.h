// The order-line dialog "銷售貨品": the product of one line picked from the product list, shown with its
// code, barcode, name, stock and photo and what the order's customer (or anybody, without a customer) paid
// for it before; the quantity and price set by hand, the price also by a discount rate. It sends nothing
// that changes data: the order form copies its fields into the line.
#pragma once

#include "platform/ui/toolkit.h"
#include "tables/customers.h"
#include "tables/products.h"

class WWWconnection;

class TSIForm : public TForm {
  public:
    explicit TSIForm(TForm* owner);

    WWWconnection* connection = nullptr;
    dbReference<Product> productRef;    // null until a product is chosen
    dbReference<Customer> customerRef;  // the order's customer; null: none
    int32_t branchOid = 0;              // the order's branch, whose stock the dialog shows

    TLabel barcodeLabel;
    TEdit barcode;
    TLabel idLabel;
    TEdit id;
    TLabel nameLabel;
    TEdit name;
    TLabel stockLabel;
    TEdit stock;
    TLabel customerLabel;
    TEdit customer;
    TLabel gridLabel;
    TStringGrid grid;  // the last sales: customer, date, quantity, unit price
    TPanel imagePanel;
    TImage image;
    TLabel quantityLabel;
    TEdit quantity;
    TLabel priceLabel;
    TEdit price;
    TLabel discountRateLabel;
    TEdit discountRate;
    TButton selectProductButton;
    TPanel Panel1;
    TButton yesButton;
    TButton noButton;
    TActionList ActionList1;
    TAction YesAction;
    TAction NoAction;

    void FormShow();
    // "選擇貨品": the product list shown as a picker.
    void selectProductButtonClick();
    // The product with its stock at the order's branch, and its last sales.
    void loadProduct(int32_t productOid);
    void discountRateKeyPress(char& key);
    void gridSelectCell(int col, int row, bool& canSelect);
    void YesActionExecute();
    void NoActionExecute();
};
