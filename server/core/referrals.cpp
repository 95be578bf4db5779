#include "server/core/referrals.h"

#include <unordered_map>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* Referral::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(Referral, key, dbIndexed), DECLARE_FIELD(Referral, count));
}
DECLARE_TABLE(Referral, dbServerProgram);

namespace {

int64_t keyOf(ReferringField field, oid_t referred) { return int64_t(uint64_t(field) << 32 | referred); }

// The entry of the key, the cursor standing on it; null when there is none.
Referral* entryOf(dbCursor<Referral>& entries, int64_t key) {
    dbQuery underKey;
    underKey.assign("key=").append(dbQueryElement::int8Parameter, &key);
    return entries.select(underKey) > 0 ? entries.get() : nullptr;
}

// The record under the key 0 says that the table holds every referring record; its count is the way the
// table was filled: 1 with the fields counted over the orders not cancelled, 0 (an earlier build's)
// without them, which is emptied to be filled again.
const int32_t filledWay = 1;

bool isFilled() {
    dbCursor<Referral> entries;
    const auto current = [](const Referral& mark) { return mark.count == filledWay; };
    return currentTableMark(entries, entryOf(entries, 0), current) != nullptr;
}

// The cancel flag of the stored records of T; none is cancelled in a table without the flag.
template <class T>
struct StoredCancel {
    bool of(const char*) const { return false; }
};
template <class T>
    requires requires(const T& record) { record.cancel; }
struct StoredCancel<T> {
    const dbStoredField<T, bool> flag{&T::cancel};
    bool of(const char* record) const { return flag.of(record); }
};

// Counts the records of T by their counted fields.
template <class T>
void countStored(std::unordered_map<int64_t, int32_t>& counts) {
    dbStoredCursor<T> records;
    if (records.selectAll(dbCursorViewOnly) == 0) {
        return;
    }
    const StoredCancel<T> cancelled;
    std::apply(
        [&](const auto&... field) {
            (..., [&](const auto& counted) {
                const dbStoredField<T, std::remove_cvref_t<decltype(std::declval<T>().*counted.member)> > of(
                    counted.member);
                for (const char* record = records.get(); record != nullptr; record = records.next()) {
                    if (counted.whileNotCancelled && cancelled.of(record)) {
                        continue;
                    }
                    if (const oid_t referred = of.of(record).getOid(); referred != 0) {
                        counts[keyOf(counted.field, referred)] += 1;
                    }
                }
                records.toFirst();
            }(field));
        },
        referringFieldsOf<T>);
}

void fill() {
    const dbUnboundedWork upkeep;
    emptyKeptTable<Referral>();
    std::unordered_map<int64_t, int32_t> counts;
    countStored<PItem>(counts);
    countStored<PurchaseItem>(counts);
    countStored<ShItem>(counts);
    countStored<Stock>(counts);
    countStored<PO>(counts);
    countStored<Shift>(counts);
    countStored<Cash>(counts);
    countStored<Expense>(counts);
    countStored<AExpense>(counts);
    countStored<RO>(counts);
    countStored<SO>(counts);
    for (const auto& [key, count] : counts) {
        insert(Referral{key, count});
    }
    insert(Referral{0, filledWay});
}

}  // namespace

void countReferral(ReferringField field, oid_t referred, int32_t by) {
    if (referred == 0 || !isFilled()) {
        return;
    }
    const int64_t key = keyOf(field, referred);
    dbCursor<Referral> entries(dbCursorForUpdate);
    if (Referral* entry = entryOf(entries, key)) {
        entry->count += by;
        if (entry->count <= 0) {
            entries.removeCurrent();
        } else {
            entries.update();
        }
    } else if (by > 0) {
        insert(Referral{key, by});
    }
}

bool isReferred(ReferringField field, int32_t referred) {
    keepReferralsFilled();
    dbCursor<Referral> entries;
    return referred != 0 && entryOf(entries, keyOf(field, oid_t(uint32_t(referred)))) != nullptr;
}

bool keepReferralsFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

void forgetReferrals() { emptyKeptTable<Referral>(); }
