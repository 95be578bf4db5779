// The code lists that the settings menu opens.
#pragma once

// Installs their openers; SudoraClient's main() calls it before the main window is made.
void installCodeWindows();
