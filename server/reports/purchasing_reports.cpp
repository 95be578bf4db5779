// Purchasing: the products whose stock is short, the products on order, and the goods received per
// product.
#include <string>
#include <vector>

#include "server/core/report_support.h"
#include "server/reports/branch_matrix.h"
#include "server/reports/reports.h"
#include "tables/office.h"
#include "tables/purchasing.h"

namespace {

// The eleven texts with which every purchasing list starts a product's row.
class PurchasingRow {
  public:
    // The cost right is looked up once and then holds for each row of the list.
    explicit PurchasingRow(const WWWconnection& con) : costs(seesCosts(con)) {}

    // The oid is passed in from the caller's cursor. All three names come through nameOf, on
    // cursors of this class, so writing a row does not move the cursor that walks the products.
    void append(WWWconnection& con, Product& product, oid_t oid) {
        appendDecimal(con, oid);
        con.appendString(nameOf(categories, product.category));
        con.appendString(product.id);
        appendText(con, shortAmountText(product.purchase));
        con.appendString(product.name);
        con.appendString(product.description1);
        con.appendString(nameOf(suppliers, product.supplier));
        appendText(con, formatDate(product.poDate));
        con.appendString(nameOf(employees, product.poEmployee));
        // The column is written with or without the cost right, so the row keeps its eleven texts.
        appendText(con, shortAmountText(costFigure(costs, product.purchaseCost)));
        appendText(con, shortAmountText(product.miniOrder));
    }

  private:
    bool costs;
    quelmCursor<ProductCategory> categories;
    quelmCursor<Supplier> suppliers;
    quelmCursor<Employee> employees;
};

// Lists the products of the condition: for each product for which `tail` gives texts, the purchasing row
// and those texts; then the end text.
template <class Tail>
void appendPurchasingList(WWWconnection& con, const char* condition, Tail tail) {
    PurchasingRow purchasing(con);
    quelmCursor<Product> products;
    products.selectByCondition(condition);
    quelmCursor<BranchInfo> infos;
    for (Product* product = products.toRow(0); product != nullptr; product = products.next()) {
        // The tail is asked before anything is written, so a product it rejects leaves no half
        // row. An empty vector means rejected; a product to be listed needs at least one text.
        std::vector<std::string> texts = tail(*product, infos);
        if (texts.empty()) {
            continue;
        }
        // The tail gets the cursor of the branch records but not that of the products, so the
        // current reference is still this product's.
        purchasing.append(con, *product, products.currentReference().getOid());
        // The reply carries no count of these texts, so a report's tail must return the same
        // number for each product it lists.
        for (const std::string& text : texts) {
            appendText(con, text);
        }
    }
    con.appendString("");
}

// Shared by the three lists of short stock; the purchase list has a condition of its own.
const char stockedProducts[] = "noStock=false order by category,name";

// The product comes from the supplier; any product when the supplier oid is 0 or less.
bool fromSupplier(const Product& product, int32_t supplier) {
    return supplier <= 0 || int32_t(product.supplier.getOid()) == supplier;
}

// Quantity and amount (quantity times unit price) received per product from the selected goods-in. The
// amounts are purchase costs: without the cost right they are all 0.
struct GoodsInSums {
    // Both vectors are indexed by the product's slot in the ProductIndex, so they are valid only
    // with the index they were summed for.
    std::vector<double> quantity;
    std::vector<double> amount;
};

GoodsInSums goodsInPerProduct(const ProductIndex& products, dbQuery& query, bool costs) {
    GoodsInSums sums{std::vector<double>(products.size()), std::vector<double>(products.size())};
    LinesOf<PItem> lines;
    forEachSelected<PO>(query, [&](PO& document, dbReference<PO>) {
        for (const PItem& line : lines.of(document.pItems)) {
            // A line whose product is not in the index has a negative slot and is left out, since
            // it has no element in the vectors.
            int32_t slot = products.slotOf(line.product);
            if (slot >= 0) {
                sums.quantity[slot] += line.quantity;
                // The price is widened first, so the multiplication is done in double.
                sums.amount[slot] += costFigure(costs, line.quantity * double(line.price));
            }
        }
    });
    return sums;
}

// Reads the oid and the period of the request and sums per product the goods received in the period by
// the documents that are not cancelled and that the condition, followed by the oid, selects. False when
// the request was shorter, or when there is no product (the reply is then the end text alone).
bool sumGoodsInOfRequest(WWWconnection& con, const char* condition, ProductIndex& products, GoodsInSums& sums) {
    int32_t oid;
    ReportPeriod period;
    // The request is read before the products are selected, as selectOrEnd may already write to
    // the reply.
    if (!readOidAndPeriod(con, oid, period)) {
        return false;
    }
    if (!products.selectOrEnd(con, "order by name")) {
        return false;
    }
    PeriodQuery query("transDate", period);
    // The oid is appended directly to the condition, which must therefore end in an open
    // comparison such as "supplier=".
    query.whereOid(condition, oid);
    sums = goodsInPerProduct(products, query, seesCosts(con));
    return true;
}

}  // namespace

void lackReport(WWWconnection& con) {
    int32_t branch = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    appendPurchasingList(con, stockedProducts, [branch](Product& product, quelmCursor<BranchInfo>& infos) {
        BranchInfo* info = branchInfoOf(infos, product, branch);
        // A product without a record for the branch is not listed, and stock equal to the bound is
        // not short. With a bound of 10 and a stock of 7 the text is 3.
        if (info == nullptr || info->quantity >= info->bound) {
            return std::vector<std::string>();
        }
        return std::vector<std::string>{shortAmountText(info->bound - info->quantity)};
    });
}

void lackAllReport(WWWconnection& con) {
    int32_t supplier = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    appendPurchasingList(con, stockedProducts, [supplier](Product& product, quelmCursor<BranchInfo>& infos) {
        StockSums sums = stockSumsOf(infos, product);
        // The sum is negative when stock is short, so -4 is listed as a lack of 4. A surplus or an
        // exact 0 gives no row.
        if (!fromSupplier(product, supplier) || sums.aboveBound >= 0) {
            return std::vector<std::string>();
        }
        return std::vector<std::string>{std::to_string(product.quantity), shortAmountText(-sums.aboveBound)};
    });
}

void lackSaleReport(WWWconnection& con) {
    int32_t supplier = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    appendPurchasingList(con, stockedProducts, [supplier](Product& product, quelmCursor<BranchInfo>& infos) {
        StockSums sums = stockSumsOf(infos, product);
        // Works like the list against the bound, but measures the stock against the month's sale,
        // which is written as the first of three texts.
        if (!fromSupplier(product, supplier) || sums.aboveMonthSale >= 0) {
            return std::vector<std::string>();
        }
        return std::vector<std::string>{std::to_string(sums.monthSale), std::to_string(product.quantity),
                                        shortAmountText(-sums.aboveMonthSale)};
    });
}

void purchaseReport(WWWconnection& con) {
    int32_t supplier = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    // Here a negative supplier oid is one no product has.
    appendPurchasingList(con, "purchase>0 order by category,name", [supplier](Product& product, quelmCursor<BranchInfo>&) {
        if (supplier != 0 && int32_t(product.supplier.getOid()) != supplier) {
            return std::vector<std::string>();
        }
        // One text is enough to list the product; here it is the quantity of the product record,
        // not a shortage.
        return std::vector<std::string>{std::to_string(product.quantity)};
    });
}

void branchGoodsInReport(WWWconnection& con) {
    ProductIndex products;
    GoodsInSums sums;
    // On false the reply needs nothing more: either the request was too short or the end text is
    // already written.
    if (!sumGoodsInOfRequest(con, " and cancel=false and branch=", products, sums)) {
        return;
    }

    quelmCursor<ProductCategory> categories;
    int32_t rows = 0;
    double totalQuantity = 0;
    double totalAmount = 0;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        int32_t slot = products.slot();
        double quantity = sums.quantity[slot];
        // A product with nothing received gets no row, which also keeps the average below from
        // dividing by 0.
        if (quantity == 0) {
            continue;
        }
        appendDecimal(con, products.current().getOid());
        con.appendString(nameOf(categories, product->category));
        con.appendString(product->name);
        appendText(con, shortAmountText(quantity));
        // The average is weighted by quantity: 10 units at 2 and 30 at 3 give 110 / 40 = 2.75, not
        // 2.5. Without the cost right it is 0.
        appendText(con, shortAmountText(sums.amount[slot] / quantity));
        appendText(con, shortAmountText(sums.amount[slot]));
        rows++;
        totalQuantity += quantity;
        totalAmount += sums.amount[slot];
    }
    // The totals row has six texts like a product row, with blanks under the category and the unit
    // price; the empty text after it ends the list.
    con.appendString("ID");
    con.appendString("");
    appendText(con, "總數 (" + std::to_string(rows) + "):");
    appendText(con, shortAmountText(totalQuantity));
    con.appendString("");
    appendText(con, amountText(totalAmount));
    con.appendString("");
}

void goodsInByBranchReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    // The matrix below takes its size from this selection, so the products must be selected first.
    if (!products.selectOrEnd(con, "order by name")) {
        return;
    }
    TableOrder<Branch> branches;
    BranchMatrix cells(branches.size(), products.size());
    PeriodQuery query("transDate", period);
    query.where(" and cancel=false");
    // The amounts are purchase costs.
    const bool costs = seesCosts(con);
    // The measure takes the document as well as the line because the document's ratio scales the
    // cost: a price of 20, a quantity of 5 and a ratio of 0.5 give 50.
    addLinesByBranch(query, &PO::pItems, branches, products, cells, [costs](const PO& document, const PItem& line) {
        return costFigure(costs, double(line.price) * line.quantity * document.ratio);
    });
    cells.sumUp();
    appendProductMatrix(con, branches, products, cells, amountText, true);
}

void supplierGoodsInReport(WWWconnection& con) {
    ProductIndex products;
    GoodsInSums sums;
    if (!sumGoodsInOfRequest(con, " and cancel=false and supplier=", products, sums)) {
        return;
    }

    int32_t rows = 0;
    double totalQuantity = 0;
    double totalAmount = 0;
    int32_t totalStock = 0;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        int32_t slot = products.slot();
        double quantity = sums.quantity[slot];
        if (quantity == 0) {
            continue;
        }
        // This row opens with the product's id instead of its oid. An empty text ends the list, so
        // the id goes through idOrBlank rather than being written as it stands.
        con.appendString(idOrBlank(*product));
        con.appendString(product->name);
        appendText(con, amountText(sums.amount[slot] / quantity));
        appendText(con, shortAmountText(quantity));
        appendText(con, amountText(sums.amount[slot]));
        // This is the quantity in the product record as it stands now, whatever the period of the
        // request.
        appendText(con, shortAmountText(product->quantity));
        rows++;
        totalQuantity += quantity;
        totalAmount += sums.amount[slot];
        // Adds only the products with a row, so the stock total belongs to the goods received from
        // this supplier in the period.
        totalStock += product->quantity;
    }
    // The label takes the id column and the number of rows the name column; the blank stands under
    // the average price, for which no total is given.
    appendText(con, "總數 (" + std::to_string(rows) + "):");
    appendText(con, shortAmountText(rows));
    con.appendString("");
    appendText(con, shortAmountText(totalQuantity));
    appendText(con, amountText(totalAmount));
    appendText(con, shortAmountText(totalStock));
    con.appendString("");
}
