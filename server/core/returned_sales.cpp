#include "server/core/returned_sales.h"

#include <unordered_map>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* ReturnedSale::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(ReturnedSale, of, dbIndexed), DECLARE_FIELD(ReturnedSale, units),
                       DECLARE_FIELD(ReturnedSale, returns), DECLARE_FIELD(ReturnedSale, refunded));
}
DECLARE_TABLE(ReturnedSale, dbServerProgram);

namespace {

ReturnedSale* entryOf(dbCursor<ReturnedSale>& entries, oid_t of) { return keptEntryOf(entries, of); }

bool isFilled() {
    dbCursor<ReturnedSale> entries;
    return entryOf(entries, 0) != nullptr;
}

// Adds to the entry of the oid, which is made when there is none and taken out when it holds nothing more.
void addTo(oid_t of, int32_t units, int32_t returns, double refunded) {
    dbCursor<ReturnedSale> entries(dbCursorForUpdate);
    ReturnedSale* entry = entryOf(entries, of);
    if (entry == nullptr) {
        if (units > 0 || returns > 0) {
            insert(ReturnedSale{int32_t(of), units, returns, refunded});
        }
        return;
    }
    entry->units += units;
    entry->returns += returns;
    entry->refunded += refunded;
    if (entry->units <= 0 && entry->returns <= 0) {
        entries.removeCurrent();
    } else {
        entries.update();
    }
}

// Counts every return whose order is stored, with those of its lines that are lines of that order: a return
// left behind by orders that were cleared away takes nothing of the orders stored since.
void fill() {
    const dbUnboundedWork upkeep;
    struct Taken {
        int32_t units = 0, returns = 0;
        double refunded = 0;
    };
    std::unordered_map<oid_t, Taken> taken;
    dbCursor<SR> returns;
    quelmCursor<SO> orders;
    dbCursor<SRItem> lines;
    if (returns.selectAll() > 0) {
        do {
            const SO* order = orders.at(returns->so);
            if (order == nullptr) {
                continue;
            }
            Taken& ofOrder = taken[returns->so.getOid()];
            ofOrder.returns += 1;
            ofOrder.refunded += returns->refund;
            const std::unordered_set<oid_t> sold = linesOfOrder(*order);
            for (uint32_t i = 0; i < returns->items.length(); i++) {
                const SRItem* line = lines.at(*returns->items.at(i));
                if (sold.count(line->item.getOid()) != 0) {
                    taken[line->item.getOid()].units += line->quantity;
                }
            }
        } while (returns.next() != nullptr);
    }
    for (const auto& [of, t] : taken) {
        insert(ReturnedSale{int32_t(of), t.units, t.returns, t.refunded});
    }
    insert(ReturnedSale{0, 0, 0, 0});
}

}  // namespace

std::unordered_set<oid_t> linesOfOrder(const SO& order) {
    std::unordered_set<oid_t> lines;
    for (uint32_t i = 0; i < order.items.length(); i++) {
        lines.insert(order.items.at(i)->getOid());
    }
    return lines;
}

bool keepReturnedSalesFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

ReturnsOfOrder returnsOf(dbReference<SO> order) {
    keepReturnedSalesFilled();
    dbCursor<ReturnedSale> entries;
    const ReturnedSale* entry = order.getOid() != 0 ? entryOf(entries, order.getOid()) : nullptr;
    return entry != nullptr ? ReturnsOfOrder{entry->returns, entry->refunded} : ReturnsOfOrder{};
}

int32_t unitsReturnedOf(dbReference<SItem> line) {
    keepReturnedSalesFilled();
    dbCursor<ReturnedSale> entries;
    const ReturnedSale* entry = line.getOid() != 0 ? entryOf(entries, line.getOid()) : nullptr;
    return entry != nullptr ? entry->units : 0;
}

void followReturn(const SR& sale, int sign) {
    if (sale.so.getOid() == 0 || !isFilled()) {
        return;
    }
    addTo(sale.so.getOid(), 0, sign, sign * double(sale.refund));
    dbCursor<SRItem> lines;
    const std::vector<dbReference<SRItem> > items(sale.items.data(), sale.items.data() + sale.items.length());
    for (const dbReference<SRItem>& ref : items) {
        const SRItem line = *lines.at(ref);
        if (line.item.getOid() != 0) {
            addTo(line.item.getOid(), sign * line.quantity, 0, 0);
        }
    }
}

void forgetReturnedSales() {
    dbCursor<ReturnedSale> entries(dbCursorForUpdate);
    if (entries.selectAll() > 0) {
        entries.removeSelected();
    }
    insert(ReturnedSale{0, 0, 0, 0});
}
