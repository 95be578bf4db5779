// The code lists that the settings menu opens, among them the branch and employee lists; the employee
// list is also the message dialog's picker of employees.
#pragma once

// Installs their openers; SudoraClient's main() calls it before the main window is made.
void installCodeWindows();
