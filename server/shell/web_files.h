// The files of the web pages that the program carries: those of server/web in the source tree, compiled
// in as their bytes. The web server writes those that its folder lacks; a folder keeps its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct WebFile {
    const char* name;
    std::string_view bytes;
};

// Every file of server/web, by its name.
const std::vector<WebFile>& builtInWebFiles();

// Writes each built-in file that the folder lacks into it; files the folder has stay as they are. The
// messages of the files that could not be written; none when all are there.
std::vector<std::string> installWebFiles(const std::string& folder);
