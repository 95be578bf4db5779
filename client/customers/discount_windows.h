// The discount schemes among the settings menu's windows.
#pragma once

// Installs the opener of "優惠設定"; SudoraClient's main() calls it before the main window is made.
void installDiscountWindows();
