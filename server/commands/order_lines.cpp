#include "server/commands/order_lines.h"

#include <string>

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
