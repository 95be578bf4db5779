// The rules shared by the tables whose records have a unique name and an `id` numbered after the last
// one, and by the code tables whose `id` is numbered after the highest number.
#pragma once

#include "server/rules/rule_checks.h"

// Refused when another record has the name; an empty `id` becomes the one after the last.
template <class T>
bool insertNamedRecord(T& record) {
    if (!uniqueText<T>("name=", record.name, 0)) {
        return false;
    }
    if (*record.id == '\0') {
        resetGeneratedTexts();
        record.id = idAfterLast<T>();
    }
    return true;
}

// Refused when another record has the name.
template <class T>
bool updateNamedRecord(const T& record) {
    return uniqueText<T>("name=", record.name, record.oid);
}

// An empty `id` becomes the one after the highest number; never refused.
template <class T>
bool numberNewCode(T& record) {
    if (*record.id == '\0') {
        resetGeneratedTexts();
        record.id = nextHighestNumber<T>(&T::id);
    }
    return true;
}
