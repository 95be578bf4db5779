// What the report bodies and the record commands' lists share: reading the period of a request, the number
// and date texts of the replies, selections of a period, following references that may lead nowhere, the
// figures of an order line, the branches and employees in table order, the product index of the reports
// that gather figures per product, and stock positions.
//
// A report reads all its parameters first and replies nothing when the request was shorter. A reference
// that leads nowhere (null, or to a deleted record) never ends a report: its texts are empty and it adds
// to no figure that needs it.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/connection.h"
#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "server/core/employee_rights.h"
#include "server/core/server_database.h"
#include "tables/customers.h"
#include "tables/datetime.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/returns.h"

// ---- requests ----

// Two int32 stamps: the first and the last moment of the period, both included.
struct ReportPeriod {
    dbDateTime from;
    dbDateTime to;
};
ReportPeriod readPeriod(WWWconnection& con);
// The int32 oid (a branch or a supplier) and the period that follow the name of many reports; false when
// the request was shorter.
bool readOidAndPeriod(WWWconnection& con, int32_t& oid, ReportPeriod& period);

// ---- reply texts ----

// Amounts in the fixed style (the decimals setting) and in the short style (no decimals when whole, else
// two), with thousands separators.
std::string amountText(double value);
std::string shortAmountText(double value);
// The date in the short date format, a blank, and hours and minutes.
std::string dateTimeText(const dbDateTime& date);

inline void appendText(WWWconnection& con, const std::string& text) { con.appendString(text.c_str()); }
inline void appendDecimal(WWWconnection& con, int64_t value) { appendText(con, std::to_string(value)); }

// ---- selections ----

// The records whose date field lies in the period, both ends included, followed by the conditions
// appended. Parameters are bound to members of the object, which must outlive the selects that use it.
class PeriodQuery {
  public:
    PeriodQuery(const char* dateField, const ReportPeriod& period);
    // The records whose date lies after the moment (strictly).
    PeriodQuery(const char* dateField, const dbDateTime& after);
    PeriodQuery(const PeriodQuery&) = delete;
    PeriodQuery& operator=(const PeriodQuery&) = delete;

    // A text piece, such as " and cancel=false".
    PeriodQuery& where(const char* condition);
    // The condition of a request, as one term after the filter so far (appendRequestedCondition).
    PeriodQuery& whereRequested(const char* condition);
    // A text piece ending in "=", then the oid as an int32 parameter.
    PeriodQuery& whereOid(const char* condition, int32_t oid);
    // Ascending or descending order of the date field.
    PeriodQuery& inDateOrder();
    PeriodQuery& newestFirst();

    operator dbQuery&() { return query; }

  private:
    const char* field;
    int32_t first = 0;
    int32_t last = 0;
    dbDateTime moment;
    std::list<int32_t> boundOids;  // where the parameters are bound: the addresses stay
    dbQuery query;
};

// Calls visit(record, reference) for each record the query selects, in the query's order.
template <class T, class Visit>
void forEachSelected(dbQuery& query, Visit visit) {
    dbCursor<T> cursor;
    cursor.select(query);
    for (T* record = cursor.get(); record != nullptr; record = cursor.next()) {
        visit(*record, cursor.currentReference());
    }
}

// Orders (the stamp of their date and their oid) newest first; orders of one second in the order in which a
// walk of the date's index, newest first, gives them. Each second of several orders reads the orders of
// that second, whatever the chain's history.
void newestFirstAsTheDateIndexWalks(std::vector<std::pair<int32_t, oid_t> >& orders);

// ---- references ----

// Calls visit(stored record, i) for each references[i] that leads to a record of T's table, in their
// order, the record as the database stores it (dbStoredCursor). Records that lie apart in the file cost a
// wait for memory at each cache line read: the records are found first, and each is then read while the
// first lines of those a few places ahead are fetched.
template <class T, class Visit>
void forEachStoredAt(const std::vector<dbReference<T> >& references, Visit visit) {
    const size_t ahead = 8;
    const size_t linesAhead = 4;
    const dbDatabase& db = serverDatabase();
    dbStoredCursor<T> records;
    std::vector<std::pair<const char*, size_t> > found;
    found.reserve(references.size());
    for (size_t i = 0; i < references.size(); i++) {
        if (i + ahead < references.size()) {
            db.prefetchIndexEntry(references[i + ahead].getOid());
        }
        if (const char* stored = records.at(references[i])) {
            found.emplace_back(stored, i);
        }
    }
    for (size_t i = 0; i < found.size(); i++) {
        if (i + ahead < found.size()) {
            for (size_t line = 0; line < linesAhead; line++) {
                __builtin_prefetch(found[i + ahead].first + line * 64);
            }
        }
        visit(found[i].first, found[i].second);
    }
}

// The `name` of the referenced record; the empty text when the reference leads nowhere.
template <class T>
const char* nameOf(quelmCursor<T>& cursor, const dbReference<T>& ref) {
    T* record = cursor.at(ref);
    return record != nullptr ? record->name : "";
}

// The names of the records that one reply names again and again (the categories of its products), each
// read once for the reply.
template <class T>
class NamesOf {
  public:
    const char* of(const dbReference<T>& ref) {
        auto found = names.find(ref.getOid());
        if (found == names.end()) {
            found = names.emplace(ref.getOid(), nameOf(cursor, ref)).first;
        }
        return found->second.c_str();
    }

  private:
    quelmCursor<T> cursor;
    std::unordered_map<oid_t, std::string> names;
};

// The records of a document's lines that still exist, in line order.
template <class Line>
class LinesOf {
  public:
    // Valid until the next call.
    const std::vector<Line>& of(const dbArray<dbReference<Line> >& references) {
        lines.clear();
        for (uint32_t i = 0; i < references.length(); i++) {
            if (Line* line = cursor.at(*references.at(i))) {
                lines.push_back(*line);
            }
        }
        return lines;
    }

  private:
    quelmCursor<Line> cursor;
    std::vector<Line> lines;
};

// The branch's order number prefix followed by the order's number.
std::string orderNumberText(quelmCursor<Branch>& branches, const SO& order);
// A document's number as shown: the prefix that its branch keeps for the kind of document, then the number.
inline std::string documentNumber(const char* prefix, int32_t id) { return prefix + std::to_string(id); }

// ---- order lines ----

// `cost` is the product's unit cost when the line was stored: the line's cost is that times the quantity.
inline double soldCost(const SItem& line) { return line.cost * line.quantity; }
// Cost figures (costs, purchase prices, profits and stock valued at cost) go only to an employee with the
// cost right (seesCosts); without it they are sent as 0.
inline double costFigure(bool shown, double value) { return shown ? value : 0; }
inline double soldProfit(const SItem& line) { return line.price - soldCost(line); }
// The price divided by the quantity, or the price when the quantity is 0.
inline double unitPrice(const SItem& line) { return line.quantity != 0 ? line.price / double(line.quantity) : line.price; }

// Quantity, amount and cost of sold lines gathered per slot (of a product, of a category).
struct SalesSums {
    explicit SalesSums(size_t slots) : quantity(slots), amount(slots), cost(slots) {}

    void addSold(size_t slot, const SItem& line) {
        quantity[slot] += line.quantity;
        amount[slot] += line.price;
        cost[slot] += soldCost(line);
    }
    // Takes back what was returned of the line: the quantity, its share of the line's amount (nothing of a
    // line of no quantity) and its cost.
    void takeBack(size_t slot, const SItem& line, int16_t returned) {
        quantity[slot] -= returned;
        if (line.quantity != 0) {
            amount[slot] -= line.price * double(returned) / line.quantity;
        }
        cost[slot] -= returned * line.cost;
    }

    std::vector<double> quantity;
    std::vector<double> amount;
    std::vector<double> cost;
};

// The lines of an order with the figures that sums need alone (price, quantity, product and cost), read
// from where the stored lines hold them; their texts stay empty. A sum over a month reads a few fields of
// each of thousands of orders and lines, where a fetch would fill every field of each.
class SoldLinesOf {
  public:
    // The lines of the stored order (as dbStoredCursor<SO> gives it); valid until the next call.
    const std::vector<SItem>& of(const char* storedOrder) {
        lines.clear();
        const dbArray<dbReference<SItem> > references = itemsOf.of(storedOrder);
        for (uint32_t i = 0; i < references.length(); i++) {
            if (const char* stored = cursor.at(*references.at(i))) {
                SItem& line = lines.emplace_back();
                line.price = priceOf.of(stored);
                line.quantity = quantityOf.of(stored);
                line.product = productOf.of(stored);
                line.cost = costOf.of(stored);
            }
        }
        return lines;
    }

  private:
    const dbStoredField<SO, dbArray<dbReference<SItem> > > itemsOf{&SO::items};
    const dbStoredField<SItem, float> priceOf{&SItem::price};
    const dbStoredField<SItem, float> quantityOf{&SItem::quantity};
    const dbStoredField<SItem, dbReference<Product> > productOf{&SItem::product};
    const dbStoredField<SItem, double> costOf{&SItem::cost};
    dbStoredCursor<SItem> cursor;
    std::vector<SItem> lines;
};

// Adds every line of the orders the query selects into the slot that slotOf(product) gives (none for -1).
template <class SlotOf>
void addSoldLines(dbQuery& query, SalesSums& sums, SlotOf slotOf) {
    SoldLinesOf lines;
    dbStoredCursor<SO> orders;
    orders.select(query);
    for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
        for (const SItem& line : lines.of(order)) {
            int32_t slot = slotOf(line.product);
            if (slot >= 0) {
                sums.addSold(size_t(slot), line);
            }
        }
    }
}

// Takes back the returned lines of the returns the query selects whose order `counts` (the order is null
// when it leads nowhere), each from the slot of its sold line's product.
template <class Counts, class SlotOf>
void takeBackReturns(dbQuery& query, SalesSums& sums, Counts counts, SlotOf slotOf) {
    quelmCursor<SO> orders;
    LinesOf<SRItem> returnLines;
    quelmCursor<SItem> soldLines;
    forEachSelected<SR>(query, [&](SR& sr, dbReference<SR>) {
        if (!counts(orders.at(sr.so))) {
            return;
        }
        for (const SRItem& returned : returnLines.of(sr.items)) {
            SItem* line = soldLines.at(returned.item);
            int32_t slot = line != nullptr ? slotOf(line->product) : -1;
            if (slot >= 0) {
                sums.takeBack(size_t(slot), *line, returned.quantity);
            }
        }
    });
}

// ---- records in table order ----

// Every record of a table in the table's own order (the order in which the engine lists them when no
// ordering is asked for), with its name, and the position of each by its oid.
template <class T>
class TableOrder {
  public:
    TableOrder() {
        dbCursor<T> cursor;
        cursor.selectAll();
        for (T* record = cursor.get(); record != nullptr; record = cursor.next()) {
            positions.emplace(cursor.currentReference().getOid(), int32_t(names.size()));
            names.emplace_back(record->name);
        }
    }

    size_t size() const { return names.size(); }
    const std::string& nameAt(size_t position) const { return names[position]; }
    // The position of the record, or -1 when the reference leads to none of them.
    int32_t positionOf(const dbReference<T>& ref) const {
        auto found = positions.find(ref.getOid());
        return found != positions.end() ? found->second : -1;
    }

  private:
    std::vector<std::string> names;
    std::unordered_map<oid_t, int32_t> positions;
};

// Tells the lines of laundry washed by weight (the name of their product's category begins with "磅洗")
// from the other lines; a line whose product or category leads nowhere is an other line. Remembers the
// answer per product.
class ByWeightTest {
  public:
    bool isByWeight(const SItem& line);

  private:
    quelmCursor<Product> products;
    quelmCursor<ProductCategory> categories;
    std::unordered_map<oid_t, bool> known;
};

// True when the payment method is a cash method; false when it leads nowhere.
bool isCashMethod(quelmCursor<PaymentMethod>& methods, const dbReference<PaymentMethod>& method);

// ---- product index ----

// The products of a selection, in its order, each with a slot for the figures that document lines add up.
class ProductIndex {
  public:
    // Selects the products with the condition (an ordering alone will do). When there are none, the
    // reply is the end text alone and the result false.
    bool selectOrEnd(WWWconnection& con, const char* condition);
    bool selectOrEnd(WWWconnection& con, dbQuery& query);
    size_t size() const { return count; }
    // The slot of the product, or -1 when it is not among the selected products.
    int32_t slotOf(const dbReference<Product>& product) const { return cursor.getOidSlot(product.getOid()); }

    // Walking the products in the order of the selection: the first, then the next, null at the end.
    Product* first();
    Product* next() { return cursor.next(); }
    // The same walk without reading the products, for the reports that list some of them: false at the
    // end; record() reads the product walked on.
    bool toFirst() { return count != 0 && cursor.quelmAnyCursor::first(); }
    bool toNext() { return cursor.quelmAnyCursor::next(); }
    Product* record() {
        cursor.fetch();
        return cursor.get();
    }
    // The slot of the product walked on.
    int32_t slot() const { return cursor.getOidSlot(cursor.currentReference().getOid()); }
    dbReference<Product> current() const { return cursor.currentReference(); }

  private:
    // Indexes the selection; the end text when it is empty.
    bool indexOrEnd(WWWconnection& con);

    quelmCursor<Product> cursor;
    size_t count = 0;
};

// The product's id, or "BLANK" for an empty id, so that a row that starts with it never reads as the end
// of the reply.
inline const char* idOrBlank(const Product& product) { return *product.id != '\0' ? product.id : "BLANK"; }

// The product's record for the branch, or null when it has none.
BranchInfo* branchInfoOf(quelmCursor<BranchInfo>& infos, Product& product, int32_t branch);

// The stock of a product summed over its branches, in 32 bits.
struct StockSums {
    int32_t stock = 0;           // quantity
    int32_t excess = 0;          // quantity above the bound, where it is at or above
    int32_t shortage = 0;        // bound above the quantity, where it is below
    int32_t aboveBound = 0;      // quantity minus bound, everywhere
    int32_t aboveMonthSale = 0;  // quantity minus the month's sales
    int32_t monthSale = 0;

    // Adds the stock, excess and shortage of another product.
    void add(const StockSums& other) {
        stock += other.stock;
        excess += other.excess;
        shortage += other.shortage;
    }
};
StockSums stockSumsOf(quelmCursor<BranchInfo>& infos, Product& product);
