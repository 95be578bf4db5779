// The tables the server keeps of its own beside the stored documents (the orders not complete, the lines of
// the open purchase orders, what the returns took back) hold one record an object, found by the object's oid
// in the ordered field `of`, and one record under the null oid that says the table has been filled. The
// oids of the objects one request touches (an order's lines) lie close together, and so do their records in
// the field's index, where a hash index would spread them over a page each.
//
// The server's start fills every such table that is not filled (data_upgrades.h): a new database's empty,
// with the record that says so, and those of a database written before a table was kept, or that kept one
// in another way, from the stored documents; clearing the business data fills again those it empties. The
// commands keep a filled table from then on, from the first document, so that no request fills one in the
// normal course. A request that finds its table not filled (which neither a start nor a command leaves)
// fills it first, its work counted in no request's budget.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/query/typed_cursor.h"

// The record kept for the object, the cursor standing on it; null when there is none.
template <class Entry>
Entry* keptEntryOf(dbCursor<Entry>& entries, oid_t object) {
    int32_t key = int32_t(object);
    dbQuery byKey;
    byKey.assign("of=").addInt4(&key);
    return entries.select(byKey) > 0 ? entries.get() : nullptr;
}

// Empties the table; it holds nothing until it is filled again.
template <class Entry>
void emptyKeptTable() {
    dbCursor<Entry> entries(dbCursorForUpdate);
    if (entries.selectAll() > 0) {
        entries.removeSelected();
    }
}

// Makes the entries of the object `of` those of the keys (several entries of one object share `of`): an
// entry whose key keyOf(entry) is not among them is taken out, and entryOf(key) is put in for each key that
// no entry holds.
template <class Entry, class Key, class KeyOf, class EntryOf>
void followKeptEntries(int32_t of, std::vector<Key> missing, KeyOf keyOf, EntryOf entryOf) {
    dbQuery ofObject;
    ofObject.assign("of=").addInt4(&of);
    dbCursor<Entry> entries(dbCursorForUpdate);
    std::vector<dbReference<Entry> > gone;
    if (entries.select(ofObject) > 0) {
        do {
            const auto kept = std::find(missing.begin(), missing.end(), keyOf(*entries.get()));
            if (kept != missing.end()) {
                missing.erase(kept);
            } else {
                gone.push_back(entries.currentReference());
            }
        } while (entries.next() != nullptr);
    }
    for (const dbReference<Entry>& entry : gone) {
        entries.at(entry);
        entries.removeCurrent();
    }
    for (const Key& key : missing) {
        insert(entryOf(key));
    }
}

// The mark found (the record that says the table has been filled, the cursor standing on it; null when it
// has not been) when isCurrent(mark) tells that the table was filled the way this build keeps it: one that
// an earlier build kept in another way is emptied, to be filled again, and gives null.
template <class Entry, class IsCurrent>
Entry* currentTableMark(dbCursor<Entry>& entries, Entry* mark, IsCurrent isCurrent) {
    if (mark != nullptr && !isCurrent(*mark)) {
        entries.reset();
        emptyKeptTable<Entry>();
        return nullptr;
    }
    return mark;
}

// The mark of a table whose records are found by `of`, the record under the null oid (currentTableMark).
template <class Entry, class IsCurrent>
Entry* keptTableMark(dbCursor<Entry>& entries, IsCurrent isCurrent) {
    return currentTableMark(entries, keptEntryOf(entries, 0), isCurrent);
}

// The condition that the ordered 8-byte field `key` lies from *from to *last, in the field's order when
// `ordered`; each select reads the two values where they stand then.
inline dbQuery& keyRange(dbQuery& query, const char* key, const int64_t* from, const int64_t* last, bool ordered) {
    query.assign(key)
        .append(dbQueryElement::textElement, "between")
        .append(dbQueryElement::int8Parameter, from)
        .append(dbQueryElement::textElement, "and")
        .append(dbQueryElement::int8Parameter, last);
    if (ordered) {
        query.append(dbQueryElement::textElement, "order by").append(dbQueryElement::textElement, key);
    }
    return query;
}
