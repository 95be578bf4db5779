// Object storage inside a transaction: object identifiers, the allocation bitmap, copies of shared
// objects before their first change, file growth and the record chains of tables.
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include "engine/core/database.h"
#include "engine/core/internal/table_members.h"

namespace {

// Per byte value of the bitmap: free quanta at the low end, at the high end, the longest free run
// inside the byte and the bit where it starts.
struct dbBitmapTables {
    // A clear bit is a free quantum and bits count from the low end. For v = 0x18, with bits 3 and
    // 4 taken, the four values are 3, 3, 3 and 0.
    uint8_t lowFree[256];
    uint8_t highFree[256];
    uint8_t longestRun[256];
    uint8_t runStart[256];

    dbBitmapTables() {
        for (int v = 0; v < 256; v++) {
            int low = 0;
            while (low < 8 && !(v & (1 << low))) {
                low++;
            }
            int high = 0;
            while (high < 8 && !(v & (0x80 >> high))) {
                high++;
            }
            // Only a longer run replaces the best one, so among equal runs the lowest start stays.
            // 0xFF leaves a length of 0, which no request of a quantum or more can match.
            int best = 0, bestStart = 0, run = 0;
            for (int b = 0; b < 8; b++) {
                if (v & (1 << b)) {
                    run = 0;
                } else if (++run > best) {
                    best = run;
                    bestStart = b - run + 1;
                }
            }
            lowFree[v] = uint8_t(low);
            highFree[v] = uint8_t(high);
            longestRun[v] = uint8_t(best);
            runStart[v] = uint8_t(bestStart);
        }
    }
};

const dbBitmapTables bitmapTables;

// Keeps a chosen place on the reservation chain for a scope, also when an exception leaves it.
template <class T>
class dbReservation {
  public:
    // The node is linked in by address, not copied, so it must outlive this object.
    dbReservation(T*& chain, T* node) : head(chain), saved(chain) {
        node->next = chain;
        head = node;
    }
    // Puts back the head seen at construction, which drops this node and whatever was linked after
    // it; nested reservations therefore have to end in reverse order.
    ~dbReservation() { head = saved; }
    dbReservation(const dbReservation&) = delete;
    dbReservation& operator=(const dbReservation&) = delete;

  private:
    T*& head;
    T* saved;
};

}  // namespace

dbSmallBuffer::dbSmallBuffer(size_t size) {
    buf = size > sizeof smallBuf ? new char[size] : smallBuf;
}

dbSmallBuffer::~dbSmallBuffer() {
    if (buf != smallBuf) {
        delete[] buf;
    }
}

//
// Object identifiers and objects
//

oid_t dbDatabase::allocateIds(size_t n) {
    setDirty();
    dbFileRoot& root = workingRoot();
    // A single id comes from the free list when there is one. Several ids must be consecutive,
    // which only the end of the index gives. A reused entry keeps its free marker until the caller
    // sets a position.
    if (n == 1 && root.freeListHead != 0) {
        oid_t oid = root.freeListHead;
        root.freeListHead = currIndex[oid] & ~dbFreeHandleMarker;
        markIndexPageDirty(oid);
        return oid;
    }
    if (root.indexCapacity < currIndexSize + n) {
        size_t oldCapacity = root.indexCapacity;
        size_t newCapacity = oldCapacity * 2;
        // Doubling goes on until the old capacity plus n fits: with a capacity of 1024 and n =
        // 3000, 2048 is too small for 4024, so 4096 is taken.
        while (newCapacity < oldCapacity + n) {
            newCapacity *= 2;
        }
        offs_t newPos = allocate(newCapacity * sizeof(offs_t));
        offs_t oldPos = root.indexOffset;
        // Copied only after allocate has returned, since allocating can move bitmap pages and
        // write their new positions into the current index.
        memcpy(baseAddr + newPos, currIndex, currIndexSize * sizeof(offs_t));
        root.indexOffset = newPos;
        root.indexCapacity = uint32_t(newCapacity);
        index[1 - monitor->currentRoot] = currIndex = reinterpret_cast<offs_t*>(baseAddr + newPos);
        // Freed once the new index is in use, so that entries changed while the bits are cleared
        // land in the new array.
        free(oldPos, oldCapacity * sizeof(offs_t));
    }
    oid_t oid = oid_t(currIndexSize);
    currIndexSize += n;
    root.indexUsed = uint32_t(currIndexSize);
    return oid;
}

// Each freed entry holds the previous list head together with the free marker, so the list lives
// in the index itself and 0 ends it. Freeing 10 to 12 leaves 12 at the head, followed by 11 and
// 10.
void dbDatabase::freeIds(oid_t oid, size_t n) {
    dbFileRoot& root = workingRoot();
    for (size_t i = 0; i < n; i++, oid++) {
        setPos(oid, root.freeListHead | dbFreeHandleMarker);
        root.freeListHead = oid;
    }
}

char* dbDatabase::getRow(oid_t oid) const {
    dbAssert(oid < currIndexSize);
    offs_t pos = currIndex[oid];
    dbAssert(!(pos & (dbFreeHandleMarker | dbFlagsMask)));
    return baseAddr + pos;
}

// The first change to a shared record moves it: allocate copies it and redirects its index entry,
// while the committed image stays where it was. Later calls in the transaction find it unshared
// and return the same copy.
char* dbDatabase::getWritableRow(oid_t oid) {
    dbAssert(oid < currIndexSize);
    offs_t pos = currIndex[oid];
    dbAssert(!(pos & (dbFreeHandleMarker | dbFlagsMask)));
    if (isShared(oid)) {
        size_t size = reinterpret_cast<dbRecord*>(baseAddr + pos)->size;
        allocate(size, oid);
        shadowBitmapPages(pos, size);
    }
    return baseAddr + currIndex[oid];
}

// Works for any object kind: the low bits of the entry give the size, except for records, which
// carry their own. markQuanta and free come here for bitmap pages, so this and allocate can call
// each other recursively.
char* dbDatabase::getWritablePage(oid_t oid) {
    offs_t entry = currIndex[oid];
    dbAssert(!(entry & dbFreeHandleMarker));
    if (isShared(oid)) {
        offs_t pos = entry & ~dbFlagsMask;
        size_t marker = entry & dbFlagsMask;
        size_t size = marker == dbRecordMarker ? reinterpret_cast<dbRecord*>(baseAddr + pos)->size
                                               : dbInternalObjectSize[marker];
        // Copy first: a bitmap page may cover its own old place.
        allocate(size, oid);
        // The old quanta stay marked as taken; only writable copies of the bitmap pages covering
        // them are made, since the commit releases the space.
        shadowBitmapPages(pos, size);
    }
    return baseAddr + (currIndex[oid] & ~dbFlagsMask);
}

// Gives the record an area of the new size and carries over only its header. When the place
// changes, the rest of the old contents is not copied, so a caller that needs them must keep them
// itself.
char* dbDatabase::reallocateRowArea(oid_t oid, size_t newSize) {
    offs_t pos = currIndex[oid];
    dbRecord* old = reinterpret_cast<dbRecord*>(baseAddr + pos);
    size_t oldSize = old->size;
    oid_t next = old->next;
    oid_t prev = old->prev;
    offs_t newPos = pos;
    if (isShared(oid)) {
        shadowBitmapPages(pos, oldSize);  // the old image stays for the committed state
        newPos = allocate(newSize);
        setPos(oid, newPos);
    } else if (oldSize != newSize) {
        // The new place is chosen while the old one is still marked as taken, so the two areas
        // cannot overlap and the old contents remain readable beside the new.
        newPos = allocate(newSize);
        setPos(oid, newPos);
        free(pos, oldSize);
    }
    dbRecord* record = reinterpret_cast<dbRecord*>(baseAddr + newPos);
    record->size = uint32_t(newSize);
    record->next = next;
    record->prev = prev;
    return baseAddr + newPos;
}

oid_t dbDatabase::allocateInternalObject(int marker) {
    oid_t oid = allocateIds(1);
    offs_t pos = allocate(dbInternalObjectSize[marker]);
    // Positions are multiples of the allocation quantum, which leaves the low bits free to hold
    // the marker.
    setPos(oid, pos | offs_t(marker));
    return oid;
}

// The size has to be found before the id is freed, because freeIds overwrites the entry that holds
// the position and the marker.
void dbDatabase::freeObject(oid_t oid) {
    offs_t entry = currIndex[oid];
    offs_t pos = entry & ~dbFlagsMask;
    size_t marker = entry & dbFlagsMask;
    size_t size = marker == dbRecordMarker ? reinterpret_cast<dbRecord*>(baseAddr + pos)->size
                                           : dbInternalObjectSize[marker];
    if (isShared(oid)) {
        shadowBitmapPages(pos, size);  // the commit releases the space
    } else {
        free(pos, size);
    }
    freeIds(oid, 1);
}

// Tests an index entry without reading the object: the id range, the exact marker, the alignment,
// the file's bounds, and that the bytes overlap neither index array.
bool dbDatabase::isPlacedObject(oid_t oid, offs_t marker, size_t size) const {
    if (oid < dbFirstUserId || oid >= currIndexSize) {
        return false;
    }
    const offs_t entry = currIndex[oid];
    if ((entry & (dbFreeHandleMarker | dbFlagsMask)) != marker) {
        return false;
    }
    const uint64_t pos = entry & ~dbFlagsMask;
    const uint64_t end = pos + size;
    // The indexes as the transaction took them: the one it reads, and the committed one beside it.
    auto apart = [&](const offs_t* area, size_t entries) {
        const uint64_t from = uint64_t(reinterpret_cast<const char*>(area) - baseAddr);
        // Half-open ranges that only touch do not overlap: an object at 8192 to 8256 is apart from
        // an index that begins at 8256.
        return end <= from || from + entries * sizeof(offs_t) <= pos;
    };
    const offs_t* other = index[0] == currIndex ? index[1] : index[0];
    return pos % dbAllocationQuantum == 0 && pos >= dbPageSize && end <= file.size() &&
           apart(currIndex, currIndexSize) && (other == nullptr || apart(other, committedIndexSize));
}

const char* dbDatabase::getChainRow(oid_t oid, oid_t prev) {
    // Two steps are needed: the header may be read only once it is known to lie in the file, and
    // the size it gives is then checked in the same way. Matching prev against the record the
    // caller came from catches links that lead to the wrong place.
    if (isPlacedObject(oid, dbRecordMarker, sizeof(dbRecord))) {
        const char* record = baseAddr + currIndex[oid];
        dbRecord head;
        memcpy(&head, record, sizeof head);
        if (head.prev == prev && head.size >= sizeof(dbRecord) && isPlacedObject(oid, dbRecordMarker, head.size)) {
            return record;
        }
    }
    failDamaged(recordChainDamaged);
}

//
// Space
//

bool dbDatabase::isReserved(offs_t pos, size_t size) const {
    // The chain lists places already chosen whose bits may not be set yet. The ends are exclusive,
    // so a place starting at 4160 does not collide with a reservation of 64 bytes at 4096.
    for (dbLocation* r = reservedChain; r != nullptr; r = r->next) {
        if (pos < r->pos + r->size && r->pos < pos + size) {
            return true;
        }
    }
    return false;
}

// Copies the bytes and repoints the entry with its flag bits kept. The old place is not released
// here.
void dbDatabase::copyObject(oid_t oid, offs_t pos, size_t size) {
    offs_t entry = currIndex[oid];
    memcpy(baseAddr + pos, baseAddr + (entry & ~dbFlagsMask), size);
    setPos(oid, pos | (entry & dbFlagsMask));
}

// Marks quanta allocated in the working bitmap; a page set to all ones has no free run left.
void dbDatabase::markQuanta(size_t quantum, size_t count) {
    while (count != 0) {
        oid_t page = oid_t(quantum / dbBitmapSegmentQuanta + dbBitmapId);
        size_t bit = quantum % dbBitmapSegmentQuanta;
        size_t chunk = std::min(count, dbBitmapSegmentQuanta - bit);
        // This can allocate a copy of the bitmap page, and so run another search before the bits
        // below are set; the caller's reservation keeps that search off the same place.
        uint8_t* map = reinterpret_cast<uint8_t*>(getWritablePage(page));
        size_t from = bit, to = bit + chunk;
        // Single bits up to a byte boundary, then whole bytes, then the remaining bits. For quanta
        // 5 to 21 that is bits 5 to 7, byte 1, and bits 16 to 21.
        while (from < to && (from & 7) != 0) {
            map[from >> 3] |= uint8_t(1 << (from & 7));
            from++;
        }
        if (to - from >= 8) {
            memset(map + (from >> 3), 0xFF, (to - from) >> 3);
            from += (to - from) & ~size_t(7);
        }
        while (from < to) {
            map[from >> 3] |= uint8_t(1 << (from & 7));
            from++;
        }
        if (chunk == dbBitmapSegmentQuanta) {
            bitmapPageAvailableSpace[page] = 0;
        }
        quantum += chunk;
        count -= chunk;
    }
}

// Finds a free run by next fit from a cursor, reserves it, grows the file if needed and marks the
// bits. With a nonzero oid, the object is also copied there and its index entry redirected before
// the marking.
offs_t dbDatabase::allocate(size_t size, oid_t oid) {
    setDirty();
    size = dbAlign(size, dbAllocationQuantum);
    const size_t n = size / dbAllocationQuantum;
    // Sizes of whole pages get page-aligned places and a cursor of their own, so they do not
    // advance the cursor of the smaller objects.
    const bool pageObject = size % dbPageSize == 0;
    oid_t& cursorPage = pageObject ? currPBitmapPage : currRBitmapPage;
    size_t& cursorOffs = pageObject ? currPBitmapOffs : currRBitmapOffs;
    // A cursor that points past the bitmap ids, or at a bitmap page that does not exist, starts
    // over at the first one.
    if (cursorPage >= dbFirstUserId || currIndex[cursorPage] == dbFreeHandleMarker) {
        cursorPage = dbBitmapId;
        cursorOffs = 0;
    }
    const oid_t firstPage = cursorPage;
    size_t offs = pageObject ? dbAlign(cursorOffs, dbBitmapBytesPerPage) : cursorOffs;

    // Searches the existing bitmap pages from `page` (at byte `offs`) up to `lastPage`; `holes` carries
    // a run of free quanta from byte to byte and page to page.
    offs_t pos = 0;
    size_t foundOffs = 0;
    auto search = [&](oid_t& page, oid_t lastPage, size_t offs, size_t& holes) -> bool {
        for (; page < lastPage && currIndex[page] != dbFreeHandleMarker; page++, offs = 0) {
            size_t need = std::min(n - holes, dbBitmapSegmentQuanta);
            // The stored number is a need that already failed in this page, so an equal or larger
            // need skips it. Skipping also breaks the run carried in holes.
            if (bitmapPageAvailableSpace[page] <= int32_t(need)) {
                holes = 0;
                continue;
            }
            const uint8_t* map = reinterpret_cast<const uint8_t*>(getObject(page));
            const size_t pageQuantum = (page - dbBitmapId) * dbBitmapSegmentQuanta;
            const bool fromStart = offs == 0;
            size_t j = offs;
            while (j < dbPageSize) {
                uint8_t v = map[j];
                bool candidate = false;
                if (pageObject) {
                    // One taken bit spoils the whole page, so the scan jumps to the bitmap byte
                    // where the next page starts. Counting only from such bytes is what keeps the
                    // result aligned.
                    if (v != 0) {
                        j = dbAlign(j + 1, dbBitmapBytesPerPage);
                        holes = 0;
                        continue;
                    }
                    holes += 8;
                    if (holes >= n) {
                        pos = offs_t(((pageQuantum + j * 8 + 8) - n) * dbAllocationQuantum);
                        candidate = true;
                    }
                } else if (holes + bitmapTables.lowFree[v] >= n) {
                    // The run began before this byte. With n = 5, holes = 3 and two free low bits
                    // in byte 10, the place starts at quantum 80 - 3 = 77 of the page.
                    pos = offs_t(((pageQuantum + j * 8) - holes) * dbAllocationQuantum);
                    candidate = true;
                } else if (bitmapTables.longestRun[v] >= n) {
                    // The run lies inside the byte: for n = 5 and v = 0x81, the six free bits
                    // start at bit 1.
                    pos = offs_t((pageQuantum + j * 8 + bitmapTables.runStart[v]) * dbAllocationQuantum);
                    candidate = true;
                } else {
                    // Only a wholly free byte extends the run; otherwise a new one begins with the
                    // free bits at the byte's high end.
                    holes = v == 0 ? holes + 8 : bitmapTables.highFree[v];
                }
                if (candidate) {
                    if (!isReserved(pos, size)) {
                        foundOffs = j;
                        return true;
                    }
                    // Skips past a reserved place instead of testing it again: n = 20 moves on by
                    // 3 bytes. A page object's run ends at byte j, so the next byte starts a page.
                    j += pageObject ? 1 : (n + 7) / 8;
                    holes = 0;
                    continue;
                }
                j += 1;
            }
            // The bound is lowered only after a scan of the whole page that leaves no free run at
            // its end, as such a run could continue into the next page.
            if (fromStart && holes == 0 && int32_t(need) < bitmapPageAvailableSpace[page]) {
                bitmapPageAvailableSpace[page] = int32_t(need);
            }
        }
        return false;
    };

    oid_t page = firstPage;
    size_t holes = 0;
    bool found = search(page, dbFirstUserId, offs, holes);
    // Where the first pass stopped and the free run before it are kept for the growth path,
    // because the second pass overwrites both variables.
    const oid_t endPage = page;
    const size_t endHoles = holes;
    if (!found && firstPage != dbBitmapId) {
        page = dbBitmapId;
        holes = 0;
        // The first page is included again, as the first pass entered it at the cursor and not at
        // its beginning.
        found = search(page, firstPage + 1, 0, holes);
    }
    if (!found) {
        return allocateFromNewPages(endPage, endHoles, size, oid, pageObject);
    }

    dbLocation location = {pos, size, nullptr};
    // From here until the bits are set, only the reservation shows that the place is taken;
    // marking may copy bitmap pages, which searches for space again.
    dbReservation<dbLocation> reservation(reservedChain, &location);
    cursorPage = page;
    cursorOffs = foundOffs;
    extend(size_t(pos) + size);
    prepareSpace(pos, size);
    if (oid != 0) {
        // Must come before the marking: if the object is the bitmap page that covers its own new
        // place, markQuanta has to find the copy, not the shared page, which it would try to copy
        // again.
        copyObject(oid, pos, size);
    }
    markQuanta(pos / dbAllocationQuantum, n);
    return pos;
}

// No existing bitmap page has room: new bitmap pages are placed after the object at the end of the
// used area, the object taking the free run `holes` at the end of the last page.
offs_t dbDatabase::allocateFromNewPages(oid_t page, size_t holes, size_t size, oid_t oid, bool pageObject) {
    if (page >= dbFirstUserId) {
        fail(OutOfMemoryError, nullptr, int(size));
    }
    dbAssert(currIndex[page] == dbFreeHandleMarker);
    const size_t n = size / dbAllocationQuantum;
    // Normally enough pages for a whole extension step are added at once; when the bitmap ids run
    // short, only as many as the object itself needs.
    size_t pages = (std::max(extensionQuantum, size) + dbBitmapPageSpan - 1) / dbBitmapPageSpan;
    if (page + pages > dbFirstUserId) {
        pages = (size + dbBitmapPageSpan - 1) / dbBitmapPageSpan;
        if (page + pages > dbFirstUserId) {
            fail(OutOfMemoryError, nullptr, int(size));
        }
    }
    // With n = 10 and holes = 4, the object starts 4 quanta before the new area and takes its
    // first 6. The bitmap pages follow at the next page boundary.
    const size_t rest = n - holes;  // quanta of the object in the new area
    const size_t areaQuantum = (page - dbBitmapId) * dbBitmapSegmentQuanta;
    const size_t pagesPos = areaQuantum * dbAllocationQuantum + dbAlign(rest, dbPageSize / dbAllocationQuantum) *
                                                                     dbAllocationQuantum;
    const offs_t pos = offs_t((areaQuantum - holes) * dbAllocationQuantum);

    dbLocation location = {pos, size, nullptr};
    dbReservation<dbLocation> reservation(reservedChain, &location);

    extend(pagesPos + pages * dbPageSize);
    prepareSpace(pos, pagesPos + pages * dbPageSize - pos);
    for (size_t k = 0; k < pages; k++) {
        // The pages must be cleared and entered in the index before the marking below, which
        // reaches them through their ids.
        memset(baseAddr + pagesPos + k * dbPageSize, 0, dbPageSize);
        setPos(oid_t(page + k), offs_t(pagesPos + k * dbPageSize) | dbPageObjectMarker);
    }
    markQuanta(areaQuantum, rest);
    markQuanta(pagesPos / dbAllocationQuantum, pages * (dbPageSize / dbAllocationQuantum));
    oid_t& cursorPage = pageObject ? currPBitmapPage : currRBitmapPage;
    size_t& cursorOffs = pageObject ? currPBitmapOffs : currRBitmapOffs;
    // Moved to the new pages before the old last page is touched, so that a nested allocation
    // begins its search where there is room.
    cursorPage = oid_t(page + rest / dbBitmapSegmentQuanta);
    cursorOffs = 0;
    if (oid != 0) {
        copyObject(oid, pos, size);
    }
    // Left to the end because these bits are in an older bitmap page, which may be shared and need
    // a copy. That copy takes its space from the new pages, and the object itself may be that very
    // page.
    if (holes != 0) {
        markQuanta(areaQuantum - holes, holes);
    }
    return pos;
}

// Clears the bits at once, making the space available to the same transaction. Callers use it only
// for places the committed state does not need; shared objects go through shadowBitmapPages
// instead.
void dbDatabase::free(offs_t pos, size_t size) {
    dbAssert(pos != 0 && pos % dbAllocationQuantum == 0);
    size_t quantum = pos / dbAllocationQuantum;
    size_t count = dbAlign(size, dbAllocationQuantum) / dbAllocationQuantum;
    oid_t firstPage = oid_t(quantum / dbBitmapSegmentQuanta + dbBitmapId);
    size_t firstByte = (quantum % dbBitmapSegmentQuanta) / 8;
    while (count != 0) {
        oid_t page = oid_t(quantum / dbBitmapSegmentQuanta + dbBitmapId);
        size_t bit = quantum % dbBitmapSegmentQuanta;
        size_t chunk = std::min(count, dbBitmapSegmentQuanta - bit);
        uint8_t* map = reinterpret_cast<uint8_t*>(getWritablePage(page));
        size_t from = bit, to = bit + chunk;
        while (from < to && (from & 7) != 0) {
            map[from >> 3] &= uint8_t(~(1 << (from & 7)));
            from++;
        }
        if (to - from >= 8) {
            memset(map + (from >> 3), 0, (to - from) >> 3);
            from += (to - from) & ~size_t(7);
        }
        while (from < to) {
            map[from >> 3] &= uint8_t(~(1 << (from & 7)));
            from++;
        }
        // Lifts the bound kept by earlier searches, so the next one scans this page again.
        bitmapPageAvailableSpace[page] = 0x7FFFFFFF;
        quantum += chunk;
        count -= chunk;
    }
    bool small = pos % dbPageSize != 0 || size < dbPageSize;
    oid_t& cursorPage = small ? currRBitmapPage : currPBitmapPage;
    size_t& cursorOffs = small ? currRBitmapOffs : currPBitmapOffs;
    // The cursor moves back only within its own page, so that the freed place is found before
    // space further on.
    if (cursorPage == firstPage && firstByte < cursorOffs) {
        cursorOffs = firstByte;
    }
}

// The size must be at least 1. Subtracting one keeps an object that ends exactly on a segment
// boundary from touching the next bitmap page.
void dbDatabase::shadowBitmapPages(offs_t pos, size_t size) {
    size_t first = pos / dbBitmapSegmentSize;
    size_t last = (size_t(pos) + size - 1) / dbBitmapSegmentSize;
    for (size_t k = first; k <= last; k++) {
        getWritablePage(oid_t(k + dbBitmapId));
    }
}

void dbDatabase::extend(size_t size) {
    if (header->size >= size) {
        return;
    }
    if (accessType == AccessSnapshotWrite) {
        dbDatabaseThreadContext* ctx = threadContext.get();
        if (ctx != nullptr && ctx->holdsWritersCs && !ctx->holdsExclusive) {
            dbAssert(beginTransaction(lockCommit));
        }
    }
    const size_t oldSize = header->size;
    const size_t largest = dbMaxFileSize - dbPageSize;
    // The smallest growth that holds the bytes, in whole pieces, and the doubling, which keeps the number
    // of growths (each a remap in every process) to the logarithm of the file's size. The file doubles
    // while the disk has the room for it; a disk that has less gives the smallest growth, so that a write
    // that needs a page needs about a page of room, not as much again as the file.
    const size_t least = std::max(size, std::min(dbAlign(size, growthPiece), largest));
    const size_t doubled = std::max(least, std::min(oldSize * 2, largest));
    const size_t available = file.freeRoom();
    // For example, a file of 100 MB that needs 104 would double to 200; with 50 MB of room left it
    // grows to 104 instead. When the room is unknown, doubling is tried first.
    size_t newSize = available != dbFileSystemCalls::unknownRoom && doubled - oldSize > available ? least : doubled;
    int version = int(monitor->fileVersion) + 1;
    // The view grows first: the header only names a size the file has.
    int rc = file.setSize(newSize, mappingName(version).c_str());
    if ((rc == ENOSPC || rc == EDQUOT) && newSize > least) {
        // The disk had less room than it told (a growth that failed on the way is cut back already).
        newSize = least;
        rc = file.setSize(newSize, mappingName(version).c_str());
    }
    if (rc != 0) {
        try {
            fail(FileError, "Failed to extend file", rc);
        } catch (dbException& e) {
            // The exception is caught only to add how many bytes the smallest growth needed and
            // how many the disk has, then passed on.
            e.setRoom(least - oldSize, file.freeRoom());
            throw;
        }
    }
    // Reached only after the file has grown, so a failed growth leaves the recorded size and
    // version as they were.
    header->size = uint32_t(newSize);
    monitor->fileVersion = uint32_t(version);
    dbFileVersion = version;
}

void dbDatabase::startOfTransaction() {
    if (treeIndexMemo != nullptr) {
        treeIndexMemo->forgetAll();
    }
    transactionSpace = 0;
    preparedEnd = 0;
}

// Does nothing until the transaction has placed bulkLoadSpace bytes in all, so small transactions
// skip the mapping call. After that, pages are mapped ahead of the writes.
void dbDatabase::prepareSpace(size_t pos, size_t size) {
    transactionSpace += size;
    size_t end = pos + size;
    if (transactionSpace < bulkLoadSpace || end <= preparedEnd) {
        return;
    }
    size_t from = std::max(preparedEnd, pos & ~(dbPageSize - 1));
    // Reaches at least one full step past the end: with a step of 4 and an end of 9, it maps up to
    // 16. Later places below that mark return early.
    size_t to = dbAlign(end, bulkLoadStep) + bulkLoadStep;
    file.mapPagesForWriting(from, to - from);
    preparedEnd = to;
}

void dbDatabase::setDirty() {
    if (isReadOnlyMode()) {
        handleError(DatabaseReadOnly);
    }
    // Checked under the monitor's lock only while modified is unset, so later changes skip it.
    if (!modified) {
        dbMonitorSection section(this);
        refuseChangesAfterFailedFlush();
    }
    if (!header->dirty) {
        // The disk must know that the file is being changed before anything changes.
        header->dirty = 1;
        int rc = file.flush();
        if (rc != 0) {
            // Taken back so that the next attempt flushes again instead of assuming that the disk
            // already has the mark.
            header->dirty = 0;
            fail(FileError, "Failed to flush database file", rc);
        }
    }
    modified = true;
}

//
// Records in a table's chain
//

void dbDatabase::allocateRowArea(oid_t tableOid, oid_t oid, size_t size) {
    // Appends the record to the chain. The table row is made writable first, so the new lastRow
    // and nRows go to the transaction's copy. Beyond the header, the record's bytes are left for
    // the caller to fill.
    dbTable* table = reinterpret_cast<dbTable*>(getWritableRow(tableOid));
    offs_t pos = allocate(size);
    setPos(oid, pos);
    dbRecord* record = reinterpret_cast<dbRecord*>(baseAddr + pos);
    record->size = uint32_t(size);
    record->next = 0;
    record->prev = table->lastRow;
    if (table->lastRow != 0) {
        // Set in place, also in the committed last record; rollback and recovery set it back.
        reinterpret_cast<dbRecord*>(getRow(table->lastRow))->next = oid;
    } else {
        table->firstRow = oid;
    }
    table->lastRow = oid;
    table->nRows += 1;
}

oid_t dbDatabase::allocateRecord(oid_t tableOid, size_t size) {
    oid_t oid = allocateIds(1);
    allocateRowArea(tableOid, oid, size);
    tableMembers->joined(tableOid, oid, monitor->commitCount);
    return oid;
}

// Unlinks the record, then gives up its space and id. Releasing 5 from 4-5-6 sets the next of 4 to
// 6 and the prev of 6 to 4; releasing the only record sets firstRow and lastRow to 0.
void dbDatabase::releaseRow(oid_t tableOid, oid_t oid) {
    dbRecord* record = reinterpret_cast<dbRecord*>(getRow(oid));
    oid_t next = record->next;
    oid_t prev = record->prev;
    size_t size = record->size;
    dbTable* table = reinterpret_cast<dbTable*>(getWritableRow(tableOid));
    table->nRows -= 1;
    if (prev == 0) {
        table->firstRow = next;
    } else {
        // Unlike on append, a shared neighbour is copied before its link changes, so the committed
        // chain still leads through the released record.
        reinterpret_cast<dbRecord*>(getWritableRow(prev))->next = next;
    }
    if (next == 0) {
        table->lastRow = prev;
    } else {
        reinterpret_cast<dbRecord*>(getWritableRow(next))->prev = prev;
    }
    offs_t pos = currIndex[oid];
    if (isShared(oid)) {
        shadowBitmapPages(pos, size);  // the commit releases the space
    } else {
        free(pos, size);
    }
    // Comes last because it overwrites the index entry from which the position and the shared
    // state were read.
    freeIds(oid, 1);
    tableMembers->left(tableOid, oid, monitor->commitCount);
}

//
// The metatable
//

namespace {

// The field records of the metatable, which describes table records.
const struct {
    // Offsets of the "fields[]." entries count from the start of one array element, the others
    // from the start of the table record.
    const char* name;
    uint32_t type;
    uint32_t size;
    uint32_t offset;
} metatableFields[] = {
    {"name", 7, 8, 12},
    {"fields", 9, 8, 20},
    {"fields[]", 19, 44, 0},
    {"fields[].name", 7, 8, 0},
    {"fields[].tableName", 7, 8, 8},
    {"fields[].inverse", 7, 8, 16},
    {"fields[].type", 3, 4, 24},
    {"fields[].offset", 3, 4, 28},
    {"fields[].size", 3, 4, 32},
    {"fields[].hashTable", 8, 4, 36},
    {"fields[].tTree", 8, 4, 40},
    {"fixedSize", 3, 4, 28},
    {"nRows", 3, 4, 32},
    {"nColumns", 3, 4, 36},
    {"firstRow", 8, 4, 40},
    {"lastRow", 8, 4, 44},
};

const char* const metatableName = "Metatable";

}  // namespace

size_t dbMetatableRecordSize() {
    size_t size = sizeof(dbTable) + std::size(metatableFields) * sizeof(dbField) + strlen(metatableName) + 1;
    for (auto& f : metatableFields) {
        // The 3 covers the name's terminator and two empty strings of one byte each, for tableName
        // and inverse: "name" takes 7 bytes. This must agree with what initMetatable writes.
        size += strlen(f.name) + 3;
    }
    return size;
}

// The table record of the metatable.
void dbDatabase::initMetatable() {
    const size_t nFields = std::size(metatableFields);
    const char* tableName = metatableName;
    const size_t size = dbMetatableRecordSize();
    offs_t pos = allocate(size);
    setPos(dbMetaTableId, pos);
    char* record = baseAddr + pos;
    // The zeros also serve as the terminators of the empty strings and as the initial row count
    // and chain ends.
    memset(record, 0, size);
    dbTable* table = reinterpret_cast<dbTable*>(record);
    table->size = uint32_t(size);
    // The texts follow the field array, and text always marks the next unused byte among them.
    uint32_t text = uint32_t(sizeof(dbTable) + nFields * sizeof(dbField));
    table->name = dbVarying{uint32_t(strlen(tableName) + 1), text};
    strcpy(record + text, tableName);
    text += table->name.size;
    table->fields = dbVarying{uint32_t(nFields), uint32_t(sizeof(dbTable))};
    table->fixedSize = sizeof(dbTable);
    table->nColumns = 5;
    for (size_t i = 0; i < nFields; i++) {
        uint32_t fieldOffs = uint32_t(sizeof(dbTable) + i * sizeof(dbField));
        dbField* field = reinterpret_cast<dbField*>(record + fieldOffs);
        // A field's text offsets count from the field itself, whereas those of the table count
        // from the start of the record.
        field->name = dbVarying{uint32_t(strlen(metatableFields[i].name) + 1), text - fieldOffs};
        strcpy(record + text, metatableFields[i].name);
        text += field->name.size;
        field->tableName = dbVarying{1, text - fieldOffs};
        text += 1;
        field->inverse = dbVarying{1, text - fieldOffs};
        text += 1;
        field->type = metatableFields[i].type;
        field->offset = metatableFields[i].offset;
        field->size = metatableFields[i].size;
    }
}
