// Booking the lines of an order, new or saved again: each line's cost, and the stock it takes from its
// product and from the product's line of the order's branch; what returns took back of a line.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/array.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "server/commands/document_steps.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"

class OrderLineBooker {
  public:
    enum class Shortage { withOid, withoutOid };

    // `countMonthSales`: the lines also count among the branch's sales of the month. `mayTakePrice`: a
    // line sets its branch price when the system options say so.
    OrderLineBooker(const dbReference<Branch>& branch, bool countMonthSales, bool mayTakePrice);

    // Sets the line's cost and takes its stock. False when the branch holds less than the line's
    // quantity (a branch without a line of the product holds none) and the system options do not allow
    // negative stock; the caller then rolls back. A line whose product is gone refuses the request
    // (lineProduct).
    bool book(SItem& line);

    // The product of the line booked last.
    const Product& product() { return *products.get(); }

    // Rolls back and replies the shortage of the product of the line booked last: -2, its name followed
    // by " 沒有足夠庫存", its barcode and, for a new order, its oid.
    void refuseShortage(WWWconnection& con, Shortage form);

  private:
    dbReference<Branch> branch;
    bool countMonthSales;
    bool mayTakePrice;
    std::optional<SystemOption> options;  // read when a line first needs them
    quelmCursor<Product> products{dbCursorForUpdate};
    dbCursor<BranchInfo> branchLines{dbCursorForUpdate};
};

// What an order's lines earn and what kind of order they make: their fees summed per product category,
// each category's sum earning the points of that category's coupon rules, and dry cleaning when a
// line's category is named so. A product without a category earns nothing and is no dry cleaning.
class OrderPoints {
  public:
    OrderPoints();

    // Counts the booked line of the product.
    void add(const Product& product, const SItem& line);

    // The points the lines counted so far earn: every full step of a rule's price earns its points, the
    // last rule first, and what is left of the sum goes on to the rule before it. Points that are no
    // figure of the order's range (checkEarnedPoints), as rules stored before their figures were checked
    // could make, refuse the order.
    float points();

    // A line of a dry-cleaning category was counted.
    bool dry() const { return anyDry; }

  private:
    quelmCursor<ProductCategory> categories;
    std::vector<double> spent;  // per selected category row
    bool anyDry = false;
};

// What the stored returns took back so far of each of an order's lines, by the line's oid, to which the
// return being read adds its own. Each line is looked up the first time it is asked for (returned_sales.h),
// so that the work grows with the lines asked for, whatever the returns of the chain hold.
class ReturnedOfOrder {
  public:
    explicit ReturnedOfOrder(const dbArray<dbReference<SItem> >& lines);

    // The units of the line returned so far; null when the line is none of the order's.
    int32_t* of(dbReference<SItem> line);

  private:
    std::unordered_map<oid_t, std::optional<int32_t> > units;
};
