/*
 * Keeps the partly advanced orders in a table keyed by branch and order, so that listing a branch
 * is one range read. isOpenOrder decides from the stored order and its lines; fill applies it to
 * the orders not cancelled and then inserts the mark, while followOpenOrder applies it to a single
 * order and inserts, rekeys or removes its entry. openOrdersOf has the table filled, if need be,
 * before it reads the range.
 */
#include "server/core/open_orders.h"

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* OpenOrder::describe() {
    return dbFieldList(DECLARE_FIELD(OpenOrder, so), DECLARE_INDEXED_FIELD(OpenOrder, branchOrder, dbIndexed),
                       DECLARE_INDEXED_FIELD(OpenOrder, of, dbIndexed));
}
DECLARE_TABLE(OpenOrder, dbServerProgram);

namespace {

// Branch 3 and order 7 give 0x0000000300000007, so the keys of one branch lie side by side, sorted
// by order oid.
int64_t keyOf(int32_t branch, oid_t order) { return int64_t(uint64_t(uint32_t(branch)) << 32 | order); }

// The key of the stored order.
int64_t keyOf(const char* storedOrder, oid_t order) {
    const dbStoredField<SO, dbReference<Branch> > branchOf(&SO::branch);
    return keyOf(int32_t(branchOf.of(storedOrder).getOid()), order);
}

// The table's record of the order, the cursor standing on it; null when there is none.
OpenOrder* entryOf(dbCursor<OpenOrder>& entries, oid_t order) { return keptEntryOf(entries, order); }

// The record that says the table is filled holds the key -1; an earlier build's, which kept the orders under
// their branch alone, holds none.
bool isFilled() {
    dbCursor<OpenOrder> entries;
    return keptTableMark(entries, [](const OpenOrder& mark) { return mark.branchOrder < 0; }) != nullptr;
}

void fill() {
    const dbUnboundedWork upkeep;
    dbStoredCursor<SO> orders;
    if (orders.selectByCondition("cancel=false") > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            if (isOpenOrder(order)) {
                const oid_t oid = orders.currentReference().getOid();
                insert(OpenOrder{orders.currentReference(), keyOf(order, oid), int32_t(oid)});
            }
        }
    }
    // The mark goes in after the entries; until it is there, followOpenOrder leaves the table
    // alone.
    insert(OpenOrder{dbReference<SO>(), -1, 0});
}

}  // namespace

bool isOpenOrder(const char* storedOrder) {
    const dbStoredField<SO, bool> cancelOf(&SO::cancel);
    const dbStoredField<SO, dbArray<dbReference<SItem> > > itemsOf(&SO::items);
    const dbStoredField<SItem, int8_t> statusOf(&SItem::status);
    if (cancelOf.of(storedOrder)) {
        return false;
    }
    const dbArray<dbReference<SItem> > items = itemsOf.of(storedOrder);
    dbStoredCursor<SItem> lines;
    size_t stored = 0;
    size_t waiting = 0;
    for (uint32_t i = 0; i < items.length(); i++) {
        // A reference whose line is not stored adds to neither count.
        if (const char* line = lines.at(*items.at(i))) {
            stored += 1;
            waiting += statusOf.of(line) == 0 ? 1 : 0;
        }
    }
    // Statuses 0, 0 and 3 give waiting 2 of stored 3, so the order is open. Statuses 0 and 0 (2 of
    // 2) or 1 and 3 (0 of 2) are not, nor is an order with no stored lines, where both counts are
    // 0.
    return waiting != 0 && waiting != stored;
}

void followOpenOrder(dbReference<SO> order) {
    // An unfilled table needs no entry now, because the later fill reads the order as it then
    // stands. Order 0 is turned away as 0 is what the mark holds in `of`.
    if (order.getOid() == 0 || !isFilled()) {
        return;
    }
    dbStoredCursor<SO> orders;
    const char* stored = orders.at(order);
    const bool open = stored != nullptr && isOpenOrder(stored);
    dbCursor<OpenOrder> entries(dbCursorForUpdate);
    OpenOrder* entry = entryOf(entries, order.getOid());
    if (!open) {
        if (entry != nullptr) {
            entries.removeCurrent();
        }
    } else if (entry == nullptr) {
        insert(OpenOrder{order, keyOf(stored, order.getOid()), int32_t(order.getOid())});
    } else if (entry->branchOrder != keyOf(stored, order.getOid())) {
        entry->branchOrder = keyOf(stored, order.getOid());
        entries.update();
    }
}

bool keepOpenOrdersFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

std::vector<oid_t> openOrdersOf(int32_t branch) {
    keepOpenOrdersFilled();
    std::vector<oid_t> orders;
    if (branch == 0) {
        return orders;
    }
    // For branch 3 the bounds are 0x0000000300000000 and 0x00000003FFFFFFFF, which span every
    // order oid in the low half.
    int64_t first = keyOf(branch, 0);
    int64_t last = keyOf(branch, oid_t(0xFFFFFFFF));
    dbQuery ofBranch;
    keyRange(ofBranch, "branchOrder", &first, &last, false);
    dbStoredCursor<OpenOrder> entries;
    const dbStoredField<OpenOrder, dbReference<SO> > orderOf(&OpenOrder::so);
    if (entries.select(ofBranch) > 0) {
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            orders.push_back(orderOf.of(entry).getOid());
        }
    }
    return orders;
}

void forgetOpenOrders() { emptyKeptTable<OpenOrder>(); }
