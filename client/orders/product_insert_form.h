// The quick product entry "快速加入貨品": a barcode that names no product yet becomes a product in one step.
// The clerk keys in the purchase cost, the quantity bought and the sale price on the dialog's own keypad;
// the product list that opened it sends the new product. What was saved last is offered again for the
// next entry, as long as the program runs.
#pragma once

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

#include <memory>
#include <string>
#include <vector>

struct Product;

// What the dialog offers at its next opening: the cost, quantity and price saved last in this run of the
// program.
struct TQuickProductSaved {
    std::string cost = "0";
    std::string quantity = "1";
    std::string price = "0";
};
TQuickProductSaved& lastQuickProductSaved();

class TProductInsertForm : public TForm {
  public:
    explicit TProductInsertForm(TForm* owner);

    TLabel Label1;  // "以下功能會快速加入以下貨品:"
    TLabel barcodeLabel;
    TEdit barcode;  // set by the caller
    TLabel purchaseCostLabel;
    TEdit purchaseCost;
    TLabel quantityLabel;
    TEdit quantity;
    TLabel priceLabel;
    TEdit price;
    // "7" "8" "9" "4" "5" "6" "1" "2" "3" "C" "0" "Enter"
    std::vector<std::unique_ptr<TButton>> keypadButtons;
    TButton saveButton;
    TButton cancelButton;
    TButton helpButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

    // The keypad's one handler, by the caption of the key.
    void Button6Click(const std::string& key);
    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();

    // The new product of the barcode, cost and quantity; its texts live as long as the dialog. The sale
    // price is not in the record: the product list puts it into the branch lines it sends.
    void formToProduct(Product& record);

  private:
    TEdit* target;             // the edit the keypad types into
    bool zeroReplaced = false;  // a lone "0" is replaced by the first digit only once
    quelmBuffer textPool;
};
