/*
 * Answers questions about "/"-separated paths, mostly by string work at the last slash; only
 * isFolder asks the file system.
 */
#include "platform/file_paths.h"

#include <sys/stat.h>

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/etc" has its slash at 0, where the cut would leave an empty name, so the root is returned
    // instead.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
