// Lines taken in by barcode (the products of a chosen discount scheme at its price), and the price of a
// line by its quantity.
#include "client/orders/so_form.h"

#include <algorithm>
#include <memory>

#include "client/customers/discount_form.h"
#include "client/orders/order_devices.h"
#include "client/orders/weight_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/products.h"

namespace {

// The discount of the charge against the branch's regular price, as the line shows it.
std::string discountText(double regular, double charge)
{
    // With a regular price of 80 and a charge of 60 this gives 20 * 100 / 80 = "25%"; without a
    // regular price it gives "0".
    return regular > 0 ? formatNumber((regular - charge) * 100 / regular, 0) + "%" : "0";
}

}  // namespace

// The key of the chosen branch. branchIds runs parallel to the items of the branch combo; 0 is
// returned when nothing is chosen or the item has no key.
int32_t TSOForm::branchOid() const
{
    int index = branch.itemIndex();
    return index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(index) : 0;
}

void TSOForm::barcodeKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    enterBarcode();
}

// The common way in for a barcode, whether typed, entered on the keypad or set by the palettes. A
// product found by the scan becomes a line at once; otherwise the product list is searched for the
// text.
void TSOForm::enterBarcode()
{
    std::string text(trimmedText(barcode.text()));
    barcode.setText(text);
    // An empty barcode means that the goods are all in, and the focus goes on to the payment.
    if (text.empty()) {
        moveToReceive();
        return;
    }
    int32_t branchKey = branchOid();
    ProductLookup lookup;
    if (scanBarcode(text, branchKey, lookup)) {
        takeScannedProduct(lookup);
        return;
    }
    // Makes a free line current; pickByBarcode writes the chosen product to currentRow and relies
    // on this.
    idActionExecute();
    if (productListForm != nullptr)
        pickByBarcode(text, branchKey);
    barcode.setText("");
}

void TSOForm::moveToReceive()
{
    receive.setFocus();
    receive.selectAll();
    orderDevices().showOnPoleDisplay(polePort, formatNumber(shownTotals.total), 1);
}

// Asks the server for one product by barcode. The lookup is filled only when true is returned.
bool TSOForm::scanBarcode(const std::string& text, int32_t branchKey, ProductLookup& lookup)
{
    connection->appendString("BS");
    connection->appendInt4(branchKey);
    connection->appendString(text.c_str());
    connection->appendInt1(vipFlag ? 1 : 0);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    int32_t found = connection->readInt4();
    // Cleared at each scan, so that after a failed one the palettes do not ask for a quantity
    // because of the product before. takeScannedProduct sets it again.
    lastNeedScale = false;
    return found == 1 && lookup.unpack(*connection);
}

// Turns a looked-up product into an order line: weighs it if needed, fills a free line, prices it,
// and adds a line for each further piece.
void TSOForm::takeScannedProduct(const ProductLookup& lookup)
{
    // The look-up's texts live in the reply: they are kept before the next request.
    std::string productName = lookup.name;
    std::string code = lookup.id;
    lastNeedScale = lookup.needScale;
    double quantity = 1;
    // Cancelling the weighing ends here, before a line is taken, so the order stays unchanged.
    if (lookup.needScale && !weighScanned(lookup, quantity))
        return;
    int row = freeLine();
    OrderLine line = lines.line(row);
    line.product = std::to_string(lookup.oid);
    line.code = code;
    line.name = productName;
    line.quantity = formatTwoDecimals(quantity);
    line.charge = formatAmount(lookup.price);
    line.discount = discountText(lookup.branchPrice, lookup.price);
    line.regular = floatText(lookup.branchPrice);
    // The line must be in the grid before priceScannedLine runs, since that reads and changes it
    // by its row.
    lines.setLine(row, line);
    showRow(row);
    currentRow = row;
    stockLeft.setCaption("貨品庫存量: " + formatAmount(lookup.quantity, true));
    productCategories[lookup.oid] = lookup.category;
    priceScannedLine(lookup, row, quantity);
    // The extra pieces go into free rows only: a gap in the grid may stand above other lines.
    for (int piece = 1; piece < lookup.piece; ++piece) {
        int next = freeLine();
        lines.change(next, [&](OrderLine& extra) {
            extra.product = line.product;
            extra.code = code;
            extra.name = productName;
            extra.quantity = "1";
            // The whole price stands on the first line; the extra pieces carry zero amounts so
            // that the total does not count them again.
            extra.charge = extra.discount = extra.regular = "0";
        });
        showRow(next);
    }
    recompute();
    grid.repaint();
    barcode.setText("");
    if (lookup.needScale) {
        product.setVisible(false);
        type.setVisible(false);
    }
}

bool TSOForm::weighScanned(const ProductLookup& lookup, double& quantity)
{
    TWeightForm weighing(this);
    weighing.name.setCaption(lookup.name);
    weighing.price.setText(formatNumber(lookup.price));
    if (weighing.showModal() != mrOk)
        return false;
    // Rounded through the text to one decimal, so a weight of 1.26 is priced as 1.3, the same
    // figure the line shows.
    quantity = textToFloat(formatNumber(textToFloat(weighing.weight.text()), 1));
    return true;
}

// Chooses the price of a scanned line: the open discount scheme comes first, then the price by
// weight. Other products keep the price from the look-up.
void TSOForm::priceScannedLine(const ProductLookup& lookup, int row, double quantity)
{
    if (int schemeLine = schemeLineOf(lookup.oid); schemeLine >= 0) {
        enterSchemeLine(schemeLine, row, lookup.branchPrice, lookup.needScale);
        return;
    }
    if (!lookup.needScale)
        return;
    // A weighed line is charged for its weight, as a quantity confirmed in the grid is.
    std::string charge = priceByQuantity(lookup.oid, float(quantity));
    // Without a price for this weight the line keeps the charge it was given from the look-up.
    if (charge.empty())
        return;
    lines.change(row, [&](OrderLine& line) {
        line.charge = charge;
        line.regular = formatNumber(lastRegularPrice);
        if (lastRegularPrice > 0)
            line.discount = discountText(lastRegularPrice, textToFloat(charge));
    });
}

// Searches the product list by barcode and takes the product to the current line. A cancelled list
// leaves the line as it is.
void TSOForm::pickByBarcode(const std::string& text, int32_t branchKey)
{
    TProductListForm& list = *productListForm;
    list.barcode.setText(text);
    // Code and name are emptied so that the barcode is the only condition of the search.
    list.id.setText("");
    list.name.setText("");
    list.offset = 0;
    list.priceBranch = branchKey;
    list.loadList();
    if (list.grid.rowCount() != 2 && list.showModal() != mrOk)
        return;
    int listRow = list.grid.row() > 0 ? list.grid.row() : 1;
    takeListedProduct(currentRow);
    showBranchStock(textToInt(list.grid.cell(0, listRow)));
    recompute();
    if (soId.visible())
        soId.setFocus();
}

bool TSOForm::lookUpProduct(int32_t productOid, ProductLookup& lookup)
{
    // The branch gives and takes the product: the reply's stock is that branch's.
    int32_t branchKey = branchOid();
    connection->appendString("ProductShift");
    connection->appendInt4(productOid);
    connection->appendInt4(branchKey);
    connection->appendInt4(branchKey);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    return connection->readInt4() == statusDone && lookup.unpack(*connection);
}

void TSOForm::showBranchStock(int32_t productOid)
{
    ProductLookup lookup;
    // A failed look-up is shown as a stock of 0.
    int16_t stock = lookUpProduct(productOid, lookup) ? lookup.quantity : 0;
    stockLeft.setCaption("貨品庫存量: " + formatAmount(stock, true));
}

// Finds the first line of the open scheme that holds the product and has not been used yet; -1
// when no scheme is open or none is left. A product standing on two scheme lines can thus be taken
// twice.
int TSOForm::schemeLineOf(int32_t productOid) const
{
    if (!discountForm)
        return -1;
    const TStringGrid& lines = discountForm->grid;
    std::string oid = std::to_string(productOid);
    for (int row = 1; row < lines.rowCount(); ++row)
        if (lines.cell(0, row) == oid && schemeLinesEntered.count(row) == 0)
            return row;
    return -1;
}

// Puts a scheme line's quantity and price on an order line. discountForm must exist, which a row
// number from schemeLineOf guarantees.
void TSOForm::enterSchemeLine(int schemeLine, int row, float branchPrice, bool weighed)
{
    const TStringGrid& scheme = discountForm->grid;
    OrderLine line = lines.line(row);
    double quantity = textToFloat(scheme.cell(3, schemeLine));
    // The scheme's quantity is an upper limit for weighed goods: 5 in the scheme and 3.2 on the
    // scale give 3.2, and 6 on the scale gives 5.
    if (weighed)
        quantity = std::min(quantity, textToFloat(line.quantity));
    // Column 4 is a price per unit: a quantity of 2 at 45 makes a charge of 90; with a branch
    // price of 60 the regular amount is 120 and the discount 25%.
    double charge = quantity * textToFloat(scheme.cell(4, schemeLine));
    double regular = quantity * branchPrice;
    line.quantity = formatTwoDecimals(quantity);
    line.charge = formatAmount(charge);
    line.discount = discountText(regular, charge);
    line.regular = floatText(float(regular));
    lines.setLine(row, line);
    // Marks the scheme line as used; the next scan of the product takes another line of the scheme
    // or the ordinary price.
    schemeLinesEntered.insert(schemeLine);
}

void TSOForm::barcodeActionExecute()
{
    if (barcode.visible())
        barcode.setFocus();
}

void TSOForm::idActionExecute()
{
    if (!saveButton.visible())
        return;
    editCell(orderColumn::code, freeLine());
    grid.repaint();
}

// Asks the server for the price of a quantity. An empty result means that there is no price to
// apply, and callers then keep the line's charge.
std::string TSOForm::priceByQuantity(int32_t productOid, float quantity)
{
    // Returns before any request, so lastRegularPrice still holds the value of an earlier call.
    if (sameAmount(quantity, 0))
        return "";
    connection->appendString("ProductPriceQuantity");
    connection->appendInt4(productOid);
    connection->appendReal4(quantity);
    connection->appendInt1(vipFlag ? 1 : 0);
    connection->sendCommand(getCommand);
    connection->receiveMessage();
    // The reply holds the charge first and the regular price second; they must be read in this
    // order.
    float price = connection->readReal4();
    lastRegularPrice = connection->readReal4();
    return sameAmount(price, 0) ? "" : formatAmount(price, true);
}
