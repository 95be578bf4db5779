// The windows of the stock movements that are not sales: "調貨管理" of the main window (the transfers
// between branches), the transfer a new order short of stock offers, and "庫存調整" and "退貨管理" of the
// settings menu (the stock adjustments and the sales returns).
#pragma once

// Installs them among the openers; SudoraClient's main() calls it before the main window is made.
void installStockWindows();
