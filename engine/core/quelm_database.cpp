#include "engine/core/quelm_database.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <new>

#include "engine/core/class.h"
#include "engine/core/internal/table_members.h"

namespace {

bool isLiveRecord(offs_t entry) { return (entry & (dbFreeHandleMarker | dbFlagsMask)) == 0; }

// File systems on which the database is not opened without a folder given: remote and optical ones.
bool isRemoteOrOptical(const char* folder) {
    struct statfs fs;
    if (statfs(folder, &fs) != 0) {
        return true;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC:
        case CODA_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
        case NCP_SUPER_MAGIC:
        case ISOFS_SUPER_MAGIC:
        case UDF_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

const char sharedEmpty[1] = {0};

}  // namespace

// ---- the database object ----

quelmDatabase::quelmDatabase(uint8_t accessType, size_t initSize, size_t extensionQuantum, size_t initIndexSize,
                             int nThreads)
    : dbDatabase(accessType, initSize, extensionQuantum, initIndexSize, nThreads) {}

quelmDatabase::~quelmDatabase() {
    if (isOpen()) {
        close();
    }
}

bool quelmDatabase::open(const char* dbName, const char* fileName, unsigned waitLockTimeout, unsigned commitDelaySec) {
    // Dates and times formatted from now on follow the user's settings. Numbers keep the C conventions:
    // query texts and the texts of requests are written and read with them.
    setlocale(LC_TIME, "");
    if (rootPath.empty()) {
        char folder[PATH_MAX];
        if (getcwd(folder, sizeof folder) == nullptr || isRemoteOrOptical(folder)) {
            return false;
        }
        rootPath = folder;
    }
    name = dbName;
    std::string defaultFile;
    if (fileName == nullptr) {
        defaultFile = rootPath;
        if (defaultFile.back() != '/') {
            defaultFile += '/';
        }
        defaultFile += std::string(dbName) + ".kor";
        fileName = defaultFile.c_str();
    }
    return dbDatabase::open(dbName, fileName, waitLockTimeout, commitDelaySec);
}

bool quelmDatabase::touchFile() { return file.touch() == 0; }

int quelmDatabase::getNumberOfUsers() {
    if (!isOpen()) {
        return 0;
    }
    dbMonitorSection section(this);
    return int(monitor->userCount);
}

bool dbIsRecordOf(dbDatabase* db, dbTableDescriptor* table, oid_t oid) {
    if (!isLiveRecord(db->getIndexEntry(oid)) || table->database != db || table->tableOid == 0) {
        return false;
    }
    return db->tableMembers->holds(db, table, oid, db->monitor->commitCount, db->modified);
}

bool dbKnowsMembersOf(dbDatabase* db, dbTableDescriptor* table) {
    return table->database == db && table->tableOid != 0 &&
           db->tableMembers->knows(table->tableOid, db->monitor->commitCount);
}

// ---- the string pool ----

quelmBuffer::block* quelmBuffer::block::create(size_t size) {
    void* memory = ::operator new(sizeof(block) + size);
    return new (memory) block{nullptr, size};
}

quelmBuffer::quelmBuffer() : offset(0), first(block::create(512)), current(first) {}

quelmBuffer::~quelmBuffer() {
    for (block* b = first; b != nullptr;) {
        block* next = b->next;
        ::operator delete(b);
        b = next;
    }
}

// A block keeps at least one byte beyond the text and its NUL. A text that does not fit goes to the start
// of the next block of the chain with room for it, or of a new block at least twice the size of the last
// one: the pool grows in proportion to what it holds.
char* quelmBuffer::reserve(size_t length) {
    if (length > SIZE_MAX / 4) {
        throw std::bad_alloc();
    }
    while (offset + length + 1 >= current->size) {
        if (current->next == nullptr) {
            current->next = block::create(std::max(current->size * 2, length + 2));
        }
        current = current->next;
        offset = 0;
    }
    char* text = current->data() + offset;
    offset += length + 1;
    return text;
}

const char* quelmBuffer::copyString(const char* text) {
    if (text == nullptr || *text == '\0') {
        return sharedEmpty;
    }
    size_t length = strlen(text);
    char* copy = reserve(length);
    memcpy(copy, text, length + 1);
    return copy;
}

char* quelmBuffer::allocate(size_t n) { return reserve(n); }

void quelmBuffer::reset() {
    current = first;
    offset = 0;
}
