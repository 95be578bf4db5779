// The help pages of the code lists, which lie in two folders of the program folder.
#pragma once

#include <string>

// Opens the page (a path below the program folder, such as "help/setting.htm") when the file exists.
void openProgramPage(const std::string& page);
