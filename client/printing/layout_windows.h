// The layout editors of this part, opened from the device settings (A4, roll receipt, garment tag) and
// from the settings menu (the label sheet).
#pragma once

// Installs their openers; SudoraClient's main() calls it before the main window is made.
void installLayoutWindows();
