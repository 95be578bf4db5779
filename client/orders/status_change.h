// The change of an order's status, or of one garment's, by the barcode that names it ("SO_Status"), as the
// status window, the touch forms and the order list send it.
#pragma once

#include <cstdint>
#include <string>

#include "client/orders/order_barcode.h"

class WWWconnection;

// The server's answers to a status change.
inline constexpr int32_t statusChanged = -1;
// Changed, and the order is complete: the texts for the customer's notice follow.
inline constexpr int32_t statusCompleted = -4;

// Sends the change of what the barcode names to the status code, with the text scanned or typed, and
// receives the reply; answers its status.
int32_t sendStatusChange(WWWconnection& connection, const TOrderBarcode& barcode, int8_t status,
                         const std::string& text);
// True for a reply that changed the order.
inline bool statusChangeDone(int32_t reply) { return reply == statusChanged || reply == statusCompleted; }
// What the clerk is told of a change the server refused: an order that still owes cannot reach a state
// beyond "已取未付"; any other refusal is an order or garment not found.
std::string statusChangeRefusal(int32_t reply, const std::string& text);
