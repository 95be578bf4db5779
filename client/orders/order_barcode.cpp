/*
 * Sorts a text into ticket, garment or tag by its digits and length alone, and writes an order
 * number as a ticket barcode. A text that fits no pattern is no error: it comes back as the
 * default TOrderBarcode, a tag.
 */
#include "client/orders/order_barcode.h"

#include <algorithm>
#include <cstdio>

namespace {

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of at most 9 digits.
int32_t digitValue(std::string_view digits)
{
    // Nine digits reach 999999999, which still fits an int32_t; ten might not.
    int32_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

}  // namespace

TOrderBarcode parseOrderBarcode(std::string_view text)
{
    if (!allDigits(text))
        return {};
    if (text.size() == 8)
        return {TBarcodeKind::ticket, digitValue(text), 0};
    if (text.size() == 10) {
        int32_t line = digitValue(text.substr(8));
        if (line > 0)
            return {TBarcodeKind::garment, digitValue(text.substr(0, 8)), line};
    }
    return {};
}

TOrderBarcode parseOrderNumberOrBarcode(std::string_view text)
{
    if (allDigits(text) && text.size() <= 8)
        return {TBarcodeKind::ticket, digitValue(text), 0};
    return parseOrderBarcode(text);
}

std::string ticketBarcode(int32_t order)
{
    char text[16];
    // The width pads but does not cut: 12345 gives "00012345".
    snprintf(text, sizeof text, "%08d", int(order));
    return text;
}
