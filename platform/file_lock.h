// A file held by one process: an open-file-description write lock over the whole file, which the system
// drops when the process ends. The lock is the file's own (its inode), so it holds against a process that
// reaches the file by another path, a link or a mount of its own; two objects of one process exclude each
// other too. The lock is advisory: it keeps out only those that take it.
#pragma once

#include <string>

class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the file for reading and writing (creating it, empty, when it is missing) and locks it; what
    // was held before is let go. 0 when the file is held; EAGAIN when another holds it; otherwise the
    // system's error of the open.
    int take(const std::string& path);
    void release();
    bool held() const { return fd >= 0; }

  private:
    int fd = -1;
};
