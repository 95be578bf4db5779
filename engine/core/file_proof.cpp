// The proof of a database file at its open. Each structure of the committed state has its one place here,
// checked in the order in which the later ones rely on the earlier: the header and the root, the objects of
// the index and their places, the free list of oids, the allocation bitmap, the table records, the records of
// every table, the hash indexes and the tree indexes, and last that every live object belongs to one of them.
#include "engine/core/internal/file_proof.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "engine/core/class.h"

namespace {

// The refusal of a damaged file: what is wrong, and where when known.
std::string refusal(const char* what, const std::string& where) {
    return std::string("Database file was corrupted: ") + what + (where.empty() ? "" : " (" + where + ")");
}

// No header, whatever the file holds: a new file is reserved at its whole initial size at once, so only a cut
// leaves one so short.
const char* const shorterThanItsHeader = "the file is shorter than its header page";

// A balanced tree of all the nodes a file can hold (2^23 of 512 bytes) is less than 34 levels deep; a
// deeper one was not built by the engine.
const int maxTreeDepth = 64;

// What holds each oid: nothing (yet), a structure of the file (the metatable, a table record, an object of
// an index), a free oid on the free list, or a record of table n (rowMark + n).
const uint16_t unclaimed = 0;
const uint16_t structureMark = 1;
const uint16_t freeListMark = 2;
const uint16_t rowMark = 3;
const size_t maxTables = 65535 - rowMark;

template <class T>
T read(const char* at) {
    T value;
    memcpy(&value, at, sizeof value);
    return value;
}

// Sets the bits [from, from + count) of the bitset; whether none of them was set before.
bool claimBits(std::vector<uint64_t>& bits, size_t from, size_t count) {
    bool clear = true;
    for (size_t q = from, end = from + count; q < end;) {
        size_t word = q / 64, bit = q % 64;
        size_t n = std::min<size_t>(64 - bit, end - q);
        uint64_t mask = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << bit;
        clear = clear && (bits[word] & mask) == 0;
        bits[word] |= mask;
        q += n;
    }
    return clear;
}

// How the records of a table hold their texts and arrays: per level (the record's fixed part, and the
// element of each array whose elements hold texts or arrays) the places of the {size, offset} pairs.
struct varyingPart {
    bool isArray;
    uint32_t offset;  // of the pair in its level
    uint32_t stride;  // array: the size of an element
    int element;      // array: the level of its element, -1 when the element holds no text or array
};

// A field whose value an index holds.
struct indexedField {
    std::string name;
    uint32_t type;
    uint32_t offset;
    uint32_t size;
    oid_t index;
};

struct storedTable {
    oid_t oid;
    std::string name;
    uint32_t fixedSize;
    uint32_t nRows;
    oid_t firstRow;
    oid_t lastRow;
    std::vector<std::vector<varyingPart>> levels;  // levels[0]: the record's fixed part
    std::vector<indexedField> hashes;
    std::vector<indexedField> trees;
};

// A stored field record, its texts read.
struct storedField {
    std::string_view name;
    uint32_t type;
    uint32_t offset;
    uint32_t size;
    oid_t hashTable;
    oid_t tTree;
};

class fileProof {
  public:
    fileProof(const char* base, size_t size) : base(base), size(size) {}

    dbFileProof run() {
        header() && root() && objects() && freeList() && bitmap() && tables() && rows() && hashIndexes() &&
            treeIndexes() && everyObjectHeld();
        return std::move(proof);
    }

  private:
    bool fail(const char* what, const std::string& where = std::string()) {
        proof.failure = refusal(what, where);
        proof.bitmapWords.clear();
        return false;
    }
    // The area [pos, pos + length) lies in the file.
    bool holds(uint64_t pos, uint64_t length) const { return pos <= size && length <= size - pos; }

    static std::string oidText(oid_t oid) { return "oid " + std::to_string(oid); }
    // A table by its name where the name is plain, else by its oid.
    static std::string tableText(const storedTable& t) {
        bool plain = !t.name.empty() && t.name.size() <= 64;
        for (char c : t.name) {
            plain = plain && c >= 0x20 && c < 0x7f;
        }
        return plain ? "table " + t.name : "table " + oidText(t.oid);
    }
    std::string rowText(const storedTable& t, oid_t row) const { return tableText(t) + ", " + oidText(row); }

    //
    // The header and the committed root
    //

    bool header() {
        hdr = reinterpret_cast<const dbFileHeader*>(base);
        if (size < dbPageSize) {
            return fail("invalid header", shorterThanItsHeader);
        }
        if (hdr->currentRoot > 1) {
            return fail("invalid root index");
        }
        // A file left dirty may have grown without its header being told; a clean one has its size.
        if (hdr->dirty ? hdr->size > size : hdr->size != size) {
            return fail("file size in header differs from actual file size");
        }
        if (size % dbAllocationQuantum != 0 || size >= dbMaxFileSize) {
            return fail("invalid file size");
        }
        return true;
    }

    bool isIndexArea(uint32_t offset, uint32_t capacity) const {
        return offset >= dbPageSize && offset % dbPageSize == 0 && capacity >= dbFirstUserId &&
               capacity % dbHandlesPerPage == 0 && holds(offset, uint64_t(capacity) * sizeof(offs_t));
    }

    bool root() {
        committed = &hdr->root[hdr->currentRoot];
        const dbFileRoot& r = *committed;
        if (!isIndexArea(r.indexOffset, r.indexCapacity) || !isIndexArea(r.shadowIndexOffset, r.shadowIndexCapacity) ||
            r.shadowIndexCapacity < r.indexCapacity || r.indexUsed < dbFirstUserId || r.indexUsed > r.indexCapacity ||
            (r.freeListHead != 0 && (r.freeListHead < dbFirstUserId || r.freeListHead >= r.indexUsed))) {
            return fail("invalid object index", "the committed root");
        }
        index = reinterpret_cast<const offs_t*>(base + r.indexOffset);
        used = r.indexUsed;
        // The working root of a clean file is the committed one's copy, its index the same entries.
        if (!hdr->dirty) {
            const dbFileRoot& w = hdr->root[1 - hdr->currentRoot];
            bool copy = w.indexOffset == r.shadowIndexOffset && w.indexCapacity == r.shadowIndexCapacity &&
                        w.shadowIndexOffset == r.indexOffset && w.shadowIndexCapacity == r.indexCapacity &&
                        w.indexUsed == r.indexUsed && w.freeListHead == r.freeListHead &&
                        memcmp(base + w.indexOffset, index, size_t(used) * sizeof(offs_t)) == 0;
            proof.restoreWorkingState = !copy;
        }
        return true;
    }

    //
    // The objects of the index
    //

    offs_t entry(oid_t oid) const { return index[oid]; }
    bool isLive(oid_t oid) const { return oid < used && !(index[oid] & dbFreeHandleMarker); }
    // The object of the oid when it is a live object of the kind; its place was proven by objects().
    const char* objectOf(oid_t oid, offs_t marker) const {
        if (oid == 0 || oid >= used || (index[oid] & (dbFreeHandleMarker | dbFlagsMask)) != marker) {
            return nullptr;
        }
        return base + (index[oid] & ~dbFlagsMask);
    }
    // The record of the oid, of its own size; null when the oid names no live record.
    const char* recordOf(oid_t oid) const { return oid >= dbFirstUserId ? objectOf(oid, dbRecordMarker) : nullptr; }

    // Every live object lies in the file, on the allocation grid, past the header page, as large as its
    // kind or its first word says, and apart from the index areas and from every other object; the
    // bitmap pages are a run of page objects from the first on.
    bool objects() {
        taken.assign((size + dbAllocationQuantum * 64 - 1) / (dbAllocationQuantum * 64), 0);
        claimBits(taken, 0, dbPageSize / dbAllocationQuantum);
        for (auto [offset, capacity] : {std::pair(committed->indexOffset, committed->indexCapacity),
                                        std::pair(committed->shadowIndexOffset, committed->shadowIndexCapacity)}) {
            if (!claimBits(taken, offset / dbAllocationQuantum, capacity * sizeof(offs_t) / dbAllocationQuantum)) {
                return fail("invalid object index", "the two index areas overlap");
            }
        }
        if (!(index[0] & dbFreeHandleMarker) || (index[dbMetaTableId] & (dbFreeHandleMarker | dbFlagsMask)) != 0) {
            return fail("invalid object index", "the reserved oids");
        }
        bitmapPages = 0;
        while (bitmapPages < dbBitmapPages && !(index[dbBitmapId + bitmapPages] & dbFreeHandleMarker)) {
            bitmapPages += 1;
        }
        if (bitmapPages == 0) {
            return fail("invalid bitmap page", oidText(dbBitmapId));
        }
        for (size_t k = bitmapPages; k < dbBitmapPages; k++) {
            if (index[dbBitmapId + k] != dbFreeHandleMarker) {
                return fail("invalid bitmap page", oidText(oid_t(dbBitmapId + k)));
            }
        }
        for (oid_t oid = dbMetaTableId; oid < used; oid++) {
            const offs_t e = index[oid];
            if (e & dbFreeHandleMarker) {
                continue;
            }
            const offs_t marker = e & dbFlagsMask;
            const uint64_t pos = e & ~dbFlagsMask;
            const bool bitmapOid = oid >= dbBitmapId && oid < dbFirstUserId;
            if (marker >= dbMarkerCount || (bitmapOid && marker != dbPageObjectMarker) ||
                pos % dbAllocationQuantum != 0 || pos < dbPageSize || !holds(pos, sizeof(uint32_t)) ||
                (marker == dbPageObjectMarker && pos % dbPageSize != 0)) {
                return fail(bitmapOid ? "invalid bitmap page" : "invalid object index", oidText(oid));
            }
            const uint64_t length = marker == dbRecordMarker ? read<uint32_t>(base + pos) : dbInternalObjectSize[marker];
            if ((marker == dbRecordMarker && length < sizeof(dbRecord)) || !holds(pos, length)) {
                return fail("invalid object index", oidText(oid));
            }
            if (!claimBits(taken, pos / dbAllocationQuantum, dbAlign(length, dbAllocationQuantum) / dbAllocationQuantum)) {
                return fail("invalid object index", oidText(oid) + " lies over another object");
            }
        }
        return true;
    }

    // Each link of the list of free oids names a free oid of the records' range, each once.
    bool freeList() {
        owner.assign(used, unclaimed);
        for (oid_t oid = committed->freeListHead; oid != 0; oid = index[oid] & ~dbFreeHandleMarker) {
            if (oid < dbFirstUserId || oid >= used || !(index[oid] & dbFreeHandleMarker) || owner[oid] != unclaimed) {
                return fail("invalid free list", oidText(oid));
            }
            owner[oid] = freeListMark;
        }
        return true;
    }

    // The bitmap pages cover every live object and mark its place allocated, and no other; the words that
    // differ are noted for the open to write.
    bool bitmap() {
        const size_t coveredWords = bitmapPages * dbBitmapSegmentQuanta / 64;
        for (size_t w = 0; w < std::max(coveredWords, taken.size()); w++) {
            const uint64_t expected = w < taken.size() ? taken[w] : 0;
            if (w >= coveredWords) {
                if (expected != 0) {
                    return fail("invalid bitmap page", "live objects lie beyond the last bitmap page");
                }
                continue;
            }
            const size_t quantum = w * 64;
            const char* page = base + (index[dbBitmapId + quantum / dbBitmapSegmentQuanta] & ~dbFlagsMask);
            if (read<uint64_t>(page + (quantum % dbBitmapSegmentQuanta) / 8) != expected) {
                proof.bitmapWords.emplace_back(quantum, expected);
            }
        }
        return true;
    }

    //
    // The table records
    //

    // The text of a {size, offset} pair at `pair`, the offset counted from `from`, inside `limit` bytes from
    // `from` and ended by its NUL; false when it is not.
    static bool text(const char* from, size_t pairAt, size_t limit, std::string_view& out) {
        if (pairAt > limit || sizeof(dbVarying) > limit - pairAt) {
            return false;
        }
        const dbVarying v = read<dbVarying>(from + pairAt);
        if (v.size < 1 || v.offs > limit || v.size > limit - v.offs || from[v.offs + v.size - 1] != '\0') {
            return false;
        }
        out = std::string_view(from + v.offs, v.size - 1);
        return true;
    }

    // The size a field record of the type must give, 0 when any (a structure) and -1 for a type a stored
    // field cannot have.
    static int64_t sizeOfType(uint32_t type, uint32_t size) {
        if (type <= dbTypeReference) {
            return type == dbTypeString ? int64_t(sizeof(dbVarying)) : int64_t(dbScalarWidth(int(type)));
        }
        switch (type) {
            case dbTypeArray:
                return sizeof(dbVarying);
            case dbTypeStructure:
                return 0;
            case dbTypeRawBinary:
                return size != 0 ? int64_t(size) : -1;
            default:
                return -1;
        }
    }

    // The members of a level from field record i on: those whose names go on from `prefix`; each lies within
    // [from, limit) of its level. Fills the level's texts and arrays and the table's indexed fields.
    bool members(const std::vector<storedField>& fields, size_t& i, const std::string& prefix, uint32_t from,
                 uint32_t limit, bool inArray, int level, storedTable& t) {
        while (i < fields.size() && fields[i].name.substr(0, prefix.size()) == prefix) {
            std::string_view rest = fields[i].name.substr(prefix.size());
            if (rest.empty() || rest.find_first_of(".[") != std::string_view::npos) {
                return false;
            }
            if (!member(fields, i, from, limit, inArray, level, t)) {
                return false;
            }
        }
        return true;
    }

    // Field record i and what it holds: a structure its members, an array its element.
    bool member(const std::vector<storedField>& fields, size_t& i, uint32_t from, uint32_t limit, bool inArray,
                int level, storedTable& t) {
        const storedField f = fields[i++];
        const int64_t width = sizeOfType(f.type, f.size);
        if (width < 0 || (width > 0 && (f.size != width || f.offset < from || f.offset > limit || f.size > limit - f.offset))) {
            return false;
        }
        if (f.hashTable != 0 || f.tTree != 0) {
            if (inArray || f.type == dbTypeStructure || f.type == dbTypeArray) {
                return false;
            }
            indexedField key{std::string(f.name), f.type, f.offset, f.size, 0};
            if (f.hashTable != 0) {
                key.index = f.hashTable;
                t.hashes.push_back(key);
            }
            if (f.tTree != 0) {
                key.index = f.tTree;
                t.trees.push_back(key);
            }
        }
        const std::string name(f.name);
        switch (f.type) {
            case dbTypeString:
                t.levels[size_t(level)].push_back({false, f.offset, 0, -1});
                return true;
            case dbTypeStructure:
                return i < fields.size() && members(fields, i, name + ".", from, limit, inArray, level, t);
            case dbTypeArray: {
                if (i >= fields.size() || fields[i].name != name + "[]" || fields[i].offset != 0 ||
                    fields[i].size == 0) {
                    return false;
                }
                const uint32_t stride = fields[i].size;
                const int element = int(t.levels.size());
                t.levels.emplace_back();
                if (!member(fields, i, 0, stride, true, element, t)) {
                    return false;
                }
                const bool holdsParts = !t.levels[size_t(element)].empty();
                if (!holdsParts) {
                    t.levels.pop_back();
                }
                t.levels[size_t(level)].push_back({true, f.offset, stride, holdsParts ? element : -1});
                return true;
            }
            default:
                return true;
        }
    }

    // A table record: its name, its field records inside it with their texts, and field descriptions that lay
    // out records of its fixed size.
    bool tableRecord(oid_t oid, storedTable& t) {
        const char* rec = recordOf(oid);
        const uint32_t length = read<uint32_t>(rec);
        std::string_view name;
        if (length < sizeof(dbTable) || !text(rec, offsetof(dbTable, name), length, name)) {
            return false;
        }
        const dbTable table = read<dbTable>(rec);
        t.oid = oid;
        t.name = name;
        t.fixedSize = table.fixedSize;
        t.nRows = table.nRows;
        t.firstRow = table.firstRow;
        t.lastRow = table.lastRow;
        if (table.fixedSize < sizeof(dbRecord) || table.fields.offs < sizeof(dbTable) || table.fields.offs > length ||
            table.fields.size > (length - table.fields.offs) / sizeof(dbField) || table.nColumns > table.fields.size) {
            return false;
        }
        std::vector<storedField> fields;
        std::set<std::string_view> names;
        for (uint32_t i = 0; i < table.fields.size; i++) {
            const size_t at = table.fields.offs + size_t(i) * sizeof(dbField);
            const dbField field = read<dbField>(rec + at);
            std::string_view fieldName, tableName, inverse;
            if (!text(rec + at, offsetof(dbField, name), length - at, fieldName) ||
                !text(rec + at, offsetof(dbField, tableName), length - at, tableName) ||
                !text(rec + at, offsetof(dbField, inverse), length - at, inverse) || !names.insert(fieldName).second) {
                return false;
            }
            fields.push_back({fieldName, field.type, field.offset, field.size, field.hashTable, field.tTree});
        }
        t.levels.assign(1, {});
        size_t i = 0;
        return members(fields, i, "", sizeof(dbRecord), table.fixedSize, false, 0, t) && i == fields.size();
    }

    // The metatable and its chain of table records, each a table record whose name no other table has.
    bool tables() {
        const char* meta = objectOf(dbMetaTableId, dbRecordMarker);
        if (read<uint32_t>(meta) < sizeof(dbTable)) {
            return fail("invalid table record", "the metatable");
        }
        owner[dbMetaTableId] = structureMark;
        const dbTable metatable = read<dbTable>(meta);
        if (metatable.nRows > maxTables) {
            return fail("invalid table record", "the metatable");
        }
        std::set<std::string> names;
        oid_t oid = metatable.firstRow;
        oid_t prev = 0;
        for (uint32_t n = 0; n < metatable.nRows; n++) {
            const char* rec = recordOf(oid);
            if (rec == nullptr || owner[oid] != unclaimed || read<dbRecord>(rec).prev != prev) {
                return fail("invalid table record", oidText(oid));
            }
            owner[oid] = structureMark;
            storedTable t;
            if (!tableRecord(oid, t) || !names.insert(t.name).second) {
                return fail("invalid table record", oidText(oid));
            }
            stored.push_back(std::move(t));
            prev = oid;
            oid = read<dbRecord>(rec).next;
        }
        if (prev != metatable.lastRow || (metatable.nRows == 0) != (metatable.firstRow == 0)) {
            return fail("invalid table record", "the metatable's chain");
        }
        lastLinkOn(prev);
        return true;
    }

    // The last record of a chain links on only in a dirty file, where a transaction that did not end linked it
    // to its new record: a clean file is restored likewise.
    void lastLinkOn(oid_t last) {
        if (last != 0 && !hdr->dirty && read<dbRecord>(recordOf(last)).next != 0) {
            proof.restoreWorkingState = true;
        }
    }

    //
    // The records of the tables
    //

    // The texts and arrays of a level that starts at `at` in a record of `length` bytes.
    bool parts(const storedTable& t, int level, const char* rec, uint64_t at, uint32_t length) const {
        for (const varyingPart& p : t.levels[size_t(level)]) {
            const dbVarying v = read<dbVarying>(rec + at + p.offset);
            const uint64_t start = at + v.offs;
            if (!p.isArray) {
                if (v.size < 1 || start + v.size > length || rec[start + v.size - 1] != '\0') {
                    return false;
                }
                continue;
            }
            if (start > length || v.size > (length - start) / p.stride) {
                return false;
            }
            for (uint32_t e = 0; p.element >= 0 && e < v.size; e++) {
                if (!parts(t, p.element, rec, start + uint64_t(e) * p.stride, length)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The chain of every table: nRows records, each linked back to the one before it and held by no other
    // chain, at least the table's fixed size long, its texts and arrays inside it; the last the table's last.
    bool rows() {
        for (size_t n = 0; n < stored.size(); n++) {
            const storedTable& t = stored[n];
            const uint16_t mark = uint16_t(rowMark + n);
            if (t.nRows > used || (t.nRows == 0) != (t.firstRow == 0)) {
                return fail("invalid record chain", tableText(t));
            }
            oid_t oid = t.firstRow;
            oid_t prev = 0;
            for (uint32_t i = 0; i < t.nRows; i++) {
                const char* rec = recordOf(oid);
                if (rec == nullptr || owner[oid] != unclaimed || read<dbRecord>(rec).prev != prev) {
                    return fail("invalid record chain", rowText(t, oid));
                }
                owner[oid] = mark;
                const uint32_t length = read<uint32_t>(rec);
                if (length < t.fixedSize || !parts(t, 0, rec, 0, length)) {
                    return fail("invalid record", rowText(t, oid));
                }
                prev = oid;
                oid = read<dbRecord>(rec).next;
            }
            if (prev != t.lastRow) {
                return fail("invalid record chain", tableText(t));
            }
            lastLinkOn(prev);
        }
        return true;
    }

    //
    // The indexes
    //

    // The index's header, a live object of the kind that no other structure holds.
    const char* indexHeader(oid_t oid, offs_t marker) {
        const char* at = oid >= dbFirstUserId ? objectOf(oid, marker) : nullptr;
        if (at == nullptr || owner[oid] != unclaimed) {
            return nullptr;
        }
        owner[oid] = structureMark;
        return at;
    }

    // Records of the index so far, each once; the bits are cleared index by index.
    bool firstTimeIndexed(oid_t row) {
        uint64_t& word = indexed[row / 64];
        const uint64_t bit = uint64_t(1) << (row % 64);
        if (word & bit) {
            return false;
        }
        word |= bit;
        return true;
    }

    // The hash of a record's key: a text without its NUL, else the field's bytes.
    static uint32_t keyHash(const char* rec, const indexedField& f) {
        if (f.type == dbTypeString) {
            const dbVarying v = read<dbVarying>(rec + f.offset);
            return dbHashCode(rec + v.offs, v.size - 1);
        }
        return dbHashCode(rec + f.offset, f.size);
    }

    // Every hash index: a size of 2^k - 1 chains over a whole number of bucket pages, each page a page object
    // of its own, the entry past the last chain empty; each chain a run of items that no other chain holds,
    // each naming a record of the table whose key hashes to that chain; every record of the table once; and
    // the count of the chains in use.
    bool hashIndexes() {
        indexed.assign((size_t(used) + 63) / 64, 0);
        for (size_t n = 0; n < stored.size(); n++) {
            const storedTable& t = stored[n];
            for (const indexedField& f : t.hashes) {
                const std::string where = tableText(t) + ", field " + f.name;
                const char* at = indexHeader(f.index, dbHashTableMarker);
                if (at == nullptr) {
                    return fail("invalid hash index", where);
                }
                const dbHashTable table = read<dbHashTable>(at);
                const uint64_t chains = uint64_t(table.size) + 1;
                const uint64_t pages = chains / dbHandlesPerPage;
                if ((chains & (chains - 1)) != 0 || pages == 0 || table.used > table.size ||
                    table.firstBucketPage < dbFirstUserId || table.firstBucketPage + pages > used) {
                    return fail("invalid hash index", where);
                }
                std::vector<const oid_t*> buckets;
                for (oid_t p = 0; p < pages; p++) {
                    const oid_t page = table.firstBucketPage + p;
                    const char* bucket = objectOf(page, dbPageObjectMarker);
                    if (bucket == nullptr || owner[page] != unclaimed) {
                        return fail("invalid hash index", where + ", bucket " + oidText(page));
                    }
                    owner[page] = structureMark;
                    buckets.push_back(reinterpret_cast<const oid_t*>(bucket));
                }
                if (buckets.back()[dbHandlesPerPage - 1] != 0) {
                    return fail("invalid hash index", where);
                }
                std::fill(indexed.begin(), indexed.end(), 0);
                uint64_t items = 0, inUse = 0;
                oid_t damaged = 0;
                if (!walkChains(table, buckets, f, uint16_t(rowMark + n), items, inUse, damaged)) {
                    return fail("invalid hash index", where + ", item " + oidText(damaged));
                }
                if (items != t.nRows || inUse != table.used) {
                    return fail("invalid hash index", where);
                }
            }
        }
        return true;
    }

    // The chains of a hash index, walked side by side: a lane walks one chain at a time, and each of its steps
    // fetches what the lane's next step reads, so that the items and records, which lie all over the file, come in
    // while the other lanes take their steps. Each item is its own, is in the chain its hash gives and names a
    // record of the table not named before whose key has that hash. False on the first that is not, `damaged`
    // then naming it.
    bool walkChains(const dbHashTable& table, const std::vector<const oid_t*>& buckets, const indexedField& f, uint16_t mark,
                uint64_t& items, uint64_t& inUse, oid_t& damaged) {
        enum step : uint8_t { itemEntry, item, record, textPair, key };
        struct lane {
            uint32_t chain;
            oid_t oid;  // the item, 0 when the lane has no chain left
            step next;
            dbHashTableItem entry;
            const char* at;  // the item, then the record
        };
        uint32_t nextChain = 0;
        // Puts the lane on the first item of the next chain in use.
        auto start = [&](lane& l) {
            l.oid = 0;
            while (l.oid == 0 && nextChain < table.size) {
                l.chain = nextChain++;
                l.oid = buckets[l.chain / dbHandlesPerPage][l.chain % dbHandlesPerPage];
            }
            inUse += l.oid != 0;
            l.next = itemEntry;
            __builtin_prefetch(index + std::min(l.oid, used - 1));
            return l.oid != 0;
        };
        lane lanes[32];
        size_t active = 0;
        for (lane& l : lanes) {
            active += start(l);
        }
        while (active != 0) {
            for (lane& l : lanes) {
                if (l.oid == 0) {
                    continue;
                }
                switch (l.next) {
                    case itemEntry:
                        if (l.oid < dbFirstUserId || l.oid >= used || owner[l.oid] != unclaimed ||
                            (index[l.oid] & (dbFreeHandleMarker | dbFlagsMask)) != dbHashTableItemMarker) {
                            damaged = l.oid;
                            return false;
                        }
                        owner[l.oid] = structureMark;
                        l.at = base + (index[l.oid] & ~dbFlagsMask);
                        __builtin_prefetch(l.at);
                        l.next = item;
                        break;
                    case item:
                        l.entry = read<dbHashTableItem>(l.at);
                        if (l.entry.record >= used || l.entry.hash % table.size != l.chain) {
                            damaged = l.oid;
                            return false;
                        }
                        __builtin_prefetch(&owner[l.entry.record]);
                        __builtin_prefetch(&indexed[l.entry.record / 64]);
                        __builtin_prefetch(index + l.entry.record);
                        l.next = record;
                        break;
                    case record:
                        if (owner[l.entry.record] != mark || !firstTimeIndexed(l.entry.record)) {
                            damaged = l.oid;
                            return false;
                        }
                        l.at = base + (index[l.entry.record] & ~dbFlagsMask);
                        __builtin_prefetch(l.at + f.offset);
                        l.next = f.type == dbTypeString ? textPair : key;
                        break;
                    case textPair:
                        __builtin_prefetch(l.at + read<dbVarying>(l.at + f.offset).offs);
                        l.next = key;
                        break;
                    case key:
                        if (l.entry.hash != keyHash(l.at, f)) {
                            damaged = l.oid;
                            return false;
                        }
                        items += 1;
                        l.oid = l.entry.next;
                        l.next = itemEntry;
                        if (l.oid == 0) {
                            active -= !start(l);
                        } else {
                            __builtin_prefetch(index + std::min(l.oid, used - 1));
                        }
                        break;
                }
            }
        }
        return true;
    }

    // Every tree index: its header, and each node reached from it held by no other structure, at most
    // maxTreeDepth levels down, holding 1 to 125 items that name records of the table, its balance the height of
    // its right subtree less that of its left, -1 to 1; every record of the table once.
    bool treeIndexes() {
        for (size_t n = 0; n < stored.size(); n++) {
            const storedTable& t = stored[n];
            for (const indexedField& f : t.trees) {
                const std::string where = tableText(t) + ", field " + f.name;
                const char* at = indexHeader(f.index, dbTtreeMarker);
                if (at == nullptr) {
                    return fail("invalid tree index", where);
                }
                std::fill(indexed.begin(), indexed.end(), 0);
                uint64_t items = 0;
                oid_t damaged = 0;
                if (subtree(read<dbTtree>(at).root, 1, uint16_t(rowMark + n), items, damaged) < 0) {
                    return fail("invalid tree index", where + ", node " + oidText(damaged));
                }
                if (items != t.nRows) {
                    return fail("invalid tree index", where);
                }
            }
        }
        return true;
    }

    // The height of the subtree of the node (0 for none), or -1 when it is damaged, `damaged` then naming the
    // node. Its depth bounds the recursion.
    int subtree(oid_t nodeOid, int depth, uint16_t mark, uint64_t& items, oid_t& damaged) {
        if (nodeOid == 0) {
            return 0;
        }
        const char* at = indexHeader(nodeOid, dbTtreeNodeMarker);
        if (at == nullptr || depth > maxTreeDepth) {
            damaged = nodeOid;
            return -1;
        }
        const dbTtreeNode node = read<dbTtreeNode>(at);
        if (node.itemCount < 1 || node.itemCount > dbTtreeNode::maxItems) {
            damaged = nodeOid;
            return -1;
        }
        for (int i = 0; i < node.itemCount; i++) {
            const oid_t row = node.itemOids[i];
            if (row >= used || owner[row] != mark || !firstTimeIndexed(row)) {
                damaged = nodeOid;
                return -1;
            }
        }
        items += node.itemCount;
        const int left = subtree(node.leftChild, depth + 1, mark, items, damaged);
        const int right = left < 0 ? -1 : subtree(node.rightChild, depth + 1, mark, items, damaged);
        if (right < 0) {
            return -1;
        }
        if (node.balanceFactor != right - left || node.balanceFactor < -1 || node.balanceFactor > 1) {
            damaged = nodeOid;
            return -1;
        }
        return std::max(left, right) + 1;
    }

    // Every live object of the records' range belongs to a table, a table record or an index: one that none
    // holds was cut off from its structure.
    bool everyObjectHeld() {
        for (oid_t oid = dbFirstUserId; oid < used; oid++) {
            if (owner[oid] == unclaimed && !(index[oid] & dbFreeHandleMarker)) {
                return fail("invalid object index", oidText(oid) + " belongs to no table or index");
            }
        }
        return true;
    }

    const char* base;
    size_t size;
    const dbFileHeader* hdr = nullptr;
    const dbFileRoot* committed = nullptr;
    const offs_t* index = nullptr;
    oid_t used = 0;
    size_t bitmapPages = 0;
    std::vector<uint64_t> taken;  // the quanta of the live objects, the header page and the index areas
    std::vector<uint16_t> owner;  // per oid
    std::vector<storedTable> stored;
    std::vector<uint64_t> indexed;
    dbFileProof proof;

};

}  // namespace

dbFileProof dbProveFile(const char* base, size_t fileSize) {
    return fileProof(base, fileSize).run();
}

std::string dbUnwrittenFileRefusal(const char* base, size_t fileSize, size_t indexCapacity) {
    if (fileSize < dbPageSize) {
        return refusal("invalid header", shorterThanItsHeader);
    }
    // Where the first layout ends: the header page, the two indexes, the bitmap pages and the metatable.
    const size_t firstFree = dbPageSize + 2 * indexCapacity * sizeof(offs_t);
    const size_t bitmapPages = (firstFree + dbBitmapPageSpan - 1) / dbBitmapPageSpan;
    const size_t layoutEnd = firstFree + bitmapPages * dbPageSize + dbAlign(dbMetatableRecordSize(), dbAllocationQuantum);
    auto zero = [base](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
            if (base[i] != 0) {
                return false;
            }
        }
        return true;
    };
    auto unwritten = [&] {
        if (fileSize < layoutEnd) {
            return zero(0, fileSize);
        }
        for (size_t at : {size_t(dbPageSize), dbPageSize + indexCapacity * sizeof(offs_t)}) {
            if (!zero(at + dbFirstUserId * sizeof(offs_t), at + indexCapacity * sizeof(offs_t))) {
                return false;
            }
        }
        return zero(layoutEnd, fileSize);
    };
    return unwritten() ? std::string()
                       : refusal("invalid header", "the file is not marked initialised, yet it holds data");
}
