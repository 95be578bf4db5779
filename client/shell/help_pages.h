// The counter program's help pages and updater in its program folder, opened as the desktop opens files.
#pragma once

#include <string>

// Opens the page of the help folder "client_help" of the program folder when the file exists.
void openHelpPage(const std::string& page);
// Starts the updater "KorUpdate.exe" of the program folder; false when there is none.
bool startUpdater();
