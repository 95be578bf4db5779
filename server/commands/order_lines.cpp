/*
 * Books order lines one at a time against product and branch stock, sums their fees per category
 * into points, and looks up what was returned of them. A caller books a line first, hands the
 * booked product to the points sum, and asks for the points once the lines are in.
 */
#include "server/commands/order_lines.h"

#include <cmath>
#include <string>

#include "engine/query/work_budget.h"
#include "server/commands/document_steps.h"
#include "server/core/returned_sales.h"
#include "server/rules/booked_figures.h"
#include "server/rules/stock_moves.h"

OrderLineBooker::OrderLineBooker(const dbReference<Branch>& branch, bool countMonthSales, bool mayTakePrice)
    : branch(branch), countMonthSales(countMonthSales), mayTakePrice(mayTakePrice) {}

bool OrderLineBooker::book(SItem& line) {
    Product* product = &lineProduct(products, line.product);
    // Cleared first, so a line of a product kept without stock costs 0 whatever the request
    // carried.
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
    // Tested before this line writes anything, but lines booked earlier have already taken their
    // stock, hence the rollback on false.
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
    // Product data is copied out before refuse rolls back; barcode and oid follow the text in the
    // reply.
    const std::string text = std::string(products->name) + " 沒有足夠庫存";
    const std::string barcode = products->barcode;
    const int32_t oid = products->oid;
    refuse(con, -2, text);
    con.appendString(barcode.c_str());
    if (form == Shortage::withOid) {
        con.appendInt4(oid);
    }
}

// Relies on categories being declared, and so initialised, before spent.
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
            // With rules 100 for 1 point and, last, 500 for 8, a sum of 730 earns 8, leaves 230,
            // earns 2 more and drops the last 30. A rule priced 0 is skipped, as it would divide
            // by zero.
            if (rule->price > 0 && std::isfinite(left) && rule->price <= left) {
                const double steps = std::floor(left / rule->price);
                points += steps * rule->coupon;
                left -= steps * rule->price;
            }
        }
    }
    checkEarnedPoints(float(points));
    return float(points);
}

ReturnedOfOrder::ReturnedOfOrder(const dbArray<dbReference<SItem> >& lines) {
    units.reserve(lines.length());
    for (uint32_t i = 0; i < lines.length(); i++) {
        // An empty value means not looked up yet; a missing key means no line of this order.
        units.emplace(lines.at(i)->getOid(), std::nullopt);
    }
    dbChargeWork(int64_t(lines.length()));
}

int32_t* ReturnedOfOrder::of(dbReference<SItem> line) {
    const auto found = units.find(line.getOid());
    if (found == units.end()) {
        return nullptr;
    }
    if (!found->second) {
        found->second = unitsReturnedOf(line);
    }
    // Points into the map, so units the caller adds are seen by the next call for the same line.
    return &*found->second;
}
