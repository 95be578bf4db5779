#include "server/commands/named_queries.h"

#include "server/commands/list_cells.h"
#include "server/commands/record_steps.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"

namespace {

// The product's fields that every look-up sends; the others are 0 until the look-up fills them.
ProductLookup lookupOf(const Product& product) {
    ProductLookup lookup;
    lookup.id = product.id;
    lookup.name = product.name;
    lookup.oid = product.oid;
    lookup.category = int32_t(product.category.getOid());
    lookup.needScale = product.needScale;
    return lookup;
}

// The products whose barcode is the text, bound as a value, followed by the condition.
int selectByBarcode(dbCursor<Product>& products, const char* barcode, const char* condition) {
    dbQuery query;
    query.assign("barcode=").appendString(barcode).append(dbQueryElement::textElement, condition);
    return products.select(query);
}

}  // namespace

// The number of sellable products with the barcode and the look-up of the first: with a branch, its stock
// there and its price there (VIP or normal); without one (0), its stock in all and its purchase cost.
// -2 when there is none.
void lookUpProductForSale(WWWconnection& con, int32_t branch) {
    const char* barcode = readRequiredString(con);
    const bool vip = con.readInt1() != 0;
    requireWholeRequest(con);
    dbCursor<Product> products;
    const int found = selectByBarcode(products, barcode, " and canSale=true");
    if (found == 0) {
        con.appendInt4(-2);
        return;
    }
    con.appendInt4(found);
    ProductLookup lookup = lookupOf(*products.get());
    lookup.piece = products->piece;
    quelmCursor<BranchInfo> lines;
    if (branch == 0) {
        lookup.quantity = products->quantity;
        lookup.price = seesCosts(con) ? products->purchaseCost : 0;
    } else if (BranchInfo* line = branchInfoOf(lines, *products.get(), branch)) {
        lookup.quantity = line->quantity;
        lookup.price = vip ? line->vip : line->price;
        lookup.branchPrice = line->price;
    }
    lookup.pack(con);
}

// -1 and the look-up of the first product with the barcode, sellable or not: its stock at the branch, the
// quantity to order, its purchase cost and minimum order; -2 when there is none.
void lookUpProductForPurchase(WWWconnection& con, int32_t branch) {
    const char* barcode = readRequiredString(con);
    dbCursor<Product> products;
    if (selectByBarcode(products, barcode, "") == 0) {
        con.appendInt4(-2);
        return;
    }
    con.appendInt4(-1);
    ProductLookup lookup = lookupOf(*products.get());
    quelmCursor<BranchInfo> lines;
    if (BranchInfo* line = branchInfoOf(lines, *products.get(), branch)) {
        lookup.quantity = line->quantity;
    }
    lookup.purchase = products->purchase;
    lookup.price = seesCosts(con) ? products->purchaseCost : 0;
    lookup.miniOrder = products->miniOrder;
    lookup.pack(con);
}

// -1 and the product's look-up with its stock at the giving branch and its price at the receiving one;
// -2 when there is no such product.
void lookUpProductForTransfer(WWWconnection& con, int32_t product) {
    const int32_t giving = readRequiredInt4(con);
    const int32_t receiving = readRequiredInt4(con);
    dbCursor<Product> products;
    if (selectByOid(products, product) == 0) {
        con.appendInt4(-2);
        return;
    }
    con.appendInt4(-1);
    ProductLookup lookup = lookupOf(*products.get());
    quelmCursor<BranchInfo> lines;
    for (uint32_t i = 0; i < products->branchInfos.length(); i++) {
        BranchInfo* line = lines.at(*products->branchInfos.at(i));
        if (line == nullptr) {
            continue;
        }
        if (int32_t(line->branch.getOid()) == giving) {
            lookup.quantity = line->quantity;
        }
        if (int32_t(line->branch.getOid()) == receiving) {
            lookup.price = line->price;
        }
    }
    lookup.pack(con);
}

// The product's price at the branch as a short amount; the empty text when the product or its line of
// the branch is missing. The branch is read only for a product that exists.
void queryProductPrice(WWWconnection& con, int32_t product) {
    dbCursor<Product> products;
    if (selectByOid(products, product) == 0) {
        con.appendString("");
        return;
    }
    const int32_t branch = readRequiredInt4(con);
    quelmCursor<BranchInfo> lines;
    BranchInfo* line = branchInfoOf(lines, *products.get(), branch);
    appendText(con, line != nullptr ? shortAmountText(line->price) : std::string());
}

// The price (VIP or normal) and the normal price of the first price break, in the product's order, whose
// quantity reaches the one asked for; 0 and 0 when none does.
void queryPriceForQuantity(WWWconnection& con, int32_t product) {
    float price = 0;
    float basePrice = 0;
    const float quantity = con.readReal4();
    const bool vip = con.readInt1() != 0;
    requireWholeRequest(con);
    dbCursor<Product> products;
    if (selectByOid(products, product) != 0) {
        quelmCursor<ProductPrice> breaks;
        for (uint32_t i = products->prices.length(); i-- > 0;) {
            ProductPrice* priceBreak = breaks.at(*products->prices.at(i));
            if (priceBreak != nullptr && priceBreak->quantity >= quantity) {
                price = vip ? priceBreak->vip : priceBreak->price;
                basePrice = priceBreak->price;
            }
        }
    }
    con.appendReal4(price);
    con.appendReal4(basePrice);
}

// -1 and four texts: the stock of all branches, the quantity to order, the month's sales of all branches,
// and the cheapest recent supplier with its cost or "90天內沒有入貨."; -2 for no such product.
void queryProductPurchase(WWWconnection& con, int32_t product) {
    dbCursor<Product> products;
    if (selectByOid(products, product) == 0) {
        con.appendInt4(-2);
        return;
    }
    int32_t stock = 0;
    int32_t monthSale = 0;
    quelmCursor<BranchInfo> lines;
    for (uint32_t i = 0; i < products->branchInfos.length(); i++) {
        if (BranchInfo* line = lines.at(*products->branchInfos.at(i))) {
            stock += line->quantity;
            monthSale += line->monthSale;
        }
    }
    std::string supplier = "90天內沒有入貨.";
    if (products->lowestSupplier.getOid() != 0) {
        quelmCursor<Supplier> suppliers;
        const double lowestCost = seesCosts(con) ? products->lowestCost : 0;
        supplier = std::string(nameOf(suppliers, products->lowestSupplier)) + ": " + shortAmountText(lowestCost);
    }
    con.appendInt4(-1);
    ListRow(con).whole(stock).whole(products->purchase).whole(monthSale).text(supplier);
}

// The customer's orders not cancelled that are finished and wait to be collected, then those still in
// work, as two int32 counts.
void queryCustomerTake(WWWconnection& con, int32_t customer) {
    dbCursor<SO> orders;
    for (const char* status : {"and cancel=false and status=3", "and cancel=false and status<3"}) {
        dbQuery query;
        query.assign("customer=").addInt4(&customer).append(dbQueryElement::textElement, status);
        con.appendInt4(orders.select(query));
    }
}

// The number of messages to all or to the employee dated after the employee last read the messages;
// 0 for no such employee.
void queryNewMessages(WWWconnection& con, int32_t /*requested*/) {
    // Only the logged-in employee's own messages, whoever the request names.
    const int32_t employee = loggedInEmployee(con);
    dbCursor<Employee> employees;
    if (selectByOid(employees, employee) == 0) {
        con.appendInt4(0);
        return;
    }
    const dbDateTime seen = employees->messageDate;
    const oid_t reader = employees.currentReference().getOid();
    PeriodQuery query("transDate", seen);
    static_cast<dbQuery&>(query)
        .append(dbQueryElement::textElement, " and (to=null or to=")
        .addReference(&reader, dbTableOf<Employee>())
        .append(dbQueryElement::textElement, ")");
    dbCursor<EmpMsg> messages;
    con.appendInt4(messages.select(query));
}
