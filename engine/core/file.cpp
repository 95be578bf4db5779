// The database file: layout of a new file and the mapped view.
#include "engine/core/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

const size_t dbInternalObjectSize[dbMarkerCount] = {0, dbPageSize, 4, 512, 12, 12};

size_t dbIndexCapacity(size_t initIndexSize) {
    return dbAlign(std::max(initIndexSize, size_t(dbFirstUserId)), dbHandlesPerPage);
}

size_t dbInitialFileSize(size_t initSize, size_t indexCapacity) {
    size_t size = initSize != 0 ? initSize : dbDefaultInitSize;
    size = std::max(size, indexCapacity * 16);
    return dbAlign(size, dbBitmapSegmentSize);
}

size_t dbLayoutNewFile(char* base, size_t indexCapacity, size_t fileSize) {
    const offs_t capacity = offs_t(indexCapacity);
    const offs_t index0 = dbPageSize;
    const offs_t index1 = dbPageSize + capacity * sizeof(offs_t);

    dbFileHeader* header = reinterpret_cast<dbFileHeader*>(base);
    header->size = offs_t(fileSize);
    header->currentRoot = 0;
    header->root[0] = dbFileRoot{index0, index1, capacity, capacity, dbFirstUserId, 0};
    header->root[1] = dbFileRoot{index1, index0, capacity, capacity, dbFirstUserId, 0};
    header->majorVersion = dbMajorVersion;
    header->minorVersion = dbMinorVersion;

    // The bitmap pages follow both indexes and cover everything up to their own end.
    const size_t firstFree = index1 + capacity * sizeof(offs_t);
    const size_t bitmapPages = (firstFree + dbBitmapPageSpan - 1) / dbBitmapPageSpan;
    const size_t usedBytes = (firstFree + bitmapPages * dbPageSize) / (dbAllocationQuantum * 8);
    for (size_t i = 0; i < bitmapPages; i++) {
        char* page = base + firstFree + i * dbPageSize;
        size_t fromByte = i * dbPageSize;
        size_t used = fromByte < usedBytes ? std::min(dbPageSize, usedBytes - fromByte) : 0;
        memset(page, 0xFF, used);
        memset(page + used, 0, dbPageSize - used);  // the file may hold old bytes
    }

    offs_t* index = reinterpret_cast<offs_t*>(base + index0);
    index[0] = dbFreeHandleMarker;
    for (size_t i = 0; i < bitmapPages; i++) {
        index[dbBitmapId + i] = offs_t(firstFree + i * dbPageSize) | dbPageObjectMarker;
    }
    for (size_t i = dbBitmapId + bitmapPages; i < dbFirstUserId; i++) {
        index[i] = dbFreeHandleMarker;
    }
    return bitmapPages;
}

int dbFileSystemCalls::sync(int, void* address, size_t length) {
    return msync(address, length, MS_SYNC) == 0 ? 0 : errno;
}

int dbFileSystemCalls::reserve(int fd, size_t offset, size_t length) {
    return posix_fallocate(fd, off_t(offset), off_t(length));
}

namespace {
// The blocks the system lets an unprivileged program take, in bytes.
size_t roomOf(const struct statvfs& st) { return size_t(st.f_bavail) * size_t(st.f_frsize); }
}  // namespace

size_t dbFileSystemCalls::freeRoom(int fd) {
    struct statvfs st;
    if (fstatvfs(fd, &st) != 0) {
        return unknownRoom;
    }
    return roomOf(st);
}

size_t dbFreeRoomAt(const char* path) {
    struct statvfs st;
    if (statvfs(path, &st) != 0) {
        return dbFileSystemCalls::unknownRoom;
    }
    return roomOf(st);
}

namespace {
dbFileSystemCalls systemCalls;
std::atomic<dbFileSystemCalls*> installedCalls{&systemCalls};

dbFileSystemCalls& fileSystem() { return *installedCalls.load(); }
}  // namespace

void dbFileSystemCalls::install(dbFileSystemCalls* calls) {
    installedCalls = calls != nullptr ? calls : &systemCalls;
}

dbMappedFile::~dbMappedFile() {
    close();
}

int dbMappedFile::open(const char* fileName, const char* mapName, bool readOnlyFile, size_t initSize) {
    readOnly = readOnlyFile;
    fd = ::open(fileName, readOnly ? O_RDONLY | O_CLOEXEC : O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        int code = errno;
        fd = -1;
        return code;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    touch();  // a read-only opener may lack the right; the time is only informative
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int code = errno;
        close();
        return code;
    }
    size_t fileSize = size_t(st.st_size);
    if (fileSize >= dbMaxFileSize) {
        close();
        return EFBIG;
    }
    size_t viewSize = fileSize;
    if (fileSize == 0 && !readOnly) {
        viewSize = initSize;
        int code = fileSystem().reserve(fd, 0, viewSize);  // new space reads as zero
        if (code != 0) {
            cutBack(0);
            close();
            return code;
        }
    }
    if (viewSize == 0) {
        close();
        return EINVAL;
    }
    mappingName = mapName;
    void* reserved = mmap(nullptr, dbMaxFileSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) {
        int code = errno;
        close();
        return code;
    }
    mappedBase = static_cast<char*>(reserved);
    int code = mapView(viewSize);
    if (code != 0) {
        close();
        return code;
    }
    readIn(fileSize);
    return 0;
}

// The view is advised for random access, so that a page the system reads at its first use comes alone:
// read in one at a time, a cold file would take a read of the disk for each page. The system is asked
// instead for the pieces ahead of the one being mapped, which it reads from the disk many at once, still
// in pages of their own.
void dbMappedFile::readIn(size_t length) {
    const size_t piece = 128 * 1024;
    const size_t ahead = 8 * 1024 * 1024;
    size_t asked = 0;
    for (size_t pos = 0; pos < length; pos += piece) {
        for (; asked < std::min(length, pos + ahead); asked += piece) {
            posix_fadvise(fd, off_t(asked), off_t(piece), POSIX_FADV_WILLNEED);
        }
        const size_t end = std::min(length, pos + piece);
        if (madvise(mappedBase + pos, end - pos, MADV_POPULATE_READ) != 0) {
            // A system without it maps them one fault at a time.
            volatile char sink = 0;
            for (size_t page = pos; page < end; page += dbPageSize) {
                sink = sink + mappedBase[page];
            }
        }
    }
}

int dbMappedFile::mapView(size_t newSize) {
    int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    // Growing maps only the new part when the view ends on a page boundary; the rest stays as it is.
    size_t from = newSize > mappedSize && mappedSize % dbPageSize == 0 ? mappedSize : 0;
    if (mmap(mappedBase + from, newSize - from, protection, MAP_SHARED | MAP_FIXED, fd, off_t(from)) == MAP_FAILED) {
        return errno;
    }
    // Pages are touched one at a time: without this the kernel may cache (and mark dirty, and write back
    // at every commit) the file in large chunks around each changed page.
    madvise(mappedBase + from, newSize - from, MADV_RANDOM);
    mappedSize = newSize;
    return 0;
}

int dbMappedFile::flush() {
    return fileSystem().sync(fd, mappedBase, mappedSize);
}

int dbMappedFile::writeAt(size_t offset, const void* data, size_t length) {
    const char* from = static_cast<const char*>(data);
    while (length != 0) {
        // Page by page: a longer write into pages the cache does not hold yet would have them cached
        // in large pieces, each of which would be written back whole after any later change in it.
        size_t piece = std::min(length, dbPageSize - offset % dbPageSize);
        ssize_t written = pwrite(fd, from, piece, off_t(offset));
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        from += written;
        offset += size_t(written);
        length -= size_t(written);
    }
    return 0;
}

void dbMappedFile::unmapPages() {
    madvise(mappedBase, mappedSize, MADV_DONTNEED);
}

void dbMappedFile::mapPages() {
    madvise(mappedBase, mappedSize, MADV_POPULATE_READ);  // a system without it maps them at their use
}

void dbMappedFile::mapPagesForWriting(size_t offset, size_t length) {
    offset = std::min(offset, mappedSize);
    length = std::min(length, mappedSize - offset);
    if (length != 0 && !readOnly) {
        madvise(mappedBase + offset, length, MADV_POPULATE_WRITE);  // a system without it maps them at their use
    }
}

int dbMappedFile::setSize(size_t newSize, const char* newMappingName) {
    int code = 0;
    size_t before = 0;
    bool grown = false;
    if (newSize >= dbMaxFileSize) {
        code = EFBIG;
    } else if (!readOnly) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            code = errno;
        } else if (size_t(st.st_size) < newSize) {
            // Reserve the blocks now, so that a full disk fails here and not on a later write.
            before = size_t(st.st_size);
            grown = true;
            code = fileSystem().reserve(fd, before, newSize - before);
        }
    }
    if (code == 0) {
        code = mapView(newSize);
    }
    if (code != 0) {
        // A reservation may have grown the file part of the way: it keeps the size it had, which is the
        // one its header names.
        if (grown) {
            cutBack(before);
        }
        printf("CreateFileMapping failed: %d\n", code);
        return code;
    }
    mappingName = newMappingName;
    return 0;
}

int dbMappedFile::close() {
    int result = 0;
    mappingName.clear();
    if (mappedBase != nullptr) {
        if (munmap(mappedBase, dbMaxFileSize) != 0) {
            result = errno;
        }
        mappedBase = nullptr;
        mappedSize = 0;
    }
    if (fd >= 0) {
        if (::close(fd) != 0 && result == 0) {
            result = errno;
        }
        fd = -1;
    }
    return result;
}

int dbMappedFile::cutBack(size_t size) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    if (size_t(st.st_size) > size && ftruncate(fd, off_t(size)) != 0) {
        return errno;
    }
    return 0;
}

size_t dbMappedFile::fileSize() const {
    struct stat st;
    return fstat(fd, &st) == 0 ? size_t(st.st_size) : mappedSize;
}

size_t dbMappedFile::freeRoom() const {
    return fileSystem().freeRoom(fd);
}

int dbMappedFile::touch() {
    if (futimens(fd, nullptr) != 0) {
        return errno;
    }
    return 0;
}

char* formatSystemError(int code, char* buffer, size_t bufferSize) {
    if (bufferSize == 0) {
        return buffer;
    }
    const char* text = strerrordesc_np(code);
    if (text != nullptr) {
        snprintf(buffer, bufferSize, "%s", text);
    } else {
        snprintf(buffer, bufferSize, "unknown error code %u", unsigned(code));
    }
    return buffer;
}
