#include "server/commands/order_lines.h"

#include <cmath>
#include <string>

#include "engine/query/work_budget.h"
#include "server/commands/document_steps.h"
#include "server/rules/stock_moves.h"
#include "tables/returns.h"

OrderLineBooker::OrderLineBooker(const dbReference<Branch>& branch, bool countMonthSales, bool mayTakePrice)
    : branch(branch), countMonthSales(countMonthSales), mayTakePrice(mayTakePrice) {}

bool OrderLineBooker::book(SItem& line) {
    Product* product = products.at(line.product);
    line.cost = 0;
    if (product->noStock) {
        return true;
    }
    line.cost = product->averageCost;
    const int32_t units = unitsTaken(line.quantity);
    BranchInfo* stock = stockLineOf(*product, branch, branchLines);
    if (!options) {
        options = systemOptions();
    }
    if (!options->allowNegative && stock->quantity < line.quantity) {
        return false;
    }
    stock->quantity = countAfter(stock->quantity, -units);
    if (countMonthSales) {
        stock->monthSale = plus16(stock->monthSale, unitsSold(line.quantity));
    }
    if (mayTakePrice && options->updatePrice) {
        stock->price = line.price;
    }
    branchLines.update();
    product->quantity = countAfter(product->quantity, -units);
    products.update();
    return true;
}

void OrderLineBooker::refuseShortage(WWWconnection& con, Shortage form) {
    const std::string text = std::string(products->name) + " 沒有足夠庫存";
    const std::string barcode = products->barcode;
    const int32_t oid = products->oid;
    refuse(con, -2, text);
    con.appendString(barcode.c_str());
    if (form == Shortage::withOid) {
        con.appendInt4(oid);
    }
}

OrderPoints::OrderPoints() : spent(size_t(categories.selectAll()), 0.0) {}

void OrderPoints::add(const Product& product, const SItem& line) {
    if (ProductCategory* category = categories.find(product.category)) {
        anyDry = anyDry || containsText(category->name, "乾洗");
        spent[size_t(categories.getRowNumber())] += line.price;
    }
}

float OrderPoints::points() {
    double points = 0;
    dbCursor<ProductCoupon> coupons;
    size_t row = 0;
    for (ProductCategory* category = categories.toRow(0); category != nullptr; category = categories.next(), row++) {
        double left = spent[row];
        for (uint32_t i = category->coupons.length(); i-- > 0;) {
            const ProductCoupon* rule = coupons.at(*category->coupons.at(i));
            if (rule->price > 0 && std::isfinite(left) && rule->price <= left) {
                const double steps = std::floor(left / rule->price);
                points += steps * rule->coupon;
                left -= steps * rule->price;
            }
        }
    }
    return float(points);
}

std::unordered_map<oid_t, int32_t> returnedOfLines(const std::vector<dbReference<SItem> >& lines) {
    std::unordered_map<oid_t, int32_t> returned;
    returned.reserve(lines.size());
    for (const dbReference<SItem>& line : lines) {
        returned.emplace(line.getOid(), 0);
    }
    dbChargeWork(int64_t(lines.size()));
    dbCursor<SRItem> items;
    if (items.selectAll() > 0) {
        do {
            if (auto found = returned.find(items->item.getOid()); found != returned.end()) {
                found->second += items->quantity;
            }
        } while (items.next() != nullptr);
    }
    return returned;
}
