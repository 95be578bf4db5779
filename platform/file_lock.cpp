#include "platform/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

int FileLock::take(const std::string& path) {
    release();
    int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        return errno;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(file, F_OFD_SETLK, &whole) != 0) {
        int code = errno == EACCES ? EAGAIN : errno;  // the system names a lock held elsewhere either way
        close(file);
        return code;
    }
    fd = file;
    return 0;
}

void FileLock::release() {
    if (fd >= 0) {
        close(fd);  // the last descriptor of the description: the lock goes with it
        fd = -1;
    }
}
