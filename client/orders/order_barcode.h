// The barcodes that name laundry: a ticket carries the order's bare number padded with zeros to 8 digits and
// names the whole order; a garment tag adds the line's position in the order, from 01, and names one
// garment. Any other text is a ready-made tag paired with an order line, which the server finds by its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TBarcodeKind { ticket, garment, tag };

struct TOrderBarcode {
    TBarcodeKind kind = TBarcodeKind::tag;
    int32_t order = 0;  // the order's bare number; 0 for a tag
    int32_t line = 0;   // the line from 1; 0 for the whole order and for a tag
};

// What a scanned or typed text names: 8 digits a ticket, 10 digits a garment (line 01 or above); anything
// else a tag.
TOrderBarcode parseOrderBarcode(std::string_view text);
// The same, but a bare number of up to 8 digits also names an order, as typed from a ticket.
TOrderBarcode parseOrderNumberOrBarcode(std::string_view text);

// The ticket barcode of an order: its number padded with zeros to 8 digits.
std::string ticketBarcode(int32_t order);
