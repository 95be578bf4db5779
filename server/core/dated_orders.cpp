#include "server/core/dated_orders.h"

#include <vector>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "server/core/kept_table.h"
#include "server/core/report_support.h"
#include "tables/office.h"

dbFieldDescriptor* DatedOrder::describe() {
    return dbFieldList(DECLARE_FIELD(DatedOrder, so), DECLARE_INDEXED_FIELD(DatedOrder, branchDate, dbIndexed));
}
DECLARE_TABLE(DatedOrder, dbServerProgram);

namespace {

// The key of a branch and a date: the stamp's sign bit turned over, so that the keys of one branch follow
// the dates' order, earlier than 1970 included.
int64_t keyOf(int32_t branch, int32_t stamp) {
    return int64_t(uint64_t(uint32_t(branch)) << 32 | (uint32_t(stamp) ^ 0x80000000u));
}

// The key of a stored order.
int64_t keyOf(const char* storedOrder) {
    const dbStoredField<SO, dbReference<Branch> > branchOf(&SO::branch);
    const dbStoredField<SO, dbDateTime> dateOf(&SO::transDate);
    return keyOf(int32_t(branchOf.of(storedOrder).getOid()), dateOf.of(storedOrder).getStamp());
}

// Whether the table holds every order: it has records only then, the one without an order among them.
bool isFilled() {
    dbCursor<DatedOrder> entries;
    return entries.selectAll() > 0;
}

void fill() {
    dbStoredCursor<SO> orders;
    if (orders.selectAll(dbCursorViewOnly) > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            insert(DatedOrder{orders.currentReference(), keyOf(order)});
        }
    }
    insert(DatedOrder{});
}

}  // namespace

void takeOutDatedOrder(dbReference<SO> order) {
    dbStoredCursor<SO> orders;
    const char* stored = orders.at(order);
    if (stored == nullptr || !isFilled()) {
        return;
    }
    int64_t key = keyOf(stored);
    dbQuery underKey;
    underKey.assign("branchDate=").append(dbQueryElement::int8Parameter, &key);
    dbCursor<DatedOrder> entries(dbCursorForUpdate);
    if (entries.select(underKey) > 0) {
        do {
            if (entries->so == order) {
                entries.removeCurrent();
                return;
            }
        } while (entries.next() != nullptr);
    }
}

void followDatedOrder(dbReference<SO> order) {
    dbStoredCursor<SO> orders;
    if (const char* stored = orders.at(order); stored != nullptr && isFilled()) {
        insert(DatedOrder{order, keyOf(stored)});
    }
}

bool keepDatedOrdersFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

void forEachDatedOrder(int32_t branch, const dbDateTime& from, const dbDateTime& to,
                       const std::function<void(const char* order, dbReference<SO> ref)>& visit) {
    keepDatedOrdersFilled();
    int64_t first = keyOf(branch, from.getStamp());
    int64_t last = keyOf(branch, to.getStamp());
    dbQuery inPeriod;
    keyRange(inPeriod, "branchDate", &first, &last, true);
    dbStoredCursor<DatedOrder> entries;
    std::vector<dbReference<SO> > found;
    if (entries.select(inPeriod) > 0) {
        const dbStoredField<DatedOrder, dbReference<SO> > orderOf(&DatedOrder::so);
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            found.push_back(orderOf.of(entry));
        }
    }
    // A branch's orders lie apart in the file, among those of the other branches.
    forEachStoredAt(found, [&](const char* order, size_t i) { visit(order, found[i]); });
}
