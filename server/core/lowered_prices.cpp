#include "server/core/lowered_prices.h"

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* LoweredPrice::describe() {
    return dbFieldList(DECLARE_FIELD(LoweredPrice, change), DECLARE_INDEXED_FIELD(LoweredPrice, orderTurn, dbIndexed));
}
DECLARE_TABLE(LoweredPrice, dbServerProgram);

namespace {

const uint32_t lastTurn = 0xFFFFFFFF;

int64_t keyOf(oid_t order, uint32_t turn) { return int64_t(uint64_t(order) << 32 | turn); }

uint32_t turnOf(int64_t key) { return uint32_t(uint64_t(key)); }

// The condition of the entries of one order, in the order of their turns.
class UnderOrder {
  public:
    explicit UnderOrder(oid_t order) : first(keyOf(order, 0)), last(keyOf(order, lastTurn)) {
        keyRange(query, "orderTurn", &first, &last, true);
    }
    UnderOrder(const UnderOrder&) = delete;
    UnderOrder& operator=(const UnderOrder&) = delete;

    operator dbQuery&() { return query; }

  private:
    int64_t first;
    int64_t last;
    dbQuery query;
};

// The record that says the table is filled, the cursor standing on it; null when there is none.
LoweredPrice* markOf(dbCursor<LoweredPrice>& entries) {
    UnderOrder none(0);
    return entries.select(none) > 0 ? entries.get() : nullptr;
}

bool isFilled() {
    dbCursor<LoweredPrice> entries;
    return markOf(entries) != nullptr;
}

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<LoweredPrice>();
    const dbStoredField<SOUpdate, dbReference<SO> > orderOf(&SOUpdate::so);
    uint32_t turn = 1;
    std::vector<LoweredPrice> entries;
    dbStoredCursor<SOUpdate> changes;
    if (changes.selectAll(dbCursorViewOnly) > 0) {
        for (const char* change = changes.get(); change != nullptr; change = changes.next(), turn++) {
            if (const oid_t order = orderOf.of(change).getOid(); order != 0) {
                entries.push_back({changes.currentReference(), keyOf(order, turn)});
            }
        }
    }
    for (const LoweredPrice& entry : entries) {
        insert(entry);
    }
    insert(LoweredPrice{dbReference<SOUpdate>(), keyOf(0, turn)});
}

}  // namespace

void followLoweredPrice(dbReference<SOUpdate> change) {
    dbCursor<LoweredPrice> entries(dbCursorForUpdate);
    LoweredPrice* mark = markOf(entries);
    if (mark == nullptr) {
        return;
    }
    const uint32_t turn = turnOf(mark->orderTurn);
    mark->orderTurn += 1;
    entries.update();
    dbCursor<SOUpdate> changes;
    insert(LoweredPrice{change, keyOf(changes.at(change)->so.getOid(), turn)});
}

bool keepLoweredPricesFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

std::vector<std::pair<uint32_t, dbReference<SOUpdate> > > loweredPricesOf(dbReference<SO> order) {
    keepLoweredPricesFilled();
    std::vector<std::pair<uint32_t, dbReference<SOUpdate> > > changes;
    if (order.getOid() == 0) {
        return changes;
    }
    dbStoredCursor<LoweredPrice> entries;
    const dbStoredField<LoweredPrice, dbReference<SOUpdate> > changeOf(&LoweredPrice::change);
    const dbStoredField<LoweredPrice, int64_t> keyOfEntry(&LoweredPrice::orderTurn);
    UnderOrder ofOrder(order.getOid());
    if (entries.select(ofOrder) > 0) {
        for (const char* entry = entries.get(); entry != nullptr; entry = entries.next()) {
            changes.emplace_back(turnOf(keyOfEntry.of(entry)), changeOf.of(entry));
        }
    }
    return changes;
}

void forgetLoweredPrices() { emptyKeptTable<LoweredPrice>(); }
