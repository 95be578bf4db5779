// The file "version.cfg" in the program folder: the highest program version that used the database.
#pragma once

#include <string>

// The number stored in the file; 0 when the file is missing or holds no number.
int readVersionFile(const std::string& folder);

// Checks the file at start: false, with the message for the user, when a newer program has used the
// database. Otherwise a file that does not hold this program's version is rewritten with it (a
// failed write is ignored).
bool checkVersionFile(const std::string& folder, std::string& message);
