#include "server/commands/order_lines.h"

#include <cmath>
#include <string>

#include "server/commands/document_steps.h"
#include "server/core/employee_rights.h"
#include "server/core/work_pauses.h"
#include "server/rules/stock_moves.h"
#include "tables/returns.h"

int32_t readOrderLineCount(WWWconnection& con) {
    const int32_t count = readLineCount(con);
    if (count > orderFormLines) {
        if (!importsSales(con)) {
            throw RefusedRequest("資料太長.");
        }
        WorkPauses::countTowardPause();
    }
    return count;
}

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

int32_t returnedOf(const dbReference<SItem>& line) {
    const oid_t item = line.getOid();
    dbQuery query;
    query.assign("item=").addReference(&item, dbTableOf<SItem>());
    int32_t returned = 0;
    dbCursor<SRItem> returns;
    returns.select(query);
    for (SRItem* item = returns.get(); item != nullptr; item = returns.next()) {
        returned += item->quantity;
    }
    return returned;
}
