/*
 * Numbers purchase orders from a single stored record of the highest number so far.
 * nextPurchaseNumber does not reserve what it returns, so two calls give the same number unless
 * followPurchaseNumber is told in between that an order was stored. When the record is absent,
 * fill() builds it by a walk through the purchase orders.
 */
#include "server/core/purchase_numbers.h"

#include <algorithm>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"
#include "tables/purchasing.h"

dbFieldDescriptor* PurchaseNumbering::describe() {
    return dbFieldList(DECLARE_FIELD(PurchaseNumbering, highest), DECLARE_FIELD(PurchaseNumbering, numbered));
}
DECLARE_TABLE(PurchaseNumbering, dbServerProgram);

namespace {

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<PurchaseNumbering>();
    PurchaseNumbering numbering{0, false};
    const dbStoredField<Purchase, int32_t> numberOf(&Purchase::id);
    dbStoredCursor<Purchase> orders;
    if (orders.selectAll(dbCursorViewOnly) > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            // The first order sets the value outright, so the initial 0 does not compete with
            // stored numbers: 10000, 10007 and 10003 give 10007.
            numbering.highest = numbering.numbered ? std::max(numbering.highest, numberOf.of(order)) : numberOf.of(order);
            numbering.numbered = true;
        }
    }
    insert(numbering);
}

}  // namespace

bool keepPurchaseNumberingFilled() {
    if (dbCursor<PurchaseNumbering>().selectAll() > 0) {
        return false;
    }
    fill();
    return true;
}

int32_t nextPurchaseNumber() {
    keepPurchaseNumberingFilled();
    dbCursor<PurchaseNumbering> numbering;
    numbering.selectAll();
    return numbering->numbered ? int32_t(uint32_t(numbering->highest) + 1) : 10000;
}

void followPurchaseNumber(int32_t number) {
    dbCursor<PurchaseNumbering> numbering(dbCursorForUpdate);
    if (numbering.selectAll() == 0) {
        return;
    }
    // The higher number wins, so storing an order under a lower number does not set the numbering
    // back.
    numbering->highest = numbering->numbered ? std::max(numbering->highest, number) : number;
    numbering->numbered = true;
    numbering.update();
}
