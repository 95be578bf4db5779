// The cells of list rows: every list writes its rows through ListRow, one cell form a call, and reads the
// records a row names through references that may lead nowhere.
#pragma once

#include <cstdint>
#include <string>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "server/core/report_support.h"
#include "tables/datetime.h"

class ListRow {
  public:
    explicit ListRow(WWWconnection& con) : con(con) {}

    // An oid, or another whole number, as a decimal text.
    ListRow& oid(int64_t value) { return text(std::to_string(value)); }
    ListRow& oid(const dbAnyReference& ref) { return oid(int64_t(ref.getOid())); }
    // The date's int32 stamp, not a text: the counter program formats it.
    ListRow& stamp(const dbDateTime& date) {
        con.appendInt4(date.getStamp());
        return *this;
    }
    ListRow& text(const char* value) {
        con.appendString(value);
        return *this;
    }
    ListRow& text(const std::string& value) { return text(value.c_str()); }
    // Two decimals, thousands separators.
    ListRow& fixedAmount(double value) { return text(amountText(value)); }
    // No decimals when whole, else two; thousands separators.
    ListRow& shortAmount(double value) { return text(shortAmountText(value)); }
    // Two decimals, no separators.
    ListRow& number(double value) { return text(formatNumber(value)); }
    // Rounded to two decimals, without them when they round to zero.
    ListRow& quantity(double value) { return text(formatTwoDecimals(value)); }
    ListRow& whole(int64_t value) { return oid(value); }
    ListRow& yesNo(bool value) { return text(value ? "是" : "否"); }

  private:
    WWWconnection& con;
};

// A text field of the referenced record; the empty text when the reference leads nowhere.
template <class T>
const char* textOf(quelmCursor<T>& cursor, const dbReference<T>& ref, const char* T::*field) {
    T* record = cursor.at(ref);
    return record != nullptr ? record->*field : "";
}

// The referenced record's `name`; the given text when the reference is not set, the empty text when it
// names a removed record.
template <class T>
const char* nameOr(quelmCursor<T>& cursor, const dbReference<T>& ref, const char* unset) {
    return ref.getOid() == 0 ? unset : nameOf(cursor, ref);
}

// A document's number: the prefix its branch keeps for the kind of document, then the number; the bare
// number when the branch is gone.
inline std::string numberOf(quelmCursor<Branch>& branches, const dbReference<Branch>& branch,
                            const char* Branch::*prefix, int32_t id) {
    return documentNumber(textOf(branches, branch, prefix), id);
}
