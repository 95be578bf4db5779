// The purchasing windows that the main window and the supplier list open: "採購管理" (the purchase orders),
// "入貨管理" (the goods-in notes) and the supplier's edit form of "供應商管理".
#pragma once

// Installs them among the openers; SudoraClient's main() calls it before the main window is made.
void installPurchaseWindows();
