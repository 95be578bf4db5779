// The discount schemes offered for an order: a scheme is offered while the order's lines of its product
// category reach its sales amount, or its sales quantity, until the clerk chooses or declines it. A chosen
// scheme's products are entered at the scheme's price, each up to the scheme's quantity.
#include "client/orders/so_form.h"

#include <algorithm>
#include <optional>

#include "client/customers/discount_form.h"
#include "client/customers/discount_list_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/products.h"

namespace {

bool reaches(double sum, double figure) { return sum > figure || sameAmount(sum, figure); }

// The text that declines an offer, with the key that does it.
constexpr const char* declineText = "不選用 Del";

}  // namespace

std::string TSOForm::linesText() const
{
    std::string text;
    for (const OrderLine& line : lines.rows())
        if (line.isLine())
            text += line.product + '\t' + line.quantity + '\t' + line.charge + '\n';
    return text;
}

int32_t TSOForm::productCategory(int32_t productOid)
{
    auto known = productCategories.find(productOid);
    if (known != productCategories.end())
        return known->second;
    ProductLookup lookup;
    if (!lookUpProduct(productOid, lookup))
        return 0;
    productCategories[productOid] = lookup.category;
    return lookup.category;
}

int TSOForm::schemeRow(const std::string& schemeName) const
{
    if (!discountList || schemeName.empty())
        return 0;
    const TStringGrid& schemes = discountList->grid;
    for (int row = 1; row < schemes.rowCount(); ++row)
        if (schemes.cell(1, row) == schemeName)
            return row;
    return 0;
}

std::map<int32_t, TSOForm::CategorySale> TSOForm::salesByCategory()
{
    std::map<int32_t, CategorySale> sales;
    for (const OrderLine& line : lines.rows()) {
        if (!line.isLine())
            continue;
        // A number still being typed counts once it is one.
        try {
            double quantity = textToFloat(line.quantity);
            double amount = textToFloat(line.charge);
            CategorySale& sale = sales[productCategory(line.productOid())];
            sale.quantity += quantity;
            sale.amount += amount;
        } catch (const EConvertError&) {
        }
    }
    return sales;
}

void TSOForm::refreshOffers()
{
    std::vector<std::string> offers;
    // A stored order is offered nothing until its lines change.
    if (discountList && linesText() != loadedLines) {
        const TStringGrid& schemes = discountList->grid;
        // The lines are read once, and only when a scheme is still open.
        std::optional<std::map<int32_t, CategorySale>> sales;
        for (int row = 1; row < schemes.rowCount(); ++row) {
            int32_t oid = textToInt(schemes.cell(0, row));
            int32_t schemeCategory = textToInt(schemes.cell(5, row));
            if (settledSchemes.count(oid) != 0 || schemeCategory == 0)
                continue;
            if (!sales)
                sales = salesByCategory();
            auto sale = sales->find(schemeCategory);
            if (sale == sales->end())
                continue;
            double amount = textToFloat(schemes.cell(3, row));
            bool met = amount > 0 ? reaches(sale->second.amount, amount)
                                  : reaches(sale->second.quantity, textToFloat(schemes.cell(4, row)));
            if (met)
                offers.push_back(schemes.cell(1, row));
        }
    }
    discount.setRowCount(std::max<int>(int(offers.size()), 1));
    for (int row = 0; row < discount.rowCount(); ++row) {
        bool offered = size_t(row) < offers.size();
        discount.setCell(0, row, offered ? offers[row] : "");
        discount.setCell(1, row, offered ? declineText : "");
    }
    discount.setVisible(!offers.empty());
    discountLabel.setVisible(!offers.empty());
}

void TSOForm::declineOffer(int row)
{
    int found = schemeRow(row >= 0 && row < discount.rowCount() ? discount.cell(0, row) : "");
    if (found == 0)
        return;
    settledSchemes.insert(textToInt(discountList->grid.cell(0, found)));
    refreshOffers();
}

void TSOForm::discountCellClick(int col, int row)
{
    if (row < 0)
        return;
    if (col != 1) {
        discountClick();
        return;
    }
    declineOffer(row);
    if (!discount.visible() && soId.visible())
        soId.setFocus();
}

void TSOForm::barcodeKeyDown(int& key, TShiftState)
{
    // Where the clerk scans, Delete in an empty field declines the offer shown, as its "不選用 Del" says;
    // he goes on scanning.
    if (key != vkDelete || !barcode.text().empty() || !discount.visible())
        return;
    key = 0;
    declineOffer(discount.row());
}

void TSOForm::discountKeyDown(int& key, TShiftState)
{
    if (key != vkReturn && key != vkDelete)
        return;
    int col = key == vkDelete ? 1 : discount.col();
    key = 0;
    discountCellClick(col, discount.row());
}

bool TSOForm::offerPending()
{
    if (discount.cell(0, 0).empty())
        return false;
    showMessageBox("還有優惠沒選, 不能儲存.", this);
    discount.setCol(0);
    discount.setRow(0);
    discount.setFocus();
    return true;
}

bool TSOForm::schemeProductBarcode(const std::string& productName, std::string& productBarcode)
{
    if (!discountForm || productName.empty())
        return false;
    const TStringGrid& lines = discountForm->grid;
    for (int row = 1; row < lines.rowCount(); ++row) {
        if (lines.cell(2, row) != productName || schemeLinesEntered.count(row) != 0)
            continue;
        Product product;
        if (requestRecord(*connection, "Product", textToInt(lines.cell(0, row))) != statusDone ||
            !product.unpack(*connection))
            return false;
        productBarcode = product.barcode;
        return true;
    }
    return false;
}
