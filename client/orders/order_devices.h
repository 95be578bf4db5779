// The counter devices as the order forms drive them: the cash drawer, the pole display and the scale.
// The forms call them only through orderDevices(), which tests replace with a recorder.
#pragma once

#include <functional>
#include <string_view>

struct TOrderDevices {
    std::function<bool(int type)> openCashDrawer;
    std::function<double(int port)> readScaleWeight;
    std::function<bool(int port, std::string_view text, int mode)> showOnPoleDisplay;
};

// The devices in use: the counter's own routines unless replaced.
TOrderDevices& orderDevices();
