// Opening files as the desktop does: a document in the program that the desktop has for it, a program
// started in its folder. Tests put a recorder in place of the desktop.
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
