// The product windows against the SudoraServer program: a chain of two branches with sixty saleable
// products (and two that are not saleable) in two categories, a clerk who may only open the product list,
// the main window logged in with the product and code windows installed, modal runs scripted by the kind
// of form, and the products read back as the server keeps them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/products/product_form.h"
#include "client/products/product_list_form.h"
#include "tests/client/counter_fixture.h"

using Texts = std::vector<std::string>;

struct ProductChain {
    int32_t branchA = 0, branchB = 0;
    // "衣物" with the types "恤衫" and "褲", "皮具" with "手袋".
    int32_t clothes = 0, leather = 0;
    int32_t shirts = 0, trousers = 0, bags = 0;
    // P001 to P060 in "衣物", barcodes 4890001 to 4890060, named "貨品1" to "貨品60" but for P007
    // "O'NEIL 恤衫" and P012 "西褲"; the shirts are the odd numbers. Product n sells at n at A and
    // n + 100 at B, its VIP prices 1 below; it has 3 pieces in stock at A.
    std::vector<int32_t> products;
    // L001 and L002 in "皮具", not saleable.
    int32_t unsaleable1 = 0, unsaleable2 = 0;
    // The clerk of branch A: function rights 0 and 2 only, no other right, no cost right.
    int32_t clerk = 0;

    void build();
};

// A product as the server keeps it.
struct StoredProduct {
    std::string id, barcode, name;
    int32_t category = 0, type = 0;
    bool noStock = false, canSale = false;
    int16_t quantity = 0;
    // "branch oid:stock:minimum:price:vip" per line.
    Texts lines;
    // "quantity:price:vip" per price by quantity.
    Texts prices;
    std::string photo;
};

// A number as its shortest text.
std::string shortest(float value);

class ProductTest : public CounterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the chain (and what more wants), starts the server and logs the employee in.
    void open(const std::string& id, const std::string& password,
              const std::function<void(ProductChain&)>& more = {});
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
    // The next prompt is answered with the text.
    static void answerInput(const std::string& text);
    // The next file dialog chooses the file; an empty name cancels it.
    static void chooseFile(const std::string& path);

    StoredProduct stored(int32_t oid);
    // The oid of the product with the code, 0 when there is none.
    int32_t productWithCode(const std::string& code);
    // The grid row whose column holds the text, -1 when none does.
    static int rowWith(const TStringGrid& grid, int col, const std::string& text);
    // The texts of a grid's column from row 1.
    static Texts column(const TStringGrid& grid, int col);

    ProductChain chain;
    std::vector<std::function<bool(TForm&)>> scripts;
};
