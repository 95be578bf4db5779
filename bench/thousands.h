// A count as the benchmarks' tables print it: 12,345.
#pragma once

#include <cstdint>
#include <string>

inline std::string withThousands(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}
