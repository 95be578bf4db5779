#include "server/core/open_orders.h"

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* OpenOrder::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(OpenOrder, so, dbHashed), DECLARE_INDEXED_FIELD(OpenOrder, branch, dbHashed));
}
DECLARE_TABLE(OpenOrder, dbServerProgram);

namespace {

// The table's record of the order, the cursor standing on it; null when there is none.
OpenOrder* entryOf(dbCursor<OpenOrder>& entries, oid_t order) {
    return keptEntryOf(entries, "so=", order);
}

bool isFilled() {
    return isKeptTableFilled<OpenOrder>("so=");
}

void fill() {
    dbStoredCursor<SO> orders;
    const dbStoredField<SO, dbReference<Branch> > branchOf(&SO::branch);
    if (orders.selectByCondition("cancel=false") > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            if (isOpenOrder(order)) {
                OpenOrder entry;
                entry.so = orders.currentReference();
                entry.branch = int32_t(branchOf.of(order).getOid());
                insert(entry);
            }
        }
    }
    insert(OpenOrder{});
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
        if (const char* line = lines.at(*items.at(i))) {
            stored += 1;
            waiting += statusOf.of(line) == 0 ? 1 : 0;
        }
    }
    return waiting != 0 && waiting != stored;
}

void followOpenOrder(dbReference<SO> order) {
    if (order.getOid() == 0 || !isFilled()) {
        return;
    }
    const dbStoredField<SO, dbReference<Branch> > branchOf(&SO::branch);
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
        OpenOrder added;
        added.so = order;
        added.branch = int32_t(branchOf.of(stored).getOid());
        insert(added);
    } else if (entry->branch != int32_t(branchOf.of(stored).getOid())) {
        entry->branch = int32_t(branchOf.of(stored).getOid());
        entries.update();
    }
}

std::vector<oid_t> openOrdersOf(int32_t branch) {
    if (!isFilled()) {
        fill();
    }
    std::vector<oid_t> orders;
    if (branch == 0) {
        return orders;
    }
    dbQuery ofBranch;
    ofBranch.assign("branch=").addInt4(&branch);
    dbStoredCursor<OpenOrder> entries;
    const dbStoredField<OpenOrder, dbReference<SO> > orderOf(&OpenOrder::so);
    if (entries.select(ofBranch) > 0) {
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            orders.push_back(orderOf.of(entry).getOid());
        }
    }
    return orders;
}

void forgetOpenOrders() {
    dbCursor<OpenOrder> entries(dbCursorForUpdate);
    if (entries.selectAll() > 0) {
        entries.removeSelected();
    }
}
