// The database file: layout of a new file and the mapped view.
#include "engine/core/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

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

namespace {

// A balanced tree of all the nodes a file can hold (2^23 of 512 bytes) is less than 34 levels deep; a
// deeper one was not built by the engine, and its recursive walks could run out of stack.
const int maxTreeDepth = 64;

// The checks of an opened file, over the bytes of the file alone.
class fileCheck {
  public:
    fileCheck(const char* base, size_t size) : base(base), size(size) {}

    // The area [pos, pos + length) lies in the file.
    bool holds(uint64_t pos, uint64_t length) const { return pos <= size && length <= size - pos; }

    bool isIndexArea(uint32_t offset, uint32_t capacity) const {
        return offset >= dbPageSize && offset % dbAllocationQuantum == 0 && capacity >= dbFirstUserId &&
               holds(offset, uint64_t(capacity) * sizeof(offs_t));
    }

    // The root's index areas lie in the file and its counts fit them; `working` roots are only
    // checked as far as the open reads them.
    bool isRoot(const dbFileRoot& r) const {
        return isIndexArea(r.indexOffset, r.indexCapacity) &&
               isIndexArea(r.shadowIndexOffset, r.shadowIndexCapacity) && r.indexUsed >= dbFirstUserId &&
               r.indexUsed <= r.indexCapacity && r.indexUsed <= r.shadowIndexCapacity &&
               (r.freeListHead == 0 || (r.freeListHead >= dbFirstUserId && r.freeListHead < r.indexUsed));
    }

    // Each bitmap page is either not created or a whole page object in the file; the first exists.
    bool hasBitmapPages(const offs_t* index) const {
        for (oid_t oid = dbBitmapId; oid < dbFirstUserId; oid++) {
            offs_t entry = index[oid];
            if (entry & dbFreeHandleMarker) {
                if (oid == dbBitmapId) {
                    return false;
                }
                continue;
            }
            offs_t pos = entry & ~dbFlagsMask;
            if ((entry & dbFlagsMask) != dbPageObjectMarker || pos % dbPageSize != 0 || !holds(pos, dbPageSize)) {
                return false;
            }
        }
        return true;
    }

    // `length` bytes at `pos` can be an object: inside the file, on the allocation grid, past the header
    // page and apart from the root's two index areas.
    bool isObjectPlace(const dbFileRoot& r, uint64_t pos, uint64_t length) const {
        auto apart = [&](uint64_t area, uint64_t areaLength) {
            return pos + length <= area || area + areaLength <= pos;
        };
        return pos % dbAllocationQuantum == 0 && pos >= dbPageSize && holds(pos, length) &&
               apart(r.indexOffset, uint64_t(r.indexCapacity) * sizeof(offs_t)) &&
               apart(r.shadowIndexOffset, uint64_t(r.shadowIndexCapacity) * sizeof(offs_t));
    }

    // The position of the object of the oid when its entry is live, carries the marker and names a place
    // of `length` bytes that can be an object; 0 when not.
    offs_t objectAt(const dbFileRoot& r, const offs_t* index, oid_t oid, offs_t marker, size_t length) const {
        if (oid < dbFirstUserId || oid >= r.indexUsed) {
            return 0;
        }
        offs_t entry = index[oid];
        if ((entry & (dbFreeHandleMarker | dbFlagsMask)) != marker) {
            return 0;
        }
        offs_t pos = entry & ~dbFlagsMask;
        return isObjectPlace(r, pos, length) ? pos : 0;
    }

    // The tree of the header oid; `seen` holds the nodes of the trees checked before.
    bool isTree(const dbFileRoot& r, const offs_t* index, oid_t treeOid, std::vector<uint64_t>& seen,
                std::vector<std::pair<oid_t, int>>& pending) const {
        offs_t at = objectAt(r, index, treeOid, dbTtreeMarker, sizeof(dbTtree));
        if (at == 0) {
            return false;
        }
        dbTtree tree;
        memcpy(&tree, base + at, sizeof tree);
        pending.clear();
        if (tree.root != 0) {
            pending.emplace_back(tree.root, 1);
        }
        while (!pending.empty()) {
            auto [nodeOid, depth] = pending.back();
            pending.pop_back();
            offs_t pos = objectAt(r, index, nodeOid, dbTtreeNodeMarker, sizeof(dbTtreeNode));
            if (pos == 0 || depth > maxTreeDepth) {
                return false;
            }
            uint64_t& word = seen[nodeOid / 64];
            uint64_t bit = uint64_t(1) << (nodeOid % 64);
            if (word & bit) {
                return false;  // a node of two trees, or a child that leads back up
            }
            word |= bit;
            dbTtreeNode node;
            memcpy(&node, base + pos, sizeof node);
            if (node.itemCount < 1 || node.itemCount > dbTtreeNode::maxItems) {
                return false;
            }
            for (int i = 0; i < node.itemCount; i++) {
                if (objectAt(r, index, node.itemOids[i], dbRecordMarker, sizeof(dbRecord)) == 0) {
                    return false;
                }
            }
            for (oid_t child : {node.leftChild, node.rightChild}) {
                if (child != 0) {
                    pending.emplace_back(child, depth + 1);
                }
            }
        }
        return true;
    }

    // The record of the oid, or null when its entry does not name a whole record of at least `minimum`
    // bytes at a place of an object.
    const char* record(const dbFileRoot& r, oid_t oid, size_t minimum) const {
        if (oid == 0 || oid >= r.indexUsed) {
            return nullptr;
        }
        offs_t entry = indexOf(r)[oid];
        if ((entry & (dbFreeHandleMarker | dbFlagsMask)) != 0 || !isObjectPlace(r, entry, sizeof(dbRecord))) {
            return nullptr;
        }
        uint32_t recordSize;
        memcpy(&recordSize, base + entry, sizeof recordSize);
        if (recordSize < minimum || !isObjectPlace(r, entry, recordSize)) {
            return nullptr;
        }
        return base + entry;
    }

    // A text of a record: it starts inside the record's `limit` bytes from `from`, fits them, and a
    // NUL ends it before their end.
    static bool isText(const char* from, size_t limit, const dbVarying& text) {
        return text.offs < limit && text.size <= limit - text.offs &&
               memchr(from + text.offs, 0, limit - text.offs) != nullptr;
    }

    // A table record whose name and field records lie inside it.
    static bool isTableRecord(const char* rec) {
        dbTable table;
        memcpy(&table, rec, sizeof table);
        if (!isText(rec, table.size, table.name)) {
            return false;
        }
        if (table.fields.size != 0 &&
            (table.fields.offs < sizeof(dbTable) || table.fields.offs > table.size ||
             table.fields.size > (table.size - table.fields.offs) / sizeof(dbField))) {
            return false;
        }
        for (uint32_t i = 0; i < table.fields.size; i++) {
            size_t at = table.fields.offs + i * sizeof(dbField);
            dbField field;
            memcpy(&field, rec + at, sizeof field);
            size_t limit = table.size - at;
            if (!isText(rec + at, limit, field.name) || !isText(rec + at, limit, field.tableName) ||
                !isText(rec + at, limit, field.inverse)) {
                return false;
            }
        }
        return true;
    }

    // The table record and the record its lastRow names, which a recovery writes a link of: the last
    // of the table's chain, the first or the next of the record it names before it.
    bool isTableWithLastRow(const dbFileRoot& r, const char* rec) const {
        if (rec == nullptr || !isTableRecord(rec)) {
            return false;
        }
        dbTable table;
        memcpy(&table, rec, sizeof table);
        if (table.lastRow == 0) {
            return true;
        }
        const char* last = record(r, table.lastRow, sizeof(dbRecord));
        if (last == nullptr) {
            return false;
        }
        oid_t prev = reinterpret_cast<const dbRecord*>(last)->prev;
        if (prev == 0) {
            return table.firstRow == table.lastRow;
        }
        const char* before = record(r, prev, sizeof(dbRecord));
        return before != nullptr && reinterpret_cast<const dbRecord*>(before)->next == table.lastRow;
    }

    // The metatable and the chain of table records that the schema load walks.
    bool hasTables(const dbFileRoot& r) const {
        const char* meta = record(r, dbMetaTableId, sizeof(dbTable));
        if (!isTableWithLastRow(r, meta)) {
            return false;
        }
        dbTable metatable;
        memcpy(&metatable, meta, sizeof metatable);
        if (metatable.nRows > r.indexUsed) {
            return false;
        }
        oid_t oid = metatable.firstRow;
        oid_t last = 0;
        for (uint32_t n = 0; n < metatable.nRows; n++) {
            const char* rec = record(r, oid, sizeof(dbTable));
            if (!isTableWithLastRow(r, rec)) {
                return false;
            }
            last = oid;
            oid = reinterpret_cast<const dbRecord*>(rec)->next;
        }
        return last == metatable.lastRow && (metatable.nRows != 0 || metatable.firstRow == 0);
    }

    // Every tree index of the tables: its header, and each node reached from it, visited once and at most
    // `maxTreeDepth` levels down, holding 1 to 125 items that are records. The tables are checked.
    bool hasTrees(const dbFileRoot& r) const {
        const offs_t* index = indexOf(r);
        std::vector<uint64_t> seen((size_t(r.indexUsed) + 63) / 64);  // nodes visited, over all the trees
        std::vector<std::pair<oid_t, int>> pending;                   // nodes to visit and their depth
        dbTable metatable;
        memcpy(&metatable, record(r, dbMetaTableId, sizeof(dbTable)), sizeof metatable);
        oid_t oid = metatable.firstRow;
        for (uint32_t n = 0; n < metatable.nRows; n++) {
            const char* rec = record(r, oid, sizeof(dbTable));
            dbTable table;
            memcpy(&table, rec, sizeof table);
            for (uint32_t i = 0; i < table.fields.size; i++) {
                dbField field;
                memcpy(&field, rec + table.fields.offs + i * sizeof(dbField), sizeof field);
                if (field.tTree != 0 && !isTree(r, index, field.tTree, seen, pending)) {
                    return false;
                }
            }
            oid = table.next;
        }
        return true;
    }

    const offs_t* indexOf(const dbFileRoot& r) const { return reinterpret_cast<const offs_t*>(base + r.indexOffset); }

  private:
    const char* base;
    size_t size;
};

}  // namespace

const char* dbCheckFile(const char* base, size_t fileSize) {
    const dbFileHeader* header = reinterpret_cast<const dbFileHeader*>(base);
    if (header->currentRoot > 1) {
        return "Database file was corrupted: invalid root index";
    }
    // A file left dirty may have grown without its header being told; a clean one has its size.
    if (header->dirty ? header->size > fileSize : header->size != fileSize) {
        return "Database file was corrupted: file size in header differs from actual file size";
    }
    if (fileSize % dbAllocationQuantum != 0 || fileSize >= dbMaxFileSize) {
        return "Database file was corrupted: invalid file size";
    }
    fileCheck check(base, fileSize);
    // A clean file is opened through both roots as they are; a dirty one through the committed root,
    // from which the working one is restored.
    const dbFileRoot& committed = header->root[header->currentRoot];
    const dbFileRoot& working = header->root[1 - header->currentRoot];
    const dbFileRoot* roots[2] = {&committed, header->dirty ? nullptr : &working};
    for (const dbFileRoot* r : roots) {
        if (r != nullptr && !check.isRoot(*r)) {
            return "Database file was corrupted: invalid object index";
        }
    }
    for (const dbFileRoot* r : roots) {
        if (r != nullptr && !check.hasBitmapPages(check.indexOf(*r))) {
            return "Database file was corrupted: invalid bitmap page";
        }
    }
    for (const dbFileRoot* r : roots) {
        if (r != nullptr && !check.hasTables(*r)) {
            return "Database file was corrupted: invalid table record";
        }
    }
    for (const dbFileRoot* r : roots) {
        if (r != nullptr && !check.hasTrees(*r)) {
            return "Database file was corrupted: invalid tree index";
        }
    }
    return nullptr;
}

int dbFileSystemCalls::sync(int, void* address, size_t length) {
    return msync(address, length, MS_SYNC) == 0 ? 0 : errno;
}

int dbFileSystemCalls::reserve(int fd, size_t offset, size_t length) {
    return posix_fallocate(fd, off_t(offset), off_t(length));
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
    // Read the existing content in before use.
    volatile char sink = 0;
    for (size_t pos = 0; pos < fileSize; pos += dbPageSize) {
        sink = sink + mappedBase[pos];
    }
    return 0;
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
    if (newSize >= dbMaxFileSize) {
        code = EFBIG;
    } else if (!readOnly) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            code = errno;
        } else if (size_t(st.st_size) < newSize) {
            // Reserve the blocks now, so that a full disk fails here and not on a later write.
            code = fileSystem().reserve(fd, size_t(st.st_size), newSize - size_t(st.st_size));
        }
    }
    if (code == 0) {
        code = mapView(newSize);
    }
    if (code != 0) {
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

size_t dbMappedFile::fileSize() const {
    struct stat st;
    return fstat(fd, &st) == 0 ? size_t(st.st_size) : mappedSize;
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
