/*
 * Turns stored numbers into text that reads back unchanged, and checks typed text by trying the
 * same parsers and answering false where they throw EConvertError.
 */
#include "client/products/product_numbers.h"

#include <charconv>
#include <cstdint>

#include "helpers/number_text.h"

std::string storedText(float value)
{
    std::string shown = formatNumber(value);
    // With two decimals 1.125 cannot read back as itself, so its shortest text, 1.125, is
    // returned.
    if (textToReal4(shown) == value)
        return shown;
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool isReal4(const std::string& text)
{
    try {
        textToReal4(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool isWholeWithin(const std::string& text, int lowest, int highest)
{
    try {
        int value = textToInt(text);
        return value >= lowest && value <= highest;
    } catch (const EConvertError&) {
        return false;
    }
}

bool isInt16(const std::string& text) { return isWholeWithin(text, INT16_MIN, INT16_MAX); }
