/*
 * Keeps the sorted results of parameterless queries as lists of oids, so that the same text on the
 * same table is answered without selecting and sorting again. A list is served while its commit
 * count and the table's change stamp still match. An update passes through updating() while the
 * record holds its old values and changed() once it holds the new ones; inserts and removals need
 * changed() alone. Moves within a list are logged as steps, which rolledBack() undoes and
 * committed() discards. The helpers that search or edit entries rely on their caller holding the
 * mutex.
 */
#include "engine/query/internal/remembered_orders.h"

#include <algorithm>

#include "engine/core/class.h"
#include "engine/query/cursor.h"
#include "engine/query/internal/compiler.h"
#include "engine/query/internal/evaluator.h"

namespace {

// A plain field of the table's first level: its change is seen by the update's comparison of the columns.
bool isPlainColumn(const dbTableDescriptor* table, const dbFieldDescriptor* fd) {
    if (fd == nullptr || fd->storedType == dbTypeArray || fd->storedType == dbTypeStructure) {
        return false;
    }
    const dbFieldDescriptor* column = table->columnList;
    // The siblings form a ring, so the walk ends on returning to the head. The table must have at
    // least one column.
    do {
        if (column == fd) {
            return true;
        }
        column = column->nextSibling;
    } while (column != table->columnList);
    return false;
}

// Whether the condition reads nothing but constants and plain columns of the tested record (no other
// record, parameter, array or method); the columns it reads go to `fields`.
bool readsOwnColumns(const dbExprNode* node, const dbTableDescriptor* table, std::vector<dbFieldDescriptor*>& fields) {
    switch (node->cop) {
      case dbvmLoadSelfBool:
      case dbvmLoadSelfInt1:
      case dbvmLoadSelfInt2:
      case dbvmLoadSelfInt4:
      case dbvmLoadSelfInt8:
      case dbvmLoadSelfReal4:
      case dbvmLoadSelfReal8:
      case dbvmLoadSelfString:
      case dbvmLoadSelfReference:
        // The field is recorded before it is tested, so the list is meaningful only when the whole
        // call returns true.
        fields.push_back(node->ref.field);
        return isPlainColumn(table, node->ref.field);
      case dbvmLoadTrue:
      case dbvmLoadFalse:
      case dbvmLoadNull:
      case dbvmLoadIntConstant:
      case dbvmLoadRealConstant:
      case dbvmLoadStringConstant:
        return true;
      case dbvmNotBool:
      case dbvmIsNull:
      case dbvmNegInt:
      case dbvmNotInt:
      case dbvmAbsInt:
      case dbvmNegReal:
      case dbvmAbsReal:
      case dbvmLengthString:
      case dbvmStringToUpper:
      case dbvmStringToLower:
      case dbvmIntToReference:
      case dbvmIntToReal:
      case dbvmRealToInt:
      case dbvmIntToString:
      case dbvmRealToString:
        return readsOwnColumns(node->operand[0], table, fields);
      case dbvmBetweenInt:
      case dbvmBetweenReal:
      case dbvmBetweenString:
      case dbvmLikeEscapeString:
        return readsOwnColumns(node->operand[0], table, fields) && readsOwnColumns(node->operand[1], table, fields) &&
               readsOwnColumns(node->operand[2], table, fields);
      default:
        break;
    }
    // These ranges depend on the order of the opcodes in their enumeration: a code inserted inside
    // a range is taken to have two operands that can be checked. An operation matched neither here
    // nor in the switch makes the condition unfit to remember.
    bool twoOperands = node->cop == dbvmOrBool || node->cop == dbvmAndBool || node->cop == dbvmInString ||
                       node->cop == dbvmStringConcat || (node->cop >= dbvmAddInt && node->cop <= dbvmOrInt) ||
                       (node->cop >= dbvmPowerInt && node->cop <= dbvmLeInt) ||
                       (node->cop >= dbvmAddReal && node->cop <= dbvmDivReal) ||
                       (node->cop >= dbvmPowerReal && node->cop <= dbvmPowerRealInt) ||
                       (node->cop >= dbvmEqReal && node->cop <= dbvmLeReal) ||
                       (node->cop >= dbvmEqBool && node->cop <= dbvmLeString) || node->cop == dbvmLikeString;
    return twoOperands && readsOwnColumns(node->operand[0], table, fields) &&
           readsOwnColumns(node->operand[1], table, fields);
}

// The query's text pieces joined at their token boundaries; false when a piece is a parameter.
bool textOf(const dbQuery& query, std::string& text) {
    for (const dbQueryElement* e = query.getElements(); e != nullptr; e = e->next) {
        if (e->kind != dbQueryElement::textElement) {
            return false;
        }
        // The added space keeps the last token of one piece from running into the first of the
        // next: "a = 1" and "order by b" become "a = 1 order by b ".
        text.append(static_cast<const char*>(e->address)).append(" ");
    }
    return true;
}

}  // namespace

// Requires a compiled query. Every key must be a plain column, because a key expression could
// depend on data whose changes are not followed here. A parameter rules the query out, since its
// value can change while the text, which identifies the entry, stays the same. A void tree stands
// for no condition.
bool dbRememberedOrders::canRemember(const dbTableDescriptor* table, const dbQuery& query) {
    if (query.order == nullptr) {
        return false;
    }
    for (const dbOrderByNode* k = query.order; k != nullptr; k = k->next) {
        if (k->expression != nullptr || !isPlainColumn(table, k->field)) {
            return false;
        }
    }
    std::string text;
    std::vector<dbFieldDescriptor*> fields;
    return textOf(query, text) && (query.tree->cop == dbvmVoid || readsOwnColumns(query.tree, table, fields));
}

dbRememberedOrders& dbRememberedOrders::of(dbDatabase* db) {
    std::unique_ptr<dbProcessMemo>& memo = db->selectionMemo();
    if (memo == nullptr) {
        memo = std::make_unique<dbRememberedOrders>(db);
    }
    // The cast holds only as long as nothing else stores another kind of memo in this slot of the
    // database.
    return static_cast<dbRememberedOrders&>(*memo);
}

dbRememberedOrders::entry* dbRememberedOrders::find(const dbTableDescriptor* table, const std::string& text) {
    for (entry& e : entries) {
        if (e.table == table && e.text == text) {
            return &e;
        }
    }
    return nullptr;
}

// When the table of entries is full, the one with the smallest lastUse makes room. The caller
// fills in the rest of the new entry, lastUse included.
dbRememberedOrders::entry& dbRememberedOrders::add(const dbTableDescriptor* table, const std::string& text) {
    if (entries.size() >= maxEntries) {
        entries.erase(std::min_element(entries.begin(), entries.end(),
                                       [](const entry& a, const entry& b) { return a.lastUse < b.lastUse; }));
    }
    entries.emplace_back();
    entries.back().table = table;
    entries.back().text = text;
    return entries.back();
}

// On false the cursor is untouched and the caller has to run the selection itself.
bool dbRememberedOrders::recall(dbAnyCursor* cursor, const dbQuery& query) {
    std::string text;
    textOf(query, text);
    std::lock_guard<std::mutex> guard(mutex);
    entry* e = find(cursor->table, text);
    if (e == nullptr || e->commitCount != cursor->database->getCommitCount() ||
        e->changeStamp != cursor->table->changeStamp) {
        return false;
    }
    e->lastUse = ++uses;
    // A window asked for is taken alone.
    size_t first = std::min<size_t>(cursor->windowFirst, e->oids.size());
    // With 100 oids, a window of 20 from 90 gives 10 oids, and one from 150 is clamped to 100 and
    // gives none; windowTotal is 100 in both cases.
    size_t count = std::min<size_t>(cursor->windowSize, e->oids.size() - first);
    cursor->selection.add(e->oids.data() + first, count);
    cursor->windowTotal = uint32_t(e->oids.size());
    return true;
}

// Expects a query that canRemember() accepted and a cursor holding its complete, sorted selection.
void dbRememberedOrders::remember(dbAnyCursor* cursor, const dbQuery& query) {
    std::string text;
    textOf(query, text);
    std::unique_ptr<dbQuery> condition;
    std::vector<dbFieldDescriptor*> fields;
    if (query.tree->cop != dbvmVoid) {
        // The entry needs a condition tree of its own, because the caller's query may be reset or
        // destroyed while the entry lives on. Compiling happens before the mutex is taken.
        condition = std::make_unique<dbQuery>(text.c_str());
        dbConditionCompiler compiler;
        if (!compiler.compile(cursor->table, *condition)) {
            return;
        }
        readsOwnColumns(condition->tree, cursor->table, fields);
    }
    std::vector<key> keys;
    for (dbOrderByNode* k = query.order; k != nullptr; k = k->next) {
        keys.push_back({k->field, k->ascending});
        fields.push_back(k->field);
    }
    // Key columns are flagged along with those of the condition, since a change to either can move
    // a record in the list.
    for (dbFieldDescriptor* fd : fields) {
        fd->watched.store(true, std::memory_order_relaxed);
    }

    std::lock_guard<std::mutex> guard(mutex);
    entry* e = find(cursor->table, text);
    if (e == nullptr) {
        e = &add(cursor->table, text);
    }
    e->condition = std::move(condition);
    e->keys = std::move(keys);
    e->fields = std::move(fields);
    e->commitCount = cursor->database->getCommitCount();
    e->changeStamp = cursor->table->changeStamp;
    e->lastUse = ++uses;
    // A list taken in the middle of a modifying transaction already contains its changes, and no
    // steps exist to undo them, so rolledBack() drops such an entry.
    e->rememberedWhileModified = cursor->database->isModified();
    e->steps.clear();
    e->moving = 0;
    e->oids.clear();
    e->oids.reserve(cursor->selection.count);
    for (dbSelection::segment* seg = cursor->selection.firstSegment; seg != nullptr; seg = seg->next) {
        e->oids.insert(e->oids.end(), seg->oids, seg->oids + seg->count);
    }
}

// Entries current at the old count move on with it: at 41 they become 42. An entry with another
// count was already out of date and must stay so.
void dbRememberedOrders::committed(uint32_t before) {
    std::lock_guard<std::mutex> guard(mutex);
    for (entry& e : entries) {
        if (e.commitCount == before) {
            e.commitCount = before + 1;
            e.rememberedWhileModified = false;
            e.steps.clear();
        }
    }
}

void dbRememberedOrders::rolledBack(uint32_t before) {
    std::lock_guard<std::mutex> guard(mutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [before](const entry& e) { return e.commitCount == before && e.rememberedWhileModified; }),
                  entries.end());
    for (entry& e : entries) {
        if (e.commitCount != before) {
            continue;
        }
        // Each position was valid only for the list as it stood at that step, so the steps are
        // undone from the last to the first. An insertion at 3 followed by a removal at 1 is
        // reversed by reinserting at 1, then erasing at 3.
        for (auto s = e.steps.rbegin(); s != e.steps.rend(); ++s) {
            if (s->putIn) {
                e.oids.erase(e.oids.begin() + s->position);
            } else {
                e.oids.insert(e.oids.begin() + s->position, s->oid);
            }
        }
        e.steps.clear();
        e.moving = 0;
        e.commitCount = before + 1;
    }
}

// Has to run before the record is overwritten: both the condition and the binary search in
// takeOut() read its old values. An entry none of whose columns change is left alone, and
// changed() then merely advances its stamp.
void dbRememberedOrders::updating(dbTableDescriptor* table, oid_t oid, uint32_t commitCount) {
    std::lock_guard<std::mutex> guard(mutex);
    for (entry& e : entries) {
        if (e.table != table || e.commitCount != commitCount || e.changeStamp != table->changeStamp ||
            std::none_of(e.fields.begin(), e.fields.end(),
                         [](const dbFieldDescriptor* fd) { return (fd->layoutFlags & dbIndexedValueChanged) != 0; })) {
            continue;
        }
        // Old until the record holds its new values.
        e.changeStamp = oldStamp;
        try {
            // A record that was not selected is marked as moving too, since its new values may
            // satisfy the condition. If a selected record is not found in the list, the entry
            // stays old.
            if (!selects(e, oid) || takeOut(e, oid)) {
                e.moving = oid;
            }
        } catch (const dbException&) {
            e.moving = 0;
        }
    }
}

// For a removal the row must still be readable, as its values decide whether and where it is in
// the list.
void dbRememberedOrders::changed(const tableChange& change) {
    std::lock_guard<std::mutex> guard(mutex);
    for (entry& e : entries) {
        if (e.table != change.table || e.commitCount != change.commitCount) {
            continue;
        }
        // Zero means that nothing is moving, so it must not match a change. A moving entry carries
        // oldStamp and is therefore excused from the stamp comparison below.
        const bool moved = change.kind == tableChange::updated && e.moving == change.oid && e.moving != 0;
        if (!moved && e.changeStamp != change.stampBefore) {
            continue;
        }
        e.moving = 0;
        bool kept = true;
        try {
            if ((moved || change.kind == tableChange::inserted) && selects(e, change.oid)) {
                putIn(e, change.oid);
            } else if (change.kind == tableChange::removed && selects(e, change.oid)) {
                kept = takeOut(e, change.oid);
            }
        } catch (const dbException&) {
            kept = false;
        }
        // One change advances the stamp by one, so the entry matches the table again; after a
        // failure it can no longer be recalled.
        e.changeStamp = kept ? change.stampBefore + 1 : oldStamp;
    }
}

// Without a condition every record is selected. Callers catch dbException from the evaluation and
// treat the entry as out of date.
bool dbRememberedOrders::selects(entry& e, oid_t oid) {
    if (e.condition == nullptr) {
        return true;
    }
    const dbTable* tableRecord = reinterpret_cast<const dbTable*>(db->getRow(e.table->tableOid));
    return dbEvaluateCondition(db, e.condition->tree, oid, tableRecord, nullptr);
}

// The first key that differs decides, with its sign reversed for a descending key. Zero means
// equal in all keys, not the same record.
int dbRememberedOrders::compare(const entry& e, oid_t a, oid_t b) const {
    const char* ra = db->getRow(a);
    const char* rb = db->getRow(b);
    for (const key& k : e.keys) {
        int diff = compareFieldKeys(k.field, ra, rb);
        if (diff != 0) {
            return k.ascending ? diff : -diff;
        }
    }
    return 0;
}

// Binary search for the first record not before the given one (orEqual) or the first strictly
// after it. For keys 5, 7, 7, 9 and a record with 7 the results are 1 and 3. The list must already
// be sorted by the values the records hold now.
size_t dbRememberedOrders::boundOf(const entry& e, oid_t oid, bool orEqual) const {
    size_t low = 0;
    size_t high = e.oids.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        int diff = compare(e, e.oids[middle], oid);
        if (diff > 0 || (orEqual && diff == 0)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

void dbRememberedOrders::putIn(entry& e, oid_t oid) {
    // Goes behind the records of equal keys.
    size_t position = boundOf(e, oid, false);
    e.oids.insert(e.oids.begin() + long(position), oid);
    e.steps.push_back({uint32_t(position), oid, true});
}

// Returns false, with list and steps unchanged, when the oid is not found. The bound only gives
// the starting point; from there the oids are compared one by one, because equal keys do not
// identify a record.
bool dbRememberedOrders::takeOut(entry& e, oid_t oid) {
    // Among the records of equal keys, from the first of them.
    auto at = std::find(e.oids.begin() + long(boundOf(e, oid, true)), e.oids.end(), oid);
    if (at == e.oids.end()) {
        return false;
    }
    // The position is logged before the erase, which invalidates the iterator.
    e.steps.push_back({uint32_t(at - e.oids.begin()), oid, false});
    e.oids.erase(at);
    return true;
}
