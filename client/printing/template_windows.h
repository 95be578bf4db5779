// The report-template windows among the openers: the designers of the receipt, customer display and
// delivery-note templates for the device settings, and the customer display for the main window.
#pragma once

// SudoraClient's main() calls it before the main window is made.
void installTemplateWindows();
