// Purchasing: the products whose stock is short, the products on order, and the goods received per
// product.
#include <string>
#include <vector>

#include "office.h"
#include "purchasing.h"
#include "report_support.h"
#include "reports.h"

namespace {

// The eleven texts with which every purchasing list starts a product's row.
class PurchasingRow {
  public:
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
        appendText(con, shortAmountText(product.purchaseCost));
        appendText(con, shortAmountText(product.miniOrder));
    }

  private:
    quelmCursor<ProductCategory> categories;
    quelmCursor<Supplier> suppliers;
    quelmCursor<Employee> employees;
};

// Stock figures of a product summed over its branches.
struct StockSums {
    int32_t stock = 0;     // quantity
    int32_t excess = 0;    // quantity above the bound, where it is at or above
    int32_t shortage = 0;  // bound above the quantity, where it is below
    int32_t aboveBound = 0;      // quantity minus bound, everywhere
    int32_t aboveMonthSale = 0;  // quantity minus the month's sales
    int32_t monthSale = 0;
};

StockSums stockSumsOf(quelmCursor<BranchInfo>& infos, Product& product) {
    StockSums sums;
    for (uint32_t i = 0; i < product.branchInfos.length(); i++) {
        BranchInfo* info = infos.at(*product.branchInfos.at(i));
        if (info == nullptr) {
            continue;
        }
        sums.stock += info->quantity;
        if (info->quantity >= info->bound) {
            sums.excess += info->quantity - info->bound;
        } else {
            sums.shortage += info->bound - info->quantity;
        }
        sums.aboveBound += info->quantity - info->bound;
        sums.aboveMonthSale += info->quantity - info->monthSale;
        sums.monthSale += info->monthSale;
    }
    return sums;
}

// Lists the products of the condition: for each product for which `tail` gives texts, the purchasing row
// and those texts; then the end text.
template <class Tail>
void appendPurchasingList(WWWconnection& con, const char* condition, Tail tail) {
    PurchasingRow purchasing;
    quelmCursor<Product> products;
    products.selectByCondition(condition);
    quelmCursor<BranchInfo> infos;
    for (Product* product = products.toRow(0); product != nullptr; product = products.next()) {
        std::vector<std::string> texts = tail(*product, infos);
        if (texts.empty()) {
            continue;
        }
        purchasing.append(con, *product, products.currentReference().getOid());
        for (const std::string& text : texts) {
            appendText(con, text);
        }
    }
    con.appendString("");
}

const char stockedProducts[] = "noStock=false order by category,name";

// The product comes from the supplier; any product when the supplier oid is 0 or less.
bool fromSupplier(const Product& product, int32_t supplier) {
    return supplier <= 0 || int32_t(product.supplier.getOid()) == supplier;
}

// Quantity and amount (quantity times unit price) received per product from the selected goods-in.
struct GoodsInSums {
    std::vector<double> quantity;
    std::vector<double> amount;
};

GoodsInSums goodsInPerProduct(const ProductIndex& products, dbQuery& query) {
    GoodsInSums sums{std::vector<double>(products.size()), std::vector<double>(products.size())};
    LinesOf<PItem> lines;
    forEachSelected<PO>(query, [&](PO& document, dbReference<PO>) {
        for (const PItem& line : lines.of(document.pItems)) {
            int32_t slot = products.slotOf(line.product);
            if (slot >= 0) {
                sums.quantity[slot] += line.quantity;
                sums.amount[slot] += line.quantity * double(line.price);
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
    if (!readOidAndPeriod(con, oid, period)) {
        return false;
    }
    if (!products.selectOrEnd(con, "order by name")) {
        return false;
    }
    PeriodQuery query("transDate", period);
    query.whereOid(condition, oid);
    sums = goodsInPerProduct(products, query);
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
        return std::vector<std::string>{std::to_string(product.quantity)};
    });
}

void branchGoodsInReport(WWWconnection& con) {
    ProductIndex products;
    GoodsInSums sums;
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
        if (quantity == 0) {
            continue;
        }
        appendDecimal(con, products.current().getOid());
        con.appendString(nameOf(categories, product->category));
        con.appendString(product->name);
        appendText(con, shortAmountText(quantity));
        appendText(con, shortAmountText(sums.amount[slot] / quantity));
        appendText(con, shortAmountText(sums.amount[slot]));
        rows++;
        totalQuantity += quantity;
        totalAmount += sums.amount[slot];
    }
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
    if (!products.selectOrEnd(con, "order by name")) {
        return;
    }
    // Branches in table order; the row of each branch by its oid.
    dbCursor<Branch> branches;
    size_t branchCount = branches.selectAll();
    std::vector<std::string> branchNames;
    std::vector<oid_t> branchOids;
    for (Branch* branch = branches.get(); branch != nullptr; branch = branches.next()) {
        branchNames.push_back(branch->name);
        branchOids.push_back(branches.currentReference().getOid());
    }
    auto rowOf = [&branchOids](oid_t branch) -> int32_t {
        for (size_t i = 0; i < branchOids.size(); i++) {
            if (branchOids[i] == branch) {
                return int32_t(i);
            }
        }
        return -1;
    };

    // One row per branch plus the totals row, one column per product plus the totals column. A document
    // of no listed branch adds nothing.
    size_t columns = products.size() + 1;
    std::vector<double> cells((branchCount + 1) * columns);
    auto cell = [&cells, columns](size_t row, size_t column) -> double& { return cells[row * columns + column]; };
    PeriodQuery query("transDate", period);
    query.where(" and cancel=false");
    LinesOf<PItem> lines;
    forEachSelected<PO>(query, [&](PO& document, dbReference<PO>) {
        int32_t row = rowOf(document.branch.getOid());
        if (row < 0) {
            return;
        }
        for (const PItem& line : lines.of(document.pItems)) {
            int32_t slot = products.slotOf(line.product);
            if (slot >= 0) {
                cell(size_t(row), size_t(slot)) += double(line.price) * line.quantity * document.ratio;
            }
        }
    });
    for (size_t row = 0; row < branchCount; row++) {
        for (size_t slot = 0; slot < products.size(); slot++) {
            cell(row, products.size()) += cell(row, slot);
            cell(branchCount, slot) += cell(row, slot);
        }
    }

    con.appendInt4(int32_t(branchCount + 1));
    con.appendString("ID");
    con.appendString("貨品名稱");
    for (const std::string& name : branchNames) {
        appendText(con, name);
    }
    for (const char* heading : {"總數", "存量", "多出", "缺少"}) {
        con.appendString(heading);
    }

    quelmCursor<BranchInfo> infos;
    int32_t rows = 0;
    StockSums listed;
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        size_t slot = size_t(products.slot());
        if (cell(branchCount, slot) == 0) {
            continue;
        }
        appendDecimal(con, products.current().getOid());
        con.appendString(product->name);
        for (size_t row = 0; row <= branchCount; row++) {
            appendText(con, amountText(cell(row, slot)));
        }
        StockSums sums = stockSumsOf(infos, *product);
        appendText(con, shortAmountText(sums.stock));
        appendText(con, shortAmountText(sums.excess));
        appendText(con, shortAmountText(sums.shortage));
        listed.stock += sums.stock;
        listed.excess += sums.excess;
        listed.shortage += sums.shortage;
        rows++;
    }
    con.appendString("ID");
    appendText(con, "總數 (" + std::to_string(rows) + "):");
    double grandTotal = 0;
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, amountText(cell(row, products.size())));
        grandTotal += cell(row, products.size());
    }
    appendText(con, amountText(grandTotal));
    appendText(con, shortAmountText(listed.stock));
    appendText(con, shortAmountText(listed.excess));
    appendText(con, shortAmountText(listed.shortage));
    con.appendString("");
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
        con.appendString(*product->id != '\0' ? product->id : "BLANK");
        con.appendString(product->name);
        appendText(con, amountText(sums.amount[slot] / quantity));
        appendText(con, shortAmountText(quantity));
        appendText(con, amountText(sums.amount[slot]));
        appendText(con, shortAmountText(product->quantity));
        rows++;
        totalQuantity += quantity;
        totalAmount += sums.amount[slot];
        totalStock += product->quantity;
    }
    appendText(con, "總數 (" + std::to_string(rows) + "):");
    appendText(con, shortAmountText(rows));
    con.appendString("");
    appendText(con, shortAmountText(totalQuantity));
    appendText(con, amountText(totalAmount));
    appendText(con, shortAmountText(totalStock));
    con.appendString("");
}
