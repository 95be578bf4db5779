/*
 * Replaces files by way of a temporary neighbour: it is created, given its mode, filled by the
 * caller's function and then renamed over the target. Each failure after its creation removes it
 * before the exception leaves. writeWholeFile is one such caller, supplying a function that puts a
 * string's bytes on disk.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

EWriteError::EWriteError(const std::string& fileName)
    : std::runtime_error("無法寫入檔案: " + fileName), name(fileName) {}

namespace {

// The mode a new file gets from open(..., 0666) under the process's umask.
mode_t newFileMode() {
    // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
    // gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void writeFileReplacing(const std::string& path, const std::function<void(const std::string&)>& write, int mode) {
    if (path.empty()) {
        throw EWriteError(path);
    }
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // It lies in the target's folder because rename works only within one file system.
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        throw EWriteError(path);
    }
    std::string temporary(name.data());
    // mkstemp creates the file for its owner alone, so the mode must be set explicitly.
    bool modeSet = fchmod(fd, mode < 0 ? newFileMode() : mode_t(mode)) == 0;
    close(fd);
    if (!modeSet) {
        unlink(temporary.c_str());
        throw EWriteError(path);
    }
    try {
        write(temporary);
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        throw EWriteError(path);
    }
}

void writeWholeFile(const std::string& path, const std::string& bytes, int mode) {
    writeFileReplacing(path, [&](const std::string& temporary) {
        FILE* file = fopen(temporary.c_str(), "wb");
        if (file == nullptr) {
            throw EWriteError(path);
        }
        bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        bool flushed = fflush(file) == 0 && fsync(fileno(file)) == 0;
        // fclose comes first in the test so that the file is closed even after a failed write.
        if (fclose(file) != 0 || !written || !flushed) {
            throw EWriteError(path);
        }
    }, mode);
}
