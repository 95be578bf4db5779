#include "server/core/lowered_prices.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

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

// The condition of the entries whose key lies from `first` to `last`, in the keys' order.
class KeyRange {
  public:
    KeyRange(int64_t first, int64_t last) : first(first), last(last) {
        keyRange(query, "orderTurn", &this->first, &this->last, true);
    }
    KeyRange(const KeyRange&) = delete;
    KeyRange& operator=(const KeyRange&) = delete;

    operator dbQuery&() { return query; }

  private:
    int64_t first;
    int64_t last;
    dbQuery query;
};

// The entries of one order, in the order of their turns.
class UnderOrder : public KeyRange {
  public:
    explicit UnderOrder(oid_t order) : KeyRange(keyOf(order, 0), keyOf(order, lastTurn)) {}
};

// The record that says the table is filled, the cursor standing on it; null when there is none. It holds
// minus the turn of the next change logged, below the key of every entry. An earlier build's, under the
// order 0 with the turn itself, filled the table without setting apart the changes that orders cleared
// away left behind (setApartStrayChanges), and is no such record: the table is filled anew.
LoweredPrice* markOf(dbCursor<LoweredPrice>& entries) {
    KeyRange belowEntries(INT64_MIN, -1);
    return entries.select(belowEntries) > 0 ? entries.get() : nullptr;
}

bool isFilled() {
    dbCursor<LoweredPrice> entries;
    return markOf(entries) != nullptr;
}

// A change logged of an order when it was saved again: `fromItem` is the order's line that the save
// replaced, a line of no order from then on, and `toItem` the line that took its place, of the same product
// at a lower price, a line of that order until a later save replaces it too. A change that an earlier
// build's clear left behind names an order and lines that the clear removed, whose oids later records may
// have taken: a change that cannot have been logged of the order it names (the order is not stored, a line
// named is no stored order line, the line before is a line of an order now, the line after one of another
// order, or the lines are of two products or the price did not fall) names no order and no lines from
// then on, as the clear of this build leaves the log. The orders are read only when a change names one.
void setApartStrayChanges() {
    struct Named {
        oid_t change, order, before, after;
    };
    std::vector<Named> named;
    std::unordered_map<oid_t, oid_t> orderOfLine;  // the lines named: the order each is a line of now, 0 for none
    {
        dbCursor<SOUpdate> changes;
        if (changes.selectAll() > 0) {
            do {
                if (changes->so.getOid() != 0) {
                    named.push_back({changes.currentReference().getOid(), changes->so.getOid(),
                                     changes->fromItem.getOid(), changes->toItem.getOid()});
                    orderOfLine[changes->fromItem.getOid()] = 0;
                    orderOfLine[changes->toItem.getOid()] = 0;
                }
            } while (changes.next() != nullptr);
        }
    }
    if (named.empty()) {
        return;
    }
    const dbStoredField<SO, dbArray<dbReference<SItem> > > linesOf(&SO::items);
    dbStoredCursor<SO> orders;
    if (orders.selectAll(dbCursorViewOnly) > 0) {
        for (const char* order = orders.get(); order != nullptr; order = orders.next()) {
            const dbArray<dbReference<SItem> > lines = linesOf.of(order);
            for (uint32_t i = 0; i < lines.length(); i++) {
                if (const auto line = orderOfLine.find(lines.at(i)->getOid()); line != orderOfLine.end()) {
                    line->second = orders.currentReference().getOid();
                }
            }
        }
    }
    quelmCursor<SO> stored;
    quelmCursor<SItem> lines;
    dbCursor<SOUpdate> changes(dbCursorForUpdate);
    for (const Named& n : named) {
        bool stands = stored.at(dbReference<SO>(n.order)) != nullptr && orderOfLine[n.before] == 0 &&
                      (orderOfLine[n.after] == 0 || orderOfLine[n.after] == n.order);
        const SItem* before = n.before != 0 ? lines.at(dbReference<SItem>(n.before)) : nullptr;
        const dbReference<Product> product = before != nullptr ? before->product : dbReference<Product>();
        const float price = before != nullptr ? before->price : 0;
        const SItem* after = n.after != 0 ? lines.at(dbReference<SItem>(n.after)) : nullptr;
        stands = stands && (n.before == 0 || before != nullptr) && (n.after == 0 || after != nullptr) &&
                 (before == nullptr || after == nullptr || (product == after->product && price > after->price));
        if (!stands) {
            SOUpdate* change = changes.at(dbReference<SOUpdate>(n.change));
            change->so = dbReference<SO>();
            change->fromItem = change->toItem = dbReference<SItem>();
            changes.update();
        }
    }
}

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<LoweredPrice>();
    setApartStrayChanges();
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
    insert(LoweredPrice{dbReference<SOUpdate>(), -int64_t(turn)});
}

}  // namespace

void followLoweredPrice(dbReference<SOUpdate> change) {
    dbCursor<LoweredPrice> entries(dbCursorForUpdate);
    LoweredPrice* mark = markOf(entries);
    if (mark == nullptr) {
        return;
    }
    const uint32_t turn = uint32_t(-mark->orderTurn);
    mark->orderTurn -= 1;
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
