// The work of other parts that the order forms, the order list and the status changes call on: printing a
// stored order and the delivery notes, the face of a member card, the order-completed SMS and the sales
// import. They call it only through
// orderServices(); the part that does the work installs its routine there (the SMS is sent with the texts of
// this counter's device settings unless replaced), and tests put recorders in its place. A routine that no
// part has installed is left out: its button stays disabled, its question is not asked.
#pragma once

#include <functional>
#include <string>

class TForm;
class TRewriteForm;
class TSOForm;
class TStringGrid;
class WWWconnection;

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

struct TOrderServices {
    // Prints the order shown in the order form, the sender being the window that asks: its receipt, or with
    // tags set its garment tags through the tag template.
    std::function<void(TSOForm& form, TForm& sender, bool tags)> printOrder;
    // Prints the delivery notes of the data rows of the grid: order number, customer, address, telephone,
    // amount owed.
    std::function<void(TForm& owner, const TStringGrid& rows)> printDeliveryNotes;
    // Tells the customer by SMS that the order is ready: the category name of its first line, its bare
    // number and the 8-digit telephone.
    std::function<void(TForm& owner, WWWconnection& connection, const std::string& category,
                       const std::string& orderNumber, const std::string& telephone)>
        sendCompletionSms;
    // Opens the sales import.
    std::function<void(TForm& owner, WWWconnection& connection)> saleImport;
    // Prints the member's figures on the face of the card in the device, by this counter's card layout.
    std::function<void(TForm& owner, const TMemberCardFace& face, TRewriteForm& device)> printCardFace;
};

// The routines in use.
TOrderServices& orderServices();
