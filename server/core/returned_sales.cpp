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

// The record of the oid 0 says that the table is filled; it holds 1 in `returns` when the returns left
// behind by orders cleared away were set apart first (an earlier build's filling did not).
const int32_t detachedMark = 1;

bool isFilled() {
    dbCursor<ReturnedSale> entries;
    return keptTableMark(entries, [](const ReturnedSale& mark) { return mark.returns == detachedMark; }) != nullptr;
}

void markFilled() { insert(ReturnedSale{0, 0, detachedMark, 0}); }

// Whether the return was made of the order it names: a return's lines are lines of its order, which keeps
// them (an order that goods were returned from is neither saved again nor cancelled nor deleted). A return
// whose order was cleared away by an earlier build may name an oid a later order took, with lines of none.
bool isReturnOf(const SR& sale, const SO* order) {
    if (order == nullptr) {
        return false;
    }
    const std::unordered_set<oid_t> sold = linesOfOrder(*order);
    quelmCursor<SRItem> lines;
    for (uint32_t i = 0; i < sale.items.length(); i++) {
        const SRItem* line = lines.at(*sale.items.at(i));
        if (line == nullptr || sold.count(line->item.getOid()) == 0) {
            return false;
        }
    }
    return true;
}

// The return names no order any more, and its lines no order lines.
void detach(dbCursor<SR>& returns) {
    returns->so = dbReference<SO>();
    returns.update();
    dbCursor<SRItem> lines(dbCursorForUpdate);
    for (uint32_t i = 0; i < returns->items.length(); i++) {
        if (dbCursorCanPositionAt(lines, returns->items.at(i)->getOid())) {
            lines.at(*returns->items.at(i))->item = dbReference<SItem>();
            lines.update();
        }
    }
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

// Counts every return whose order is stored, with its lines. A return left behind by orders that were cleared
// away takes nothing of the orders stored since: it is set apart from the order its oid names now.
void fill() {
    const dbUnboundedWork upkeep;
    struct Taken {
        int32_t units = 0, returns = 0;
        double refunded = 0;
    };
    std::unordered_map<oid_t, Taken> taken;
    dbCursor<SR> returns(dbCursorForUpdate);
    quelmCursor<SO> orders;
    quelmCursor<SRItem> lines;
    if (returns.selectAll() > 0) {
        do {
            if (returns->so.getOid() == 0) {
                continue;
            }
            if (!isReturnOf(*returns.get(), orders.at(returns->so))) {
                detach(returns);
                continue;
            }
            Taken& ofOrder = taken[returns->so.getOid()];
            ofOrder.returns += 1;
            ofOrder.refunded += returns->refund;
            for (uint32_t i = 0; i < returns->items.length(); i++) {
                const SRItem* line = lines.at(*returns->items.at(i));
                taken[line->item.getOid()].units += line->quantity;
            }
        } while (returns.next() != nullptr);
    }
    for (const auto& [of, t] : taken) {
        insert(ReturnedSale{int32_t(of), t.units, t.returns, t.refunded});
    }
    markFilled();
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
    markFilled();
}
