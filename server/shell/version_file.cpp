/*
 * Keeps a database from being opened by a program older than the last one recorded in a small text
 * file, and records the running version when it is newer.
 */
#include "server/shell/version_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "server/core/server_database.h"

namespace {

std::string versionFilePath(const std::string& folder) { return folder + "/version.cfg"; }

}  // namespace

int readVersionFile(const std::string& folder) {
    FILE* f = fopen(versionFilePath(folder).c_str(), "r");
    if (f == nullptr) {
        return 0;
    }
    char text[32] = {};
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    char* end = nullptr;
    // Trailing text is ignored, so "12abc" gives 12. Where long is wider than int, the return
    // below clamps the number instead of cutting off its high bits.
    long version = strtol(text, &end, 10);
    if (end == text) {
        return 0;
    }
    return version > INT_MAX ? INT_MAX : version < INT_MIN ? INT_MIN : int(version);
}

bool checkVersionFile(const std::string& folder, std::string& message) {
    int stored = readVersionFile(folder);
    if (stored > programVersion) {
        message = "系統已使用過版本 " + std::to_string(stored) + ", 不能使用舊版本 " + std::to_string(programVersion);
        return false;
    }
    // A higher number has returned above, so the file can only move up; a missing one counts as 0.
    if (stored != programVersion) {
        FILE* f = fopen(versionFilePath(folder).c_str(), "w");
        if (f != nullptr) {
            fprintf(f, "%d\n", int(programVersion));
            fclose(f);
        }
    }
    return true;
}
