// The lists of the business documents: laundry orders with their summary, goods-in notes with the days
// left to pay, purchase orders summed over the lines of a barcode, transfers and sales returns.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "server/commands/dated_lists.h"
#include "server/commands/list_cells.h"
#include "server/commands/list_rows.h"
#include "server/core/employee_rights.h"
#include "server/core/order_figures.h"
#include "server/core/order_lookups.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

const char* const walkInCustomer = "街客";

// The figures of a document's lines. A goods-in or purchase line's price is that of one piece, so its
// amount is quantity × price; an order's amount is what the order takes (orderSale).
struct LineSums {
    double quantity = 0;
    double amount = 0;
};

template <class Line, class Counts>
LineSums sumLines(const std::vector<Line>& lines, Counts counts) {
    LineSums sums;
    for (const Line& line : lines) {
        if (counts(line)) {
            sums.quantity += line.quantity;
            sums.amount += double(line.quantity) * double(line.price);
        }
    }
    return sums;
}

template <class Line>
LineSums sumLines(const std::vector<Line>& lines) {
    return sumLines(lines, [](const Line&) { return true; });
}

// What an order takes with the stored value sold with it: the amount of its row and of the list's summary.
double orderListAmount(const SO& order, const std::vector<SItem>& lines) {
    return orderSale(order, lines) + order.couponBuy;
}

const char* orderStatusText(int8_t status) {
    return status >= 0 && status < orderStatusCount ? orderStatusNames[status] : "NA";
}

// The customer of an order: "街客" when it has none.
const char* customerOf(quelmCursor<Customer>& customers, const SO& order) {
    return nameOr(customers, order.customer, walkInCustomer);
}

// The rows of the order list; the cursors it reads through live as long as it.
class OrderRows {
  public:
    void operator()(WWWconnection& con, const SO& order) {
        const std::vector<SItem>& items = lines.of(order.items);
        const LineSums sums = sumLines(items);
        int32_t inShop = 0;
        for (const SItem& line : items) {
            inShop += line.status == 0 ? 1 : 0;
        }
        const char* category = items.empty() ? "" : nameOf(categories, categoryOf(items.front()));
        ListRow(con)
            .oid(order.oid)
            .stamp(order.transDate)
            .text(numberOf(branches, order.branch, order.isDry ? &Branch::dry : &Branch::so, order.id))
            .text(customerOf(customers, order))
            .yesNo(order.cancel)
            .text(nameOf(employees, order.employee))
            .text(nameOf(methods, order.payment))
            .text(nameOf(takeBacks, order.soCategory))
            .text(orderStatusText(order.status))
            .text(order.remark)
            .shortAmount(sums.quantity)
            .fixedAmount(orderListAmount(order, items))
            .shortAmount(inShop)
            .shortAmount(double(items.size()) - inShop)
            .text(category)
            .text(nameOf(factories, order.factory))
            .shortAmount(order.ar)
            .text(order.status < 7 ? std::string("未取") : formatDateWithSlashes(order.pickDate));
    }

  private:
    // The category of the line's product; the null reference when the product is gone.
    dbReference<ProductCategory> categoryOf(const SItem& line) {
        Product* product = products.at(line.product);
        return product != nullptr ? product->category : dbReference<ProductCategory>();
    }

    LinesOf<SItem> lines;
    quelmCursor<Branch> branches;
    quelmCursor<Customer> customers;
    quelmCursor<Employee> employees;
    quelmCursor<PaymentMethod> methods;
    quelmCursor<SOCategory> takeBacks;
    quelmCursor<Factory> factories;
    quelmCursor<Product> products;
    quelmCursor<ProductCategory> categories;
};

// The orders' summary: the quantities of their lines, what they take and what they still owe.
class OrderSummary {
  public:
    void add(const SO& order) {
        const std::vector<SItem>& items = lines.of(order.items);
        quantity += sumLines(items).quantity;
        amount += orderListAmount(order, items);
        owed += order.ar;
    }
    void append(WWWconnection& con) const {
        appendText(con, "總數量: " + shortAmountText(quantity) + "   總金額: " + shortAmountText(amount) +
                            "   總欠款: " + shortAmountText(owed));
    }

  private:
    LinesOf<SItem> lines;
    double quantity = 0;
    double amount = 0;
    double owed = 0;
};

// The orders' summary over the whole selection, then their rows.
void appendOrderList(WWWconnection& con, dbQuery& query, int32_t offset) {
    OrderRows rows;
    auto writeRow = [&rows](WWWconnection& out, const SO& order) { rows(out, order); };
    appendPagedList<SO>(con, query, offset, writeRow, [&con](quelmCursor<SO>& orders) {
        OrderSummary summary;
        for (SO* order = orders.toRow(0); order != nullptr; order = orders.next()) {
            summary.add(*order);
        }
        summary.append(con);
    });
}

// The same list of the orders given, in their order, as a query that selects them gives.
void appendOrderList(WWWconnection& con, const std::vector<dbReference<SO> >& selected, int32_t offset) {
    const int32_t total = int32_t(selected.size());
    con.appendInt4(total);
    offset = std::max(offset, 0);
    if (offset < total) {
        dbCursor<SO> orders;
        OrderSummary summary;
        for (const dbReference<SO>& ref : selected) {
            summary.add(*orders.at(ref));
        }
        summary.append(con);
        OrderRows rows;
        int32_t written = 0;
        for (size_t i = size_t(offset); i < selected.size() && (written == 0 || written < listPageSize); i++) {
            rows(con, *orders.at(selected[i]));
            written++;
        }
    }
    con.appendString("");
}

// The orders of a condition that is an order number as the counter program writes it: "id=" and the
// number's digits, then nothing or " and branch=" and the digits of the branch's oid. Nothing for any
// other condition.
std::optional<std::vector<dbReference<SO> > > ordersOfNumber(const char* condition) {
    static const char numberIs[] = "id=";
    static const char branchIs[] = " and branch=";
    auto digitsAt = [](const char* from, const char*& end, uint32_t highest) -> std::optional<uint32_t> {
        uint32_t value = 0;
        auto [at, error] = std::from_chars(from, from + strlen(from), value);
        if (error != std::errc() || value > highest) {
            return std::nullopt;
        }
        end = at;
        return value;
    };
    const char* end = nullptr;
    const std::optional<uint32_t> number = digitsAt(condition + strlen(numberIs), end, INT32_MAX);
    if (!number) {
        return std::nullopt;
    }
    std::optional<uint32_t> branch;
    if (*end != '\0') {
        if (strncmp(end, branchIs, strlen(branchIs)) != 0) {
            return std::nullopt;
        }
        branch = digitsAt(end + strlen(branchIs), end, UINT32_MAX);
        if (!branch || *end != '\0') {
            return std::nullopt;
        }
    }
    std::vector<dbReference<SO> > orders = ordersNumbered(int32_t(*number));
    if (branch) {
        dbCursor<SO> cursor;
        std::erase_if(orders, [&](const dbReference<SO>& ref) { return cursor.at(ref)->branch.getOid() != *branch; });
    }
    return orders;
}

// The text of the barcode filter of the purchase list: what follows "barcode='" in the condition up to
// the closing quote, a doubled quote read as one; empty when the condition has none.
std::string barcodeFilterOf(const char* condition) {
    static const char marker[] = "barcode='";
    const char* start = strstr(condition, marker);
    std::string filter;
    if (start == nullptr) {
        return filter;
    }
    for (const char* c = start + sizeof marker - 1; *c != '\0'; c++) {
        if (*c == '\'') {
            if (c[1] != '\'') {
                break;
            }
            c++;
        }
        filter += *c;
    }
    return filter;
}

// Whole days from now until the end of the note's day plus the supplier's payment term, truncated toward
// zero: negative when the payment is overdue.
int64_t daysLeftToPay(const PO& note, int8_t payDay) {
    dbDateTime due = note.transDate;
    setTimeOfDay(due, "23:59");
    return int64_t(std::trunc(toTDateTime(due) + payDay - toTDateTime(dbDateTime::current())));
}

}  // namespace

// A condition that starts with "id=" looks up orders by their number, whatever the dates.
void listOrders(WWWconnection& con) {
    const DatedListRequest request = readDatedListRequest<SO>(con);
    if (strncmp(request.condition, "id=", 3) != 0) {
        DatedListQuery query(request);
        appendOrderList(con, query, request.offset);
    } else if (const auto numbered = ordersOfNumber(request.condition)) {
        appendOrderList(con, *numbered, request.offset);
    } else {
        dbQuery query(request.condition);
        appendOrderList(con, query, request.offset);
    }
}

// The amount of a note's lines goes only to an employee with the cost right; the others get 0.
void listGoodsIn(WWWconnection& con) {
    const DatedListRequest request = readDatedListRequest<PO>(con);
    const bool costs = seesCosts(con);
    quelmCursor<Branch> branches;
    quelmCursor<Supplier> suppliers;
    LinesOf<PItem> lines;
    appendDatedList<PO>(con, request, [&](WWWconnection& out, const PO& note) {
        const LineSums sums = sumLines(lines.of(note.pItems));
        ListRow row(out);
        row.oid(note.oid).stamp(note.transDate).text(numberOf(branches, note.branch, &Branch::po, note.id));
        Supplier* supplier = suppliers.at(note.supplier);
        row.text(supplier != nullptr ? supplier->name : "")
            .yesNo(note.cancel)
            .shortAmount(sums.quantity)
            .fixedAmount(costs ? sums.amount : 0)
            .whole(daysLeftToPay(note, supplier != nullptr ? supplier->payDay : 0));
    });
}

// With a barcode in the condition, only the lines of products whose barcode contains it count. The amount
// goes only to an employee with the cost right.
void listPurchases(WWWconnection& con) {
    const DatedListRequest request = readDatedListRequest<Purchase>(con);
    const bool costs = seesCosts(con);
    const std::string filter = barcodeFilterOf(request.condition);
    quelmCursor<Supplier> suppliers;
    quelmCursor<Employee> employees;
    quelmCursor<Product> products;
    LinesOf<PurchaseItem> lines;
    auto counts = [&](const PurchaseItem& line) {
        if (filter.empty()) {
            return true;
        }
        Product* product = products.at(line.product);
        return product != nullptr && strstr(product->barcode, filter.c_str()) != nullptr;
    };
    appendDatedList<Purchase>(con, request, [&](WWWconnection& out, const Purchase& purchase) {
        const LineSums sums = sumLines(lines.of(purchase.items), counts);
        ListRow(out)
            .oid(purchase.oid)
            .stamp(purchase.transDate)
            .whole(purchase.id)
            .text(nameOf(suppliers, purchase.supplier))
            .yesNo(purchase.cancel)
            .text(nameOf(employees, purchase.employee))
            .shortAmount(sums.quantity)
            .fixedAmount(costs ? sums.amount : 0);
    });
}

void listTransfers(WWWconnection& con) {
    const DatedListRequest request = readDatedListRequest<Shift>(con);
    quelmCursor<Branch> branches;
    LinesOf<ShItem> lines;
    appendDatedList<Shift>(con, request, [&](WWWconnection& out, const Shift& transfer) {
        double quantity = 0;
        for (const ShItem& line : lines.of(transfer.items)) {
            quantity += line.quantity;
        }
        ListRow(out)
            .oid(transfer.oid)
            .stamp(transfer.transDate)
            .text(numberOf(branches, transfer.from, &Branch::shift, transfer.id))
            .text(nameOf(branches, transfer.from))
            .text(nameOf(branches, transfer.to))
            .yesNo(transfer.cancel)
            .shortAmount(quantity);
    });
}

// Numbered with the prefix of the returned order's branch; the summary of the whole selection first.
void listSalesReturns(WWWconnection& con) {
    const DatedListRequest request = readDatedListRequest<SR>(con);
    LinesOf<SRItem> lines;
    auto returnedQuantity = [&lines](const SR& salesReturn) {
        double quantity = 0;
        for (const SRItem& line : lines.of(salesReturn.items)) {
            quantity += line.quantity;
        }
        return quantity;
    };
    quelmCursor<SO> orders;
    quelmCursor<Branch> branches;
    quelmCursor<Customer> customers;
    auto writeRow = [&](WWWconnection& out, const SR& salesReturn) {
        ListRow row(out);
        row.oid(salesReturn.oid).stamp(salesReturn.transDate);
        SO* order = orders.at(salesReturn.so);
        if (order != nullptr) {
            row.text(numberOf(branches, order->branch, &Branch::sr, salesReturn.id))
                .text(customerOf(customers, *order))
                .whole(order->id);
        } else {
            row.whole(salesReturn.id).text("").text("");
        }
        row.text(salesReturn.remark).shortAmount(returnedQuantity(salesReturn)).shortAmount(salesReturn.refund);
    };
    appendDatedList<SR>(con, request, writeRow, [&](quelmCursor<SR>& returns) {
        double quantity = 0;
        double refund = 0;
        for (SR* salesReturn = returns.toRow(0); salesReturn != nullptr; salesReturn = returns.next()) {
            quantity += returnedQuantity(*salesReturn);
            refund += salesReturn->refund;
        }
        appendText(con, "總數量: " + shortAmountText(quantity) + "   總金額: " + amountText(refund));
    });
}
