// The barcode text that a receipt or a delivery note prints for its whole order: what the status change
// reads as the order's ticket.
#pragma once

#include <string>
#include <string_view>

// The order's bare number, the digits that end the order number as shown ("A10000" gives "10000"),
// padded with "0" to 8 characters.
std::string orderTicketCode(std::string_view orderNumber);
