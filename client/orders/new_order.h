// Taking in new orders: the order form shown for the employee's branch, each saved order sent to the server
// and numbered, and, on a quick-sale run, the form cleared for the next customer.
#pragma once

#include <cstdint>
#include <string>

class TForm;
class WWWconnection;

// Takes in orders for the customer (0: none, and a new order after each save; -1: none, one order; above 0:
// that customer, one order) with the remark (not empty: the order starts as "洗衣完成"). The owner is the
// main window.
void newOrder(TForm& owner, WWWconnection& connection, int32_t customerOid, const std::string& remark);

// Installs the order windows among the main window's openers.
void installOrderWindows();
