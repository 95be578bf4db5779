// The customer windows among the main window's and the settings menu's: the customer list, the address
// lists, and the address picker that the supplier dialog uses.
#pragma once

// Installs the openers of "客戶管理 F11", "地址設定" and the address picker; SudoraClient's main() calls it
// before the main window is made.
void installCustomerWindows();
