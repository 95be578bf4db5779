// A folder of the system's temporary folder for one run of a benchmark's server.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// Runs work(folder) in a new folder whose name starts with the prefix, and removes the folder afterwards, also
// when the work throws; what the work returns.
template <class Work>
auto inTempFolder(const char* prefix, Work work) {
    std::string folder = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        throw std::runtime_error("no temporary folder could be made");
    }
    try {
        auto result = work(folder);
        std::filesystem::remove_all(folder);
        return result;
    } catch (...) {
        std::filesystem::remove_all(folder);
        throw;
    }
}
