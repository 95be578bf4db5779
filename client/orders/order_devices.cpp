/*
 * Keeps one shared set of device routines, built on the first call and returned by reference, so a
 * replacement reaches later callers too.
 */
#include "client/orders/order_devices.h"

#include "client/printing/counter_devices.h"

TOrderDevices& orderDevices()
{
    static TOrderDevices devices{
        [](int type) { return openCashDrawer(type); },
        [](int port) { return readScaleWeight(port); },
        [](int port, std::string_view text, int mode) { return showOnPoleDisplay(port, text, mode); },
    };
    return devices;
}
