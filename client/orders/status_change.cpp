/*
 * Sends a status change for an order or a garment as one request, waits for the reply, and words a
 * refusal for the clerk. Only the reply's status is read here, so texts that follow it are left
 * for the caller.
 */
#include "client/orders/status_change.h"

#include "client/shell/server_connection.h"
#include "engine/net/connection.h"

namespace {

// The server refuses a state beyond "已取未付" to an order that still owes.
constexpr int32_t statusOwes = -3;

}  // namespace

int32_t sendStatusChange(WWWconnection& connection, const TOrderBarcode& barcode, int8_t status,
                         const std::string& text)
{
    connection.appendString("SO_Status");
    connection.appendInt4(barcode.order);
    connection.appendInt4(barcode.line);
    connection.appendInt1(status);
    connection.appendString(text.c_str());
    connection.sendCommand(updateCommand);
    connection.receiveMessage();
    return connection.readInt4();
}

std::string statusChangeRefusal(int32_t reply, const std::string& text)
{
    return reply == statusOwes ? "還有款項未付, 狀況不能完成." : "無法找到洗衣單編號 " + text;
}
