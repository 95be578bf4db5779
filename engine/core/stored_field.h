// One field of a table's records, read where the stored record holds it: a reader that needs a few fields
// of many records (a report over a month of orders) reads those and leaves the rest of each record as it
// lies, where a fetch fills the whole program record, texts, arrays and all.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/record_bounds.h"
#include "engine/core/reference.h"

template <class T, class V>
class dbStoredField {
  public:
    // The field of T's table that holds the member; throws when the table has no such field.
    explicit dbStoredField(V T::*member) : field(fieldOf(member)), offset(size_t(field->storedOffset)) {}

    // The value in a stored record of T's table (as dbStoredCursor gives it), as a fetch would put it into
    // the member: numbers and references copied, a text pointing into the stored record, an array borrowing
    // its stored elements (or, when they are laid out otherwise in the program, with copies of its own), a
    // structure filled field by field. A text or array that does not lie within the stored record refuses
    // it (dbException).
    V of(const char* stored) const {
        if constexpr (std::is_arithmetic_v<V> || std::is_base_of_v<dbAnyReference, V>) {
            V value;
            memcpy(static_cast<void*>(&value), stored + offset, sizeof value);
            return value;
        } else if constexpr (std::is_same_v<V, const char*>) {
            return dbStoredText(stored, dbStoredRecordSize(stored), stored + offset);
        } else {
            V value{};
            field->loadValue(reinterpret_cast<char*>(&value), stored);
            return value;
        }
    }

  private:
    static const dbFieldDescriptor* fieldOf(V T::*member) {
        const T probe{};
        const int memberOffset = int(reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe));
        const dbFieldDescriptor* columns = dbTableOf<T>()->columnList;
        for (const dbFieldDescriptor* fd = columns; fd != nullptr && !fd->isMethod();) {
            if (fd->memberOffset == memberOffset && size_t(fd->memberSize) == sizeof(V)) {
                return fd;
            }
            fd = fd->nextSibling != columns ? fd->nextSibling : nullptr;
        }
        throw dbException(dbDatabase::InternalError, "no stored field at the member", memberOffset);
    }

    const dbFieldDescriptor* field;
    size_t offset;
};
