#include "server/core/dated_orders.h"

#include <vector>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "server/core/order_tables.h"
#include "server/core/report_support.h"
#include "tables/office.h"

dbFieldDescriptor* DatedOrder::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(DatedOrder, so, dbIndexed),
                       DECLARE_INDEXED_FIELD(DatedOrder, branchDate, dbIndexed));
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

void fill() {
    const dbStoredField<SO, dbReference<Branch> > branchOf(&SO::branch);
    const dbStoredField<SO, dbDateTime> dateOf(&SO::transDate);
    dbStoredCursor<SO> orders;
    if (orders.selectAll(dbCursorViewOnly) > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            const int64_t key = keyOf(int32_t(branchOf.of(order).getOid()), dateOf.of(order).getStamp());
            insert(DatedOrder{orders.currentReference(), key});
        }
    }
    insert(DatedOrder{});
}

}  // namespace

void followDatedOrder(dbReference<SO> order) {
    if (order.getOid() == 0 || !isOrderTableFilled<DatedOrder>()) {
        return;
    }
    dbStoredCursor<SO> orders;
    const char* stored = orders.at(order);
    dbCursor<DatedOrder> entries(dbCursorForUpdate);
    DatedOrder* entry = orderEntryOf(entries, order.getOid());
    if (stored == nullptr) {
        if (entry != nullptr) {
            entries.removeCurrent();
        }
        return;
    }
    const int64_t key = keyOf(stored);
    if (entry == nullptr) {
        insert(DatedOrder{order, key});
    } else if (entry->branchDate != key) {
        entry->branchDate = key;
        entries.update();
    }
}

void forEachDatedOrder(int32_t branch, const dbDateTime& from, const dbDateTime& to,
                       const std::function<void(const char* order, dbReference<SO> ref)>& visit) {
    if (!isOrderTableFilled<DatedOrder>()) {
        fill();
    }
    int64_t first = keyOf(branch, from.getStamp());
    int64_t last = keyOf(branch, to.getStamp());
    dbQuery inPeriod;
    inPeriod.assign("branchDate between")
        .append(dbQueryElement::int8Parameter, &first)
        .append(dbQueryElement::textElement, "and")
        .append(dbQueryElement::int8Parameter, &last)
        .append(dbQueryElement::textElement, "order by branchDate");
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

void forgetDatedOrders() {
    dbCursor<DatedOrder> entries(dbCursorForUpdate);
    if (entries.selectAll() > 0) {
        entries.removeSelected();
    }
}
