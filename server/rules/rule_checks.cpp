/*
 * Parses whole numbers strictly for the rules and makes texts of numbers in the arena they share,
 * where a text lasts until the next reset.
 */
#include "server/rules/rule_checks.h"

#include <climits>
#include <string>

#include "server/core/server_database.h"

std::optional<int32_t> numberOfText(const char* text) {
    const char* p = text;
    bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    if (*p == '\0') {
        return std::nullopt;
    }
    int64_t value = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return std::nullopt;
        }
        value = value * 10 + (*p - '0');
        // One above INT32_MAX passes here because -2147483648 is valid; without a minus sign it is
        // refused after the loop.
        if (value > int64_t(INT32_MAX) + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX) {
        return std::nullopt;
    }
    return int32_t(value);
}

const char* generatedNumber(int64_t number) { return serverArena.copyString(std::to_string(number).c_str()); }

void resetGeneratedTexts() { serverArena.reset(); }
