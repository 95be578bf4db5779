/*
 * Fills a folder with the built-in web files it lacks, collecting failures so that one file that
 * cannot be written does not stop the rest.
 */
#include "server/shell/web_files.h"

#include <sys/stat.h>

#include "platform/file_replace.h"

std::vector<std::string> installWebFiles(const std::string& folder) {
    std::vector<std::string> failures;
    for (const WebFile& file : builtInWebFiles()) {
        const std::string path = folder + "/" + file.name;
        struct stat st;
        // lstat does not follow links, so even a link whose target is missing counts as present
        // and is left alone.
        if (lstat(path.c_str(), &st) == 0) {
            continue;
        }
        try {
            writeWholeFile(path, std::string(file.bytes));
        } catch (const EWriteError& e) {
            failures.push_back(e.what());
        }
    }
    return failures;
}
