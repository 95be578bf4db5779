// The lines of one document, and the named lists that are no table: where a product was sold, the stock a
// branch could send another, the order buttons of the touch screen, the newest goods-in rate and the
// oid of an address floor or room by its name. Rows follow each other up to an empty text; no count.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/query/stored_cursor.h"
#include "server/commands/list_cells.h"
#include "server/commands/list_rows.h"
#include "server/commands/order_lines.h"
#include "server/commands/record_steps.h"
#include "server/core/employee_rights.h"
#include "server/core/sold_products.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// The document whose oid the request names, then writeRow(document, line, reference) for each of its
// lines that exists, in its order; nothing for a document that does not exist. Then the end text.
template <class Document, class Line, class WriteRow>
void appendDocumentLines(WWWconnection& con, dbArray<dbReference<Line> > Document::*lines, WriteRow writeRow) {
    const int32_t key = readRequiredInt4(con);
    dbCursor<Document> documents;
    if (selectByOid(documents, key) != 0) {
        const dbArray<dbReference<Line> >& references = documents.get()->*lines;
        quelmCursor<Line> cursor;
        for (uint32_t i = 0; i < references.length(); i++) {
            const dbReference<Line> reference = *references.at(i);
            if (Line* line = cursor.at(reference)) {
                writeRow(*documents.get(), *line, reference);
            }
        }
    }
    con.appendString("");
}

// The cells of the product a line names; empty texts for a product that is gone.
class ProductCells {
  public:
    Product* find(const dbReference<Product>& ref) { return products.at(ref); }
    static const char* id(Product* product) { return product != nullptr ? product->id : ""; }
    static const char* name(Product* product) { return product != nullptr ? product->name : ""; }
    // Starts the row with the product's oid, code and name.
    ListRow start(ListRow row, const dbReference<Product>& ref) {
        Product* product = find(ref);
        row.oid(ref).text(id(product)).text(name(product));
        return row;
    }

  private:
    quelmCursor<Product> products;
};

// Lines of goods-in notes and purchase orders; showPrice false sends each price as 0.
template <class Line>
auto purchasedLineRow(WWWconnection& con, ProductCells& products, bool showPrice) {
    return [&con, &products, showPrice](const auto&, const Line& line, const dbReference<Line>&) {
        products.start(ListRow(con), line.product)
            .text(line.remark)
            .shortAmount(line.quantity)
            .fixedAmount(showPrice ? line.price : 0);
    };
}

const char* lineStatusText(int8_t status) {
    return status >= 0 && status < orderStatusCount ? orderStatusShortNames[status] : "NA";
}

// The discount of a line in percent of its price before the discount; "0" without such a price.
std::string discountText(const SItem& line) {
    if (line.oPrice <= 0) {
        return "0";
    }
    return formatNumber((double(line.oPrice) - line.price) * 100 / line.oPrice, 0) + "%";
}

// The customer of a sale: "非客戶" when the order has none, "NA" for a customer without a name.
const char* buyerOf(quelmCursor<Customer>& customers, const SO& order) {
    if (order.customer.getOid() == 0) {
        return "非客戶";
    }
    Customer* buyer = customers.at(order.customer);
    if (buyer == nullptr) {
        return "";
    }
    return *buyer->name != '\0' ? buyer->name : "NA";
}

// The oid of the first record of T with the name of the request as a text, "0" when none has it.
template <class T>
void appendIdOfName(WWWconnection& con) {
    const char* name = readRequiredString(con);
    dbQuery query;
    query.assign("name=").appendString(name);
    dbCursor<T> cursor;
    ListRow(con).oid(cursor.select(query) != 0 ? cursor->oid : 0);
    con.appendString("");
}

}  // namespace

void listDiscountLines(WWWconnection& con) {
    ProductCells products;
    appendDocumentLines(con, &Discount::items, [&](const Discount&, const DiscountItem& line, const auto&) {
        products.start(ListRow(con), line.product).shortAmount(line.quantity).shortAmount(line.price);
    });
}

// The purchase prices of goods received or ordered go only to an employee with the cost right.
void listGoodsInLines(WWWconnection& con) {
    ProductCells products;
    appendDocumentLines(con, &PO::pItems, purchasedLineRow<PItem>(con, products, seesCosts(con)));
}

void listPurchaseLines(WWWconnection& con) {
    ProductCells products;
    appendDocumentLines(con, &Purchase::items, purchasedLineRow<PurchaseItem>(con, products, seesCosts(con)));
}

// Each line with the product's price at the receiving branch, "0" where it has none.
void listTransferLines(WWWconnection& con) {
    ProductCells products;
    quelmCursor<BranchInfo> branchLines;
    appendDocumentLines(con, &Shift::items, [&](const Shift& transfer, const ShItem& line, const auto&) {
        Product* product = products.find(line.product);
        BranchInfo* received =
            product != nullptr ? branchInfoOf(branchLines, *product, int32_t(transfer.to.getOid())) : nullptr;
        ListRow(con)
            .oid(line.product)
            .text(products.id(product))
            .shortAmount(line.quantity)
            .number(received != nullptr ? received->price : 0)
            .text(products.name(product));
    });
}

void listOrderLines(WWWconnection& con) {
    ProductCells products;
    appendDocumentLines(con, &SO::items, [&](const SO&, const SItem& line, const auto&) {
        products.start(ListRow(con), line.product)
            .shortAmount(line.quantity)
            .fixedAmount(line.price)
            .text(discountText(line))
            .fixedAmount(line.oPrice)
            .text(line.productColor)
            .text(line.productBrand)
            .text(line.productInstruction)
            .text(line.productPart)
            .text(line.remark)
            .text(lineStatusText(line.status));
    });
}

// The order's lines that a return may take back, each with what was returned of it already.
void listReturnableLines(WWWconnection& con) {
    ProductCells products;
    std::optional<ReturnedOfOrder> returned;  // of each line of the order
    appendDocumentLines(con, &SO::items, [&](const SO& order, const SItem& line, const dbReference<SItem>& reference) {
        if (!returned) {
            returned.emplace(order.items);
        }
        const int32_t* units = returned->of(reference);
        products.start(ListRow(con).oid(reference), line.product)
            .shortAmount(line.quantity)
            .fixedAmount(line.price)
            .fixedAmount(double(line.price) * line.quantity)
            .shortAmount(units != nullptr ? *units : 0);
    });
}

void listReturnLines(WWWconnection& con) {
    appendDocumentLines(con, &SR::items, [&](const SR&, const SRItem& line, const auto&) {
        ListRow(con).oid(line.item).whole(line.quantity);
    });
}

// The product's lines on the orders not cancelled, of one customer or (for 0) of all, newest first (orders
// of one second as the walk of the date's index gives them), each order's lines in its order: the customer,
// the date, the quantity and the price; a page at the most. A customer's orders come from their index, and
// their lines are read from the newest order on until the page is full; the orders of all come from the
// server's table of the products' sales, a page of them.
void listProductSales(WWWconnection& con) {
    const int32_t product = readRequiredInt4(con);
    int32_t customer = readRequiredInt4(con);
    std::vector<std::pair<int32_t, oid_t> > selling;
    if (customer == 0) {
        selling = newestOrdersSelling(product, uint32_t(std::max(listPageSize.load(), 1)));
    } else {
        dbQuery ofCustomer;
        ofCustomer.assign("customer=").addInt4(&customer);
        const dbStoredField<SO, bool> cancelOf(&SO::cancel);
        const dbStoredField<SO, dbDateTime> dateOf(&SO::transDate);
        dbStoredCursor<SO> bought;
        bought.select(ofCustomer);
        for (const char* order = bought.get(); order != nullptr; order = bought.next()) {
            if (!cancelOf.of(order)) {
                selling.emplace_back(dateOf.of(order).getStamp(), bought.currentReference().getOid());
            }
        }
    }
    newestFirstAsTheDateIndexWalks(selling);

    LinesOf<SItem> lines;
    quelmCursor<Customer> customers;
    dbCursor<SO> orders;
    int32_t written = 0;
    for (size_t i = 0; i < selling.size() && written < listPageSize; i++) {
        const SO* order = orders.at(dbReference<SO>(selling[i].second));
        for (const SItem& line : lines.of(order->items)) {
            if (int32_t(line.product.getOid()) != product || written >= listPageSize) {
                continue;
            }
            ListRow(con)
                .text(buyerOf(customers, *order))
                .text(formatDate(order->transDate))
                .quantity(line.quantity)
                .number(line.price);
            written++;
        }
    }
    con.appendString("");
}

// For every product the source branch has stock of and the destination branch keeps below its minimum
// level: the quantity to send (the shortage, at most the source's stock) with the destination's price.
// Two end texts.
void listTransferSuggestion(WWWconnection& con) {
    const int32_t source = readRequiredInt4(con);
    const int32_t destination = readRequiredInt4(con);
    quelmCursor<BranchInfo> branchLines;
    dbCursor<Product> products;
    products.selectAll();
    for (Product* product = products.get(); product != nullptr; product = products.next()) {
        BranchInfo* from = branchInfoOf(branchLines, *product, source);
        const int32_t available = from != nullptr ? from->quantity : 0;
        BranchInfo* to = branchInfoOf(branchLines, *product, destination);
        if (to == nullptr || to->bound <= 0 || to->quantity >= to->bound || available <= 0) {
            continue;
        }
        ListRow(con)
            .oid(product->oid)
            .text(product->id)
            .whole(std::min(int32_t(to->bound) - to->quantity, available))
            .fixedAmount(to->price)
            .text(product->name)
            .whole(available);
    }
    con.appendString("");
    con.appendString("");
}

// The orders not cancelled, oldest first, from the offset on, 90 of them at the most: for each with lines
// in the status whose product is washed by weight (kind 0) or not (another kind), the text
// "oid@number#lines in the status/all lines".
void listTouchOrders(WWWconnection& con) {
    const int8_t status = con.readInt1();
    const int8_t kind = con.readInt1();
    const int32_t offset = readRequiredInt4(con);
    static const int32_t ordersPerPage = 90;

    dbQuery query("cancel=false");
    dbQueryExpression oldestFirst = dbDateTime::ascendingExpr("transDate");
    query.append(dbQueryElement::textElement, " order by").appendExpression(oldestFirst);
    quelmCursor<SO> orders;
    // The walk from the oldest order on stops at the page's last.
    orders.limit = uint32_t(std::min<int64_t>(int64_t(std::max(offset, 0)) + ordersPerPage, dbAnyCursor::noLimit));
    orders.select(query);
    ByWeightTest weighing;
    LinesOf<SItem> lines;
    int32_t counted = 0;
    for (SO* order = orders.toRow(uint32_t(std::max(offset, 0))); order != nullptr && counted < ordersPerPage;
         order = orders.next(), counted++) {
        int32_t matching = 0;
        for (const SItem& line : lines.of(order->items)) {
            matching += line.status == status && weighing.isByWeight(line) == (kind == 0) ? 1 : 0;
        }
        if (matching > 0) {
            appendText(con, std::to_string(order->oid) + "@" + std::to_string(order->id) + "#" +
                                std::to_string(matching) + "/" + std::to_string(order->items.length()));
        }
    }
    con.appendString("");
}

// The exchange rate of the newest goods-in note, "1" without any.
void listLatestGoodsInRatio(WWWconnection& con) {
    dbQuery query;
    dbQueryExpression newestFirst = dbDateTime::descendingExpr("transDate");
    query.append(dbQueryElement::textElement, "order by").appendExpression(newestFirst);
    dbCursor<PO> notes;
    notes.limit = 1;  // the walk of the date's index stops at the newest note
    char ratio[32] = "1";
    if (notes.select(query) != 0) {
        snprintf(ratio, sizeof ratio, "%.15g", notes->ratio);
    }
    con.appendString(ratio);
    con.appendString("");
}

void listAddressFloorId(WWWconnection& con) { appendIdOfName<AddressFloor>(con); }

void listAddressRoomId(WWWconnection& con) { appendIdOfName<AddressRoom>(con); }
