/*
 * Takes the digits at the end of an order number and pads them: "A123" gives "00000123", a number
 * ending in no digit gives eight zeros, and more than eight digits stay whole.
 */
#include "client/printing/order_ticket_code.h"

std::string orderTicketCode(std::string_view orderNumber)
{
    size_t digits = orderNumber.size();
    while (digits > 0 && orderNumber[digits - 1] >= '0' && orderNumber[digits - 1] <= '9')
        --digits;
    std::string number(orderNumber.substr(digits));
    if (number.size() < 8)
        number.insert(0, 8 - number.size(), '0');
    return number;
}
