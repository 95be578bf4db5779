// The main window's order list "送貨列表 F3", status change "更改狀況 F5" and touch board "觸控更改狀況";
// the order list as the picker of the sales return.
#pragma once

// Installs their openers among the main window's.
void installOrderListWindows();
