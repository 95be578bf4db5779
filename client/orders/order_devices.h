// The counter devices as the order forms drive them: the cash drawer, the pole display, the scale and the
// face of a member card. The forms call them only through orderDevices(), which tests replace with a
// recorder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TForm;
class TRewriteForm;

// What a member card shows of the member after an order.
struct TMemberCardFace {
    std::string customer;       // name and category
    std::string customerId;     // the last four characters of the id
    std::string mark;           // points earned and spent
    std::string markBalance;    // points left
    std::string coupon;         // stored value before the order's top-up
    std::string couponUse;      // stored value bought and used
    std::string couponBalance;  // stored value left
    std::string lastUpdate;     // date and time of the print
};

struct TOrderDevices {
    std::function<bool(int type)> openCashDrawer;
    std::function<double(int port)> readScaleWeight;
    std::function<bool(int port, std::string_view text, int mode)> showOnPoleDisplay;
    // Prints the face on the card in the device, by the counter's card layout; set by the card layout.
    std::function<void(TForm& owner, const TMemberCardFace& face, TRewriteForm& device)> printCardFace;
};

// The devices in use: the counter's own routines unless replaced.
TOrderDevices& orderDevices();
