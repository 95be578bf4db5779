// The product windows that the main window and other parts open: the product list as the counter's one
// product search, kept from the login to the end of the program, "貨品管理 F4", and the product editor
// of the check list.
#pragma once

// Installs them among the shell's openers; SudoraClient's main() calls it before the main window is made.
void installProductWindows();
