// A text of a stored record read only once it is proven whole: its bytes inside the record, ending with
// their NUL. For what the server reads where it cannot refuse a request but must not crash on a damaged
// file either: the backup settings, read as the program starts, at night and as it stops.
#pragma once

#include <optional>
#include <string>

#include "engine/query/typed_cursor.h"

// The text of a text field in the stored record (a row as the database holds it); none when it is not
// whole in the record.
std::optional<std::string> wholeStoredText(const char* row, const dbFieldDescriptor& field);

// The stored field of the table that holds the member at that offset of its record; null when none does.
const dbFieldDescriptor* storedFieldAt(const dbTableDescriptor& table, size_t memberOffset);

// The text member of the record the cursor stands on, read from its stored record; none when it is not
// whole there.
template <class T>
std::optional<std::string> storedTextOf(dbCursor<T>& cursor, const char* T::*member) {
    if (cursor.get() == nullptr) {
        return std::nullopt;
    }
    const T probe{};
    const size_t memberOffset =
        size_t(reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe));
    const dbFieldDescriptor* field = storedFieldAt(*cursor.table, memberOffset);
    if (field == nullptr) {
        return std::nullopt;
    }
    return wholeStoredText(cursor.database->getRow(cursor.currentOid), *field);
}
