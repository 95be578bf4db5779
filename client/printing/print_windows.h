// The order-printing windows among the openers: for the device settings the designers of the receipt,
// customer display and delivery-note templates and of the advanced receipt and the member card's face; for
// the main window the customer display.
#pragma once

// SudoraClient's main() calls it before the main window is made.
void installPrintWindows();
