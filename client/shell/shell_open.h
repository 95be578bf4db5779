// Opening files as the desktop does: help pages in the program that the desktop has for them, and the
// updater started as a program. Tests put a recorder in place of the desktop.
#pragma once

#include <functional>
#include <string>

// An executable file is started in its folder; any other file opens with the desktop's program for it.
void shellOpen(const std::string& path);

using TShellOpener = std::function<void(const std::string& path)>;
// Replaces the desktop for every later shellOpen; an empty opener brings the desktop back.
void setShellOpener(TShellOpener opener);

// A regular file exists at the path.
bool fileExists(const std::string& path);

// Opens the page of the help folder "client_help" of the program folder when the file exists.
void openHelpPage(const std::string& page);
// Starts the updater "KorUpdate.exe" of the program folder; false when there is none.
bool startUpdater();
