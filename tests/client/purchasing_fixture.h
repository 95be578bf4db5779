// The purchasing windows against the SudoraServer program: branch A (goods-in numbers "P" from 7) and B,
// the supplier S ("甲供應", 30 days to pay) and "O'NEIL" with an old order, products that keep stock (X,
// below its bound at A; Y; four more of S short at A), a buyer who may write and cancel purchase orders
// only; the main window logged in with the product, document and purchasing windows installed, modal runs
// scripted by the kind of form, and the products read back as the server keeps them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/products/supplier_document_form.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/grid_steps.h"

using Texts = std::vector<std::string>;

struct PurchasingChain {
    int32_t branchA = 0, branchB = 0;
    int32_t supplierS = 0, supplierOneil = 0;
    // X: "X01", barcode 4890111, purchase cost 8, average cost 6, minimum order 12, 10 at A (bound 15).
    // Y: "Y01", barcode 4890222, purchase cost 4.5, VIP price 9 at A, minimum order 0, none in stock.
    int32_t x = 0, y = 0;
    // "Z01" to "Z04" of S, none at A against a bound of 5; minimum orders 0, 6, 0 and 3.
    std::vector<int32_t> shortOnes;
    // BUYER of branch A: adds and cancels purchase orders (insert right 8, delete right 10), sees costs,
    // may not add goods-in notes.
    int32_t buyer = 0;

    void build();
};

// A product's stock as the server keeps it.
struct GoodsInStock {
    int atA = 0;
    int total = 0;
    int onOrder = 0;
    double averageCost = 0;
};

class PurchasingTest : public CounterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the chain (and what more wants), starts the server and logs the employee in.
    void open(const std::string& id, const std::string& password, const std::function<void()>& more = nullptr);
    // Scripts the modal runs of one kind of form; the first script that takes a form runs it.
    template <class Form>
    void script(std::function<void(Form&)> body)
    {
        scripts.push_back([body](TForm& form) {
            auto* shown = dynamic_cast<Form*>(&form);
            if (shown != nullptr)
                body(*shown);
            return shown != nullptr;
        });
    }
    // The next supplier list shown picks the supplier with the name.
    void pickSupplier(const std::string& name);

    GoodsInStock stockOf(int32_t product);
    // The goods-in counter of the branch.
    int32_t nextGoodsIn(int32_t branch);
    // Sends a purchase order of S for the quantity of the product at the unit price; its oid.
    int32_t sendPurchase(int32_t product, int16_t quantity, float price);
    // The stored lines of a purchase order: "product oid:quantity:price:summary".
    Texts purchaseLines(int32_t oid);

    PurchasingChain chain;
    std::vector<std::function<bool(TForm&)>> scripts;
};

namespace purchasing {

using gridsteps::column;
using gridsteps::rowWith;
using gridsteps::selectRow;
// Types the text into the cell of a document's grid and presses Enter there.
void enterCell(TSupplierDocumentForm& form, int col, int row, const std::string& text);
// Scans the barcode into the document.
void scan(TSupplierDocumentForm& form, const std::string& barcode);
// Types the text into a search field and presses Enter.
inline void search(TEdit& field, const std::string& text) { gridsteps::enter(field, text); }

}  // namespace purchasing
