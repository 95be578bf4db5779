// The database file: its layout, its sizes and limits, and the mapped view of it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little, "the file is little-endian and read in place");

typedef uint32_t oid_t;   // object identifier: index into the object index, 0 = null
typedef uint32_t offs_t;  // position in the file

// Sizes of the file format.
const size_t dbPageSize = 4096;
const size_t dbAllocationQuantum = 16;
const size_t dbHandlesPerPage = dbPageSize / sizeof(offs_t);                   // 1024 index entries per page
const size_t dbBitmapSegmentSize = dbPageSize * 8 * dbAllocationQuantum;      // 512 KB covered by one bitmap page
const size_t dbBitmapSegmentQuanta = dbPageSize * 8;                           // 32768 quanta per bitmap page
const size_t dbBitmapPages = 8192;                                            // they cover 4 GB
const size_t dbBitmapBytesPerPage = dbPageSize / dbAllocationQuantum / 8;      // 32 bitmap bytes per file page
const size_t dbMaxFileSize = dbBitmapPages * dbBitmapSegmentSize;             // 4 GB
const size_t dbDefaultInitSize = 1024 * 1024;
const size_t dbBitmapPageSpan = dbBitmapSegmentSize - dbPageSize;             // 520192: a page also covers itself

// Reserved object identifiers.
const oid_t dbNullOid = 0;
const oid_t dbMetaTableId = 1;
const oid_t dbBitmapId = 2;                                   // bitmap page k has oid 2 + k
const oid_t dbFirstUserId = dbBitmapId + dbBitmapPages;       // 8194

// Index entries: bit 31 marks a free oid; otherwise a position with a kind marker in bits 0 to 2.
const offs_t dbFreeHandleMarker = 0x80000000;
const offs_t dbFlagsMask = 7;
enum dbObjectMarker : offs_t {
    dbRecordMarker = 0,         // table row or table record: its size is its first word
    dbPageObjectMarker = 1,     // bitmap page or hash bucket page
    dbTtreeMarker = 2,
    dbTtreeNodeMarker = 3,
    dbHashTableMarker = 4,
    dbHashTableItemMarker = 5,
    dbMarkerCount = 6
};
// Size of the internal objects by marker (records carry their own size).
extern const size_t dbInternalObjectSize[dbMarkerCount];

// Version written into new files (never compared).
const uint32_t dbMajorVersion = 2;
const uint32_t dbMinorVersion = 86;

struct dbFileRoot {
    uint32_t indexOffset;
    uint32_t shadowIndexOffset;
    uint32_t indexCapacity;
    uint32_t shadowIndexCapacity;
    uint32_t indexUsed;
    uint32_t freeListHead;
};
static_assert(sizeof(dbFileRoot) == 24);

struct dbFileHeader {
    uint32_t size;
    uint32_t currentRoot;
    uint32_t dirty;
    uint32_t initialized;
    dbFileRoot root[2];
    uint32_t majorVersion;
    uint32_t minorVersion;
};
static_assert(sizeof(dbFileHeader) == 72);

// Header of every record.
struct dbRecord {
    uint32_t size;  // header included
    oid_t next;
    oid_t prev;
};
static_assert(sizeof(dbRecord) == 12);

// A string or array in a record's fixed part: size or count, and offset from the start of the record.
struct dbVarying {
    uint32_t size;
    uint32_t offs;
};
static_assert(sizeof(dbVarying) == 8);

// Stored description of one field (offsets of its strings count from the field record).
struct dbField {
    dbVarying name;
    dbVarying tableName;
    dbVarying inverse;
    uint32_t type;
    uint32_t offset;
    uint32_t size;
    oid_t hashTable;
    oid_t tTree;
};
static_assert(sizeof(dbField) == 44);

// Stored description of one table: a record of the metatable.
struct dbTable {
    uint32_t size;  // record header
    oid_t next;
    oid_t prev;
    dbVarying name;
    dbVarying fields;
    uint32_t fixedSize;
    uint32_t nRows;
    uint32_t nColumns;
    oid_t firstRow;
    oid_t lastRow;
};
static_assert(sizeof(dbTable) == 48);

// Header of a T-tree index (kind marker 2).
struct dbTtree {
    oid_t root;  // 0 when the tree is empty
};
static_assert(sizeof(dbTtree) == 4);

// A node of a T-tree index (kind marker 3).
struct dbTtreeNode {
    static const int maxItems = 125;

    oid_t leftChild;
    oid_t rightChild;
    int8_t balanceFactor;  // -1 left higher, 0 equal, +1 right higher
    uint8_t padding;       // never written
    uint16_t itemCount;
    oid_t itemOids[maxItems];  // the first itemCount in key order
};
static_assert(sizeof(dbTtreeNode) == 512);

// Header of a hash index (kind marker 4).
struct dbHashTable {
    uint32_t size;          // number of chains: 2^k - 1
    uint32_t used;          // chains that are not empty
    oid_t firstBucketPage;  // the bucket pages have consecutive oids from here
};
static_assert(sizeof(dbHashTable) == 12);

// One record in a chain of a hash index (kind marker 5).
struct dbHashTableItem {
    oid_t next;
    oid_t record;
    uint32_t hash;  // full hash of the record's key
};
static_assert(sizeof(dbHashTableItem) == 12);

// The hash of a key: h = h * 31 + byte over its bytes.
inline uint32_t dbHashCode(const void* key, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(key);
    uint32_t h = 0;
    for (size_t i = 0; i < length; i++) {
        h = h * 31 + p[i];
    }
    return h;
}

inline size_t dbAlign(size_t size, size_t alignment) { return (size + alignment - 1) & ~(alignment - 1); }

// Index capacity C of a new file from the requested initial index size.
size_t dbIndexCapacity(size_t initIndexSize);
// Initial file size S from the requested size and the index capacity.
size_t dbInitialFileSize(size_t initSize, size_t indexCapacity);

// Lays out a new file in the mapping at base (steps 1 to 4: header, both indexes, bitmap pages).
// Returns the number of bitmap pages placed.
size_t dbLayoutNewFile(char* base, size_t indexCapacity, size_t fileSize);

// Size of the metatable record of a new file, the first object its layout allocates.
size_t dbMetatableRecordSize();

// The calls through which the database file reaches the disk: syncing the mapped view and reserving
// the blocks of a growing file. A full or failing disk shows here first; tests put their own in place
// to make these calls fail or pause.
class dbFileSystemCalls {
  public:
    virtual ~dbFileSystemCalls() = default;
    // Writes the mapped range through to the disk; 0 or the system error code.
    virtual int sync(int fd, void* address, size_t length);
    // Gives the file its blocks from `offset` for `length` bytes, growing it; 0 or the system error code.
    virtual int reserve(int fd, size_t offset, size_t length);
    // The bytes free on the file's disk for the program (the blocks the system lets it take); unknownRoom
    // when the system cannot tell.
    virtual size_t freeRoom(int fd);
    static const size_t unknownRoom = SIZE_MAX;

    // The calls every mapped file of the process uses; null puts the system's own back.
    static void install(dbFileSystemCalls* calls);
};

// The bytes free for the program on the disk that holds the path, counted as freeRoom counts them;
// dbFileSystemCalls::unknownRoom when the system cannot tell.
size_t dbFreeRoomAt(const char* path);

// The database file mapped into the process. The view lives at the start of an address range reserved
// for the largest possible file, so its base address never moves while the file grows.
class dbMappedFile {
  public:
    dbMappedFile() = default;
    ~dbMappedFile();
    dbMappedFile(const dbMappedFile&) = delete;
    dbMappedFile& operator=(const dbMappedFile&) = delete;

    // Each returns 0 on success or the system error code.
    int open(const char* fileName, const char* mappingName, bool readOnly, size_t initSize);
    int flush();
    // Writes bytes of the view through the file at their place, page by page; the view shows them at
    // once. A page written so is not made writable in the mapping, so writing it back later needs no
    // flush of the processors' address caches.
    int writeAt(size_t offset, const void* data, size_t length);
    // Drops the view's page-table entries; the data stays in the file's cache and maps again at its
    // next use. Writing back pages that no entry maps costs no flush of every processor's address
    // cache per page, which is most of the time a sync of many changed pages takes.
    void unmapPages();
    // Maps the view's pages again for reading, at once rather than one fault at a time.
    void mapPages();
    // Maps a range of the view's pages for writing, at once rather than one fault at a time; their
    // bytes stay as they are (the pages count as changed).
    void mapPagesForWriting(size_t offset, size_t length);
    // Grows the view (and a writable file) to the new size at the same base; grown space reads as zero.
    // A writable file that could not be grown is cut back to its size before.
    int setSize(size_t newSize, const char* newMappingName);
    // Cuts the file back to the size when it is longer (a growth that failed on the way leaves it so);
    // 0 or the system error code.
    int cutBack(size_t size);
    int close();
    int touch();
    // Size of the file itself (the view may be smaller until it is remapped).
    size_t fileSize() const;
    // The bytes free on the file's disk (dbFileSystemCalls::freeRoom).
    size_t freeRoom() const;

    char* base() const { return mappedBase; }
    size_t size() const { return mappedSize; }
    const char* name() const { return mappingName.c_str(); }

  private:
    int mapView(size_t newSize);
    // Reads the view's first bytes in from the disk, in order, and maps their pages.
    void readIn(size_t length);

    int fd = -1;
    std::string mappingName;
    char* mappedBase = nullptr;
    size_t mappedSize = 0;
    bool readOnly = false;
};

// The system's text for an error code, or "unknown error code %u"; cut to the buffer size.
char* formatSystemError(int code, char* buffer, size_t bufferSize);
