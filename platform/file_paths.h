// Paths of files and folders as the system calls take them, "/" between the names.
#pragma once

#include <string>

bool isFolder(const std::string& path);
// The name after the folder, with one "/" between them.
std::string joinPath(const std::string& folder, const std::string& name);
// The folder of the path: "/" for a name at the root, "." for a bare name.
std::string folderOf(const std::string& path);
// The last name of the path.
std::string fileNameOf(const std::string& path);
