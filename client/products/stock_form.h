// The stock adjustment "庫存調整": one product's stock at one branch corrected by a signed quantity
// (positive adds, negative removes), with a remark. The product is picked from the shared product list, or
// found by its code typed into "貨品編號".
//
// The dialog only edits and shows: the adjustment list fills and fixes its branch list (entry i is branch
// i of branchIds), shows it, and on OK builds the record through formToRecord and sends it. With
// saveButton hidden it shows a stored adjustment.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/quelm_database.h"
#include "engine/net/connection.h"
#include "platform/ui/toolkit.h"
#include "tables/purchasing.h"

class TProductListForm;

class TStockForm : public TForm {
  public:
    explicit TStockForm(TForm* owner);

    WWWconnection* connection = nullptr;  // the opener's
    dbReference<Product> product;         // the product chosen; null while none is

    TLabel branchLabel;
    TComboBox branch;
    TLabel transDateLabel;
    TDateTimePicker transDate;
    TLabel productIdLabel;
    TEdit productId;
    TButton selectProductButton;
    TLabel productNameLabel;
    TEdit productName;
    TLabel quantityLabel;
    TEdit quantity;
    TLabel hint;
    TLabel remarkLabel;
    TEdit remark;
    TLabel employeeLabel;
    TEdit employee;
    TButton saveButton;
    TButton printButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction printAction;
    TAction helpAction;

    // The date, product, quantity and remark; the remark lives in the dialog until the next call.
    void formToRecord(Stock& record);
    // Shows a stored adjustment with the name of its employee and its product.
    void recordToForm(const Stock& record);

    void FormShow();
    void selectProductButtonClick();
    // Enter in "貨品編號": the product of the code typed, or the products it finds to choose from.
    void productIdKeyPress(char& key);
    void saveActionExecute();
    void cancelActionExecute();
    void printActionExecute();
    void helpActionExecute();

  private:
    // Takes the product the list's user chooses, or its one row when it is not shown, and moves on to the
    // quantity; false when none was taken.
    bool chooseProduct(TProductListForm& list, bool showList);
    quelmBuffer textPool;
    std::string chosenId;  // the code of the product taken
};
