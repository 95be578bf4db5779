/*
 * Prunes old messages and recomputes the purchase and sales statistics kept in product and branch
 * records, as one logged transaction. The statistics are cleared first and then rebuilt by walking
 * recent documents, from each document to its lines and on to the product. One query object serves
 * both walks: it holds the address of the date bound, not a copy, so the bound must outlive it and
 * can be moved between the walks. The time of the next run is worked out separately from the
 * calendar.
 */
#include "server/shell/nightly_work.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "server/core/server_log.h"
#include "server/shell/record_updates.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/request_log.h"
#include "tables/setup.h"

namespace {

// The local date and time of now, the given number of days earlier.
dbDateTime daysBeforeNow(int days) {
    dbDateTime now = dbDateTime::current();
    // The day may be 0 or negative here, and the constructor has to carry it into earlier months:
    // 10 March less 30 days is day -20, which is 8 February in a common year.
    return dbDateTime(now.year(), now.month(), now.day() - days, now.hour(), now.minute(), now.second());
}

// Deletes the records of the table whose `transDate` is earlier than the bound.
template <class T>
void deleteDatedBefore(dbDateTime& bound) {
    dbQueryExpression before = dbDateTime::lessThanExpr("transDate", &bound);
    dbQuery old;
    old.appendExpression(before);
    dbCursor<T> records(dbCursorForUpdate);
    if (records.select(old) > 0) {
        records.removeSelected();
    }
}

// The references of an array, copied: records change while they are visited.
template <class T>
std::vector<dbReference<T> > copyOf(const dbArray<dbReference<T> >& array) {
    return std::vector<dbReference<T> >(array.data(), array.data() + array.length());
}

// The whole part of the sum, held within the 16-bit range.
int16_t addQuantity(int16_t sold, float quantity) {
    double sum = std::trunc(double(sold) + double(quantity));
    // Written as a negation so that a sum that is not a number also ends here instead of reaching
    // the cast. Truncation is toward zero and happens at each line: 10 and 2.7 give 12, while
    // 32760 and 10 are held at 32767.
    if (!(sum > INT16_MIN)) {
        return INT16_MIN;
    }
    return sum < INT16_MAX ? int16_t(sum) : INT16_MAX;
}

void findLowestCosts(dbQuery& recentDocuments) {
    dbCursor<PO> orders;
    quelmCursor<PItem> lines;
    quelmCursor<Product> products(dbCursorForUpdate);
    if (orders.select(recentDocuments) == 0) {
        return;
    }
    do {
        dbReference<Supplier> supplier = orders->supplier;
        for (const dbReference<PItem>& lineRef : copyOf(orders->pItems)) {
            if (lines.at(lineRef) == nullptr) {
                continue;
            }
            float price = lines->price;
            if (products.at(lines->product) == nullptr) {
                continue;
            }
            // A null supplier marks a product not yet met in this run, so its stale lowestCost is
            // ignored and the first line is taken whatever its price. After that only a strictly
            // lower price replaces it: 12.5, 9, 11 ends at 9, and a tie keeps the earlier
            // supplier.
            if (products->lowestSupplier.getOid() == 0 || products->lowestCost > price) {
                products->lowestSupplier = supplier;
                products->lowestCost = price;
            }
            products.update();
        }
    } while (orders.next() != nullptr);
}

void countMonthSales(dbQuery& recentDocuments) {
    dbCursor<SO> orders;
    quelmCursor<SItem> lines;
    quelmCursor<Product> products;
    quelmCursor<BranchInfo> branchLines(dbCursorForUpdate);
    if (orders.select(recentDocuments) == 0) {
        return;
    }
    do {
        dbReference<Branch> branch = orders->branch;
        for (const dbReference<SItem>& lineRef : copyOf(orders->items)) {
            if (lines.at(lineRef) == nullptr) {
                continue;
            }
            float quantity = lines->quantity;
            if (products.at(lines->product) == nullptr) {
                continue;
            }
            // The quantity goes to the first line of the product that belongs to the order's
            // branch. A product without a line for that branch leaves the sale uncounted.
            for (const dbReference<BranchInfo>& infoRef : copyOf(products->branchInfos)) {
                if (branchLines.at(infoRef) != nullptr && branchLines->branch == branch) {
                    branchLines->monthSale = addQuantity(branchLines->monthSale, quantity);
                    branchLines.update();
                    break;
                }
            }
        }
    } while (orders.next() != nullptr);
}

}  // namespace

void updateStatistics() {
    dbDateTime bound = daysBeforeNow(90);
    dbQueryExpression after = dbDateTime::greaterThanExpr("transDate", &bound);
    dbQuery recentDocuments;
    recentDocuments.appendExpression(after).append(dbQueryElement::textElement, "and cancel=false");

    // Clearing the supplier is what makes findLowestCosts start afresh. lowestCost is left alone,
    // so it has meaning only while lowestSupplier is set.
    updateEvery<Product>([](Product& product) { product.lowestSupplier = dbReference<Supplier>(); });
    findLowestCosts(recentDocuments);

    updateEvery<BranchInfo>([](BranchInfo& line) { line.monthSale = 0; });
    // recentDocuments reads the bound through its address when it is selected, so this assignment
    // narrows the same query from 90 to 30 days. It must come after findLowestCosts and before
    // countMonthSales.
    bound = daysBeforeNow(30);
    countMonthSales(recentDocuments);
}

void deleteOldMessages() {
    int32_t remainDay = 0;
    {
        dbCursor<ServerSetup> setups;
        if (setups.selectAll() == 0) {
            return;
        }
        remainDay = setups->remainDay;
    }
    // Without this guard, 0 would put the bound at the present moment and delete everything dated
    // before it.
    if (remainDay <= 0) {
        return;
    }
    dbDateTime bound = daysBeforeNow(remainDay);
    deleteDatedBefore<EmpMsg>(bound);
    deleteDatedBefore<QuelmException>(bound);
}

bool runNightlyWork(ServerLog& log) {
    return runLoggedTransaction(log, [] {
        deleteOldMessages();
        updateStatistics();
    });
}

time_t nextNightlyRun(time_t now) {
    struct tm parts;
    localtime_r(&now, &parts);
    // mktime carries an overflowing day into the next month or year: 31 December becomes day 32,
    // hence 1 January. At exactly 00:00:00 the result is still the following night, not one second
    // later.
    parts.tm_mday += 1;
    parts.tm_hour = 0;
    parts.tm_min = 0;
    parts.tm_sec = 1;
    // Lets mktime decide whether daylight saving time applies on the new day, which may differ
    // from the day of now.
    parts.tm_isdst = -1;
    return mktime(&parts);
}
