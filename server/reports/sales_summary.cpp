#include "server/reports/sales_summary.h"

#include <ctime>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "server/core/order_figures.h"
#include "server/core/report_support.h"
#include "server/core/server_database.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"

namespace {

// Appends the condition of the orders that are not cancelled and, unless the branch is 0, of the branch;
// the query reads the branch when it runs.
void selectOrdersOf(dbQuery& query, const oid_t& branch) {
    query.append(dbQueryElement::textElement, "cancel=false");
    if (branch != 0) {
        query.append(dbQueryElement::textElement, " and branch=").addReference(&branch, dbTableOf<Branch>());
    }
}

// The same with the date field `field` (a literal) from `from` to `till`, in the order of that date.
void selectOrdersByDate(dbQuery& query, const char* field, const char* orderBy, const int32_t& from,
                        const int32_t& till, const oid_t& branch) {
    query.assign(field).addInt4(&from).append(dbQueryElement::textElement, " and ").addInt4(&till);
    query.append(dbQueryElement::textElement, " and ");
    selectOrdersOf(query, branch);
    query.append(dbQueryElement::textElement, orderBy);
}

bool sameLocalDay(const dbDateTime& a, const dbDateTime& b) {
    time_t ta = a.getStamp();
    time_t tb = b.getStamp();
    std::tm da{};
    std::tm db{};
    localtime_r(&ta, &da);
    localtime_r(&tb, &db);
    return da.tm_year == db.tm_year && da.tm_mon == db.tm_mon && da.tm_mday == db.tm_mday;
}

}  // namespace

SalesSummary computeSalesSummary(const dbDateTime& from, const dbDateTime& till, oid_t branch) {
    SalesSummary summary;
    int32_t first = from.getStamp();
    int32_t last = till.getStamp();
    quelmCursor<SItem> lines;
    ByWeightTest kinds;
    quelmCursor<PaymentMethod> methods;

    dbQuery query;
    selectOrdersByDate(query, "transDate.stamp between ", " order by transDate.stamp", first, last, branch);
    dbCursor<SO> orders;
    orders.select(query);
    for (SO* order = orders.get(); order != nullptr; order = orders.next()) {
        summary.newOwed += order->ar;
        double amount = 0;
        for (uint32_t i = 0; i < order->items.length(); i++) {
            SItem* line = lines.at(*order->items.at(i));
            if (line == nullptr) {
                continue;
            }
            amount += line->price;
            if (kinds.isByWeight(*line)) {
                summary.laundryAmount += line->price;
                summary.laundryLines += 1;
            } else {
                summary.otherAmount += line->price;
                summary.otherLines += 1;
            }
        }
        summary.sales += orderSale(*order, amount);
    }

    selectOrdersByDate(query, "payDate.stamp between ", " order by payDate.stamp", first, last, branch);
    orders.select(query);
    for (SO* order = orders.get(); order != nullptr; order = orders.next()) {
        double received = double(order->receive1) + order->receive2;
        if (sameLocalDay(order->payDate, order->transDate)) {
            summary.receivedSameDay += received;
        } else {
            summary.owedPaid += received;
        }
        (isCashMethod(methods, order->payment) ? summary.cash : summary.nonCash) += order->receive1;
        (isCashMethod(methods, order->payment2) ? summary.cash : summary.nonCash) += order->receive2;
    }

    // What the orders owe: those that owe something (more or less than nothing) come from the index of the
    // amount owed, and of them the branch's, named by the branch's index, are read; paid orders are not.
    const dbStoredField<SO, float> owedOf(&SO::ar);
    dbStoredCursor<SO> owingOrders;
    for (const char* owing : {"ar>0", "ar<0"}) {
        query.reset();
        query.append(dbQueryElement::textElement, owing).append(dbQueryElement::textElement, " and ");
        selectOrdersOf(query, branch);
        owingOrders.select(query);
        for (const char* order = owingOrders.get(); order != nullptr; order = owingOrders.next()) {
            summary.totalOwed += owedOf.of(order);
        }
    }
    return summary;
}
